// The progressive mesh object: level changes, drawing at the current level, copies of it.
#include "platform/d3dx9/mesh/pmesh.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace d3dx
{

namespace
{

// The most detailed level whose count is no more than most (counts fall level by level), so
// within min and max: the last level when none has so few.
size_t LevelWithAtMost(const std::vector<uint32_t>& counts, DWORD most)
{
    auto found = std::partition_point(counts.begin(), counts.end(),
                                      [most](uint32_t count) { return count > most; });
    return found == counts.end() ? counts.size() - 1 : size_t(found - counts.begin());
}

} // namespace

HRESULT ProgressiveMesh::Create(IDirect3DDevice9* device, const MeshArrays& arrays,
                                std::vector<D3DXATTRIBUTERANGE> groups, CollapseRecords records,
                                ProgressiveMesh** mesh)
{
    *mesh = nullptr;
    auto* created = new (std::nothrow) ProgressiveMesh();
    if (!created) return E_OUTOFMEMORY;
    HRESULT hr = created->buffers_.Create(device, arrays.options, arrays.fvf, arrays.faceCount,
                                          arrays.vertexCount);
    if (SUCCEEDED(hr))
        hr = created->buffers_.WriteVertices(arrays.vertices.data(), arrays.vertexCount);
    if (SUCCEEDED(hr))
        hr = created->buffers_.WriteIndices(arrays.indices.data(), 0, UINT(arrays.indices.size()));
    if (FAILED(hr))
    {
        created->Release();
        return hr;
    }
    created->indices_ = arrays.indices;
    created->attributes_ = arrays.attributes;
    created->groupOfFace_.resize(arrays.faceCount);
    created->activeInGroup_.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
    {
        for (UINT f = groups[g].FaceStart; f < groups[g].FaceStart + groups[g].FaceCount; ++f)
            created->groupOfFace_[f] = uint32_t(g);
        created->activeInGroup_[g] = groups[g].FaceCount;
    }
    created->groups_ = std::move(groups);
    created->records_ = std::move(records);
    *mesh = created;
    return S_OK;
}

HRESULT ProgressiveMesh::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ID3DXBaseMesh || riid == IID_ID3DXPMesh)
    {
        *object = static_cast<ID3DXPMesh*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::vector<D3DXATTRIBUTERANGE> ProgressiveMesh::CurrentTable() const
{
    std::vector<D3DXATTRIBUTERANGE> table = groups_;
    for (size_t g = 0; g < table.size(); ++g)
    {
        table[g].FaceCount = activeInGroup_[g];
        table[g].VertexStart = 0;
        table[g].VertexCount = records_.verticesAt[level_];
    }
    return table;
}

HRESULT ProgressiveMesh::DrawSubset(DWORD attribId)
{
    for (size_t g = 0; g < groups_.size(); ++g)
    {
        if (groups_[g].AttribId != attribId || activeInGroup_[g] == 0) continue;
        D3DXATTRIBUTERANGE range = groups_[g];
        range.FaceCount = activeInGroup_[g];
        range.VertexStart = 0;
        range.VertexCount = records_.verticesAt[level_];
        return DrawRanges(buffers_.device, buffers_.vertexBuffer, buffers_.indexBuffer,
                          buffers_.fvf, buffers_.stride, &range, 1, attribId);
    }
    return S_OK;
}

HRESULT ProgressiveMesh::CurrentArrays(MeshArrays& arrays, std::vector<D3DXATTRIBUTERANGE>* table)
{
    arrays.fvf = buffers_.fvf;
    arrays.options = buffers_.options;
    arrays.stride = buffers_.stride;
    arrays.vertexCount = records_.verticesAt[level_];
    arrays.faceCount = records_.facesAt[level_];
    HRESULT hr = buffers_.ReadVertices(arrays.vertexCount, arrays.vertices);
    if (FAILED(hr)) return hr;

    // the active prefix of every group, packed
    arrays.indices.clear();
    arrays.attributes.clear();
    if (table) table->clear();
    for (size_t g = 0; g < groups_.size(); ++g)
    {
        if (activeInGroup_[g] == 0) continue;
        const UINT first = groups_[g].FaceStart;
        if (table)
            table->push_back(D3DXATTRIBUTERANGE{groups_[g].AttribId, UINT(arrays.attributes.size()),
                                                activeInGroup_[g], 0, arrays.vertexCount});
        arrays.indices.insert(arrays.indices.end(), indices_.begin() + size_t(first) * 3,
                              indices_.begin() + size_t(first + activeInGroup_[g]) * 3);
        arrays.attributes.insert(arrays.attributes.end(), activeInGroup_[g], groups_[g].AttribId);
    }
    return S_OK;
}

HRESULT ProgressiveMesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                      ID3DXMesh** cloneMesh)
{
    if (!cloneMesh || !device) return D3DERR_INVALIDCALL;
    *cloneMesh = nullptr;
    MeshArrays arrays;
    std::vector<D3DXATTRIBUTERANGE> table;
    HRESULT hr = CurrentArrays(arrays, &table);
    if (FAILED(hr)) return hr;
    return CloneMeshFromArrays(arrays, options, fvf, device, table, cloneMesh);
}

HRESULT ProgressiveMesh::LockIndexBuffer(DWORD flags, LPVOID* data)
{
    // the collapse records own the indices: only reading is allowed
    if (!data) return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY)) return D3DXERR_CANNOTMODIFYINDEXBUFFER;
    return buffers_.indexBuffer->Lock(0, 0, data, flags);
}

HRESULT ProgressiveMesh::UnlockIndexBuffer()
{
    return buffers_.indexBuffer->Unlock();
}

HRESULT ProgressiveMesh::GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize)
{
    if (!attribTable && !attribTableSize) return D3DERR_INVALIDCALL;
    std::vector<D3DXATTRIBUTERANGE> table = CurrentTable();
    if (attribTable) std::copy(table.begin(), table.end(), attribTable);
    if (attribTableSize) *attribTableSize = DWORD(table.size());
    return S_OK;
}

HRESULT ProgressiveMesh::GenerateAdjacency(float epsilon, DWORD* adjacency)
{
    if (!adjacency || epsilon < 0) return D3DERR_INVALIDCALL;
    if (level_ == 0 && adjacency_.Fits(buffers_.generation, epsilon, GetMaxFaces()))
    {
        std::memcpy(adjacency, adjacency_.entries.data(), adjacency_.entries.size() * 4);
        return S_OK;
    }
    MeshArrays arrays;
    HRESULT hr = CurrentArrays(arrays, nullptr);
    if (FAILED(hr)) return hr;
    AdjacencyByPosition(arrays, epsilon, adjacency);
    return S_OK;
}

HRESULT ProgressiveMesh::GoToLevel(size_t level)
{
    if (level == level_) return S_OK;
    std::vector<uint32_t> touched;

    // replay collapses going down, undo them going up
    while (level_ < level)
    {
        for (uint32_t c = records_.changeStart[level_]; c < records_.changeStart[level_ + 1]; ++c)
        {
            indices_[records_.changes[c].corner] = records_.changes[c].to;
            touched.push_back(records_.changes[c].corner);
        }
        for (uint32_t r = records_.removedStart[level_]; r < records_.removedStart[level_ + 1]; ++r)
            --activeInGroup_[groupOfFace_[records_.removedFaces[r]]];
        ++level_;
    }
    while (level_ > level)
    {
        --level_;
        for (uint32_t c = records_.changeStart[level_ + 1]; c-- > records_.changeStart[level_];)
        {
            indices_[records_.changes[c].corner] = records_.changes[c].from;
            touched.push_back(records_.changes[c].corner);
        }
        for (uint32_t r = records_.removedStart[level_]; r < records_.removedStart[level_ + 1]; ++r)
            ++activeInGroup_[groupOfFace_[records_.removedFaces[r]]];
    }

    // write only the corners that moved (everything at once when most did)
    if (touched.empty()) return S_OK;
    if (touched.size() * 4 > indices_.size())
        return buffers_.WriteIndices(indices_.data(), 0, UINT(indices_.size()));
    void* data = nullptr;
    HRESULT hr = buffers_.indexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    if (buffers_.IndexSize() == 4)
        for (uint32_t corner : touched)
            static_cast<uint32_t*>(data)[corner] = indices_[corner];
    else
        for (uint32_t corner : touched)
            static_cast<uint16_t*>(data)[corner] = uint16_t(indices_[corner]);
    return buffers_.indexBuffer->Unlock();
}

HRESULT ProgressiveMesh::SetNumFaces(DWORD faces)
{
    return GoToLevel(LevelWithAtMost(records_.facesAt, faces));
}

HRESULT ProgressiveMesh::SetNumVertices(DWORD vertices)
{
    return GoToLevel(LevelWithAtMost(records_.verticesAt, vertices));
}

std::vector<uint32_t> BaseLevelFaceOrder(const std::vector<uint32_t>& indices,
                                         const CollapseRecords& records,
                                         const std::vector<D3DXATTRIBUTERANGE>& groups,
                                         size_t level)
{
    const size_t faces = indices.size() / 3;
    std::vector<uint32_t> order(faces);
    for (size_t f = 0; f < faces; ++f)
        order[f] = uint32_t(f);

    // the corners of the lowest level, where only the permanent faces remain
    std::vector<uint32_t> lowest = indices;
    for (size_t i = level; i < records.CollapseCount(); ++i)
        for (uint32_t c = records.changeStart[i]; c < records.changeStart[i + 1]; ++c)
            lowest[records.changes[c].corner] = records.changes[c].to;

    // vertex-cache order of the permanent faces of each group
    std::vector<uint32_t> local, localOrder;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const UINT first = groups[g].FaceStart;
        const UINT count = records.permanentFaces[g];
        if (count < 2) continue;
        local.assign(lowest.begin() + size_t(first) * 3,
                     lowest.begin() + size_t(first + count) * 3);
        VertexCacheFaceOrder(local.data(), count, records.verticesAt.front(), localOrder);
        for (UINT i = 0; i < count; ++i)
            order[first + i] = first + localOrder[i];
    }
    return order;
}

void ProgressiveMesh::KeepBaseLevelAhead(std::vector<uint32_t> order,
                                         MeshObject::AdjacencyCache adjacency)
{
    baseLevelOrder_ = std::move(order);
    baseLevelGeneration_ = buffers_.generation;
    baseLevelAdjacency_ = std::move(adjacency);
}

// Faces, and the records that name them, to their new places: order[i] is the old index of
// new face i.
void ProgressiveMesh::MoveFaces(const std::vector<uint32_t>& order)
{
    const size_t faces = order.size();
    std::vector<uint32_t> newIndexOf(faces);
    for (size_t f = 0; f < faces; ++f)
        newIndexOf[order[f]] = uint32_t(f);
    std::vector<uint32_t> moved(indices_.size());
    for (size_t f = 0; f < faces; ++f)
        std::memcpy(&moved[f * 3], &indices_[size_t(order[f]) * 3], 12);
    indices_ = std::move(moved);
    for (auto& change : records_.changes)
        change.corner = newIndexOf[change.corner / 3] * 3 + change.corner % 3;
    for (uint32_t& face : records_.removedFaces)
        face = newIndexOf[face];
}

HRESULT ProgressiveMesh::OptimizeBaseLOD(DWORD flags, DWORD* faceRemap)
{
    (void)flags;
    // the order made ahead holds while the mesh stands as created
    const bool ahead =
        level_ == 0 && !baseLevelOrder_.empty() && baseLevelGeneration_ == buffers_.generation;
    const std::vector<uint32_t> order =
        ahead ? std::move(baseLevelOrder_)
              : BaseLevelFaceOrder(indices_, records_, groups_, level_);
    baseLevelOrder_.clear();
    MeshObject::AdjacencyCache after = std::move(baseLevelAdjacency_);
    baseLevelAdjacency_ = MeshObject::AdjacencyCache{};
    MoveFaces(order);
    HRESULT hr = buffers_.WriteIndices(indices_.data(), 0, UINT(indices_.size()));
    if (FAILED(hr)) return hr;
    adjacency_ = ahead ? std::move(after) : MeshObject::AdjacencyCache{};
    adjacency_.generation = buffers_.generation;
    if (faceRemap) std::memcpy(faceRemap, order.data(), order.size() * 4);
    return S_OK;
}

HRESULT ReadProgressiveMeshArrays(ID3DXBaseMesh* mesh, MeshArrays& arrays)
{
    auto* progressive = dynamic_cast<ProgressiveMesh*>(mesh);
    if (!progressive) return D3DERR_INVALIDCALL;
    return progressive->CurrentArrays(arrays, nullptr);
}

} // namespace d3dx
