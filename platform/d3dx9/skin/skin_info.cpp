// ID3DXSkinInfo: bones with names, offset matrices and weighted vertex influences, face and
// vertex influence counts, renumbering and software skinning of positions and normals.
#include "platform/d3dx9/skin/skin_info.h"

#include "platform/d3d9/buffer_read.h"

#include "platform/d3d9/com_object.h"
#include "platform/d3d9/fvf_layout.h"
#include "platform/d3dx9/mesh/mesh_object.h"
#include "platform/d3dx9/mesh/processing_threads.h"
#include "platform/d3dx9/mesh_face_influences.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace d3dx
{

namespace
{

// A vertex's influences, strongest first, equal weights in their order. The few of a vertex
// without a weight that compares unordered are sorted in place; others as before.
void SortStrongestFirst(Influence* first, Influence* last)
{
    // Strictly greater, so equal weights do not pass each other and keep the ascending bone order
    // in which GatherInfluences placed them.
    auto stronger = [](const Influence& a, const Influence& b) { return a.weight > b.weight; };
    constexpr std::ptrdiff_t kInPlace = 8;
    // Insertion sort is quadratic, so it is kept to ranges of up to 8 entries. A NaN breaks the
    // ordering the comparison needs and the two sorts could then disagree, so a single NaN sends
    // the range to stable_sort however short it is.
    bool ordered = last - first <= kInPlace;
    for (const Influence* i = first; ordered && i != last; ++i)
        ordered = !std::isnan(i->weight);
    if (!ordered)
    {
        std::stable_sort(first, last, stronger);
        return;
    }
    // Starts at the second entry, or at first itself for an empty range, so no pointer past the
    // end is formed. Each entry is held in moving while weaker ones shift up a place: weights 0.2,
    // 0.5, 0.3 become 0.5, 0.2, 0.3 and then 0.5, 0.3, 0.2.
    for (Influence* i = first + (first != last); i < last; ++i)
    {
        const Influence moving = *i;
        Influence* at = i;
        for (; at != first && stronger(moving, at[-1]); --at)
            *at = at[-1];
        *at = moving;
    }
}

} // namespace

// Turns the per-bone lists into one flat array grouped by vertex. The first pass counts, a running
// sum makes offsets of the counts, and the second pass fills the slots. For three vertices with 2,
// 0 and 1 influences, starts goes from 0, 2, 0, 1 to 0, 2, 2, 3, so vertex 1 gets an empty range.
void GatherInfluences(ID3DXSkinInfo* skin, VertexInfluences& table)
{
    const DWORD vertexCount = skin->GetNumVertices();
    const DWORD boneCount = skin->GetNumBones();
    table.starts.assign(vertexCount + 1, 0);
    std::vector<DWORD> vertices;
    std::vector<float> weights;

    // count, then place, every influence of every bone
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<std::uint32_t> fill;
        if (pass == 1)
        {
            for (DWORD v = 0; v < vertexCount; ++v)
                table.starts[v + 1] += table.starts[v];
            table.entries.resize(table.starts[vertexCount]);
            // The next free slot of each vertex. It is a copy because starts has to stay unchanged
            // for Count and Of.
            fill.assign(table.starts.begin(), table.starts.end() - 1);
        }
        for (DWORD b = 0; b < boneCount; ++b)
        {
            const DWORD n = skin->GetNumBoneInfluences(b);
            vertices.resize(n);
            weights.resize(n);
            if (n == 0 || FAILED(skin->GetBoneInfluence(b, vertices.data(), weights.data())))
                continue;
            for (DWORD i = 0; i < n; ++i)
            {
                // Both passes have to skip the same entries, or the second would place more than
                // the first made room for. A NaN weight does not equal 0 and so stays in the
                // table.
                if (vertices[i] >= vertexCount || weights[i] == 0.0f) continue;
                if (pass == 0)
                    ++table.starts[vertices[i] + 1];
                else
                    table.entries[fill[vertices[i]]++] = {b, weights[i]};
            }
        }
    }
    // Each vertex's entries are a range of their own, so blocks of vertices can be sorted
    // independently of each other.
    ForBlocks(vertexCount,
              [&](size_t, size_t first, size_t last)
              {
                  for (size_t v = first; v < last; ++v)
                      SortStrongestFirst(table.entries.data() + table.starts[v],
                                         table.entries.data() + table.starts[v + 1]);
              });
}

namespace
{

// The two vectors run in parallel: weights[k] belongs to vertices[k]. They hold what the caller
// gave, zero weights and repeated vertices included; zeros are dropped only when the per-vertex
// table is built.
struct Bone
{
    std::string name;
    // Tells a bone that was never named, for which GetBoneName returns null, from one named with
    // an empty string.
    bool named = false;
    D3DXMATRIX offset;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
};

// The bones' lists are the source, and the per-vertex table is derived from them on demand. A
// method that changes the lists or the vertex count has to clear influencesCurrent, and one that
// needs influences by vertex has to go through CurrentInfluences instead of reading the table
// directly.
class SkinInfo final : public d3d9::ComObject<ID3DXSkinInfo>
{
public:
    SkinInfo(DWORD vertexCount, DWORD fvf, DWORD boneCount)
        : vertexCount(vertexCount), fvf(fvf), bones(boneCount)
    {
        for (Bone& bone : bones)
            D3DXMatrixIdentity(&bone.offset);
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, object, {&IID_ID3DXSkinInfo, &IID_IUnknown});
    }

    // Replaces the bone's whole list instead of adding to it. A count of 0 empties the list, and
    // the pointers may then be null.
    HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices,
                             const float* weights) override
    {
        if (bone >= bones.size() || (numInfluences && (!vertices || !weights)))
            return D3DERR_INVALIDCALL;
        // Every index is checked before anything changes, so a refused call leaves the bone as it
        // was.
        for (DWORD i = 0; i < numInfluences; ++i)
            if (vertices[i] >= vertexCount) return D3DERR_INVALIDCALL;
        try
        {
            influencesCurrent = false;
            bones[bone].vertices.assign(vertices, vertices + numInfluences);
            bones[bone].weights.assign(weights, weights + numInfluences);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    DWORD GetNumBoneInfluences(DWORD bone) override
    {
        return bone < bones.size() ? static_cast<DWORD>(bones[bone].vertices.size()) : 0;
    }
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) override
    {
        if (bone >= bones.size() || !vertices || !weights) return D3DERR_INVALIDCALL;
        std::copy(bones[bone].vertices.begin(), bones[bone].vertices.end(), vertices);
        std::copy(bones[bone].weights.begin(), bones[bone].weights.end(), weights);
        return S_OK;
    }
    // Takes the longest range in the table. Zero weights do not count, while a bone that lists the
    // same vertex twice counts twice, as entries are not merged. With no vertices the answer is 0.
    HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) override
    {
        if (!maxVertexInfluences) return D3DERR_INVALIDCALL;
        const VertexInfluences* table = nullptr;
        const HRESULT hr = CurrentInfluences(&table);
        if (FAILED(hr)) return hr;
        DWORD most = 0;
        for (DWORD v = 0; v < vertexCount; ++v)
            most = std::max(most, table->Count(v));
        *maxVertexInfluences = most;
        return S_OK;
    }
    DWORD GetNumBones() override { return static_cast<DWORD>(bones.size()); }

    HRESULT GetMaxFaceInfluences(IDirect3DIndexBuffer9* indexBuffer, DWORD numFaces,
                                 DWORD* maxFaceInfluences) override
    {
        if (!indexBuffer || !maxFaceInfluences) return D3DERR_INVALIDCALL;
        D3DINDEXBUFFER_DESC desc;
        HRESULT hr = indexBuffer->GetDesc(&desc);
        if (FAILED(hr)) return hr;
        const UINT indexSize = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
        // The product is 64-bit, since numFaces * 3 * 4 no longer fits 32 bits from 357,913,942
        // faces on, and a wrapped value could pass this test.
        if (std::uint64_t{numFaces} * 3 * indexSize > desc.Size) return D3DERR_INVALIDCALL;
        const VertexInfluences* current = nullptr;
        // Has to run before the memo is looked at: when the influences have changed it clears
        // faceMemo, so an old answer for the same buffer cannot match.
        hr = CurrentInfluences(&current);
        if (FAILED(hr)) return hr;
        // the answer given last, while the buffer's contents and the influences are the same
        const std::uint64_t stamp = d3d9::ContentStamp(indexBuffer);
        if (stamp != 0 && faceMemo.stamp == stamp && faceMemo.faces == numFaces)
        {
            *maxFaceInfluences = faceMemo.result;
            return S_OK;
        }
        hr = MaxFaceInfluences(*current, indexBuffer, indexSize, numFaces, maxFaceInfluences);
        if (FAILED(hr)) return hr;
        faceMemo = {stamp, numFaces, *maxFaceInfluences};
        return S_OK;
    }

    HRESULT SetBoneName(DWORD bone, LPCSTR name) override
    {
        if (bone >= bones.size() || !name) return D3DERR_INVALIDCALL;
        bones[bone].name = name;
        bones[bone].named = true;
        return S_OK;
    }
    LPCSTR GetBoneName(DWORD bone) override
    {
        return bone < bones.size() && bones[bone].named ? bones[bone].name.c_str() : nullptr;
    }
    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* offset) override
    {
        if (bone >= bones.size() || !offset) return D3DERR_INVALIDCALL;
        bones[bone].offset = *offset;
        return S_OK;
    }
    // Returns the stored matrix and not a copy, so writes through the pointer change the bone. The
    // bones vector keeps its size for the life of the object, so the pointer stays valid as long
    // as the skin does.
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override
    {
        return bone < bones.size() ? &bones[bone].offset : nullptr;
    }

    // vertexRemap[i] names the old vertex that new vertex i comes from, or 0xFFFFFFFF for none. An
    // old vertex may be named several times, which copies its influences, or not at all, which
    // drops them.
    HRESULT Remap(DWORD numVertices, const DWORD* vertexRemap) override
    {
        if (!vertexRemap) return D3DERR_INVALIDCALL;
        for (DWORD i = 0; i < numVertices; ++i)
            if (vertexRemap[i] >= vertexCount && vertexRemap[i] != 0xFFFFFFFF)
                return D3DERR_INVALIDCALL;
        try
        {
            influencesCurrent = false;
            // new vertices of each old vertex
            std::vector<std::uint32_t> starts(vertexCount + 1, 0), copies(numVertices);
            // Example with three old vertices and the remap 2, 0, 2: counting gives starts 0, 1,
            // 0, 2, the sums make that 0, 1, 1, 3, and copies becomes 1, 0, 2. Old vertex 2 thus
            // owns copies[1] and copies[2], the new vertices 0 and 2.
            for (DWORD i = 0; i < numVertices; ++i)
                if (vertexRemap[i] != 0xFFFFFFFF) ++starts[vertexRemap[i] + 1];
            for (DWORD v = 0; v < vertexCount; ++v)
                starts[v + 1] += starts[v];
            std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
            for (DWORD i = 0; i < numVertices; ++i)
                if (vertexRemap[i] != 0xFFFFFFFF) copies[fill[vertexRemap[i]]++] = i;
            for (Bone& bone : bones)
            {
                std::vector<DWORD> vertices;
                std::vector<float> weights;
                for (std::size_t k = 0; k < bone.vertices.size(); ++k)
                {
                    const DWORD old = bone.vertices[k];
                    for (std::uint32_t c = starts[old]; c < starts[old + 1]; ++c)
                    {
                        vertices.push_back(copies[c]);
                        weights.push_back(bone.weights[k]);
                    }
                }
                bone.vertices.swap(vertices);
                bone.weights.swap(weights);
            }
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        // Set last, because the loops above need the old count.
        vertexCount = numVertices;
        return S_OK;
    }
    // A code whose layout has no stride is refused here and at creation, so the stored fvf has a
    // nonzero stride. The influence table does not depend on the vertex format and stays current.
    HRESULT SetFVF(DWORD newFvf) override
    {
        if (d3d9::DescribeFvf(newFvf).stride == 0) return D3DERR_INVALIDCALL;
        fvf = newFvf;
        return S_OK;
    }
    DWORD GetFVF() override { return fvf; }
    DWORD GetNumVertices() override { return vertexCount; }

    // Each vertex becomes the weighted sum of its bones' transforms of the source, with weights
    // scaled to sum to 1; a vertex no bone moves follows bone 0, as in the blended meshes.
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms,
                              const D3DXMATRIX* boneInvTransposeTransforms, const void* verticesSrc,
                              void* verticesDst) override
    {
        // Bone 0 has to exist, since vertices without influences use it below. boneTransforms
        // needs a matrix for each bone. The bones' own offset matrices are not read here, so they
        // count only if the caller has multiplied them in.
        if (!boneTransforms || !verticesSrc || !verticesDst || bones.empty())
            return D3DERR_INVALIDCALL;
        const d3d9::FvfLayout layout = d3d9::DescribeFvf(fvf);
        if (layout.positionFloats < 3) return D3DERR_INVALIDCALL;
        const UINT stride = layout.stride;
        const bool hasNormal = layout.normalOffset >= 0;
        // Without inverse transposes the normals use the bone transforms themselves, which keeps
        // their directions right for rotation and uniform scaling but not for uneven scaling.
        const D3DXMATRIX* normalMatrices =
            boneInvTransposeTransforms ? boneInvTransposeTransforms : boneTransforms;
        const VertexInfluences* current = nullptr;
        const HRESULT hr = CurrentInfluences(&current);
        if (FAILED(hr)) return hr;
        const VertexInfluences& table = *current;
        const auto* src = static_cast<const std::uint8_t*>(verticesSrc);
        auto* dst = static_cast<std::uint8_t*>(verticesDst);
        for (DWORD v = 0; v < vertexCount; ++v)
        {
            const std::uint8_t* in = src + std::size_t{v} * stride;
            std::uint8_t* out = dst + std::size_t{v} * stride;
            D3DXVECTOR3 position, normal;
            // An FVF vertex starts with its position, hence no offset. Position and normal are
            // copied out before this vertex is written, so source and destination may be the same
            // buffer. Other elements of the destination vertex keep what they held.
            std::memcpy(&position, in, 12);
            if (hasNormal) std::memcpy(&normal, in + layout.normalOffset, 12);
            static const Influence rigid{0, 1.0f};
            const Influence* influences = table.Count(v) ? table.Of(v) : &rigid;
            const DWORD count = table.Count(v) ? table.Count(v) : 1;
            float total = 0;
            for (DWORD i = 0; i < count; ++i)
                total += influences[i].weight;
            // Weights can cancel out, such as 1 and -1; they are then used unscaled instead of
            // being divided by 0. In the usual case weights 3 and 1 become 0.75 and 0.25.
            if (total == 0) total = 1;
            D3DXVECTOR3 p(0, 0, 0), n(0, 0, 0);
            for (DWORD i = 0; i < count; ++i)
            {
                const float w = influences[i].weight / total;
                D3DXVECTOR3 t;
                D3DXVec3TransformCoord(&t, &position, &boneTransforms[influences[i].bone]);
                p += t * w;
                if (hasNormal)
                {
                    // This transform leaves out the translation. The weighted sum is stored as it
                    // comes, without being brought back to unit length.
                    D3DXVec3TransformNormal(&t, &normal, &normalMatrices[influences[i].bone]);
                    n += t * w;
                }
            }
            std::memcpy(out, &p, 12);
            if (hasNormal) std::memcpy(out + layout.normalOffset, &n, 12);
        }
        return S_OK;
    }

    HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                                 DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                 DWORD* maxFaceInfluences, DWORD* numBoneCombinations,
                                 ID3DXBuffer** boneCombinationTable, ID3DXMesh** result) override;
    HRESULT ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                        const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                        DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                        DWORD* maxVertexInfluences, DWORD* numBoneCombinations,
                                        ID3DXBuffer** boneCombinationTable,
                                        ID3DXMesh** result) override;

private:
    // The most bones the corners of one face of [first, last) name.
    template <class Index>
    DWORD MostFaceBones(const VertexInfluences& table, const Index* indices, size_t first,
                        size_t last) const
    {
        DWORD most = 0;
        for (size_t f = first; f < last; ++f)
        {
            // Room for three corners of 64 bones each. The cut to 64 per corner below keeps count
            // within it, and because ranges are sorted strongest first, the entries left out are
            // the weakest.
            DWORD faceBones[3 * 64];
            DWORD count = 0;
            for (DWORD k = 0; k < 3; ++k)
            {
                const DWORD v = indices[f * 3 + k];
                if (v >= vertexCount) continue;
                const DWORD n = std::min<DWORD>(table.Count(v), 64);
                for (DWORD i = 0; i < n; ++i)
                {
                    const DWORD b = table.Of(v)[i].bone;
                    // Corners that share a bone count it once: corners with bones 1 and 2, bone 2,
                    // and bones 2 and 5 give 3.
                    if (std::find(faceBones, faceBones + count, b) == faceBones + count)
                        faceBones[count++] = b;
                }
            }
            most = std::max(most, count);
        }
        return most;
    }

    // The most bones the corners of any one face name.
    HRESULT MaxFaceInfluences(const VertexInfluences& table, IDirect3DIndexBuffer9* indexBuffer,
                              UINT indexSize, DWORD numFaces, DWORD* maxFaceInfluences)
    {
        // read where they lie
        const d3d9::BufferView view(indexBuffer);
        const void* data = view.Data();
        if (!data || view.Size() < std::uint64_t{numFaces} * 3 * indexSize)
            return D3DERR_INVALIDCALL;
        // the most of each block of faces, then of all
        std::atomic<DWORD> most{0};
        ForBlocks(numFaces,
                  [&](size_t, size_t first, size_t last)
                  {
                      const DWORD mostOfBlock =
                          indexSize == 4
                              ? MostFaceBones(table, static_cast<const std::uint32_t*>(data), first,
                                              last)
                              : MostFaceBones(table, static_cast<const std::uint16_t*>(data), first,
                                              last);
                      // Raises most to this block's value if it is still lower. A failed exchange
                      // reloads seen with the current value, so the loop ends once the value is in
                      // or another block has stored one at least as large.
                      DWORD seen = most;
                      while (seen < mostOfBlock && !most.compare_exchange_weak(seen, mostOfBlock))
                      {
                      }
                  });
        *maxFaceInfluences = most;
        return S_OK;
    }

    // The last face influences found, for the contents of the buffer stamped (0: none).
    struct FaceMemo
    {
        std::uint64_t stamp = 0;
        DWORD faces = 0;
        DWORD result = 0;
    };

    // The influence table of the bones as they stand, rebuilt only after they changed, so that
    // skinning every frame allocates nothing.
    HRESULT CurrentInfluences(const VertexInfluences** table)
    {
        // The flag is set only after GatherInfluences has finished, so a failed build is tried
        // again at the next call. The pointer handed out leads to the member, whose contents
        // change at the next rebuild.
        if (!influencesCurrent)
        {
            faceMemo = FaceMemo{};
            try
            {
                GatherInfluences(this, influences);
            }
            catch (const std::bad_alloc&)
            {
                return E_OUTOFMEMORY;
            }
            influencesCurrent = true;
        }
        *table = &influences;
        return S_OK;
    }

    DWORD vertexCount;
    DWORD fvf;
    std::vector<Bone> bones;
    // Meaningful only while influencesCurrent is true. Before the first build starts is empty, and
    // Count or Of would read outside it.
    VertexInfluences influences;
    bool influencesCurrent = false;
    FaceMemo faceMemo;
};

} // namespace

// Defined in skin_conversion.cpp; the table is the skin's influences.
HRESULT ConvertSkinnedMesh(ID3DXSkinInfo* skin, const VertexInfluences& table, ID3DXMesh* mesh,
                           DWORD options, bool indexed, DWORD paletteSize, DWORD* adjacencyOut,
                           DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxInfluences,
                           DWORD* numBoneCombinations, ID3DXBuffer** boneCombinationTable,
                           ID3DXMesh** result);

// The adjacency passed in is not used. False and a palette size of 0 ask for the non-indexed form,
// and maxFaceInfluences is handed on as the place for the maximum.
HRESULT SkinInfo::ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD*,
                                       DWORD* adjacencyOut, DWORD* faceRemap,
                                       ID3DXBuffer** vertexRemap, DWORD* maxFaceInfluences,
                                       DWORD* numBoneCombinations,
                                       ID3DXBuffer** boneCombinationTable, ID3DXMesh** result)
{
    const VertexInfluences* table = nullptr;
    const HRESULT hr = CurrentInfluences(&table);
    if (FAILED(hr)) return hr;
    return ConvertSkinnedMesh(this, *table, mesh, options, false, 0, adjacencyOut, faceRemap,
                              vertexRemap, maxFaceInfluences, numBoneCombinations,
                              boneCombinationTable, result);
}

HRESULT SkinInfo::ConvertToIndexedBlendedMesh(ID3DXMesh* mesh, DWORD options, DWORD paletteSize,
                                              const DWORD*, DWORD* adjacencyOut, DWORD* faceRemap,
                                              ID3DXBuffer** vertexRemap, DWORD* maxVertexInfluences,
                                              DWORD* numBoneCombinations,
                                              ID3DXBuffer** boneCombinationTable,
                                              ID3DXMesh** result)
{
    const VertexInfluences* table = nullptr;
    const HRESULT hr = CurrentInfluences(&table);
    if (FAILED(hr)) return hr;
    return ConvertSkinnedMesh(this, *table, mesh, options, true, paletteSize, adjacencyOut,
                              faceRemap, vertexRemap, maxVertexInfluences, numBoneCombinations,
                              boneCombinationTable, result);
}

} // namespace d3dx

HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones,
                              ID3DXSkinInfo** skinInfo)
{
    // Only a null output pointer is refused without a write; after a later failure the caller
    // finds null there.
    if (!skinInfo) return D3DERR_INVALIDCALL;
    *skinInfo = nullptr;
    if (d3d9::DescribeFvf(fvf).stride == 0) return D3DERR_INVALIDCALL;
    try
    {
        *skinInfo = new d3dx::SkinInfo(numVertices, fvf, numBones);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT D3DXGetMeshMaxFaceInfluences(ID3DXSkinInfo* skinInfo, ID3DXMesh* mesh,
                                     DWORD* maxFaceInfluences)
{
    if (!skinInfo || !mesh) return D3DERR_INVALIDCALL;
    // The index buffer of a MeshObject is taken straight from its buffers and not released here.
    // Other meshes hand it out through GetIndexBuffer, which adds a reference that has to be
    // released whether or not the count succeeds.
    if (d3dx::MeshObject* own = d3dx::AsMeshObject(mesh))
        return skinInfo->GetMaxFaceInfluences(own->Buffers().indexBuffer, own->GetNumFaces(),
                                              maxFaceInfluences);
    IDirect3DIndexBuffer9* indices = nullptr;
    HRESULT hr = mesh->GetIndexBuffer(&indices);
    if (FAILED(hr)) return hr;
    hr = skinInfo->GetMaxFaceInfluences(indices, mesh->GetNumFaces(), maxFaceInfluences);
    indices->Release();
    return hr;
}
