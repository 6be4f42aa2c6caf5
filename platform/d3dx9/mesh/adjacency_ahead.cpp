// Adjacency made ahead from arrays and kept by the mesh made from them.
#include "platform/d3dx9/adjacency_ahead.h"

#include "platform/d3dx9/mesh/mesh_internal.h"
#include "platform/d3dx9/mesh/mesh_object.h"

#include <cstring>

// Computes face neighbours from raw vertex and index arrays before a mesh exists, then hands them
// to the mesh built from the same data. D3DXMakeAdjacencyAhead widens and range-checks the
// indices, fills three entries a face and records the epsilon and traits. D3DXKeepAdjacencyAhead
// later moves the result into the mesh object's adjacency cache.
bool D3DXMakeAdjacencyAhead(const BYTE* vertices, UINT stride, UINT vertexCount,
                            const BYTE* indices, UINT indexSize, UINT faceCount, float epsilon,
                            D3DXADJACENCYAHEAD& ahead)
{
    // Reset first, so that a refused call leaves nothing from an earlier one behind.
    ahead = D3DXADJACENCYAHEAD{};
    if (!vertices || !indices || (indexSize != 2 && indexSize != 4) || epsilon < 0) return false;
    const size_t corners = size_t(faceCount) * 3;
    std::vector<uint32_t> widened;
    if (!d3dx::WidenIndices(indices, indexSize, corners, vertexCount, widened)) return false;
    ahead.entries.resize(corners);
    const d3dx::AdjacencyTraits traits = d3dx::AdjacencyByPosition(
        vertices, stride, vertexCount, widened.data(), faceCount, epsilon, ahead.entries.data());
    ahead.epsilon = epsilon;
    ahead.orderFree = traits.orderFree;
    ahead.exactPositionsOnly = traits.exactPositionsOnly;
    return true;
}

// The adjacency is dropped silently when the mesh is foreign, when neither trait holds, or when
// the entries are not three a face (10 faces need 30). Otherwise the entries are moved out of
// ahead.
void D3DXKeepAdjacencyAhead(ID3DXMesh* mesh, D3DXADJACENCYAHEAD&& ahead)
{
    d3dx::MeshObject* object = d3dx::AsMeshObject(mesh);
    if (!object || !(ahead.orderFree || ahead.exactPositionsOnly) ||
        ahead.entries.size() != size_t(object->GetNumFaces()) * 3)
        return;
    d3dx::MeshObject::AdjacencyCache kept;
    kept.epsilon = ahead.epsilon;
    kept.traits = {ahead.orderFree, ahead.exactPositionsOnly};
    kept.entries = std::move(ahead.entries);
    // kept for the contents as they stand, as a weld keeps the one it carries through
    object->KeepAdjacencyAfterWeld(std::move(kept));
}

namespace d3dx
{

bool WidenIndices(const BYTE* indices, UINT indexSize, size_t count, UINT vertexCount,
                  std::vector<uint32_t>& widened)
{
    widened.resize(count);
    // Callers admit only sizes 2 and 4, since anything but 4 is read as 16-bit here. When the
    // range test fails, widened already holds all the values.
    if (indexSize == 4)
        std::memcpy(widened.data(), indices, count * 4);
    else
        for (size_t i = 0; i < count; ++i)
            widened[i] = reinterpret_cast<const uint16_t*>(indices)[i];
    for (uint32_t index : widened)
        if (index >= vertexCount) return false;
    return true;
}

} // namespace d3dx
