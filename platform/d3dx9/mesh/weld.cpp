// Welding: vertices at one point whose components all lie within their tolerances become one.
#include "platform/d3dx9/mesh/mesh_object.h"

#include <cmath>
#include <cstring>

namespace d3dx
{

namespace
{

bool FloatsClose(const BYTE* a, const BYTE* b, int offset, int count, float epsilon)
{
    if (offset < 0) return true;
    const float* p = reinterpret_cast<const float*>(a + offset);
    const float* q = reinterpret_cast<const float*>(b + offset);
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(p[i] - q[i]) <= epsilon)) return false;
    return true;
}

bool ColourClose(const BYTE* a, const BYTE* b, int offset, float epsilon)
{
    if (offset < 0) return true;
    for (UINT channel = 0; channel < 4; ++channel)
    {
        float difference = std::fabs(float(a[offset + channel]) - float(b[offset + channel]));
        if (difference / 255.0f > epsilon) return false;
    }
    return true;
}

bool VerticesMatch(const BYTE* a, const BYTE* b, const FvfLayout& layout, DWORD fvf,
                   const D3DXWELDEPSILONS& epsilons)
{
    if (!FloatsClose(a, b, layout.positionOffset, layout.positionFloats, epsilons.Position))
        return false;
    if (layout.blendCount > 0)
    {
        // with packed indices the last blend value must be equal, the weights close
        bool packed = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
        int weights = packed ? layout.blendCount - 1 : layout.blendCount;
        if (!FloatsClose(a, b, layout.blendOffset, weights, epsilons.BlendWeights)) return false;
        if (packed && std::memcmp(a + layout.blendOffset + weights * 4,
                                  b + layout.blendOffset + weights * 4, 4) != 0)
            return false;
    }
    if (!FloatsClose(a, b, layout.normalOffset, 3, epsilons.Normal)) return false;
    if (!FloatsClose(a, b, layout.pointSizeOffset, 1, epsilons.PSize)) return false;
    if (!ColourClose(a, b, layout.diffuseOffset, epsilons.Diffuse)) return false;
    if (!ColourClose(a, b, layout.specularOffset, epsilons.Specular)) return false;
    for (int set = 0; set < layout.texCount; ++set)
        if (!FloatsClose(a, b, layout.texOffset[set], layout.texSize[set], epsilons.Texcoord[set]))
            return false;
    return true;
}

} // namespace

} // namespace d3dx

HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons,
                         const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                         ID3DXBuffer** vertexRemap)
{
    using namespace d3dx;
    if (vertexRemap) *vertexRemap = nullptr;
    MeshObject* object = AsMeshObject(mesh);
    if (!object) return D3DERR_INVALIDCALL;
    D3DXWELDEPSILONS tolerances{};
    if (epsilons)
        tolerances = *epsilons;
    else
    {
        float* all = &tolerances.Position;
        for (int i = 0; i < 17; ++i)
            all[i] = 1.0e-6f;
    }

    MeshArrays arrays;
    HRESULT hr = object->Read(arrays);
    if (FAILED(hr)) return hr;
    const FvfLayout layout = DescribeFvf(arrays.fvf);
    const UINT vertexCount = arrays.vertexCount;

    // which vertices stand at one point: joined through the adjacency, else by position
    std::vector<uint32_t> reps =
        adjacencyIn ? PointRepsFromAdjacency(arrays.indices.data(), arrays.faceCount,
                                             arrays.vertices.data(), arrays.stride, vertexCount,
                                             adjacencyIn)
                    : PointRepsByPosition(arrays.vertices.data(), arrays.stride, vertexCount,
                                          tolerances.Position);

    // within each point, every vertex joins the first earlier vertex it matches
    std::vector<uint32_t> start(size_t(vertexCount) + 1, 0);
    for (UINT v = 0; v < vertexCount; ++v)
        ++start[reps[v] + 1];
    for (UINT v = 0; v < vertexCount; ++v)
        start[v + 1] += start[v];
    std::vector<uint32_t> members(vertexCount);
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (UINT v = 0; v < vertexCount; ++v)
            members[fill[reps[v]]++] = v;
    }
    std::vector<uint32_t> target(vertexCount);
    std::vector<uint32_t> leaders;
    const bool weldAll = (flags & D3DXWELDEPSILONS_WELDALL) != 0;
    for (UINT point = 0; point < vertexCount; ++point)
    {
        leaders.clear();
        for (uint32_t i = start[point]; i < start[point + 1]; ++i)
        {
            uint32_t v = members[i];
            target[v] = v;
            for (uint32_t leader : leaders)
                if (weldAll ||
                    VerticesMatch(arrays.vertices.data() + size_t(leader) * arrays.stride,
                                  arrays.vertices.data() + size_t(v) * arrays.stride, layout,
                                  arrays.fvf, tolerances))
                {
                    target[v] = leader;
                    break;
                }
            if (target[v] == v) leaders.push_back(v);
        }
    }
    for (uint32_t& index : arrays.indices)
        index = target[index];

    // drop the vertices no face uses, keeping the order of the others
    std::vector<uint32_t> order;
    if (flags & D3DXWELDEPSILONS_DONOTREMOVEVERTICES)
    {
        order.resize(vertexCount);
        for (UINT v = 0; v < vertexCount; ++v)
            order[v] = v;
    }
    else
    {
        std::vector<uint32_t> newIndex(vertexCount, 0xFFFFFFFF);
        for (uint32_t index : arrays.indices)
            newIndex[index] = 0;
        for (UINT v = 0; v < vertexCount; ++v)
            if (newIndex[v] == 0)
            {
                newIndex[v] = uint32_t(order.size());
                order.push_back(v);
            }
        for (uint32_t& index : arrays.indices)
            index = newIndex[index];
        std::vector<BYTE> kept(order.size() * arrays.stride);
        for (size_t v = 0; v < order.size(); ++v)
            std::memcpy(kept.data() + v * arrays.stride,
                        arrays.vertices.data() + size_t(order[v]) * arrays.stride, arrays.stride);
        arrays.vertices = std::move(kept);
        arrays.vertexCount = UINT(order.size());
    }

    ID3DXBuffer* remapBuffer = nullptr;
    if (vertexRemap)
    {
        hr = D3DXCreateBuffer(DWORD(order.size() * 4), &remapBuffer);
        if (FAILED(hr)) return hr;
        std::memcpy(remapBuffer->GetBufferPointer(), order.data(), order.size() * 4);
    }
    MeshObject::AdjacencyCache keptAdjacency = object->AdjacencyThroughWeld(adjacencyIn);
    hr = object->Write(arrays);
    if (FAILED(hr))
    {
        if (remapBuffer) remapBuffer->Release();
        return hr;
    }
    object->KeepAdjacencyAfterWeld(std::move(keptAdjacency));

    // faces keep their order and their neighbours
    if (adjacencyOut)
    {
        if (adjacencyIn)
            std::memmove(adjacencyOut, adjacencyIn, size_t(arrays.faceCount) * 12);
        else
            object->GenerateAdjacency(tolerances.Position, adjacencyOut);
    }
    if (faceRemap)
        for (UINT f = 0; f < arrays.faceCount; ++f)
            faceRemap[f] = f;
    if (vertexRemap) *vertexRemap = remapBuffer;
    return S_OK;
}
