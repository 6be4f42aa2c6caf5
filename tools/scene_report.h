// Loading a file exactly as the viewer does (an off-screen device, the viewer's texture format
// and light limit, Scene::LoadIwf then Scene::LoadX) and reporting what the scene then holds:
// the "scene" JSON object of morlith-info, and its text summary.
#pragma once

#include "platform/d3d9/d3d9_host.h"
#include "platform/host/load_report.h"
#include "scene/iwf_scene_read.h"
#include "scene/scene.h"
#include "json/json_writer.h"

#include <memory>
#include <string>

struct ViewerLoad
{
    std::unique_ptr<d3d9::OffscreenDevice> host;
    std::unique_ptr<Scene> scene;
    std::string loadedAs; // "iwf", "x", or empty when the file was not loaded
    double loadSeconds = 0;
    std::string failure;     // why there is no device or the file was not loaded
    host::LoadReport report; // the load's warnings and texture attempts
    // What the IWF reader read of the file, when kept (it is read once, for the scene too).
    std::unique_ptr<IwfSceneRead> iwf;
};

// A device of width x height on SDL's off-screen driver (unless another driver is asked for in
// SDL_VIDEODRIVER), then the file loaded into a new scene. When either fails, failure says why.
// The file is read as IWF while the device is made; keepIwfRead keeps that read in the result.
ViewerLoad LoadAsViewer(const char* path, UINT width, UINT height, bool keepIwfRead = false);

// The texture format the viewer picks: DXT3, else X8R8G8B8, R5G6B5, X1R5G5B5, the first the
// device offers; D3DFMT_UNKNOWN when none.
D3DFORMAT ChooseViewerTextureFormat(IDirect3D9* direct3d, IDirect3DDevice9* device);

void WriteSceneJson(JsonWriter& json, const ViewerLoad& load);
std::string SceneSummary(const ViewerLoad& load);
