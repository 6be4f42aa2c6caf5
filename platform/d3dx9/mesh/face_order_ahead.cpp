// A weld and a vertex-cache face order made ahead from arrays, and kept by the mesh made from them.
#include "platform/d3dx9/face_order_ahead.h"

#include "platform/d3dx9/mesh/mesh_internal.h"
#include "platform/d3dx9/mesh/mesh_object.h"

#include <cstring>

// Runs a weld and a face ordering on plain arrays and stores the results for a mesh created later
// from the same data. D3DXMakeFaceOrderAhead records the weld's inputs next to its results,
// D3DXKeepFaceOrderAhead stamps them with the mesh's generation and moves them into it, and
// MeshObject::TakeWeldAhead hands the weld over only if the generation and inputs still match.
bool D3DXMakeFaceOrderAhead(const BYTE* vertices, DWORD fvf, UINT vertexCount, const BYTE* indices,
                            UINT indexSize, const DWORD* attributes, UINT faceCount,
                            const DWORD* adjacency, DWORD weldFlags,
                            const D3DXWELDEPSILONS* weldEpsilons, DWORD optimizeFlags,
                            D3DXFACEORDERAHEAD& ahead)
{
    ahead = D3DXFACEORDERAHEAD{};
    if (!vertices || !indices || !attributes || (indexSize != 2 && indexSize != 4)) return false;
    d3dx::MeshArrays arrays;
    arrays.fvf = fvf;
    arrays.stride = D3DXGetFVFVertexSize(fvf);
    arrays.vertexCount = vertexCount;
    arrays.faceCount = faceCount;
    const size_t corners = size_t(faceCount) * 3;
    if (!d3dx::WidenIndices(indices, indexSize, corners, vertexCount, arrays.indices)) return false;
    // The vertices are not copied into the arrays; the weld reads them from the caller's memory.
    arrays.attributes.assign(attributes, attributes + faceCount);

    ahead.weldFlags = weldFlags;
    ahead.weldTolerances = d3dx::WeldTolerances(weldEpsilons);
    if (adjacency) ahead.weldAdjacency.assign(adjacency, adjacency + corners);
    // The weld comes first because the face order is computed from the indices it leaves.
    d3dx::WeldTopology(arrays, vertices, adjacency, weldFlags, ahead.weldTolerances, ahead.kept);
    d3dx::OptimizedFaceOrder(arrays, optimizeFlags, ahead.faceOrder);
    ahead.flags = optimizeFlags;
    // Read after the weld, which may have dropped vertices; the moves below wait until the
    // ordering has used both arrays.
    ahead.vertexCount = arrays.vertexCount;
    ahead.indices = std::move(arrays.indices);
    ahead.attributes = std::move(arrays.attributes);
    return true;
}

// The generation is taken at this moment, so the mesh has to hold its final contents by now. With
// a foreign mesh nothing is kept.
void D3DXKeepFaceOrderAhead(ID3DXMesh* mesh, D3DXFACEORDERAHEAD&& ahead)
{
    d3dx::MeshObject* object = d3dx::AsMeshObject(mesh);
    if (!object) return;
    ahead.generation = object->Generation();
    object->KeepFaceOrderAhead(std::move(ahead));
}

namespace d3dx
{

bool MeshObject::TakeWeldAhead(const DWORD* adjacency, DWORD flags,
                               const D3DXWELDEPSILONS& tolerances, MeshArrays& arrays,
                               std::vector<uint32_t>& kept)
{
    D3DXFACEORDERAHEAD& ahead = faceOrderAhead;
    const size_t corners = size_t(numFaces) * 3;
    // A call without adjacency matches only a weld made without one; a given adjacency must be
    // equal entry for entry.
    const bool givenAlike =
        adjacency ? ahead.weldAdjacency.size() == corners &&
                        std::memcmp(adjacency, ahead.weldAdjacency.data(), corners * 4) == 0
                  : ahead.weldAdjacency.empty();
    // The tolerances are compared as bytes, so even 0 and -0 count as different.
    const bool fits = !ahead.indices.empty() && ahead.generation == buffers.generation &&
                      ahead.weldFlags == flags && givenAlike &&
                      std::memcmp(&ahead.weldTolerances, &tolerances, sizeof tolerances) == 0 &&
                      ahead.indices.size() == arrays.indices.size();
    // Needed only for the comparison above, so its memory is released whether or not the weld
    // fits.
    ahead.weldAdjacency = {};
    if (!fits) return false;
    // The indices are copied and remain in ahead, while kept is moved out.
    arrays.indices = ahead.indices;
    arrays.vertexCount = ahead.vertexCount;
    kept = std::move(ahead.kept);
    return true;
}

} // namespace d3dx
