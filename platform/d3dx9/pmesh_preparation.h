// Progressive meshes of many meshes simplified at once on worker threads. A later
// D3DXGeneratePMesh on a prepared mesh, unchanged since and with the same arguments, takes the
// prepared collapses instead of simplifying again; its result is the same with or without the
// preparation, and for any number of threads.
#pragma once

#include "platform/d3dx9/d3dx9mesh.h"

#include <cstddef>

struct D3DXPMESHPREPARATION
{
    ID3DXMesh* mesh;
    const DWORD* adjacency; // three entries per face, or none
    const D3DXATTRIBUTEWEIGHTS* attributeWeights;
    DWORD minValue;
    DWORD options;
    // also make the adjacency the progressive mesh will be asked for with this epsilon
    bool adjacencyAhead;
    float adjacencyEpsilon;
};

// Prepares every mesh given (threads 0: one per processor). Meshes that are not the library's
// own are left to D3DXGeneratePMesh.
void D3DXPreparePMeshes(const D3DXPMESHPREPARATION* meshes, std::size_t count, unsigned threads);

// The same preparation in two halves, so that the caller works on while the workers simplify:
// Begin reads the meshes on the calling thread and returns at once; Finish, on the same thread,
// waits for the workers and gives each mesh its plan. Until then the meshes must stay alive and
// unchanged. Every task begun is finished once.
struct D3DXPMESHPREPARATIONTASK;
D3DXPMESHPREPARATIONTASK* D3DXBeginPreparePMeshes(const D3DXPMESHPREPARATION* meshes,
                                                  std::size_t count, unsigned threads);
void D3DXFinishPreparePMeshes(D3DXPMESHPREPARATIONTASK* task);
