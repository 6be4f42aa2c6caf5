// What the statistics overlay counts of the loaded scene.
#pragma once

#include "scene/scene.h"

struct SceneCounts
{
    unsigned long long vertices = 0;
    unsigned long long triangles = 0;
    unsigned long long bones = 0;
    unsigned texturesLoaded = 0;
    // every texture the load asked for that did not load, of the scene and of its models
    unsigned texturesMissing = 0;
};

// Every placement's vertices and triangles; the bones of each model once; the textures.
SceneCounts CountScene(Scene& scene);
