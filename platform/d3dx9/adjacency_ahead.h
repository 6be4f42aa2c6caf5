// An adjacency made from a mesh's arrays before the mesh exists, on any thread, and given to the
// mesh then made from those same arrays: the mesh answers GenerateAdjacency with that epsilon from
// it, as it answers from one it computed itself, until its contents change.
#pragma once

#include "platform/d3dx9/d3dx9mesh.h"

#include <vector>

struct D3DXADJACENCYAHEAD
{
    float epsilon = 0;
    std::vector<DWORD> entries; // three per face; empty: none made
    // what the mesh would have kept of one it computed: the adjacency does not depend on the
    // order of the faces, or joins exactly equal positions only
    bool orderFree = false;
    bool exactPositionsOnly = false;
};

// From vertices of `stride` bytes, position first, and indices of indexSize bytes (2 or 4);
// false, and nothing made, when an index is past the vertices.
bool D3DXMakeAdjacencyAhead(const BYTE* vertices, UINT stride, UINT vertexCount,
                            const BYTE* indices, UINT indexSize, UINT faceCount, float epsilon,
                            D3DXADJACENCYAHEAD& ahead);

// Hands the adjacency made ahead to the mesh just written from the same arrays.
void D3DXKeepAdjacencyAhead(ID3DXMesh* mesh, D3DXADJACENCYAHEAD&& ahead);
