// Loading one file into a scene as the viewer does, with the reason when it does not load:
// the IWF reader first whatever the name, the .x loader second.
#pragma once

#include "scene/iwf_scene_read.h"
#include "scene/scene.h"

#include <string>

struct SceneFileLoad
{
    bool loaded = false;
    const char* loadedAs = ""; // "iwf", "x", or "" when not loaded
    // The watcher of the load asked it to stop (the reason then says "cancelled").
    bool cancelled = false;
    // Why it was not loaded, for the person who asked, without the file's name: the file's
    // own fault ("not found", "empty", "not an IWF or .x file: it starts with ..."), else the
    // reason of the loader the file was meant for.
    std::string reason;
};

// The scene has been emptied and given its device and texture format; lightLimit caps the
// lights of an IWF scene. Path is Windows-style or a host path.
SceneFileLoad LoadSceneFile(Scene& scene, const char* path, uint32_t lightLimit);
// The same with the IWF read made before (ReadIwfScene).
SceneFileLoad LoadSceneFile(Scene& scene, const char* path, uint32_t lightLimit,
                            IwfSceneRead& read);
