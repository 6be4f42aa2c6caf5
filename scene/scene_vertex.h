// The vertex of every mesh the scene builds from IWF data and of the sky box: position, normal,
// one set of texture coordinates (flexible vertex format 0x112, 32 bytes).
#pragma once

#include "platform/d3d9/d3d9.h"

struct SceneVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
inline constexpr DWORD sceneVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
static_assert(sizeof(SceneVertex) == 32);
