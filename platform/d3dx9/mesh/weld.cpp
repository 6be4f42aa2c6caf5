// Welding: vertices at one point whose components all lie within their tolerances become one.
#include "platform/d3dx9/mesh/mesh_object.h"

#include "platform/d3d9/buffer_read.h"
#include "platform/d3dx9/mesh/processing_threads.h"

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

D3DXWELDEPSILONS TolerancesOrDefault(const D3DXWELDEPSILONS* epsilons)
{
    D3DXWELDEPSILONS tolerances{};
    if (epsilons) return *epsilons;
    float* all = &tolerances.Position;
    for (int i = 0; i < 17; ++i)
        all[i] = 1.0e-6f;
    return tolerances;
}

// The vertices of each point, points in order of their representative.
struct PointMembers
{
    std::vector<uint32_t> start; // of each point's members, one past the last at the end
    std::vector<uint32_t> members;
};

PointMembers MembersByPoint(const std::vector<uint32_t>& reps)
{
    const UINT vertexCount = UINT(reps.size());
    PointMembers points;
    points.start.assign(size_t(vertexCount) + 1, 0);
    for (UINT v = 0; v < vertexCount; ++v)
        ++points.start[reps[v] + 1];
    for (UINT v = 0; v < vertexCount; ++v)
        points.start[v + 1] += points.start[v];
    points.members.resize(vertexCount);
    std::vector<uint32_t> fill(points.start.begin(), points.start.end() - 1);
    for (UINT v = 0; v < vertexCount; ++v)
        points.members[fill[reps[v]]++] = v;
    return points;
}

// Within one point, every vertex joins the first earlier vertex it matches (any, with WELDALL):
// target receives the vertex each member becomes; leaders is room for the point's distinct ones.
void MatchPointVertices(const BYTE* vertices, const FvfLayout& layout, const MeshArrays& arrays,
                        const PointMembers& points, uint32_t point, bool weldAll,
                        const D3DXWELDEPSILONS& tolerances, std::vector<uint32_t>& leaders,
                        std::vector<uint32_t>& target)
{
    leaders.clear();
    for (uint32_t i = points.start[point]; i < points.start[point + 1]; ++i)
    {
        const uint32_t v = points.members[i];
        target[v] = v;
        for (uint32_t leader : leaders)
            if (weldAll ||
                VerticesMatch(vertices + size_t(leader) * arrays.stride,
                              vertices + size_t(v) * arrays.stride, layout, arrays.fvf, tolerances))
            {
                target[v] = leader;
                break;
            }
        if (target[v] == v) leaders.push_back(v);
    }
}

// Within each point, every vertex joins the first earlier vertex it matches (any, with
// WELDALL); the indices follow.
void JoinMatchingVertices(MeshArrays& arrays, const BYTE* vertices,
                          const std::vector<uint32_t>& reps, bool weldAll,
                          const D3DXWELDEPSILONS& tolerances, std::vector<uint32_t>& target)
{
    const FvfLayout layout = DescribeFvf(arrays.fvf);
    const PointMembers points = MembersByPoint(reps);
    target.resize(arrays.vertexCount);
    // points are independent: each block of points fills the targets of its own members
    ForBlocks(arrays.vertexCount,
              [&](size_t, size_t first, size_t last)
              {
                  std::vector<uint32_t> leaders;
                  for (size_t point = first; point < last; ++point)
                      MatchPointVertices(vertices, layout, arrays, points, uint32_t(point), weldAll,
                                         tolerances, leaders, target);
              });
    uint32_t* indices = arrays.indices.data();
    ForBlocks(arrays.indices.size(),
              [&](size_t, size_t first, size_t last)
              {
                  for (size_t i = first; i < last; ++i)
                      indices[i] = target[indices[i]];
              });
}

// The vertices no face uses are dropped, the others keep their order: kept receives the old
// index of each vertex kept, and the indices are renamed.
void DropUnusedVertices(MeshArrays& arrays, std::vector<uint32_t>& kept)
{
    std::vector<uint32_t> remap(arrays.vertexCount, 0xFFFFFFFF);
    for (uint32_t index : arrays.indices)
        remap[index] = 0;
    kept.clear();
    for (UINT v = 0; v < arrays.vertexCount; ++v)
        if (remap[v] == 0)
        {
            remap[v] = uint32_t(kept.size());
            kept.push_back(v);
        }
    for (uint32_t& index : arrays.indices)
        index = remap[index];
    arrays.vertexCount = UINT(kept.size());
}

// True when every vertex the weld dropped became one at exactly its position: the kept vertices
// then stand at the same points as all did before.
bool KeepsEveryPosition(const BYTE* vertices, UINT stride, const std::vector<uint32_t>& kept,
                        const std::vector<uint32_t>& targets)
{
    std::vector<char> isKept(targets.size(), 0);
    for (uint32_t v : kept)
        isKept[v] = 1;
    for (uint32_t v = 0; v < targets.size(); ++v)
        if (!isKept[v] && (targets[v] == v || !isKept[targets[v]] ||
                           std::memcmp(PositionOf(vertices, stride, v),
                                       PositionOf(vertices, stride, targets[v]), 12) != 0))
            return false;
    return true;
}

} // namespace

void WeldTopology(MeshArrays& arrays, const BYTE* vertices, const DWORD* adjacency, DWORD flags,
                  const D3DXWELDEPSILONS& tolerances, std::vector<uint32_t>& kept,
                  std::vector<uint32_t>* targets)
{
    // which vertices stand at one point: joined through the adjacency, else by position
    const std::vector<uint32_t> reps =
        adjacency
            ? PointRepsFromAdjacency(arrays.indices.data(), arrays.faceCount, vertices,
                                     arrays.stride, arrays.vertexCount, adjacency)
            : PointRepsByPosition(vertices, arrays.stride, arrays.vertexCount, tolerances.Position);
    std::vector<uint32_t> joined;
    JoinMatchingVertices(arrays, vertices, reps, (flags & D3DXWELDEPSILONS_WELDALL) != 0,
                         tolerances, targets ? *targets : joined);
    kept.clear();
    if (!(flags & D3DXWELDEPSILONS_DONOTREMOVEVERTICES)) DropUnusedVertices(arrays, kept);
}

D3DXWELDEPSILONS WeldTolerances(const D3DXWELDEPSILONS* epsilons)
{
    return TolerancesOrDefault(epsilons);
}

} // namespace d3dx

HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons,
                         const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                         ID3DXBuffer** vertexRemap)
{
    using namespace d3dx;
    if (vertexRemap) *vertexRemap = nullptr;
    MeshObject* object = AsMeshObject(mesh);
    if (!object) return D3DERR_INVALIDCALL;
    const D3DXWELDEPSILONS tolerances = WeldTolerances(epsilons);

    // the vertices are read where they lie; the arrays receive the welded ones
    MeshArrays arrays;
    HRESULT hr = object->ReadTopology(arrays);
    if (FAILED(hr)) return hr;
    std::vector<uint32_t> order;
    MeshObject::PointRepsCache points;
    const bool removing = !(flags & D3DXWELDEPSILONS_DONOTREMOVEVERTICES);
    {
        const d3d9::BufferView view(object->Buffers().vertexBuffer);
        const BYTE* vertices = view.Data();
        if (!vertices) return D3DERR_INVALIDCALL;

        // the point representatives of the adjacency go on to the welded mesh where its vertices
        // stand at the same points
        points = object->TakePointReps();
        std::vector<uint32_t> targets;
        if (object->TakeWeldAhead(adjacencyIn, flags, tolerances, arrays, order))
            points = MeshObject::PointRepsCache{};
        else
            WeldTopology(arrays, vertices, adjacencyIn, flags, tolerances, order, &targets);
        if (removing && !points.reps.empty() &&
            !KeepsEveryPosition(vertices, arrays.stride, order, targets))
            points = MeshObject::PointRepsCache{};
        if (!removing)
        {
            order.resize(arrays.vertexCount);
            for (UINT v = 0; v < arrays.vertexCount; ++v)
                order[v] = v;
            arrays.vertices.assign(vertices, vertices + size_t(arrays.vertexCount) * arrays.stride);
        }
    }

    ID3DXBuffer* remapBuffer = nullptr;
    if (vertexRemap)
    {
        hr = D3DXCreateBuffer(DWORD(order.size() * 4), &remapBuffer);
        if (FAILED(hr)) return hr;
        std::memcpy(remapBuffer->GetBufferPointer(), order.data(), order.size() * 4);
    }
    MeshObject::AdjacencyCache keptAdjacency = object->AdjacencyThroughWeld(adjacencyIn);
    // kept vertices move down in the mesh's own buffer; without removal the arrays hold them all
    hr = removing ? object->WriteKeepingVertices(arrays, order) : object->Write(arrays);
    if (FAILED(hr))
    {
        if (remapBuffer) remapBuffer->Release();
        return hr;
    }
    object->KeepAdjacencyAfterWeld(std::move(keptAdjacency));
    if (!points.reps.empty()) object->KeepRenamedPointReps(std::move(points), order);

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
