// Conversion of a skinned mesh for vertex blending by the device. Faces are grouped, per
// attribute id, into bone combinations of at most the palette size (indexed) or four bones
// (non-indexed), first fit. Each combination gets its own copies of its vertices, whose weights
// cover only the combination's bones, scaled to sum to 1, so that the device's implicit last
// weight is right. A vertex no bone moves follows bone 0, as software skinning does.
#include "platform/d3d9/buffer_read.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/mesh/mesh_object.h"
#include "platform/d3dx9/skin/skin_info.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace d3dx
{

namespace
{

struct Combination
{
    DWORD attribute;
    std::vector<DWORD> bones;
    std::vector<std::uint8_t> member;
    std::vector<DWORD> faces;
};

// A vertex copy in one combination: its source vertex and up to four (slot, weight) pairs.
struct Copy
{
    DWORD source;
    DWORD count;
    DWORD slots[MaxBlendInfluences];
    float weights[MaxBlendInfluences];
};

constexpr DWORD MeshOptimizationFlags = 0x3F400000;
constexpr DWORD MaxPalette = 256;

template <class T> struct Held
{
    T* object = nullptr;
    ~Held()
    {
        if (object) object->Release();
    }
    // hands the reference on
    T* Take()
    {
        T* taken = object;
        object = nullptr;
        return taken;
    }
};

// The source mesh read where it lies: its buffers viewed, its attributes locked.
struct Source
{
    ID3DXMesh* mesh;
    Held<IDirect3DVertexBuffer9> vertexBuffer;
    Held<IDirect3DIndexBuffer9> indexBuffer;
    std::optional<d3d9::BufferView> vertexView, indexView;
    const std::uint8_t* vertices = nullptr;
    const void* indices = nullptr;
    bool wideIndices = false;
    DWORD* attributes = nullptr;

    explicit Source(ID3DXMesh* mesh) : mesh(mesh) {}
    ~Source()
    {
        if (attributes) mesh->UnlockAttributeBuffer();
    }
    DWORD Corner(DWORD f, DWORD k) const
    {
        return wideIndices ? static_cast<const std::uint32_t*>(indices)[f * 3 + k]
                           : static_cast<const std::uint16_t*>(indices)[f * 3 + k];
    }
};

// The bones a vertex blends: its four strongest, or bone 0 alone.
struct Blending
{
    const VertexInfluences& table;
    DWORD boneCount;

    const Influence* Of(DWORD v, DWORD& count) const
    {
        static const Influence rigid{0, 1.0f};
        count = std::min(table.Count(v), MaxBlendInfluences);
        if (count == 0 || table.Of(v)[0].bone >= boneCount)
        {
            count = 1;
            return &rigid;
        }
        return table.Of(v);
    }
};

// The vertex copies of all combinations, the faces on them in combination order, and each
// combination's range of both.
struct Copies
{
    std::vector<Copy> copies;
    std::vector<DWORD> indices;
    std::vector<D3DXATTRIBUTERANGE> ranges;
    std::vector<DWORD> faceRemap;
    DWORD slots = 1;          // the most bones of one combination
    DWORD mostInfluences = 1; // the most bones of one copy
};

DWORD BlendPositionFvf(DWORD betas)
{
    return betas == 0 ? D3DFVF_XYZ : D3DFVF_XYZB1 + 2 * (betas - 1);
}

HRESULT OpenSource(DWORD vertexCount, DWORD faceCount, DWORD stride, Source& source)
{
    ID3DXMesh* mesh = source.mesh;
    HRESULT hr = mesh->GetVertexBuffer(&source.vertexBuffer.object);
    if (SUCCEEDED(hr)) hr = mesh->GetIndexBuffer(&source.indexBuffer.object);
    if (FAILED(hr)) return hr;
    const d3d9::BufferView& vertexView = source.vertexView.emplace(source.vertexBuffer.object);
    const d3d9::BufferView& indexView = source.indexView.emplace(source.indexBuffer.object);
    source.wideIndices = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    if (!vertexView.Data() || !indexView.Data() ||
        vertexView.Size() < std::uint64_t{vertexCount} * stride ||
        indexView.Size() < std::uint64_t{faceCount} * 3 * (source.wideIndices ? 4 : 2))
        return D3DERR_INVALIDCALL;
    source.vertices = vertexView.Data();
    source.indices = indexView.Data();
    return mesh->LockAttributeBuffer(D3DLOCK_READONLY, &source.attributes);
}

// The bones of face f with their summed weights; a face with more bones than fit keeps the
// strongest. False when a corner names no vertex.
bool GatherFaceBones(const Source& source, const Blending& blending, DWORD vertexCount, DWORD limit,
                     DWORD f, std::vector<std::pair<DWORD, float>>& faceBones)
{
    faceBones.clear();
    for (DWORD k = 0; k < 3; ++k)
    {
        const DWORD v = source.Corner(f, k);
        if (v >= vertexCount) return false;
        DWORD n;
        const Influence* in = blending.Of(v, n);
        for (DWORD i = 0; i < n; ++i)
        {
            auto it = std::find_if(faceBones.begin(), faceBones.end(),
                                   [&](const auto& e) { return e.first == in[i].bone; });
            if (it == faceBones.end())
                faceBones.push_back({in[i].bone, in[i].weight});
            else
                it->second += in[i].weight;
        }
    }
    if (faceBones.size() > limit)
    {
        std::stable_sort(faceBones.begin(), faceBones.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        faceBones.resize(limit);
    }
    return true;
}

// The first combination of the attribute, from attributeStart on, that still has room for the
// face's bones; a new one when none has.
Combination& FirstFit(std::vector<Combination>& combinations, std::size_t attributeStart,
                      const std::vector<std::pair<DWORD, float>>& faceBones, DWORD limit,
                      DWORD attribute, DWORD boneCount)
{
    for (std::size_t c = attributeStart; c < combinations.size(); ++c)
    {
        DWORD added = 0;
        for (const auto& bone : faceBones)
            added += combinations[c].member[bone.first] ? 0 : 1;
        if (combinations[c].bones.size() + added <= limit) return combinations[c];
    }
    Combination& created = combinations.emplace_back();
    created.attribute = attribute;
    created.member.assign(boneCount, 0);
    return created;
}

// Faces in attribute order, then first fit into the combinations of their attribute.
HRESULT GroupFaces(const Source& source, const Blending& blending, DWORD vertexCount,
                   DWORD faceCount, DWORD limit, std::vector<Combination>& combinations)
{
    std::vector<DWORD> order(faceCount);
    for (DWORD f = 0; f < faceCount; ++f)
        order[f] = f;
    const DWORD* attributes = source.attributes;
    if (!std::is_sorted(attributes, attributes + faceCount))
        std::stable_sort(order.begin(), order.end(),
                         [&](DWORD a, DWORD b) { return attributes[a] < attributes[b]; });
    std::size_t attributeStart = 0;
    std::vector<std::pair<DWORD, float>> faceBones;
    for (DWORD f : order)
    {
        const DWORD attribute = attributes[f];
        if (combinations.empty() || combinations.back().attribute != attribute)
            attributeStart = combinations.size();
        if (!GatherFaceBones(source, blending, vertexCount, limit, f, faceBones))
            return D3DERR_INVALIDCALL;
        Combination& target =
            FirstFit(combinations, attributeStart, faceBones, limit, attribute, blending.boneCount);
        for (const auto& bone : faceBones)
        {
            if (!target.member[bone.first])
            {
                target.member[bone.first] = 1;
                target.bones.push_back(bone.first);
            }
        }
        target.faces.push_back(f);
    }
    return S_OK;
}

// Vertex v's copy in the combination: weights over the combination's bones only, scaled to sum
// to 1; bone 0 alone when none of them moves it.
void FillCopy(const Combination& combination, const Blending& blending, DWORD v, Copy& copy)
{
    copy.source = v;
    copy.count = 0;
    DWORD n;
    const Influence* in = blending.Of(v, n);
    float total = 0;
    for (DWORD i = 0; i < n; ++i)
    {
        if (!combination.member[in[i].bone]) continue;
        const DWORD slot = static_cast<DWORD>(
            std::find(combination.bones.begin(), combination.bones.end(), in[i].bone) -
            combination.bones.begin());
        copy.slots[copy.count] = slot;
        copy.weights[copy.count++] = in[i].weight;
        total += in[i].weight;
    }
    if (copy.count == 0 || total <= 0)
    {
        copy.count = 1;
        copy.slots[0] = 0;
        copy.weights[0] = total = 1;
    }
    for (DWORD i = 0; i < copy.count; ++i)
        copy.weights[i] /= total;
}

// Vertex copies per combination, and the faces renumbered onto them.
void CopyVertices(const Source& source, const Blending& blending,
                  const std::vector<Combination>& combinations, DWORD vertexCount, DWORD faceCount,
                  Copies& out)
{
    out.copies.reserve(vertexCount); // at least one copy of each vertex a face uses
    out.indices.resize(std::size_t{faceCount} * 3);
    out.ranges.resize(combinations.size());
    out.faceRemap.reserve(faceCount);
    std::vector<DWORD> stamp(vertexCount, 0xFFFFFFFF), local(vertexCount);
    for (DWORD c = 0; c < combinations.size(); ++c)
    {
        const Combination& combination = combinations[c];
        out.slots = std::max<DWORD>(out.slots, static_cast<DWORD>(combination.bones.size()));
        out.ranges[c] = {c, static_cast<DWORD>(out.faceRemap.size()),
                         static_cast<DWORD>(combination.faces.size()),
                         static_cast<DWORD>(out.copies.size()), 0};
        for (DWORD f : combination.faces)
        {
            for (DWORD k = 0; k < 3; ++k)
            {
                const DWORD v = source.Corner(f, k);
                if (stamp[v] != c)
                {
                    stamp[v] = c;
                    local[v] = static_cast<DWORD>(out.copies.size());
                    Copy& copy = out.copies.emplace_back();
                    FillCopy(combination, blending, v, copy);
                    out.mostInfluences = std::max(out.mostInfluences, copy.count);
                }
                out.indices[out.faceRemap.size() * 3 + k] = local[v];
            }
            out.faceRemap.push_back(f);
        }
        out.ranges[c].VertexCount =
            static_cast<DWORD>(out.copies.size()) - out.ranges[c].VertexStart;
    }
}

// The blended vertices: position, blend weights (and palette indices), then the rest.
void WriteVertices(const Copies& copies, const std::uint8_t* src, DWORD stride, bool indexed,
                   DWORD betas, DWORD outStride, std::uint8_t* dst)
{
    for (const Copy& copy : copies.copies)
    {
        std::uint8_t* o = dst;
        const std::uint8_t* in = src + std::size_t{copy.source} * stride;
        std::memcpy(o, in, 12);
        float weights[MaxBlendMatrices] = {};
        std::uint8_t paletteIndices[4] = {};
        if (indexed)
        {
            for (DWORD i = 0; i < copy.count; ++i)
            {
                weights[i] = copy.weights[i];
                paletteIndices[i] = static_cast<std::uint8_t>(copy.slots[i]);
            }
            std::memcpy(o + 12, weights, 4 * (betas - 1));
            std::memcpy(o + 12 + 4 * (betas - 1), paletteIndices, 4);
        }
        else
        {
            for (DWORD i = 0; i < copy.count; ++i)
                if (copy.slots[i] < MaxBlendMatrices) weights[copy.slots[i]] = copy.weights[i];
            std::memcpy(o + 12, weights, 4 * betas);
        }
        std::memcpy(o + 12 + 4 * betas, in + 12, stride - 12);
        dst += outStride;
    }
}

// A new mesh on the source mesh's device.
HRESULT CreateMeshLike(ID3DXMesh* mesh, DWORD faceCount, DWORD vertexCount, DWORD options,
                       DWORD fvf, ID3DXMesh** out)
{
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = mesh->GetDevice(&device);
    if (FAILED(hr)) return hr;
    hr = D3DXCreateMeshFVF(faceCount, vertexCount, options, fvf, device, out);
    device->Release();
    return hr;
}

// Fills the blended mesh's vertices, indices and attributes; each face's attribute id is its
// combination's index.
HRESULT FillBlendedMesh(ID3DXMesh* out, bool wideIndices, const Copies& copies,
                        const Source& source, DWORD stride, bool indexed, DWORD betas)
{
    void* vertices = nullptr;
    void* indices = nullptr;
    DWORD* attributes = nullptr;
    HRESULT hr = out->LockVertexBuffer(0, &vertices);
    if (FAILED(hr)) return hr;
    WriteVertices(copies, source.vertices, stride, indexed, betas, out->GetNumBytesPerVertex(),
                  static_cast<std::uint8_t*>(vertices));
    out->UnlockVertexBuffer();

    hr = out->LockIndexBuffer(0, &indices);
    if (FAILED(hr)) return hr;
    for (std::size_t i = 0; i < copies.indices.size(); ++i)
    {
        if (wideIndices)
            static_cast<std::uint32_t*>(indices)[i] = copies.indices[i];
        else
            static_cast<std::uint16_t*>(indices)[i] = static_cast<std::uint16_t>(copies.indices[i]);
    }
    out->UnlockIndexBuffer();

    hr = out->LockAttributeBuffer(0, &attributes);
    if (FAILED(hr)) return hr;
    for (const D3DXATTRIBUTERANGE& range : copies.ranges)
        for (DWORD f = 0; f < range.FaceCount; ++f)
            attributes[range.FaceStart + f] = range.AttribId;
    out->UnlockAttributeBuffer();
    return out->SetAttributeTable(copies.ranges.data(), static_cast<DWORD>(copies.ranges.size()));
}

// The source's kept adjacency, renumbered for the blended mesh, when it joined exactly equal
// positions only and its pairing does not depend on the order of the faces: the blended faces
// are the source faces with their corners in the same order, on copies of the source vertices
// at the same positions, so each edge keeps its one partner.
void CarryAdjacency(MeshObject::AdjacencyCache kept, ID3DXMesh* blended,
                    const std::vector<DWORD>& faceRemap)
{
    MeshObject* to = AsMeshObject(blended);
    if (!to || faceRemap.size() * 3 != kept.entries.size()) return;
    if (kept.entries.empty() || !kept.traits.orderFree || !kept.traits.exactPositionsOnly) return;
    std::vector<DWORD> newFace(faceRemap.size(), kNoFace);
    for (std::size_t f = 0; f < faceRemap.size(); ++f)
        newFace[faceRemap[f]] = static_cast<DWORD>(f);
    kept.entries = ReorderedAdjacency(kept.entries.data(), faceRemap, newFace);
    to->KeepAdjacency(std::move(kept));
}

// The bone combination table: the records, then their BoneId arrays.
HRESULT CreateCombinationTable(const std::vector<Combination>& combinations,
                               const std::vector<D3DXATTRIBUTERANGE>& ranges, DWORD tableSlots,
                               ID3DXBuffer** table)
{
    HRESULT hr =
        D3DXCreateBuffer(static_cast<DWORD>(combinations.size() * (sizeof(D3DXBONECOMBINATION) +
                                                                   sizeof(DWORD) * tableSlots)),
                         table);
    if (FAILED(hr)) return hr;
    auto* records = static_cast<D3DXBONECOMBINATION*>((*table)->GetBufferPointer());
    auto* boneIds = reinterpret_cast<DWORD*>(records + combinations.size());
    for (std::size_t c = 0; c < combinations.size(); ++c)
    {
        records[c] = {combinations[c].attribute, ranges[c].FaceStart,   ranges[c].FaceCount,
                      ranges[c].VertexStart,     ranges[c].VertexCount, boneIds + c * tableSlots};
        for (DWORD j = 0; j < tableSlots; ++j)
            records[c].BoneId[j] =
                j < combinations[c].bones.size() ? combinations[c].bones[j] : D3DX_NO_BONE;
    }
    return S_OK;
}

// Each blended vertex's source vertex.
HRESULT CreateVertexRemap(const std::vector<Copy>& copies, ID3DXBuffer** remap)
{
    HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(copies.size()) * sizeof(DWORD), remap);
    if (FAILED(hr)) return hr;
    auto* sources = static_cast<DWORD*>((*remap)->GetBufferPointer());
    for (std::size_t v = 0; v < copies.size(); ++v)
        sources[v] = copies[v].source;
    return S_OK;
}

} // namespace

HRESULT ConvertSkinnedMesh(ID3DXSkinInfo* skin, const VertexInfluences& table, ID3DXMesh* mesh,
                           DWORD options, bool indexed, DWORD paletteSize, DWORD* adjacencyOut,
                           DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxInfluences,
                           DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                           ID3DXMesh** result)
{
    if (!mesh || !result) return D3DERR_INVALIDCALL;
    *result = nullptr;
    if (vertexRemap) *vertexRemap = nullptr;
    if (boneCombinationTable) *boneCombinationTable = nullptr;
    const DWORD sourceFvf = mesh->GetFVF();
    const DWORD vertexCount = mesh->GetNumVertices();
    const DWORD faceCount = mesh->GetNumFaces();
    const DWORD stride = mesh->GetNumBytesPerVertex();
    const DWORD boneCount = skin->GetNumBones();
    if ((sourceFvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || stride < 12 || boneCount == 0 ||
        skin->GetNumVertices() != vertexCount || (indexed && paletteSize == 0))
        return D3DERR_INVALIDCALL;
    const DWORD limit = indexed ? std::min(paletteSize, MaxPalette) : MaxBlendMatrices;

    try
    {
        // the source read where it lies, its faces grouped, its vertices copied per group
        const Blending blending{table, boneCount};
        // taken before the source's buffers are handed out to be read, which ends what it keeps
        MeshObject* own = AsMeshObject(mesh);
        MeshObject::AdjacencyCache kept = own ? own->TakeAdjacency() : MeshObject::AdjacencyCache{};
        Source source(mesh);
        HRESULT hr = OpenSource(vertexCount, faceCount, stride, source);
        if (FAILED(hr)) return hr;
        std::vector<Combination> combinations;
        hr = GroupFaces(source, blending, vertexCount, faceCount, limit, combinations);
        if (FAILED(hr)) return hr;
        Copies copies;
        CopyVertices(source, blending, combinations, vertexCount, faceCount, copies);
        const DWORD slots = indexed ? copies.slots : std::min(copies.slots, MaxBlendMatrices);

        // the blended mesh: position, blend weights (and palette indices), then the rest
        const DWORD betas = indexed ? copies.mostInfluences : slots - 1;
        const DWORD fvf = BlendPositionFvf(betas) | (sourceFvf & ~D3DFVF_POSITION_MASK) |
                          (indexed ? D3DFVF_LASTBETA_UBYTE4 : 0);
        const DWORD outVertexCount = static_cast<DWORD>(copies.copies.size());
        DWORD outOptions = options & ~MeshOptimizationFlags & ~D3DXMESH_32BIT;
        if (outVertexCount > 0xFFFF) outOptions |= D3DXMESH_32BIT;
        Held<ID3DXMesh> out;
        hr = CreateMeshLike(mesh, faceCount, outVertexCount, outOptions, fvf, &out.object);
        if (FAILED(hr)) return hr;
        hr = FillBlendedMesh(out.object, (outOptions & D3DXMESH_32BIT) != 0, copies, source, stride,
                             indexed, betas);
        if (SUCCEEDED(hr)) CarryAdjacency(std::move(kept), out.object, copies.faceRemap);

        // the tables the caller asked for
        Held<ID3DXBuffer> combinationTable, remap;
        if (SUCCEEDED(hr))
            hr = CreateCombinationTable(combinations, copies.ranges, indexed ? limit : slots,
                                        &combinationTable.object);
        if (SUCCEEDED(hr) && vertexRemap) hr = CreateVertexRemap(copies.copies, &remap.object);
        if (SUCCEEDED(hr) && adjacencyOut) hr = out.object->GenerateAdjacency(0.0f, adjacencyOut);
        if (FAILED(hr)) return hr;
        if (faceRemap) std::copy(copies.faceRemap.begin(), copies.faceRemap.end(), faceRemap);
        if (maxInfluences) *maxInfluences = indexed ? copies.mostInfluences : slots;
        if (numBoneCombinations) *numBoneCombinations = static_cast<DWORD>(combinations.size());
        if (boneCombinationTable) *boneCombinationTable = combinationTable.Take();
        if (vertexRemap) *vertexRemap = remap.Take();
        *result = out.Take();
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}

} // namespace d3dx
