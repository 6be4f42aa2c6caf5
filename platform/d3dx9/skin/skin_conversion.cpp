// Conversion of a skinned mesh for vertex blending by the device. Faces are grouped, per
// attribute id, into bone combinations of at most the palette size (indexed) or four bones
// (non-indexed), first fit. Each combination gets its own copies of its vertices, whose weights
// cover only the combination's bones, scaled to sum to 1, so that the device's implicit last
// weight is right. A vertex no bone moves follows bone 0, as software skinning does.
#include "platform/d3d9/buffer_read.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/skin/skin_info.h"

#include <algorithm>
#include <cstring>
#include <new>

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

// The source mesh's contents: its buffers viewed, its attributes locked.
struct Locked
{
    ID3DXMesh* mesh;
    const void* vertices = nullptr;
    const void* indices = nullptr;
    DWORD* attributes = nullptr;
    ~Locked()
    {
        if (attributes) mesh->UnlockAttributeBuffer();
    }
};

template <class T> struct Held
{
    T* object = nullptr;
    ~Held()
    {
        if (object) object->Release();
    }
};

DWORD BlendPositionFvf(DWORD betas)
{
    return betas == 0 ? D3DFVF_XYZ : D3DFVF_XYZB1 + 2 * (betas - 1);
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
        // the bones a vertex blends: its four strongest, or bone 0 alone
        static const Influence rigid{0, 1.0f};
        auto influencesOf = [&](DWORD v, DWORD& count) -> const Influence*
        {
            count = std::min(table.Count(v), MaxBlendInfluences);
            if (count == 0 || table.Of(v)[0].bone >= boneCount)
            {
                count = 1;
                return &rigid;
            }
            return table.Of(v);
        };

        // the buffers read where they lie
        Held<IDirect3DVertexBuffer9> vertexBuffer;
        Held<IDirect3DIndexBuffer9> indexBuffer;
        HRESULT hr = mesh->GetVertexBuffer(&vertexBuffer.object);
        if (SUCCEEDED(hr)) hr = mesh->GetIndexBuffer(&indexBuffer.object);
        if (FAILED(hr)) return hr;
        const d3d9::BufferView vertexView(vertexBuffer.object), indexView(indexBuffer.object);
        const bool wideIndices = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
        if (!vertexView.Data() || !indexView.Data() ||
            vertexView.Size() < std::uint64_t{vertexCount} * stride ||
            indexView.Size() < std::uint64_t{faceCount} * 3 * (wideIndices ? 4 : 2))
            return D3DERR_INVALIDCALL;
        Locked locked{mesh};
        locked.vertices = vertexView.Data();
        locked.indices = indexView.Data();
        hr = mesh->LockAttributeBuffer(D3DLOCK_READONLY, &locked.attributes);
        if (FAILED(hr)) return hr;
        auto corner = [&](DWORD f, DWORD k) -> DWORD
        {
            return wideIndices ? static_cast<const std::uint32_t*>(locked.indices)[f * 3 + k]
                               : static_cast<const std::uint16_t*>(locked.indices)[f * 3 + k];
        };

        // faces in attribute order, then first fit into the combinations of their attribute
        std::vector<DWORD> order(faceCount);
        for (DWORD f = 0; f < faceCount; ++f)
            order[f] = f;
        std::stable_sort(order.begin(), order.end(),
                         [&](DWORD a, DWORD b)
                         { return locked.attributes[a] < locked.attributes[b]; });
        std::vector<Combination> combinations;
        std::size_t attributeStart = 0;
        std::vector<std::pair<DWORD, float>> faceBones;
        for (DWORD f : order)
        {
            const DWORD attribute = locked.attributes[f];
            if (combinations.empty() || combinations.back().attribute != attribute)
                attributeStart = combinations.size();
            faceBones.clear();
            for (DWORD k = 0; k < 3; ++k)
            {
                const DWORD v = corner(f, k);
                if (v >= vertexCount) return D3DERR_INVALIDCALL;
                DWORD n;
                const Influence* in = influencesOf(v, n);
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
            // a face with more bones than fit keeps the strongest
            if (faceBones.size() > limit)
            {
                std::stable_sort(faceBones.begin(), faceBones.end(),
                                 [](const auto& a, const auto& b) { return a.second > b.second; });
                faceBones.resize(limit);
            }
            Combination* target = nullptr;
            for (std::size_t c = attributeStart; c < combinations.size() && !target; ++c)
            {
                DWORD added = 0;
                for (const auto& bone : faceBones)
                    added += combinations[c].member[bone.first] ? 0 : 1;
                if (combinations[c].bones.size() + added <= limit) target = &combinations[c];
            }
            if (!target)
            {
                target = &combinations.emplace_back();
                target->attribute = attribute;
                target->member.assign(boneCount, 0);
            }
            for (const auto& bone : faceBones)
            {
                if (!target->member[bone.first])
                {
                    target->member[bone.first] = 1;
                    target->bones.push_back(bone.first);
                }
            }
            target->faces.push_back(f);
        }

        // vertex copies per combination, weights over the combination's bones only
        std::vector<Copy> copies;
        copies.reserve(vertexCount); // at least one copy of each vertex a face uses
        std::vector<DWORD> newIndices(std::size_t{faceCount} * 3);
        std::vector<DWORD> stamp(vertexCount, 0xFFFFFFFF), local(vertexCount);
        std::vector<D3DXATTRIBUTERANGE> ranges(combinations.size());
        std::vector<DWORD> remapFaces;
        remapFaces.reserve(faceCount);
        DWORD slots = 1, mostInfluences = 1;
        for (DWORD c = 0; c < combinations.size(); ++c)
        {
            const Combination& combination = combinations[c];
            slots = std::max<DWORD>(slots, static_cast<DWORD>(combination.bones.size()));
            ranges[c] = {c, static_cast<DWORD>(remapFaces.size()),
                         static_cast<DWORD>(combination.faces.size()),
                         static_cast<DWORD>(copies.size()), 0};
            for (DWORD f : combination.faces)
            {
                for (DWORD k = 0; k < 3; ++k)
                {
                    const DWORD v = corner(f, k);
                    if (stamp[v] != c)
                    {
                        stamp[v] = c;
                        local[v] = static_cast<DWORD>(copies.size());
                        Copy& copy = copies.emplace_back();
                        copy.source = v;
                        copy.count = 0;
                        DWORD n;
                        const Influence* in = influencesOf(v, n);
                        float total = 0;
                        for (DWORD i = 0; i < n; ++i)
                        {
                            if (!combination.member[in[i].bone]) continue;
                            const DWORD slot =
                                static_cast<DWORD>(std::find(combination.bones.begin(),
                                                             combination.bones.end(), in[i].bone) -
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
                        mostInfluences = std::max(mostInfluences, copy.count);
                    }
                    newIndices[remapFaces.size() * 3 + k] = local[v];
                }
                remapFaces.push_back(f);
            }
            ranges[c].VertexCount = static_cast<DWORD>(copies.size()) - ranges[c].VertexStart;
        }
        if (!indexed) slots = std::min(slots, MaxBlendMatrices);

        // the blended mesh: position, blend weights (and palette indices), then the rest
        const DWORD betas = indexed ? mostInfluences : slots - 1;
        const DWORD fvf = BlendPositionFvf(betas) | (sourceFvf & ~D3DFVF_POSITION_MASK) |
                          (indexed ? D3DFVF_LASTBETA_UBYTE4 : 0);
        const DWORD outVertexCount = static_cast<DWORD>(copies.size());
        DWORD outOptions = options & ~MeshOptimizationFlags & ~D3DXMESH_32BIT;
        if (outVertexCount > 0xFFFF) outOptions |= D3DXMESH_32BIT;
        IDirect3DDevice9* device = nullptr;
        hr = mesh->GetDevice(&device);
        if (FAILED(hr)) return hr;
        ID3DXMesh* out = nullptr;
        hr = D3DXCreateMeshFVF(faceCount, outVertexCount, outOptions, fvf, device, &out);
        device->Release();
        if (FAILED(hr)) return hr;

        void* vertices = nullptr;
        void* indices = nullptr;
        DWORD* attributes = nullptr;
        hr = out->LockVertexBuffer(0, &vertices);
        if (SUCCEEDED(hr))
        {
            const DWORD outStride = out->GetNumBytesPerVertex();
            const auto* src = static_cast<const std::uint8_t*>(locked.vertices);
            auto* dst = static_cast<std::uint8_t*>(vertices);
            for (const Copy& copy : copies)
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
                        if (copy.slots[i] < MaxBlendMatrices)
                            weights[copy.slots[i]] = copy.weights[i];
                    std::memcpy(o + 12, weights, 4 * betas);
                }
                std::memcpy(o + 12 + 4 * betas, in + 12, stride - 12);
                dst += outStride;
            }
            out->UnlockVertexBuffer();
            hr = out->LockIndexBuffer(0, &indices);
        }
        if (SUCCEEDED(hr))
        {
            for (std::size_t i = 0; i < newIndices.size(); ++i)
            {
                if (outOptions & D3DXMESH_32BIT)
                    static_cast<std::uint32_t*>(indices)[i] = newIndices[i];
                else
                    static_cast<std::uint16_t*>(indices)[i] =
                        static_cast<std::uint16_t>(newIndices[i]);
            }
            out->UnlockIndexBuffer();
            hr = out->LockAttributeBuffer(0, &attributes);
        }
        if (SUCCEEDED(hr))
        {
            // each face's attribute id is its combination's index
            for (const D3DXATTRIBUTERANGE& range : ranges)
                for (DWORD f = 0; f < range.FaceCount; ++f)
                    attributes[range.FaceStart + f] = range.AttribId;
            out->UnlockAttributeBuffer();
            hr = out->SetAttributeTable(ranges.data(), static_cast<DWORD>(ranges.size()));
        }

        // the bone combination table: the records, then their BoneId arrays
        const DWORD tableSlots = indexed ? limit : slots;
        ID3DXBuffer* combinationBuffer = nullptr;
        if (SUCCEEDED(hr))
            hr = D3DXCreateBuffer(
                static_cast<DWORD>(combinations.size() *
                                   (sizeof(D3DXBONECOMBINATION) + sizeof(DWORD) * tableSlots)),
                &combinationBuffer);
        if (SUCCEEDED(hr))
        {
            auto* records =
                static_cast<D3DXBONECOMBINATION*>(combinationBuffer->GetBufferPointer());
            auto* boneIds = reinterpret_cast<DWORD*>(records + combinations.size());
            for (std::size_t c = 0; c < combinations.size(); ++c)
            {
                records[c] = {combinations[c].attribute, ranges[c].FaceStart,
                              ranges[c].FaceCount,       ranges[c].VertexStart,
                              ranges[c].VertexCount,     boneIds + c * tableSlots};
                for (DWORD j = 0; j < tableSlots; ++j)
                    records[c].BoneId[j] =
                        j < combinations[c].bones.size() ? combinations[c].bones[j] : D3DX_NO_BONE;
            }
        }
        if (SUCCEEDED(hr) && vertexRemap)
        {
            hr = D3DXCreateBuffer(outVertexCount * sizeof(DWORD), vertexRemap);
            if (SUCCEEDED(hr))
            {
                auto* remap = static_cast<DWORD*>((*vertexRemap)->GetBufferPointer());
                for (DWORD v = 0; v < outVertexCount; ++v)
                    remap[v] = copies[v].source;
            }
        }
        if (SUCCEEDED(hr) && adjacencyOut) hr = out->GenerateAdjacency(0.0f, adjacencyOut);
        if (FAILED(hr))
        {
            if (combinationBuffer) combinationBuffer->Release();
            if (vertexRemap && *vertexRemap)
            {
                (*vertexRemap)->Release();
                *vertexRemap = nullptr;
            }
            out->Release();
            return hr;
        }
        if (faceRemap) std::copy(remapFaces.begin(), remapFaces.end(), faceRemap);
        if (maxInfluences) *maxInfluences = indexed ? mostInfluences : slots;
        if (numBoneCombinations) *numBoneCombinations = static_cast<DWORD>(combinations.size());
        if (boneCombinationTable)
            *boneCombinationTable = combinationBuffer;
        else
            combinationBuffer->Release();
        *result = out;
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}

} // namespace d3dx
