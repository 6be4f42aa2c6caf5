// The plain mesh object: creation, buffer access, attribute table, cloning and drawing.
#include "platform/d3dx9/mesh/mesh_object.h"

#include "platform/d3d9/buffer_read.h"
#include "platform/d3dx9/mesh/processing_threads.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace d3dx
{

namespace
{

// Mesh option bits that describe the buffers (the rest are optimisation flags).
constexpr DWORD kMeshOptionMask = 0x0001FFFF;

// Accepts a null pointer, and leaves the pointer null so that a second call on it does nothing.
template <typename T> void ReleaseAndClear(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

// Translates mesh creation options into Direct3D usage flags for the vertex buffer. The dynamic
// and software processing bits have separate vertex and index forms; points, no-clip and N-patch
// bits set the same usage on both buffers.
DWORD VertexUsage(DWORD options)
{
    DWORD usage = 0;
    if (options & D3DXMESH_VB_DYNAMIC) usage |= D3DUSAGE_DYNAMIC;
    if (options & D3DXMESH_VB_SOFTWAREPROCESSING) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_POINTS) usage |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_NPATCHES) usage |= D3DUSAGE_NPATCHES;
    return usage;
}

// The index buffer's counterpart of VertexUsage: it tests the IB bits, so one buffer can be
// dynamic while the other is not.
DWORD IndexUsage(DWORD options)
{
    DWORD usage = 0;
    if (options & D3DXMESH_IB_DYNAMIC) usage |= D3DUSAGE_DYNAMIC;
    if (options & D3DXMESH_IB_SOFTWAREPROCESSING) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_POINTS) usage |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_NPATCHES) usage |= D3DUSAGE_NPATCHES;
    return usage;
}

// The system memory bit wins when both bits are set, and with neither the buffer goes to the
// default pool. The caller passes the vertex or the index pair of bits.
D3DPOOL PoolOf(DWORD options, DWORD systemBit, DWORD managedBit)
{
    if (options & systemBit) return D3DPOOL_SYSTEMMEM;
    if (options & managedBit) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

} // namespace

// Also cleans up after a Create that failed halfway: whatever was not made yet is still null and
// is skipped.
MeshBuffers::~MeshBuffers()
{
    ReleaseAndClear(vertexBuffer);
    ReleaseAndClear(indexBuffer);
    ReleaseAndClear(device);
}

// Checks the request and both sizes before anything is created. On a later failure the buffers
// already made stay in the members for the destructor to release, and the device is referenced
// only once both buffers exist.
HRESULT MeshBuffers::Create(IDirect3DDevice9* owner, DWORD meshOptions, DWORD format, UINT faces,
                            UINT vertices)
{
    const FvfLayout layout = DescribeFvf(format);
    if (!owner || faces == 0 || vertices == 0 || layout.positionFloats == 0)
        return D3DERR_INVALIDCALL;
    const bool wide = (meshOptions & D3DXMESH_32BIT) != 0;
    // 16-bit indices reach 0 to 0xFFFF, so exactly 0x10000 vertices still fit; one more needs
    // D3DXMESH_32BIT.
    if (!wide && vertices > 0x10000) return D3DERR_INVALIDCALL;
    // The sizes are computed in 64 bits because a UINT would wrap: 0x40000000 faces with 32-bit
    // indices take 0x300000000 bytes, which would become 0. The limit below also makes the later
    // casts to UINT lossless.
    const uint64_t vertexBytes = uint64_t(vertices) * layout.stride;
    const uint64_t indexBytes = uint64_t(faces) * 3 * (wide ? 4 : 2);
    if (vertexBytes > 0x7FFFFFFF || indexBytes > 0x7FFFFFFF) return E_OUTOFMEMORY;

    // Optimisation bits are dropped here, so the stored options describe the buffers alone and can
    // be handed on to a clone.
    options = meshOptions & kMeshOptionMask;
    fvf = format;
    stride = layout.stride;
    HRESULT hr = owner->CreateVertexBuffer(
        UINT(vertexBytes), VertexUsage(options), fvf,
        PoolOf(options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &vertexBuffer, nullptr);
    if (FAILED(hr)) return hr;
    hr = owner->CreateIndexBuffer(
        UINT(indexBytes), IndexUsage(options), wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
        PoolOf(options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED), &indexBuffer, nullptr);
    if (FAILED(hr)) return hr;
    // The mesh holds its own reference to the device, given back in the destructor.
    device = owner;
    device->AddRef();
    return S_OK;
}

// Gives 32-bit indices whatever the buffer's format, so callers need only one code path. The
// vector is resized before the read, so after a failure its contents mean nothing.
HRESULT MeshBuffers::ReadIndices(UINT faces, std::vector<uint32_t>& indices)
{
    indices.resize(size_t(faces) * 3);
    const UINT count = UINT(indices.size());
    if (IndexSize() == 4)
        return d3d9::ReadBuffer(indexBuffer, 0, count * 4, indices.data()) ? S_OK
                                                                           : D3DERR_INVALIDCALL;
    // 16-bit indices go through a temporary array, and the copy widens each one without changing
    // its value.
    std::vector<uint16_t> narrow(count);
    if (!d3d9::ReadBuffer(indexBuffer, 0, count * 2, narrow.data())) return D3DERR_INVALIDCALL;
    std::copy(narrow.begin(), narrow.end(), indices.begin());
    return S_OK;
}

// Stores 32-bit indices in the buffer's own format. firstIndex counts indices, not bytes, and the
// caller must keep firstIndex + count within the buffer. The generation is not raised here; that
// is left to the caller.
HRESULT MeshBuffers::WriteIndices(const uint32_t* indices, UINT firstIndex, UINT count)
{
    void* data = nullptr;
    HRESULT hr = indexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    if (IndexSize() == 4)
        std::memcpy(static_cast<uint32_t*>(data) + firstIndex, indices, size_t(count) * 4);
    else
    {
        // Narrowing keeps the low 16 bits only. Indices below the vertex count survive it, because
        // Create limits a 16-bit mesh to 0x10000 vertices.
        auto* narrow = static_cast<uint16_t*>(data) + firstIndex;
        for (UINT i = 0; i < count; ++i)
            narrow[i] = uint16_t(indices[i]);
    }
    return indexBuffer->Unlock();
}

// Copies the vertices as raw bytes, stride bytes apiece, without interpreting the format.
HRESULT MeshBuffers::ReadVertices(UINT vertices, std::vector<BYTE>& out)
{
    out.resize(size_t(vertices) * stride);
    return d3d9::ReadBuffer(vertexBuffer, 0, UINT(out.size()), out.data()) ? S_OK
                                                                           : D3DERR_INVALIDCALL;
}

// The count may be smaller than the buffer's capacity, as after unused vertices were dropped; the
// bytes behind the written part keep their old contents. The source must already have this
// buffer's stride.
HRESULT MeshBuffers::WriteVertices(const BYTE* source, UINT vertices)
{
    void* data = nullptr;
    HRESULT hr = vertexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(data, source, size_t(vertices) * stride);
    return vertexBuffer->Unlock();
}

// Draws every non-empty range with the given id, one call per range. Ranges may be in any order,
// since the whole array is searched.
HRESULT DrawRanges(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vertexBuffer,
                   IDirect3DIndexBuffer9* indexBuffer, DWORD fvf, UINT stride,
                   const D3DXATTRIBUTERANGE* ranges, UINT rangeCount, DWORD attribId)
{
    // Looks for something to draw first, so that an id with no faces leaves the device's stream,
    // index and format settings untouched.
    bool any = false;
    for (UINT r = 0; r < rangeCount && !any; ++r)
        any = ranges[r].AttribId == attribId && ranges[r].FaceCount > 0;
    if (!any) return S_OK;

    device->SetFVF(fvf);
    device->SetStreamSource(0, vertexBuffer, 0, stride);
    device->SetIndices(indexBuffer);
    HRESULT result = S_OK;
    // A failed draw does not stop the remaining ranges; the last failure is what the caller gets.
    for (UINT r = 0; r < rangeCount; ++r)
    {
        const D3DXATTRIBUTERANGE& range = ranges[r];
        if (range.AttribId != attribId || range.FaceCount == 0) continue;
        // Indices are absolute, hence the base vertex of 0. The start is counted in indices: a
        // range from face 10 begins at index 30.
        HRESULT hr =
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, range.VertexStart,
                                         range.VertexCount, range.FaceStart * 3, range.FaceCount);
        if (FAILED(hr)) result = hr;
    }
    return result;
}

// Splits the faces, in their present order, into runs of equal ids. Ids 0, 0, 1, 0 give three
// runs: id 0 from face 0 with 2 faces, id 1 from face 2 with 1, and id 0 again from face 3 with 1.
// An id can therefore occur more than once.
std::vector<D3DXATTRIBUTERANGE> AttributeRuns(const DWORD* attributes, const uint32_t* indices,
                                              UINT faceCount)
{
    std::vector<D3DXATTRIBUTERANGE> runs;
    UINT face = 0;
    while (face < faceCount)
    {
        // one run of equal ids and the span of the vertices it uses
        D3DXATTRIBUTERANGE run{attributes[face], face, 0, 0xFFFFFFFF, 0};
        // VertexStart begins at the largest value and highest at the smallest, so the first index
        // replaces both. A run has at least one face, so neither starting value is left over.
        uint32_t highest = 0;
        while (face < faceCount && attributes[face] == run.AttribId)
        {
            for (int k = 0; k < 3; ++k)
            {
                uint32_t index = indices[size_t(face) * 3 + k];
                run.VertexStart = std::min(run.VertexStart, index);
                highest = std::max(highest, index);
            }
            ++face;
        }
        run.FaceCount = face - run.FaceStart;
        // The span includes both ends and may cover vertices the run does not use: indices 4, 7, 5
        // give start 4 and count 4.
        run.VertexCount = highest - run.VertexStart + 1;
        runs.push_back(run);
    }
    return runs;
}

// Gives null for a mesh of another implementation, which is how ReadMeshArrays tells them apart.
// No reference is added to the result.
MeshObject* AsMeshObject(IUnknown* mesh)
{
    return dynamic_cast<MeshObject*>(mesh);
}

// Builds the object in steps and hands it out only when complete; on failure *mesh stays null. The
// vertices and indices are not filled here.
HRESULT MeshObject::Create(UINT faces, UINT vertices, DWORD options, DWORD fvf,
                           IDirect3DDevice9* device, MeshObject** mesh)
{
    *mesh = nullptr;
    auto* created = new (std::nothrow) MeshObject();
    if (!created) return E_OUTOFMEMORY;
    HRESULT hr = created->buffers.Create(device, options, fvf, faces, vertices);
    if (SUCCEEDED(hr))
    {
        // Running out of memory becomes an error code, so that it takes the same release path as a
        // failed buffer. All faces start in subset 0.
        try
        {
            created->attributes.assign(faces, 0);
        }
        catch (const std::bad_alloc&)
        {
            hr = E_OUTOFMEMORY;
        }
    }
    if (FAILED(hr))
    {
        created->Release();
        return hr;
    }
    created->numFaces = faces;
    created->numVertices = vertices;
    *mesh = created;
    return S_OK;
}

// Draws from the attribute table when there is one, otherwise from runs worked out from the
// attribute buffer. The runs are built on the first draw that needs them and kept until the
// indices or attributes are written.
HRESULT MeshObject::DrawSubset(DWORD attribId)
{
    if (!attributeTable.empty())
        return DrawRanges(buffers.device, buffers.vertexBuffer, buffers.indexBuffer, buffers.fvf,
                          buffers.stride, attributeTable.data(), UINT(attributeTable.size()),
                          attribId);

    // without a table, the cached runs of the attribute buffer, found by id
    if (!runsValid)
    {
        std::vector<uint32_t> indices;
        HRESULT hr = buffers.ReadIndices(numFaces, indices);
        if (FAILED(hr)) return hr;
        runs = AttributeRuns(attributes.data(), indices.data(), numFaces);
        // Sorting by id puts the runs of one id side by side, so the search below yields one
        // contiguous block. The stable sort keeps those runs in face order, so a subset is drawn
        // in the order its faces are stored.
        std::stable_sort(runs.begin(), runs.end(),
                         [](const D3DXATTRIBUTERANGE& a, const D3DXATTRIBUTERANGE& b)
                         { return a.AttribId < b.AttribId; });
        runsValid = true;
    }
    // The search compares ids only, so the zeros in the key play no part.
    auto [first, last] =
        std::equal_range(runs.begin(), runs.end(), D3DXATTRIBUTERANGE{attribId, 0, 0, 0, 0},
                         [](const D3DXATTRIBUTERANGE& a, const D3DXATTRIBUTERANGE& b)
                         { return a.AttribId < b.AttribId; });
    // An id without faces counts as success. The test also has to come before first is
    // dereferenced, as it may be the end of the vector.
    if (first == last) return S_OK;
    return DrawRanges(buffers.device, buffers.vertexBuffer, buffers.indexBuffer, buffers.fvf,
                      buffers.stride, &*first, UINT(last - first), attribId);
}

// Reads the whole mesh into arrays and builds a new one from them, possibly on another device and
// in another vertex format. The attribute table goes along, but the cached adjacency and point
// representatives do not.
HRESULT MeshObject::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                 ID3DXMesh** cloneMesh)
{
    if (!cloneMesh || !device) return D3DERR_INVALIDCALL;
    *cloneMesh = nullptr;
    MeshArrays arrays;
    HRESULT hr = Read(arrays);
    if (FAILED(hr)) return hr;
    return CloneMeshFromArrays(arrays, options, fvf, device, attributeTable, cloneMesh);
}

// A writable lock raises the generation, which is what the cached adjacency and point
// representatives are compared with. It is raised before the lock is tried, so a failed lock can
// cost a recomputation but cannot leave an outdated cache in use.
HRESULT MeshObject::LockIndexBuffer(DWORD flags, LPVOID* data)
{
    if (!data) return D3DERR_INVALIDCALL;
    if (!(flags & D3DLOCK_READONLY)) ++buffers.generation;
    HRESULT hr = buffers.indexBuffer->Lock(0, 0, data, flags);
    // Kept for UnlockIndexBuffer, which gets no flags of its own and must know whether the indices
    // may have changed.
    if (SUCCEEDED(hr)) buffers.indexLockFlags = flags;
    return hr;
}

// The refresh comes after the buffer is unlocked because it reads the index buffer itself. After a
// read-only lock the runs and the table are left alone.
HRESULT MeshObject::UnlockIndexBuffer()
{
    HRESULT hr = buffers.indexBuffer->Unlock();
    if (SUCCEEDED(hr) && !(buffers.indexLockFlags & D3DLOCK_READONLY))
    {
        // the vertex spans of runs and table ranges follow the new indices
        runsValid = false;
        RefreshTableVertexSpans();
    }
    buffers.indexLockFlags = 0;
    return hr;
}

// Either pointer may be null, but not both. Callers usually ask for the size first and then pass
// an array; the incoming size is not read as a capacity, so the array must have room for the whole
// table.
HRESULT MeshObject::GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize)
{
    if (!attribTableSize && !attribTable) return D3DERR_INVALIDCALL;
    if (attribTable) std::copy(attributeTable.begin(), attributeTable.end(), attribTable);
    if (attribTableSize) *attribTableSize = DWORD(attributeTable.size());
    return S_OK;
}

// Writes three neighbours per face, 12 bytes, so adjacency must hold numFaces * 3 entries. Work is
// saved in stages: the cached result is copied if it fits, otherwise kept point representatives
// are reused, and only then are positions compared again.
HRESULT MeshObject::GenerateAdjacency(float epsilon, DWORD* adjacency)
{
    if (!adjacency || epsilon < 0) return D3DERR_INVALIDCALL;
    // the adjacency computed last, while the mesh and the tolerance are the same
    if (adjacencyCache.Fits(buffers.generation, epsilon, numFaces))
    {
        std::memcpy(adjacency, adjacencyCache.entries.data(), size_t(numFaces) * 12);
        return S_OK;
    }
    // positions and indices read where they lie
    const d3d9::BufferView vertices(buffers.vertexBuffer);
    const d3d9::BufferView indexView(buffers.indexBuffer);
    // The size test lets the loop below read three indices for each face without leaving the
    // buffer.
    if (!vertices.Data() || !indexView.Data() ||
        indexView.Size() < uint64_t(numFaces) * 3 * buffers.IndexSize())
        return D3DERR_INVALIDCALL;
    const bool wide = buffers.IndexSize() == 4;
    const auto* wideIndices = reinterpret_cast<const uint32_t*>(indexView.Data());
    const auto* narrowIndices = reinterpret_cast<const uint16_t*>(indexView.Data());
    // Every index is checked before use, since each one later selects an entry of reps, which has
    // numVertices entries.
    for (size_t i = 0; i < size_t(numFaces) * 3; ++i)
        if ((wide ? wideIndices[i] : narrowIndices[i]) >= numVertices) return D3DXERR_INVALIDMESH;
    // the representatives kept through a reordering, or found afresh
    PointRepsCache points = std::move(pointRepsCache);
    // The member is emptied at once, so representatives that no longer fit are not kept. They
    // return to it further down only if they are still of use.
    pointRepsCache = PointRepsCache{};
    // Kept representatives count only for the same generation, tolerance and vertex count.
    // nearJoins comes with them and tells whether vertices at unequal positions were joined.
    if (points.generation != buffers.generation || points.epsilon != epsilon ||
        points.reps.size() != numVertices || numVertices == 0)
        points.reps = PointRepsByPosition(vertices.Data(), buffers.stride, numVertices, epsilon,
                                          &points.nearJoins);
    const bool nearJoins = points.nearJoins;
    const std::vector<uint32_t>& reps = points.reps;
    // the kept adjacency joined exactly equal positions only: when this tolerance joins no
    // others either, the representatives and so the pairs are the same
    if (!nearJoins && adjacencyCache.traits.exactPositionsOnly &&
        adjacencyCache.Fits(buffers.generation, adjacencyCache.epsilon, numFaces))
    {
        std::memcpy(adjacency, adjacencyCache.entries.data(), size_t(numFaces) * 12);
        adjacencyCache.epsilon = epsilon;
        return S_OK;
    }
    AdjacencyTraits traits;
    traits.orderFree =
        wide ? AdjacencyFromPointReps(wideIndices, numFaces, reps.data(), numVertices, adjacency)
             : AdjacencyFromPointReps(narrowIndices, numFaces, reps.data(), numVertices, adjacency);
    traits.exactPositionsOnly = !nearJoins;
    // An adjacency that depends on the face order cannot simply be moved along when
    // OptimizeInplace reorders the mesh. The representatives can be renamed, so they are kept to
    // spare the position search next time.
    if (!traits.orderFree)
    {
        points.generation = buffers.generation;
        points.epsilon = epsilon;
        pointRepsCache = std::move(points);
    }
    adjacencyCache = AdjacencyCache{};
    // A result with neither trait is not cached: a reordering needs the first and a weld the
    // second. Asking again then recomputes the pairs, but from the representatives kept above.
    if (traits.orderFree || traits.exactPositionsOnly)
    {
        // kept for OptimizeInplace and D3DXWeldVertices, which carry it along where it stays
        adjacencyCache.generation = buffers.generation;
        adjacencyCache.epsilon = epsilon;
        adjacencyCache.traits = traits;
        adjacencyCache.entries.assign(adjacency, adjacency + size_t(numFaces) * 3);
    }
    return S_OK;
}

// Hands over the cached adjacency only if it is current, joined equal positions alone and matches
// the caller's array byte for byte; otherwise the result is empty. The caller must go on to write
// the mesh, since the cache is given away.
MeshObject::AdjacencyCache MeshObject::AdjacencyThroughWeld(const DWORD* adjacencyIn)
{
    if (!adjacencyIn ||
        !adjacencyCache.Fits(buffers.generation, adjacencyCache.epsilon, numFaces) ||
        !adjacencyCache.traits.exactPositionsOnly ||
        std::memcmp(adjacencyIn, adjacencyCache.entries.data(), size_t(numFaces) * 12) != 0)
        return {};
    // the weld writes the mesh next, which would drop the kept adjacency anyway
    return std::move(adjacencyCache);
}

// Carries the representatives over to a new vertex order, where vertexOrder[v] is the old index of
// new vertex v. It must run after the mesh is written, because it takes over the new generation
// and vertex count. If the order does not fit, the representatives are simply dropped.
void MeshObject::KeepRenamedPointReps(PointRepsCache kept, const std::vector<uint32_t>& vertexOrder)
{
    if (vertexOrder.size() != numVertices) return;
    // a group's representative is its smallest member: the first of its new places
    std::vector<uint32_t> firstOf(kept.reps.size(), 0xFFFFFFFF);
    std::vector<uint32_t> renamed(numVertices);
    // With old representatives 0, 1, 0 and the order 1, 2, 0, new vertex 0 comes from group 1 and
    // represents it; new vertices 1 and 2 come from group 0, whose first new place is 1. The
    // result is 0, 1, 1.
    for (UINT v = 0; v < numVertices; ++v)
    {
        if (vertexOrder[v] >= kept.reps.size()) return;
        uint32_t& first = firstOf[kept.reps[vertexOrder[v]]];
        if (first == 0xFFFFFFFF) first = v;
        renamed[v] = first;
    }
    kept.reps = std::move(renamed);
    kept.generation = buffers.generation;
    pointRepsCache = std::move(kept);
}

// Moves the representatives out, or gives an empty set if they belong to an earlier generation. It
// has to be called before the mesh is written, as writing raises the generation; the member is
// emptied either way.
MeshObject::PointRepsCache MeshObject::TakePointReps()
{
    PointRepsCache kept = std::move(pointRepsCache);
    pointRepsCache = PointRepsCache{};
    if (kept.generation != buffers.generation || kept.reps.size() != numVertices) return {};
    return kept;
}

// Moves a current adjacency out so that it outlives a write to the mesh. KeepAdjacency puts it
// back.
MeshObject::AdjacencyCache MeshObject::TakeAdjacency()
{
    if (!adjacencyCache.Fits(buffers.generation, adjacencyCache.epsilon, numFaces)) return {};
    return std::move(adjacencyCache);
}

// Marks the given adjacency as current for the mesh as it is now. Only the entry count is checked,
// so the caller answers for the entries matching the present faces.
void MeshObject::KeepAdjacency(AdjacencyCache kept)
{
    if (kept.entries.size() != size_t(numFaces) * 3) return;
    kept.generation = buffers.generation;
    adjacencyCache = std::move(kept);
}

// Hands out the vector's own memory rather than a copy, so writes take effect at once. The pointer
// lasts only until the attributes are replaced, as WriteTopology does. A writable lock also
// outdates the cached adjacency, since one generation covers the whole mesh.
HRESULT MeshObject::LockAttributeBuffer(DWORD flags, DWORD** data)
{
    if (!data) return D3DERR_INVALIDCALL;
    *data = attributes.data();
    if (!(flags & D3DLOCK_READONLY)) ++buffers.generation;
    attributeLockFlags = flags;
    attributesLocked = true;
    return S_OK;
}

// The lock is a flag and not a count: one unlock ends it, and a second one fails.
HRESULT MeshObject::UnlockAttributeBuffer()
{
    if (!attributesLocked) return D3DERR_INVALIDCALL;
    attributesLocked = false;
    if (!(attributeLockFlags & D3DLOCK_READONLY))
    {
        // new ids make the table and the cached runs stale
        attributeTable.clear();
        runsValid = false;
    }
    return S_OK;
}

// Clones the mesh and optimises the clone, leaving this mesh's buffers as they are. The low bits
// of flags describe the new buffers and the rest go to OptimizeInplace.
HRESULT MeshObject::Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                             DWORD* faceRemap, ID3DXBuffer** vertexRemap, ID3DXMesh** optMesh)
{
    if (!optMesh) return D3DERR_INVALIDCALL;
    *optMesh = nullptr;
    // The 32-bit option is carried over even when the caller leaves it out, since a mesh with more
    // than 0x10000 vertices could not be cloned to 16-bit indices.
    DWORD options = (flags & kMeshOptionMask) | (buffers.options & D3DXMESH_32BIT);
    ID3DXMesh* copy = nullptr;
    HRESULT hr = CloneMeshFVF(options, buffers.fvf, buffers.device, &copy);
    if (FAILED(hr)) return hr;
    hr = copy->OptimizeInplace(flags & ~kMeshOptionMask, adjacencyIn, adjacencyOut, faceRemap,
                               vertexRemap);
    if (FAILED(hr))
    {
        copy->Release();
        return hr;
    }
    *optMesh = copy;
    return S_OK;
}

// Moves each face's three entries to its new place and renames the neighbours in them. faceOrder
// gives the old face for a new place and newIndexOf is its inverse: for the order 2, 0, 1 the
// inverse is 1, 2, 0, so old face 2 with neighbour 0 becomes face 0 with neighbour 1.
std::vector<DWORD> ReorderedAdjacency(const DWORD* adjacency,
                                      const std::vector<uint32_t>& faceOrder,
                                      const std::vector<uint32_t>& newIndexOf)
{
    const size_t faces = faceOrder.size();
    std::vector<DWORD> moved(faces * 3);
    // Each block writes only the rows of its own faces and reads shared input that does not
    // change, so blocks need no locking among themselves.
    ForBlocks(faces,
              [&](size_t, size_t first, size_t last)
              {
                  for (size_t f = first; f < last; ++f)
                      for (int k = 0; k < 3; ++k)
                      {
                          const DWORD neighbour = adjacency[size_t(faceOrder[f]) * 3 + k];
                          // An entry that is not a valid face number, such as the mark for an open
                          // edge, becomes kNoFace instead of being looked up.
                          moved[f * 3 + k] = neighbour < faces ? newIndexOf[neighbour] : kNoFace;
                      }
              });
    return moved;
}

// Works out the new order in arrays, writes the mesh once, then brings the table, representatives
// and adjacency after it. What depends on the old generation or counts is taken before the write,
// and what belongs to the new mesh is stored after it.
HRESULT MeshObject::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                    DWORD* faceRemap, ID3DXBuffer** vertexRemap)
{
    if (vertexRemap) *vertexRemap = nullptr;
    // an adjacency that does not depend on the order stays right for a mere reordering of all
    // faces and vertices; when it is the one given, it is let go meanwhile and made again from
    // the given one moved
    AdjacencyCache carried;
    bool carriedIsInput = false;
    if (adjacencyCache.Fits(buffers.generation, adjacencyCache.epsilon, numFaces) &&
        adjacencyCache.traits.orderFree)
    {
        carried = std::move(adjacencyCache);
        adjacencyCache = AdjacencyCache{};
        carriedIsInput = adjacencyIn && std::memcmp(adjacencyIn, carried.entries.data(),
                                                    size_t(numFaces) * 12) == 0;
        // Swapping with an empty vector gives the memory back at once, which clear() would not
        // promise. The entries can be rebuilt because adjacencyIn holds the same bytes.
        if (carriedIsInput) std::vector<DWORD>().swap(carried.entries);
    }

    // the vertices are read where they lie; the arrays receive them in their new order
    MeshArrays arrays;
    HRESULT hr = ReadTopology(arrays);
    if (FAILED(hr)) return hr;
    std::vector<uint32_t> faceOrder, vertexOrder;
    std::vector<D3DXATTRIBUTERANGE> table;
    {
        // the order made ahead for exactly these faces
        D3DXFACEORDERAHEAD ahead = std::move(faceOrderAhead);
        // An order made ahead is used up by this call whether it fits or not. It fits only if
        // flags, vertex count, indices and attributes are all equal.
        faceOrderAhead = D3DXFACEORDERAHEAD{};
        const bool aheadFits = ahead.flags == flags && ahead.vertexCount == arrays.vertexCount &&
                               ahead.indices == arrays.indices &&
                               ahead.attributes == arrays.attributes;
        // The enclosing block ends the view of the vertex buffer before Write locks that buffer
        // for writing.
        const d3d9::BufferView vertices(buffers.vertexBuffer);
        if (!vertices.Data()) return D3DERR_INVALIDCALL;
        OptimizeArrays(arrays, vertices.Data(), flags, faceOrder, vertexOrder, table,
                       aheadFits ? &ahead.faceOrder : nullptr);
    }
    // False when vertices were dropped, for instance. It must be worked out here, as Write lowers
    // numVertices to the new count.
    const bool reorderedOnly = vertexOrder.size() == numVertices && faceOrder.size() == numFaces;
    PointRepsCache points = TakePointReps();

    // the remap buffer first, so that a failure leaves the mesh as it was
    ID3DXBuffer* remapBuffer = nullptr;
    if (vertexRemap)
    {
        hr = D3DXCreateBuffer(DWORD(vertexOrder.size() * 4), &remapBuffer);
        if (FAILED(hr)) return hr;
        // Entry v holds the old index of new vertex v, the same direction as faceRemap for faces.
        std::memcpy(remapBuffer->GetBufferPointer(), vertexOrder.data(), vertexOrder.size() * 4);
    }
    hr = Write(arrays);
    if (FAILED(hr))
    {
        if (remapBuffer) remapBuffer->Release();
        return hr;
    }
    // Follows the write because the vertex spans are computed from the new contents of the index
    // buffer.
    ReplaceAttributeTable(std::move(table));
    arrays = MeshArrays{}; // written: the adjacencies follow with less held
    if (reorderedOnly && !points.reps.empty()) KeepRenamedPointReps(std::move(points), vertexOrder);

    // adjacency follows the faces to their new places
    std::vector<uint32_t> newIndexOf(numFaces);
    // Inverts the order, from new place to old face into old face to new place. faceOrder must
    // name each face once, or entries would be left at 0.
    for (UINT f = 0; f < numFaces; ++f)
        newIndexOf[faceOrder[f]] = f;
    std::vector<DWORD> movedIn;
    // The given adjacency is moved only if the caller wants it back or the cache is to be rebuilt
    // from it.
    if (adjacencyIn && (adjacencyOut || carriedIsInput))
        movedIn = ReorderedAdjacency(adjacencyIn, faceOrder, newIndexOf);
    // The cache comes back only after a pure reordering, where the neighbours stay the same and
    // just change their numbers. It gets the generation raised by Write, without which it would
    // not fit the mesh.
    if (reorderedOnly && (carriedIsInput || !carried.entries.empty()))
    {
        carried.entries = carriedIsInput
                              ? movedIn
                              : ReorderedAdjacency(carried.entries.data(), faceOrder, newIndexOf);
        carried.generation = buffers.generation;
        adjacencyCache = std::move(carried);
    }
    // Without a given adjacency, the output is made from the reordered mesh at tolerance 0, and a
    // cache carried along above can answer it if made for that tolerance.
    if (adjacencyOut && adjacencyIn)
        std::memcpy(adjacencyOut, movedIn.data(), movedIn.size() * 4);
    else if (adjacencyOut)
        GenerateAdjacency(0.0f, adjacencyOut);
    if (faceRemap) std::memcpy(faceRemap, faceOrder.data(), faceOrder.size() * 4);
    // The caller receives the buffer's only reference and has to release it.
    if (vertexRemap) *vertexRemap = remapBuffer;
    return S_OK;
}

// Checks the whole table before storing it, so a rejected one leaves the old table in place. A
// size of 0 removes the table, and DrawSubset goes back to the runs.
HRESULT MeshObject::SetAttributeTable(const D3DXATTRIBUTERANGE* attribTable, DWORD attribTableSize)
{
    if (attribTableSize > 0 && !attribTable) return D3DERR_INVALIDCALL;
    for (DWORD r = 0; r < attribTableSize; ++r)
    {
        const D3DXATTRIBUTERANGE& range = attribTable[r];
        // Added in 64 bits because a 32-bit sum could wrap: start 0xFFFFFFFF with count 1 would
        // give 0 and pass.
        if (uint64_t(range.FaceStart) + range.FaceCount > numFaces ||
            uint64_t(range.VertexStart) + range.VertexCount > numVertices)
            return D3DERR_INVALIDCALL;
    }
    attributeTable.assign(attribTable, attribTable + attribTableSize);
    return S_OK;
}

// Fills the arrays completely, vertices included, in the buffers' own vertex format.
HRESULT MeshObject::Read(MeshArrays& arrays)
{
    HRESULT hr = ReadTopology(arrays);
    if (FAILED(hr)) return hr;
    return buffers.ReadVertices(numVertices, arrays.vertices);
}

// Reads everything but the vertex bytes, so arrays.vertices is left as it was. OptimizeInplace
// uses this to avoid holding a second copy of the vertices.
HRESULT MeshObject::ReadTopology(MeshArrays& arrays)
{
    arrays.fvf = buffers.fvf;
    arrays.options = buffers.options;
    arrays.stride = buffers.stride;
    arrays.vertexCount = numVertices;
    arrays.faceCount = numFaces;
    arrays.attributes = attributes;
    HRESULT hr = buffers.ReadIndices(numFaces, arrays.indices);
    if (FAILED(hr)) return hr;
    // indices beyond the vertices would make every later step read out of bounds
    for (uint32_t index : arrays.indices)
        if (index >= numVertices) return D3DXERR_INVALIDMESH;
    return S_OK;
}

// Replaces the contents without recreating the buffers. The face count and stride must match, and
// the vertex count may shrink but not grow.
HRESULT MeshObject::Write(const MeshArrays& arrays)
{
    if (arrays.faceCount != numFaces || arrays.vertexCount > numVertices ||
        arrays.stride != buffers.stride)
        return D3DERR_INVALIDCALL;
    // Raised before the first write, so a failure halfway still outdates what was cached for the
    // old contents. The point representatives are outdated by it too, without being cleared here.
    ++buffers.generation;
    adjacencyCache = AdjacencyCache{};
    HRESULT hr = buffers.WriteVertices(arrays.vertices.data(), arrays.vertexCount);
    if (FAILED(hr)) return hr;
    return WriteTopology(arrays);
}

// Like Write, but keeps a subset of the vertices already in the buffer, so arrays.vertices is not
// used. kept[i] is the old index of the vertex that ends up at i.
HRESULT MeshObject::WriteKeepingVertices(const MeshArrays& arrays,
                                         const std::vector<uint32_t>& kept)
{
    if (arrays.faceCount != numFaces || arrays.vertexCount != kept.size() ||
        kept.size() > numVertices || arrays.stride != buffers.stride)
        return D3DERR_INVALIDCALL;
    // Strictly rising indices mean that kept[i] is at least i. The move below depends on this:
    // going upwards, it overwrites only places whose vertices were already moved or are not kept.
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i] >= numVertices || (i > 0 && kept[i] <= kept[i - 1])) return D3DERR_INVALIDCALL;
    ++buffers.generation;
    adjacencyCache = AdjacencyCache{};
    // each kept vertex moves down to its new place; the places it leaves are read first
    void* data = nullptr;
    HRESULT hr = buffers.vertexBuffer->Lock(0, 0, &data, 0);
    if (FAILED(hr)) return hr;
    BYTE* vertices = static_cast<BYTE*>(data);
    // For kept 0, 2, 3, vertex 0 stays, 2 moves to 1 and 3 moves to 2. A vertex already in place
    // is skipped, since memcpy must not be given overlapping memory.
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i] != i)
            std::memcpy(vertices + i * arrays.stride, vertices + size_t(kept[i]) * arrays.stride,
                        arrays.stride);
    hr = buffers.vertexBuffer->Unlock();
    if (FAILED(hr)) return hr;
    return WriteTopology(arrays);
}

// The common end of both writes, run once the vertices are in place. The member values change only
// after the indices were written, and the spans are refreshed last because they read the new
// indices.
HRESULT MeshObject::WriteTopology(const MeshArrays& arrays)
{
    HRESULT hr = buffers.WriteIndices(arrays.indices.data(), 0, UINT(arrays.indices.size()));
    if (FAILED(hr)) return hr;
    numVertices = arrays.vertexCount;
    attributes = arrays.attributes;
    runsValid = false;
    RefreshTableVertexSpans();
    return S_OK;
}

// Only the ids and face ranges of the new table matter for non-empty ranges; their vertex spans
// are recomputed. The face ranges are not checked here, so they must lie within the mesh.
void MeshObject::ReplaceAttributeTable(std::vector<D3DXATTRIBUTERANGE> table)
{
    attributeTable = std::move(table);
    RefreshTableVertexSpans();
}

namespace
{

// The smallest and largest of the indices each range's faces name.
template <class Index> void SpanRanges(const Index* indices, std::vector<D3DXATTRIBUTERANGE>& table)
{
    for (D3DXATTRIBUTERANGE& range : table)
    {
        // An empty range keeps its span. Computed from the starting values, it would begin at
        // 0xFFFFFFFF with a count of 2.
        if (range.FaceCount == 0) continue;
        uint32_t lowest = 0xFFFFFFFF, highest = 0;
        for (size_t i = size_t(range.FaceStart) * 3;
             i < size_t(range.FaceStart + range.FaceCount) * 3; ++i)
        {
            lowest = std::min<uint32_t>(lowest, indices[i]);
            highest = std::max<uint32_t>(highest, indices[i]);
        }
        // Indices 5, 9, 6 give start 5 and count 5, as both ends belong to the span.
        range.VertexStart = lowest;
        range.VertexCount = highest - lowest + 1;
    }
}

} // namespace

// Has to run after any change to the indices, or draws would pass the device outdated spans. If
// the index buffer cannot be read, the old spans stay and no error is reported.
void MeshObject::RefreshTableVertexSpans()
{
    if (attributeTable.empty()) return;
    // the indices read where they lie
    const d3d9::BufferView view(buffers.indexBuffer);
    if (!view.Data() || view.Size() < uint64_t(numFaces) * 3 * buffers.IndexSize()) return;
    if (buffers.IndexSize() == 4)
        SpanRanges(reinterpret_cast<const uint32_t*>(view.Data()), attributeTable);
    else
        SpanRanges(reinterpret_cast<const uint16_t*>(view.Data()), attributeTable);
}

// Creates the mesh, fills it and attaches the table, releasing the mesh if the fill fails.
// arrays.stride must be the one that arrays.fvf describes, because Write compares it with the new
// buffer's stride.
HRESULT CreateMeshFromArrays(const MeshArrays& arrays, IDirect3DDevice9* device,
                             const std::vector<D3DXATTRIBUTERANGE>& table, ID3DXMesh** mesh)
{
    *mesh = nullptr;
    MeshObject* created = nullptr;
    HRESULT hr = MeshObject::Create(arrays.faceCount, arrays.vertexCount, arrays.options,
                                    arrays.fvf, device, &created);
    if (FAILED(hr)) return hr;
    hr = created->Write(arrays);
    if (FAILED(hr))
    {
        created->Release();
        return hr;
    }
    created->ReplaceAttributeTable(table);
    *mesh = created;
    return S_OK;
}

// Changes the caller's arrays: afterwards they hold the converted vertices with the new format,
// stride and options, even if creating the mesh fails. A format without a position is refused
// before anything is touched.
HRESULT CloneMeshFromArrays(MeshArrays& arrays, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                            const std::vector<D3DXATTRIBUTERANGE>& table, ID3DXMesh** mesh)
{
    // convert the vertices to the new format
    const FvfLayout from = DescribeFvf(arrays.fvf);
    const FvfLayout to = DescribeFvf(fvf);
    if (to.positionFloats == 0) return D3DERR_INVALIDCALL;
    std::vector<BYTE> converted(size_t(arrays.vertexCount) * to.stride);
    ConvertVertices(arrays.vertices.data(), from, converted.data(), to, arrays.vertexCount);
    arrays.vertices = std::move(converted);
    arrays.fvf = fvf;
    arrays.stride = to.stride;
    arrays.options = options & kMeshOptionMask;
    return CreateMeshFromArrays(arrays, device, table, mesh);
}

// The uncached form of what GenerateAdjacency does, for data outside a mesh object: vertices are
// grouped by position, then faces are paired through the group representatives. The indices must
// be below vertexCount, and adjacency needs three entries per face.
AdjacencyTraits AdjacencyByPosition(const BYTE* vertices, UINT stride, UINT vertexCount,
                                    const uint32_t* indices, UINT faceCount, float epsilon,
                                    DWORD* adjacency)
{
    bool nearJoins = false;
    std::vector<uint32_t> reps =
        PointRepsByPosition(vertices, stride, vertexCount, epsilon, &nearJoins);
    AdjacencyTraits traits;
    traits.orderFree =
        AdjacencyFromPointReps(indices, faceCount, reps.data(), vertexCount, adjacency);
    traits.exactPositionsOnly = !nearJoins;
    return traits;
}

AdjacencyTraits AdjacencyByPosition(const MeshArrays& arrays, float epsilon, DWORD* adjacency)
{
    return AdjacencyByPosition(arrays.vertices.data(), arrays.stride, arrays.vertexCount,
                               arrays.indices.data(), arrays.faceCount, epsilon, adjacency);
}

// A MeshObject is read directly, and any other mesh is passed to the progressive mesh reader. The
// arrays own their data, so they stay usable after the mesh is released.
HRESULT ReadMeshArrays(ID3DXBaseMesh* mesh, MeshArrays& arrays)
{
    if (!mesh) return D3DERR_INVALIDCALL;
    if (MeshObject* own = AsMeshObject(mesh)) return own->Read(arrays);
    return ReadProgressiveMeshArrays(mesh, arrays);
}

} // namespace d3dx

// The typed local is needed because Create takes a MeshObject pointer. It stays null on failure,
// so *mesh is set in both cases.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** mesh)
{
    if (!mesh) return D3DERR_INVALIDCALL;
    d3dx::MeshObject* created = nullptr;
    HRESULT hr = d3dx::MeshObject::Create(numFaces, numVertices, options, fvf, device, &created);
    *mesh = created;
    return hr;
}
