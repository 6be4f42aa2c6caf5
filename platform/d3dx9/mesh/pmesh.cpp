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
    // A binary search, so the counts must never rise from one level to the next. For counts {100,
    // 98, 96}, most = 97 gives level 2, most = 120 gives level 0, and most = 50 gives the last
    // level, 2.
    auto found = std::partition_point(counts.begin(), counts.end(),
                                      [most](uint32_t count) { return count > most; });
    return found == counts.end() ? counts.size() - 1 : size_t(found - counts.begin());
}

} // namespace

// Fills new buffers from the arrays and takes over the groups and collapse records, with all faces
// of each group active. The caller's pointer stays null unless the buffers were made and written.
HRESULT ProgressiveMesh::Create(IDirect3DDevice9* device, const MeshArrays& arrays,
                                std::vector<D3DXATTRIBUTERANGE> groups, CollapseRecords records,
                                ProgressiveMesh** mesh)
{
    *mesh = nullptr;
    auto* created = new (std::nothrow) ProgressiveMesh();
    if (!created) return E_OUTOFMEMORY;
    HRESULT hr = created->buffers.Create(device, arrays.options, arrays.fvf, arrays.faceCount,
                                         arrays.vertexCount);
    if (SUCCEEDED(hr))
        hr = created->buffers.WriteVertices(arrays.vertices.data(), arrays.vertexCount);
    if (SUCCEEDED(hr))
        hr = created->buffers.WriteIndices(arrays.indices.data(), 0, UINT(arrays.indices.size()));
    if (FAILED(hr))
    {
        created->Release();
        return hr;
    }
    // The indices also stay in memory: a level change edits this copy first and then brings the
    // index buffer in line with it, so nothing has to be read back from the device.
    created->indices = arrays.indices;
    created->attributes = arrays.attributes;
    created->groupOfFace.resize(arrays.faceCount);
    created->activeInGroup.resize(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // Lets a level change go from a removed face straight to the group whose active count it
        // must alter.
        for (UINT f = groups[g].FaceStart; f < groups[g].FaceStart + groups[g].FaceCount; ++f)
            created->groupOfFace[f] = uint32_t(g);
        created->activeInGroup[g] = groups[g].FaceCount;
    }
    created->groups = std::move(groups);
    created->records = std::move(records);
    *mesh = created;
    return S_OK;
}

// The groups keep their full-detail FaceStart, so ranges may have gaps between them at lower
// levels, and a group with no active faces stays in the table with a count of 0. CurrentArrays, by
// contrast, packs the ranges and drops empty ones.
std::vector<D3DXATTRIBUTERANGE> ProgressiveMesh::CurrentTable() const
{
    std::vector<D3DXATTRIBUTERANGE> table = groups;
    for (size_t g = 0; g < table.size(); ++g)
    {
        table[g].FaceCount = activeInGroup[g];
        table[g].VertexStart = 0;
        table[g].VertexCount = records.verticesAt[currentLevel];
    }
    return table;
}

HRESULT ProgressiveMesh::DrawSubset(DWORD attribId)
{
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // The active faces of a group are the first ones of its range, so a shorter FaceCount is
        // enough to leave out the removed ones. An unknown id or an emptied group draws nothing
        // and still ends in S_OK.
        if (groups[g].AttribId != attribId || activeInGroup[g] == 0) continue;
        D3DXATTRIBUTERANGE range = groups[g];
        range.FaceCount = activeInGroup[g];
        range.VertexStart = 0;
        range.VertexCount = records.verticesAt[currentLevel];
        return DrawRanges(buffers.device, buffers.vertexBuffer, buffers.indexBuffer, buffers.fvf,
                          buffers.stride, &range, 1, attribId);
    }
    return S_OK;
}

HRESULT ProgressiveMesh::CurrentArrays(MeshArrays& arrays, std::vector<D3DXATTRIBUTERANGE>* table)
{
    arrays.fvf = buffers.fvf;
    arrays.options = buffers.options;
    arrays.stride = buffers.stride;
    // The vertices of a level are the first verticesAt[level] in the buffer, so reading that many
    // from the start is enough.
    arrays.vertexCount = records.verticesAt[currentLevel];
    arrays.faceCount = records.facesAt[currentLevel];
    HRESULT hr = buffers.ReadVertices(arrays.vertexCount, arrays.vertices);
    if (FAILED(hr)) return hr;

    // the active prefix of every group, packed
    arrays.indices.clear();
    arrays.attributes.clear();
    if (table) table->clear();
    for (size_t g = 0; g < groups.size(); ++g)
    {
        if (activeInGroup[g] == 0) continue;
        const UINT first = groups[g].FaceStart;
        // The start is the count of faces packed so far, not the group's own FaceStart. With
        // groups of 10 faces at 0 and 10, of which 6 and 4 are active, the second range starts at
        // 6.
        if (table)
            table->push_back(D3DXATTRIBUTERANGE{groups[g].AttribId, UINT(arrays.attributes.size()),
                                                activeInGroup[g], 0, arrays.vertexCount});
        arrays.indices.insert(arrays.indices.end(), indices.begin() + size_t(first) * 3,
                              indices.begin() + size_t(first + activeInGroup[g]) * 3);
        arrays.attributes.insert(arrays.attributes.end(), activeInGroup[g], groups[g].AttribId);
    }
    return S_OK;
}

HRESULT ProgressiveMesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                      ID3DXMesh** cloneMesh)
{
    if (!cloneMesh || !device) return D3DERR_INVALIDCALL;
    *cloneMesh = nullptr;
    // The clone is a plain mesh of the current level only: it gets the packed faces and the
    // matching table, not the collapse records.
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
    return buffers.indexBuffer->Lock(0, 0, data, flags);
}

HRESULT ProgressiveMesh::UnlockIndexBuffer()
{
    return buffers.indexBuffer->Unlock();
}

HRESULT ProgressiveMesh::GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize)
{
    if (!attribTable && !attribTableSize) return D3DERR_INVALIDCALL;
    // Either pointer may be null, so a caller can ask for the size first. The array needs room for
    // one range per group, emptied groups included.
    std::vector<D3DXATTRIBUTERANGE> table = CurrentTable();
    if (attribTable) std::copy(table.begin(), table.end(), attribTable);
    if (attribTableSize) *attribTableSize = DWORD(table.size());
    return S_OK;
}

HRESULT ProgressiveMesh::GenerateAdjacency(float epsilon, DWORD* adjacency)
{
    if (!adjacency || epsilon < 0) return D3DERR_INVALIDCALL;
    // The kept adjacency covers the faces of the full mesh, so it can answer only at level 0, for
    // the same tolerance and unchanged contents. Otherwise it is worked out from the packed faces
    // of the current level.
    if (currentLevel == 0 && adjacencyCache.Fits(buffers.generation, epsilon, GetMaxFaces()))
    {
        std::memcpy(adjacency, adjacencyCache.entries.data(), adjacencyCache.entries.size() * 4);
        return S_OK;
    }
    MeshArrays arrays;
    HRESULT hr = CurrentArrays(arrays, nullptr);
    if (FAILED(hr)) return hr;
    AdjacencyByPosition(arrays, epsilon, adjacency);
    return S_OK;
}

// A level is the number of collapses replayed so far, 0 being the full mesh. The copy in memory
// and the active counts are moved step by step, then the touched corners go to the index buffer.
HRESULT ProgressiveMesh::GoToLevel(size_t level)
{
    if (level == currentLevel) return S_OK;
    std::vector<uint32_t> touched;

    // replay collapses going down, undo them going up
    while (currentLevel < level)
    {
        for (uint32_t c = records.changeStart[currentLevel];
             c < records.changeStart[currentLevel + 1]; ++c)
        {
            indices[records.changes[c].corner] = records.changes[c].to;
            touched.push_back(records.changes[c].corner);
        }
        // Only the count drops; the faces stay where they are. This relies on the records removing
        // faces from the end of a group's active part, since drawing and copying take the first
        // activeInGroup faces.
        for (uint32_t r = records.removedStart[currentLevel];
             r < records.removedStart[currentLevel + 1]; ++r)
            --activeInGroup[groupOfFace[records.removedFaces[r]]];
        ++currentLevel;
    }
    while (currentLevel > level)
    {
        --currentLevel;
        // Undone last to first, because one corner may change more than once. If it went 9 to 5
        // and then 5 to 2, going backwards restores 5 and then 9; going forwards would leave it at
        // 5.
        for (uint32_t c = records.changeStart[currentLevel + 1];
             c-- > records.changeStart[currentLevel];)
        {
            indices[records.changes[c].corner] = records.changes[c].from;
            touched.push_back(records.changes[c].corner);
        }
        for (uint32_t r = records.removedStart[currentLevel];
             r < records.removedStart[currentLevel + 1]; ++r)
            ++activeInGroup[groupOfFace[records.removedFaces[r]]];
    }

    // write only the corners that moved (everything at once when most did)
    if (touched.empty()) return S_OK;
    // The limit is a quarter of all corners, repeats in touched included: of 3000 indices, 800
    // touched corners write the whole buffer and 700 are written one by one.
    if (touched.size() * 4 > indices.size())
        return buffers.WriteIndices(indices.data(), 0, UINT(indices.size()));
    void* data = nullptr;
    // The lock does not discard, so corners left alone keep their values. A corner listed twice
    // does no harm, as its final value is taken from the copy in memory.
    HRESULT hr = buffers.indexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    if (buffers.IndexSize() == 4)
        for (uint32_t corner : touched)
            static_cast<uint32_t*>(data)[corner] = indices[corner];
    else
        for (uint32_t corner : touched)
            static_cast<uint16_t*>(data)[corner] = uint16_t(indices[corner]);
    return buffers.indexBuffer->Unlock();
}

HRESULT ProgressiveMesh::SetNumFaces(DWORD faces)
{
    return GoToLevel(LevelWithAtMost(records.facesAt, faces));
}

HRESULT ProgressiveMesh::SetNumVertices(DWORD vertices)
{
    return GoToLevel(LevelWithAtMost(records.verticesAt, vertices));
}

// Returns the old index for each new face place. Only the permanent faces, at the front of each
// group, trade places among themselves; removable faces stay put, because their place decides when
// they drop out of the active part.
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
    // The indices passed in already have the first `level` collapses applied, so the replay starts
    // there and not at 0.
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
        // The largest vertex count bounds the indices at each level. The result counts from the
        // group's first permanent face, hence the added offset: with first = 10 and a local order
        // {2, 0, 1}, places 10 to 12 get faces 12, 10 and 11.
        VertexCacheFaceOrder(local.data(), count, records.verticesAt.front(), localOrder);
        for (UINT i = 0; i < count; ++i)
            order[first + i] = first + localOrder[i];
    }
    return order;
}

void ProgressiveMesh::KeepBaseLevelAhead(std::vector<uint32_t> order,
                                         MeshObject::AdjacencyCache adjacency)
{
    // The generation stamped here ties the order to the present contents: OptimizeBaseLOD ignores
    // it once they have changed. The adjacency must be the one for the faces after that
    // reordering, as it becomes the kept adjacency then.
    baseLevelOrder = std::move(order);
    baseLevelGeneration = buffers.generation;
    baseLevelAdjacency = std::move(adjacency);
}

// Faces, and the records that name them, to their new places: order[i] is the old index of
// new face i.
void ProgressiveMesh::MoveFaces(const std::vector<uint32_t>& order)
{
    const size_t faces = order.size();
    std::vector<uint32_t> newIndexOf(faces);
    for (size_t f = 0; f < faces; ++f)
        newIndexOf[order[f]] = uint32_t(f);
    std::vector<uint32_t> moved(indices.size());
    for (size_t f = 0; f < faces; ++f)
        std::memcpy(&moved[f * 3], &indices[size_t(order[f]) * 3], 12);
    indices = std::move(moved);
    // A corner number is face * 3 + corner within the face, so only the face part is renamed. With
    // order {2, 0, 1}, old face 2 becomes face 0 and corner 7 becomes corner 1. The group of each
    // face is not moved, so an order must keep faces within their groups.
    for (auto& change : records.changes)
        change.corner = newIndexOf[change.corner / 3] * 3 + change.corner % 3;
    for (uint32_t& face : records.removedFaces)
        face = newIndexOf[face];
}

HRESULT ProgressiveMesh::OptimizeBaseLOD(DWORD flags, DWORD* faceRemap)
{
    (void)flags;
    // the order made ahead holds while the mesh stands as created
    const bool ahead =
        currentLevel == 0 && !baseLevelOrder.empty() && baseLevelGeneration == buffers.generation;
    const std::vector<uint32_t> order =
        ahead ? std::move(baseLevelOrder)
              : BaseLevelFaceOrder(indices, records, groups, currentLevel);
    baseLevelOrder.clear();
    // The order and the adjacency made ahead are given up here whether used or not: both describe
    // the faces as they stood before this move.
    MeshObject::AdjacencyCache after = std::move(baseLevelAdjacency);
    baseLevelAdjacency = MeshObject::AdjacencyCache{};
    MoveFaces(order);
    HRESULT hr = buffers.WriteIndices(indices.data(), 0, UINT(indices.size()));
    if (FAILED(hr)) return hr;
    // An adjacency kept for the old face order no longer fits. It is replaced by the one made
    // ahead or left empty, which Fits refuses, and is stamped with the generation as it stands
    // after the write.
    adjacencyCache = ahead ? std::move(after) : MeshObject::AdjacencyCache{};
    adjacencyCache.generation = buffers.generation;
    // Inactive faces are included, so the caller's array needs an entry for each face of the full
    // mesh, whatever the current level.
    if (faceRemap) std::memcpy(faceRemap, order.data(), order.size() * 4);
    return S_OK;
}

HRESULT ReadProgressiveMeshArrays(ID3DXBaseMesh* mesh, MeshArrays& arrays)
{
    auto* progressive = dynamic_cast<ProgressiveMesh*>(mesh);
    // The cast gives null for a null mesh as well as for one of another kind, so both are refused
    // here.
    if (!progressive) return D3DERR_INVALIDCALL;
    return progressive->CurrentArrays(arrays, nullptr);
}

} // namespace d3dx
