// A small skinned mesh for the skin suites: a strip of quads along x, three bones, vertices
// with one to three influences, two attribute ids, and a pose for the bones.
#pragma once

#include "platform/d3dx9/d3dx9.h"

#include <vector>

namespace skin_fixtures
{

struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
};
inline constexpr DWORD VertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL;

// columns + 1 pairs of vertices along x from -columns/2 to columns/2, quads between them.
struct SkinnedStrip
{
    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
    std::vector<Vertex> vertices;
    ~SkinnedStrip()
    {
        if (mesh) mesh->Release();
        if (skin) skin->Release();
    }
};

// Builds the strip on the device with the given options.
void MakeStrip(IDirect3DDevice9* device, DWORD options, SkinnedStrip& strip, int columns = 6);

// Bone matrices of a bent pose: bone 0 still, bone 1 turned about z, bone 2 moved and turned.
std::vector<D3DXMATRIX> BentPose();

// Where the blended mesh's vertex lands: weights and bone slots as the device reads them.
D3DXVECTOR3 BlendIndexed(const std::uint8_t* vertex, DWORD fvf, const D3DXBONECOMBINATION& c,
                         const std::vector<D3DXMATRIX>& bones, DWORD influences);
D3DXVECTOR3 BlendNonIndexed(const std::uint8_t* vertex, DWORD fvf, const D3DXBONECOMBINATION& c,
                            const std::vector<D3DXMATRIX>& bones, DWORD slots);

} // namespace skin_fixtures
