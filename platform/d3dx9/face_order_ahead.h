// The weld and the face order of a mesh's vertex-cache optimisation, made on any thread from the
// arrays the mesh is made from. The mesh made from them takes both: its first weld with those
// arguments, while the mesh stands as made, takes the welded faces, and its first OptimizeInplace
// with those flags takes the face order while its faces are the welded ones.
#pragma once

#include "platform/d3dx9/d3dx9mesh.h"

#include <cstdint>
#include <vector>

struct D3DXFACEORDERAHEAD
{
    // the weld: its arguments, and the old index of each vertex it keeps
    DWORD weldFlags = 0;
    D3DXWELDEPSILONS weldTolerances{};
    std::vector<DWORD> weldAdjacency; // empty: none given
    std::vector<uint32_t> kept;
    uint64_t generation = 0; // of the mesh as made, set when the mesh takes it
    // the welded faces, and the order the optimisation with `flags` gives them (empty: none made)
    DWORD flags = 0;
    UINT vertexCount = 0;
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

// Hands the weld and the order made ahead to the mesh made from the same arrays.
void D3DXKeepFaceOrderAhead(ID3DXMesh* mesh, D3DXFACEORDERAHEAD&& ahead);
