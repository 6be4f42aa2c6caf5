// IndexedMesh: growth of the arrays, building and attaching, processing and drawing.
#include "mesh/indexed_mesh.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace
{

constexpr DWORD kGrowthStep = 100;

// Clears the pointer along with the release, so that a second call does nothing and the null tests
// used throughout the class stay meaningful.
template <typename T> void ReleaseAndClear(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

// The capacity, a multiple of 100, that holds the count; 0 when it would not fit. Large arrays
// grow by half their size at least, so that assembling a mesh one surface at a time stays linear.
DWORD GrownCapacity(DWORD capacity, uint64_t needed)
{
    // For example, with capacity 1000 and 1001 needed, the steps give 1100 and half as much again
    // gives 1500, so 1500 is returned. Capacity 300 with 301 needed is below the threshold and
    // gives 400. The sums are 64-bit, so a result above INT_MAX is seen instead of wrapping.
    uint64_t grown = capacity;
    while (grown < needed)
        grown += kGrowthStep;
    uint64_t geometric = uint64_t(capacity) + capacity / 2;
    geometric = (geometric + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    if (capacity >= 1000 && geometric > grown) grown = geometric;
    return grown > INT_MAX ? 0 : DWORD(grown);
}

// The weld's tolerances: those given, else 0.001 for every component.
D3DXWELDEPSILONS WeldEpsilonsOrDefault(const D3DXWELDEPSILONS* epsilons)
{
    // The weld made ahead and WeldVertices both take their tolerances from here, so null means the
    // same values in both.
    if (epsilons) return *epsilons;
    D3DXWELDEPSILONS defaults;
    defaults.Position = defaults.BlendWeights = defaults.Normal = defaults.PSize = 0.001f;
    defaults.Specular = defaults.Diffuse = 0.001f;
    for (float& texcoord : defaults.Texcoord)
        texcoord = 0.001f;
    defaults.Tangent = defaults.Binormal = defaults.TessFactor = 0.001f;
    return defaults;
}

} // namespace

IndexedMesh::~IndexedMesh()
{
    ReleaseAll();
}

// Sets the layout in which the arrays are read and written; any bytesPerIndex other than 4 means
// 16-bit indices. It has to come before the first AddVertices or AddFaces, whose copies are sized
// by vertexStride and indexSize, both zero until then.
void IndexedMesh::SetVertexFormat(DWORD format, UINT bytesPerIndex)
{
    ForgetAhead();
    const DWORD stride = D3DXGetFVFVertexSize(format);
    const DWORD size = bytesPerIndex == 4 ? 4 : 2;

    // arrays already held are carried over to the new layout, so that no later copy overruns
    if (vertices && stride != vertexStride)
    {
        // The trailing () zeroes the block, so the bytes a vertex gains read as zero: going from
        // 12 to 32 bytes, 12 are kept and 20 are zero. The copy goes by bytes, not by component,
        // so only a beginning common to both formats keeps its meaning.
        BYTE* resized = new (std::nothrow) BYTE[size_t(vertexCapacity) * stride + 1]();
        if (!resized) return;
        const DWORD kept = stride < vertexStride ? stride : vertexStride;
        for (DWORD v = 0; v < vertexCount; ++v)
            std::memcpy(resized + size_t(v) * stride, vertices + size_t(v) * vertexStride, kept);
        delete[] vertices;
        vertices = resized;
    }
    if (indices && size != indexSize)
    {
        BYTE* resized = new (std::nothrow) BYTE[size_t(faceCapacity) * 3 * size + 1]();
        if (!resized) return;
        for (size_t i = 0; i < size_t(faceCount) * 3; ++i)
        {
            uint32_t index = indexSize == 4 ? reinterpret_cast<const uint32_t*>(indices)[i]
                                            : reinterpret_cast<const uint16_t*>(indices)[i];
            // Narrowing keeps the low 16 bits, so the indices must be below 65536 to survive it:
            // 65537 would become 1.
            if (size == 4)
                reinterpret_cast<uint32_t*>(resized)[i] = index;
            else
                reinterpret_cast<uint16_t*>(resized)[i] = uint16_t(index);
        }
        delete[] indices;
        indices = resized;
    }
    vertexFormat = format;
    vertexStride = stride;
    indexSize = size;
}

// The source holds count vertices in the current format. With a null source the new vertices are
// counted but not written, for the caller to fill through GetVertexData. Growth moves the array,
// so a pointer taken earlier from GetVertexData must be fetched again.
int IndexedMesh::AddVertices(UINT count, const void* source)
{
    ForgetAhead();
    if (count == 0) return int(vertexCount);
    const uint64_t needed = uint64_t(vertexCount) + count;
    // The result is an int with -1 for failure, so the count has to stay within INT_MAX.
    if (needed > INT_MAX) return -1;
    if (!vertices || needed > vertexCapacity)
    {
        const DWORD capacity = GrownCapacity(vertexCapacity, needed);
        if (capacity == 0) return -1;
        // The old array is freed only once the new one exists, so a failed allocation leaves the
        // vertices as they were.
        BYTE* grown = new (std::nothrow) BYTE[size_t(capacity) * vertexStride + 1];
        if (!grown) return -1;
        if (vertices) std::memcpy(grown, vertices, size_t(vertexCount) * vertexStride);
        delete[] vertices;
        vertices = grown;
        vertexCapacity = capacity;
    }
    if (source)
        std::memcpy(vertices + size_t(vertexCount) * vertexStride, source,
                    size_t(count) * vertexStride);
    const int first = int(vertexCount);
    vertexCount += count;
    return first;
}

// The source indices are copied as they stand, three per triangle and indexSize bytes each. No
// offset is added, so a surface appended to others needs indices already based on what AddVertices
// returned for it.
int IndexedMesh::AddFaces(UINT count, const void* sourceIndices, DWORD attributeId)
{
    ForgetAhead();
    if (count == 0) return int(faceCount);
    const uint64_t needed = uint64_t(faceCount) + count;
    // A triangle takes at most 12 bytes of indices, so this bound of 178956970 triangles keeps the
    // index bytes in use within INT_MAX.
    if (needed > INT_MAX / 12) return -1;
    const size_t triangleBytes = size_t(indexSize) * 3;
    if (!indices || !attributeIds || needed > faceCapacity)
    {
        const DWORD capacity = GrownCapacity(faceCapacity, needed);
        if (capacity == 0) return -1;
        // Indices and attribute ids share faceCapacity, so they grow together and are replaced
        // only when both allocations succeed.
        BYTE* grownIndices = new (std::nothrow) BYTE[size_t(capacity) * triangleBytes + 1];
        DWORD* grownIds = new (std::nothrow) DWORD[capacity];
        if (!grownIndices || !grownIds)
        {
            delete[] grownIndices;
            delete[] grownIds;
            return -1;
        }
        if (indices) std::memcpy(grownIndices, indices, size_t(faceCount) * triangleBytes);
        if (attributeIds) std::memcpy(grownIds, attributeIds, size_t(faceCount) * 4);
        delete[] indices;
        delete[] attributeIds;
        indices = grownIndices;
        attributeIds = grownIds;
        faceCapacity = capacity;
    }
    if (sourceIndices)
        std::memcpy(indices + size_t(faceCount) * triangleBytes, sourceIndices,
                    size_t(count) * triangleBytes);
    for (UINT f = 0; f < count; ++f)
        attributeIds[faceCount + f] = attributeId;
    const int first = int(faceCount);
    faceCount += count;
    return first;
}

// Allocates a new array on each call that adds records, so pointers from GetAttributeRecords do
// not outlive it. The texture and effect pointers move with their references: the old array is
// deleted without releasing them, so no AddRef is needed.
int IndexedMesh::AddAttributeRecords(UINT count)
{
    if (count == 0) return int(attributeRecordCount);
    const uint64_t total = uint64_t(attributeRecordCount) + count;
    if (total > INT_MAX) return -1;
    auto* grown = new (std::nothrow) AttributeRecord[total];
    if (!grown) return -1;
    if (attributeRecords)
        std::memcpy(static_cast<void*>(grown), attributeRecords,
                    sizeof(AttributeRecord) * attributeRecordCount);
    // A zeroed record has no texture and no effect, which DrawThrough takes as a plain draw and
    // ReleaseAll skips.
    std::memset(static_cast<void*>(grown + attributeRecordCount), 0,
                sizeof(AttributeRecord) * count);
    delete[] attributeRecords;
    attributeRecords = grown;
    const int first = int(attributeRecordCount);
    attributeRecordCount = DWORD(total);
    return first;
}

// Works from the arrays alone, without a mesh or device. The result waits in adjacencyAhead until
// BuildMesh takes it or ForgetAhead drops it.
bool IndexedMesh::MakeAdjacencyAhead()
{
    return vertices && indices &&
           D3DXMakeAdjacencyAhead(vertices, vertexStride, vertexCount, indices, indexSize,
                                  faceCount, adjacencyEpsilon, adjacencyAhead);
}

// The size test is what requires MakeAdjacencyAhead first: 10 triangles need 30 entries, one per
// edge, and without them the result is false.
bool IndexedMesh::MakeFaceOrderAhead(DWORD weldFlags, const D3DXWELDEPSILONS* weldEpsilons,
                                     DWORD optimizeFlags)
{
    // the weld is given the adjacency made ahead, or one computed alike
    if (!vertices || !indices || !attributeIds ||
        adjacencyAhead.entries.size() != size_t(faceCount) * 3)
        return false;
    const D3DXWELDEPSILONS epsilons = WeldEpsilonsOrDefault(weldEpsilons);
    return D3DXMakeFaceOrderAhead(vertices, vertexFormat, vertexCount, indices, indexSize,
                                  attributeIds, faceCount, adjacencyAhead.entries.data(), weldFlags,
                                  &epsilons, optimizeFlags, faceOrderAhead);
}

void IndexedMesh::ForgetAhead()
{
    adjacencyAhead = D3DXADJACENCYAHEAD{};
    faceOrderAhead = D3DXFACEORDERAHEAD{};
}

// Runs once the new mesh is filled. The adjacency is moved to a local so that both members can be
// reset at once; a second build from the same arrays then finds nothing made ahead instead of
// moved-from data.
HRESULT IndexedMesh::KeepAdjacencyAhead()
{
    D3DXKeepFaceOrderAhead(mesh, std::move(faceOrderAhead));
    faceOrderAhead = D3DXFACEORDERAHEAD{};
    D3DXADJACENCYAHEAD ahead = std::move(adjacencyAhead);
    ForgetAhead();
    // Having no adjacency of the right size is not a failure: AdjacencyFor computes one when a
    // later step needs it.
    if (ahead.entries.size() != size_t(mesh->GetNumFaces()) * 3) return S_OK;
    ReleaseAndClear(adjacency);
    HRESULT hr = D3DXCreateBuffer(DWORD(ahead.entries.size() * 4), &adjacency);
    if (FAILED(hr)) return hr;
    // The buffer gets a copy because the entries themselves are moved on to the mesh below.
    std::memcpy(adjacency->GetBufferPointer(), ahead.entries.data(), ahead.entries.size() * 4);
    adjacencyMesh = mesh;
    D3DXKeepAdjacencyAhead(mesh, std::move(ahead));
    return S_OK;
}

// Copies the arrays into a new mesh in place of any held before; the attribute records stay.
// Without discardArrays the arrays remain and can be built again. With it they are freed and their
// counts zeroed, but the format and strides stay, so assembling can start again without
// SetVertexFormat.
HRESULT IndexedMesh::BuildMesh(DWORD options, IDirect3DDevice9* device, bool discardArrays)
{
    if (!vertices || !indices || !attributeIds || !device) return D3DERR_INVALIDCALL;
    ReleaseMeshes();
    // The indices are copied byte for byte below, so the width of the mesh's indices has to match
    // indexSize.
    if (indexSize == 4) options |= D3DXMESH_32BIT;
    HRESULT hr = D3DXCreateMeshFVF(faceCount, vertexCount, options, vertexFormat, device, &mesh);
    if (FAILED(hr)) return hr;

    void* data = nullptr;
    hr = mesh->LockVertexBuffer(0, &data);
    if (FAILED(hr)) return hr;
    std::memcpy(data, vertices, size_t(vertexCount) * vertexStride);
    mesh->UnlockVertexBuffer();
    hr = mesh->LockIndexBuffer(0, &data);
    if (FAILED(hr)) return hr;
    std::memcpy(data, indices, size_t(faceCount) * indexSize * 3);
    mesh->UnlockIndexBuffer();
    DWORD* ids = nullptr;
    hr = mesh->LockAttributeBuffer(0, &ids);
    if (FAILED(hr)) return hr;
    std::memcpy(ids, attributeIds, size_t(faceCount) * 4);
    mesh->UnlockAttributeBuffer();
    hr = KeepAdjacencyAhead();
    if (FAILED(hr)) return hr;

    if (discardArrays)
    {
        delete[] vertices;
        delete[] indices;
        delete[] attributeIds;
        vertices = indices = nullptr;
        attributeIds = nullptr;
        vertexCount = faceCount = vertexCapacity = faceCapacity = 0;
    }
    return S_OK;
}

// Afterwards exactly one of mesh and progressiveMesh is set, depending on which interface the
// object answers to. QueryInterface adds the reference kept here, so the caller still owns its
// own. keepRecords spares the records and the arrays; without it everything held is released
// first.
HRESULT IndexedMesh::AttachMesh(ID3DXBaseMesh* baseMesh, ID3DXBuffer* adjacencyBuffer,
                                bool keepRecords)
{
    if (!baseMesh) return D3DERR_INVALIDCALL;

    // take the new references first: the mesh or buffer given may be the one held now
    ID3DXMesh* plain = nullptr;
    ID3DXPMesh* progressive = nullptr;
    HRESULT hr = baseMesh->QueryInterface(IID_ID3DXMesh, reinterpret_cast<void**>(&plain));
    if (FAILED(hr))
    {
        hr = baseMesh->QueryInterface(IID_ID3DXPMesh, reinterpret_cast<void**>(&progressive));
        if (FAILED(hr)) return hr;
    }
    ID3DXBaseMesh* attached = plain ? static_cast<ID3DXBaseMesh*>(plain) : progressive;
    // Has to be read before the release below, which clears adjacencyMesh. It is true when the
    // mesh already held is attached again, whose stored adjacency still describes it.
    const bool adjacencyFits = adjacency && adjacencyMesh == attached;
    if (adjacencyBuffer) adjacencyBuffer->AddRef();
    if (keepRecords)
        ReleaseMeshes();
    else
        ReleaseAll();

    mesh = plain;
    progressiveMesh = progressive;
    vertexFormat = attached->GetFVF();
    vertexStride = attached->GetNumBytesPerVertex();
    indexSize = (attached->GetOptions() & D3DXMESH_32BIT) ? 4 : 2;
    if (adjacencyBuffer)
    {
        // The reference added above passes to the member here. The size test counts three DWORD
        // neighbours per face, so 100 faces need 1200 bytes.
        ReleaseAndClear(adjacency);
        adjacency = adjacencyBuffer;
        // one too small for the mesh is computed afresh before it is used
        if (adjacencyBuffer->GetBufferSize() >= attached->GetNumFaces() * 12)
            adjacencyMesh = attached;
    }
    else if (adjacencyFits)
        adjacencyMesh = attached;
    else
    {
        // an adjacency kept from another mesh is sized and ordered for that mesh
        ReleaseAndClear(adjacency);
    }
    return S_OK;
}

// Recomputes on every call, for the progressive mesh if there is one, else for the plain mesh;
// AdjacencyFor is the one that reuses. adjacencyMesh is set only on success, so AdjacencyFor does
// not take a half-filled buffer for a valid one.
HRESULT IndexedMesh::GenerateAdjacency(float epsilon)
{
    if (!mesh && !progressiveMesh) return D3DERR_INVALIDCALL;
    ReleaseAndClear(adjacency);
    adjacencyMesh = nullptr;
    ID3DXBaseMesh* source = progressiveMesh ? static_cast<ID3DXBaseMesh*>(progressiveMesh) : mesh;
    HRESULT hr = D3DXCreateBuffer(source->GetNumFaces() * 12, &adjacency);
    if (FAILED(hr)) return hr;
    hr = source->GenerateAdjacency(epsilon, static_cast<DWORD*>(adjacency->GetBufferPointer()));
    if (SUCCEEDED(hr)) adjacencyMesh = source;
    return hr;
}

// Reuse is decided by the mesh pointer alone: neither the epsilon nor a change made to the mesh in
// place is noticed. That is why WeldVertices and Optimize end by generating the adjacency again.
HRESULT IndexedMesh::AdjacencyFor(ID3DXBaseMesh* target, float epsilon)
{
    if (adjacency && adjacencyMesh == target) return S_OK;
    ReleaseAndClear(adjacency);
    adjacencyMesh = nullptr;
    HRESULT hr = D3DXCreateBuffer(target->GetNumFaces() * 12, &adjacency);
    if (FAILED(hr)) return hr;
    hr = target->GenerateAdjacency(epsilon, static_cast<DWORD*>(adjacency->GetBufferPointer()));
    if (SUCCEEDED(hr)) adjacencyMesh = target;
    return hr;
}

HRESULT IndexedMesh::WeldVertices(DWORD flags, const D3DXWELDEPSILONS* epsilons)
{
    if (!mesh) return D3DERR_INVALIDCALL;
    HRESULT hr = AdjacencyFor(mesh, adjacencyEpsilon);
    if (FAILED(hr)) return hr;
    const D3DXWELDEPSILONS tolerances = WeldEpsilonsOrDefault(epsilons);
    DWORD* data = static_cast<DWORD*>(adjacency->GetBufferPointer());
    // The same buffer is both the adjacency read and the one written.
    hr = D3DXWeldVertices(mesh, flags, &tolerances, data, data, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    // If a progressive mesh is held too, this describes that one, and the next step on the plain
    // mesh computes its own through AdjacencyFor.
    return GenerateAdjacency(adjacencyEpsilon);
}

// Works on the progressive mesh when one is held, even beside a plain mesh. Both remap outputs are
// optional, and the caller releases the buffers it receives. A progressive mesh gives no vertex
// remap, so null is stored there.
HRESULT IndexedMesh::Optimize(DWORD flags, ID3DXBuffer** faceRemapOut, ID3DXBuffer** vertexRemapOut)
{
    if (!mesh && !progressiveMesh) return D3DERR_INVALIDCALL;
    HRESULT hr = S_OK;
    if (!adjacency && FAILED(hr = GenerateAdjacency(adjacencyEpsilon))) return hr;
    // the plain mesh is optimised with an adjacency of its own
    if (!progressiveMesh && FAILED(hr = AdjacencyFor(mesh, adjacencyEpsilon))) return hr;

    // a progressive mesh remaps all its faces, also those below the current level
    DWORD* faceRemap = nullptr;
    if (faceRemapOut)
    {
        // GetFaceCount gives the current level only: at 200 faces of at most 1000, the buffer
        // needs 1000 entries, or 4000 bytes.
        DWORD entries = GetFaceCount();
        if (progressiveMesh && progressiveMesh->GetMaxFaces() > entries)
            entries = progressiveMesh->GetMaxFaces();
        hr = D3DXCreateBuffer(entries * 4, faceRemapOut);
        if (FAILED(hr)) return hr;
        faceRemap = static_cast<DWORD*>((*faceRemapOut)->GetBufferPointer());
    }
    if (progressiveMesh)
    {
        if (vertexRemapOut) *vertexRemapOut = nullptr;
        hr = progressiveMesh->OptimizeBaseLOD(flags, faceRemap);
    }
    else
    {
        DWORD* data = static_cast<DWORD*>(adjacency->GetBufferPointer());
        hr = mesh->OptimizeInplace(flags, data, data, faceRemap, vertexRemapOut);
    }
    if (FAILED(hr)) return hr;
    return GenerateAdjacency(adjacencyEpsilon);
}

// Replaces any progressive mesh held with one made from the plain mesh. While both are held,
// DrawnMesh still picks the plain one, so releasePlain is what brings the progressive mesh to the
// screen; on failure the plain mesh is kept.
HRESULT IndexedMesh::GenerateProgressiveMesh(const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                             const float* vertexWeights, DWORD minValue,
                                             DWORD options, bool releasePlain)
{
    if (!mesh) return D3DERR_INVALIDCALL;
    // Cleared before the release, so that adjacencyMesh does not keep the address of a freed mesh,
    // which a later one could be given.
    if (adjacencyMesh == progressiveMesh) adjacencyMesh = nullptr;
    ReleaseAndClear(progressiveMesh);
    HRESULT hr = AdjacencyFor(mesh, adjacencyEpsilon);
    if (FAILED(hr)) return hr;

    // the plain mesh as it is, or a cleaned copy when validation refuses it
    ID3DXMesh* source = mesh;
    ID3DXBuffer* sourceAdjacency = adjacency;
    // The extra references let the two releases at the end serve both cases, the held mesh and the
    // cleaned copy.
    source->AddRef();
    sourceAdjacency->AddRef();
    if (FAILED(D3DXValidMesh(mesh, static_cast<DWORD*>(adjacency->GetBufferPointer()), nullptr)))
    {
        // These give back only the references just added; the members keep theirs, so mesh and
        // adjacency can still be read for the cleaning.
        ReleaseAndClear(source);
        ReleaseAndClear(sourceAdjacency);
        hr = D3DXCreateBuffer(adjacency->GetBufferSize(), &sourceAdjacency);
        if (FAILED(hr)) return hr;
        hr = D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh,
                           static_cast<DWORD*>(adjacency->GetBufferPointer()), &source,
                           static_cast<DWORD*>(sourceAdjacency->GetBufferPointer()), nullptr);
        if (FAILED(hr))
        {
            ReleaseAndClear(sourceAdjacency);
            return hr;
        }
    }
    hr = D3DXGeneratePMesh(source, static_cast<DWORD*>(sourceAdjacency->GetBufferPointer()),
                           attributeWeights, vertexWeights, minValue, options, &progressiveMesh);
    ReleaseAndClear(source);
    ReleaseAndClear(sourceAdjacency);
    if (releasePlain && SUCCEEDED(hr))
    {
        if (adjacencyMesh == mesh) adjacencyMesh = nullptr;
        ReleaseAndClear(mesh);
    }
    return hr;
}

void IndexedMesh::ReleaseMeshes()
{
    // the adjacency stays, but describes no mesh held any more
    adjacencyMesh = nullptr;
    ReleaseAndClear(mesh);
    ReleaseAndClear(progressiveMesh);
}

// No reference is added for the pointers put into the preparation, so use it before the mesh is
// released or its adjacency recomputed. Vertex weights have no place in it, so a call with them
// returns false.
bool IndexedMesh::ProgressiveMeshPreparation(const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                             const float* vertexWeights, DWORD minValue,
                                             DWORD options, D3DXPMESHPREPARATION& preparation)
{
    if (!mesh || vertexWeights || FAILED(AdjacencyFor(mesh, adjacencyEpsilon))) return false;
    const DWORD* data = static_cast<const DWORD*>(adjacency->GetBufferPointer());
    preparation = D3DXPMESHPREPARATION{mesh,    data, attributeWeights, minValue,
                                       options, true, adjacencyEpsilon};
    return true;
}

// The plain mesh comes first here, while GetDevice and the counts ask the progressive mesh first.
ID3DXBaseMesh* IndexedMesh::DrawnMesh() const
{
    if (mesh) return mesh;
    return progressiveMesh;
}

void IndexedMesh::ApplyRecord(IDirect3DDevice9* device, const AttributeRecord& record)
{
    device->SetMaterial(&record.material);
    device->SetTexture(0, record.texture);
}

// With an effect the subset is drawn once per pass. A pass that BeginPass refuses is skipped
// without an EndPass, while End still closes every successful Begin.
bool IndexedMesh::DrawThrough(ID3DXBaseMesh* drawn, const AttributeRecord& record, DWORD subset)
{
    if (!record.effect)
    {
        drawn->DrawSubset(subset);
        return true;
    }
    UINT passes = 0;
    if (FAILED(record.effect->Begin(&passes, 0))) return false;
    for (UINT pass = 0; pass < passes; ++pass)
        if (SUCCEEDED(record.effect->BeginPass(pass)))
        {
            drawn->DrawSubset(subset);
            record.effect->EndPass();
        }
    record.effect->End();
    return true;
}

void IndexedMesh::DrawSubset(DWORD subset, int recordIndex)
{
    ID3DXBaseMesh* drawn = DrawnMesh();
    if (!drawn) return;

    // a record index beyond the records draws like a subset without one
    const DWORD record = recordIndex >= 0 ? DWORD(recordIndex) : subset;
    // With 8 records, subset 2 and recordIndex 5 draw subset 2 with record 5, and recordIndex -1
    // uses record 2. With 4 records, index 5 is out of range, so the subset is drawn with the
    // material and texture the device already has.
    if (attributeRecords && subset < attributeRecordCount && record < attributeRecordCount)
    {
        IDirect3DDevice9* device = GetDevice();
        if (device)
        {
            ApplyRecord(device, attributeRecords[record]);
            // Gives back the reference that GetDevice added.
            device->Release();
        }
        DrawThrough(drawn, attributeRecords[record], subset);
        return;
    }
    drawn->DrawSubset(subset);
}

// Subset numbers are taken from the record indices, so a subset beyond the last record is not
// drawn, and without records nothing is. One device reference serves the whole loop.
void IndexedMesh::DrawAllSubsets()
{
    ID3DXBaseMesh* drawn = DrawnMesh();
    if (!drawn || !attributeRecords || attributeRecordCount == 0) return;
    IDirect3DDevice9* device = GetDevice();
    if (!device) return;
    for (DWORD i = 0; i < attributeRecordCount; ++i)
    {
        ApplyRecord(device, attributeRecords[i]);
        DrawThrough(drawn, attributeRecords[i], i);
    }
    device->Release();
}

// Returns the object to its empty state, the format included, so SetVertexFormat must come before
// assembling again. A second call finds null pointers and zero counts and has nothing to release.
void IndexedMesh::ReleaseAll()
{
    ForgetAhead();
    ReleaseAndClear(adjacency);
    ReleaseMeshes();
    for (DWORD i = 0; i < attributeRecordCount; ++i)
    {
        // Released before the array is deleted, because the records hold the pointers to these
        // references.
        ReleaseAndClear(attributeRecords[i].texture);
        ReleaseAndClear(attributeRecords[i].effect);
    }
    delete[] attributeRecords;
    delete[] attributeIds;
    delete[] indices;
    delete[] vertices;
    attributeRecords = nullptr;
    attributeIds = nullptr;
    indices = vertices = nullptr;
    attributeRecordCount = vertexStride = vertexFormat = indexSize = 0;
    vertexCount = faceCount = vertexCapacity = faceCapacity = 0;
}

ID3DXMesh* IndexedMesh::GetMesh()
{
    if (mesh) mesh->AddRef();
    return mesh;
}

ID3DXPMesh* IndexedMesh::GetProgressiveMesh()
{
    if (progressiveMesh) progressiveMesh->AddRef();
    return progressiveMesh;
}

// Null when no mesh is held, since the arrays know no device. The D3DX call adds the reference,
// which the caller must release.
IDirect3DDevice9* IndexedMesh::GetDevice()
{
    IDirect3DDevice9* device = nullptr;
    if (progressiveMesh)
        progressiveMesh->GetDevice(&device);
    else if (mesh)
        mesh->GetDevice(&device);
    return device;
}

// For a progressive mesh this follows its current level of detail. The array count comes last
// because it is zero once BuildMesh has discarded the arrays.
DWORD IndexedMesh::GetVertexCount()
{
    if (progressiveMesh) return progressiveMesh->GetNumVertices();
    if (mesh) return mesh->GetNumVertices();
    return vertexCount;
}

DWORD IndexedMesh::GetFaceCount()
{
    if (progressiveMesh) return progressiveMesh->GetNumFaces();
    if (mesh) return mesh->GetNumFaces();
    return faceCount;
}

DWORD IndexedMesh::GetVertexFormat()
{
    if (progressiveMesh) return progressiveMesh->GetFVF();
    if (mesh) return mesh->GetFVF();
    return vertexFormat;
}
