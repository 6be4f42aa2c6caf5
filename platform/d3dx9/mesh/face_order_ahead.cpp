// A vertex-cache face order made ahead from arrays and kept by the mesh made from them.
#include "platform/d3dx9/face_order_ahead.h"

#include "platform/d3dx9/mesh/mesh_internal.h"
#include "platform/d3dx9/mesh/mesh_object.h"

#include <cstring>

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
    arrays.indices.resize(corners);
    if (indexSize == 4)
        std::memcpy(arrays.indices.data(), indices, corners * 4);
    else
        for (size_t i = 0; i < corners; ++i)
            arrays.indices[i] = reinterpret_cast<const uint16_t*>(indices)[i];
    for (uint32_t index : arrays.indices)
        if (index >= vertexCount) return false;
    arrays.attributes.assign(attributes, attributes + faceCount);

    std::vector<uint32_t> kept;
    d3dx::WeldTopology(arrays, vertices, adjacency, weldFlags, d3dx::WeldTolerances(weldEpsilons),
                       kept);
    d3dx::OptimizedFaceOrder(arrays, optimizeFlags, ahead.faceOrder);
    ahead.flags = optimizeFlags;
    ahead.vertexCount = arrays.vertexCount;
    ahead.indices = std::move(arrays.indices);
    ahead.attributes = std::move(arrays.attributes);
    return true;
}

void D3DXKeepFaceOrderAhead(ID3DXMesh* mesh, D3DXFACEORDERAHEAD&& ahead)
{
    d3dx::MeshObject* object = d3dx::AsMeshObject(mesh);
    if (object) object->KeepFaceOrderAhead(std::move(ahead));
}
