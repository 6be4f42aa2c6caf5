// The face order a mesh's vertex-cache optimisation will choose, made on any thread from the
// arrays the mesh is made from, welded as the mesh will be welded. The mesh made from them takes
// it, and its first OptimizeInplace with those flags uses it while its faces are the ones it
// was made for.
#pragma once

#include "platform/d3dx9/d3dx9mesh.h"

#include <cstdint>
#include <vector>

struct D3DXFACEORDERAHEAD
{
    DWORD flags = 0;
    UINT vertexCount = 0;
    // the welded faces the order is made for, and the order (empty: none made)
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
    std::vector<uint32_t> faceOrder;
};

// From vertices of format fvf, indices of indexSize bytes (2 or 4), one attribute id per face and
// the adjacency D3DXWeldVertices will be given (three entries per face, or none); false, and
// nothing made, when an index is past the vertices.
bool D3DXMakeFaceOrderAhead(const BYTE* vertices, DWORD fvf, UINT vertexCount, const BYTE* indices,
                            UINT indexSize, const DWORD* attributes, UINT faceCount,
                            const DWORD* adjacency, DWORD weldFlags,
                            const D3DXWELDEPSILONS* weldEpsilons, DWORD optimizeFlags,
                            D3DXFACEORDERAHEAD& ahead);

// Hands the order made ahead to the mesh made from the same arrays.
void D3DXKeepFaceOrderAhead(ID3DXMesh* mesh, D3DXFACEORDERAHEAD&& ahead);
