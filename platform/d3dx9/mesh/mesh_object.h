// The plain mesh: vertices and indices in the device's buffers, one attribute id per face in
// memory, an optional attribute table, and the runs of equal attribute ids cached for drawing.
#pragma once

#include "platform/d3d9/com_object.h"
#include "platform/d3dx9/face_order_ahead.h"
#include "platform/d3dx9/mesh/mesh_internal.h"

#include <memory>

namespace d3dx
{

// The buffers and format that plain and progressive meshes share.
struct MeshBuffers
{
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    DWORD options = 0;
    DWORD fvf = 0;
    UINT stride = 0;
    DWORD indexLockFlags = 0;
    // Counts the changes of the contents (and the hand-outs of a buffer that may change them).
    uint64_t generation = 0;

    ~MeshBuffers();
    // Makes buffers for the counts on the device; options say the pool and the index size.
    HRESULT Create(IDirect3DDevice9* device, DWORD options, DWORD fvf, UINT faces, UINT vertices);
    UINT IndexSize() const { return (options & D3DXMESH_32BIT) ? 4 : 2; }
    HRESULT ReadIndices(UINT faces, std::vector<uint32_t>& indices);
    HRESULT WriteIndices(const uint32_t* indices, UINT firstIndex, UINT count);
    HRESULT ReadVertices(UINT vertices, std::vector<BYTE>& data);
    HRESULT WriteVertices(const BYTE* data, UINT vertices);
};

// What plain and progressive meshes do alike: reference counting, interface lookup, the format
// and the buffers. InterfaceId names the mesh's own interface.
template <typename Interface, const IID& InterfaceId>
class MeshBase : public d3d9::ComObject<Interface>
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return this->Query(riid, object, {&IID_IUnknown, &IID_ID3DXBaseMesh, &InterfaceId});
    }
    DWORD GetFVF() override { return buffers.fvf; }
    DWORD GetNumBytesPerVertex() override { return buffers.stride; }
    DWORD GetOptions() override { return buffers.options; }
    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        if (!device) return D3DERR_INVALIDCALL;
        *device = buffers.device;
        buffers.device->AddRef();
        return S_OK;
    }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) override
    {
        if (!vertexBuffer) return D3DERR_INVALIDCALL;
        *vertexBuffer = buffers.vertexBuffer;
        buffers.vertexBuffer->AddRef();
        ++buffers.generation;
        return S_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) override
    {
        if (!indexBuffer) return D3DERR_INVALIDCALL;
        *indexBuffer = buffers.indexBuffer;
        buffers.indexBuffer->AddRef();
        ++buffers.generation;
        return S_OK;
    }
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override
    {
        if (!data) return D3DERR_INVALIDCALL;
        if (!(flags & D3DLOCK_READONLY)) ++buffers.generation;
        return buffers.vertexBuffer->Lock(0, 0, data, flags);
    }
    HRESULT UnlockVertexBuffer() override { return buffers.vertexBuffer->Unlock(); }

protected:
    MeshBase() = default;
    ~MeshBase() override = default;

    MeshBuffers buffers;
};

struct PreparedPlan;
struct ProgressivePlan;

class MeshObject final : public MeshBase<ID3DXMesh, IID_ID3DXMesh>
{
public:
    static HRESULT Create(UINT faces, UINT vertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, MeshObject** mesh);

    // ID3DXBaseMesh (format and buffer access in MeshBase)
    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override { return numFaces; }
    DWORD GetNumVertices() override { return numVertices; }
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                         ID3DXMesh** cloneMesh) override;
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) override;
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;

    // ID3DXMesh
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                     ID3DXBuffer** vertexRemap, ID3DXMesh** optMesh) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                            DWORD* faceRemap, ID3DXBuffer** vertexRemap) override;
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* attribTable,
                              DWORD attribTableSize) override;

    // Reads the whole mesh into arrays.
    HRESULT Read(MeshArrays& arrays);
    // Reads all but the vertices (their count and format included).
    HRESULT ReadTopology(MeshArrays& arrays);
    // Replaces indices and vertices of the mesh by the arrays (same format and face count; the
    // vertex count may shrink). Attributes are taken from the arrays too.
    HRESULT Write(const MeshArrays& arrays);
    // The same with the vertices already in the mesh: only those `kept` names (in increasing
    // order, one per new vertex) stay, moved down in place; the arrays hold no vertices.
    HRESULT WriteKeepingVertices(const MeshArrays& arrays, const std::vector<uint32_t>& kept);
    void ReplaceAttributeTable(std::vector<D3DXATTRIBUTERANGE> table);
    // A progressive-mesh plan made ahead for the mesh as it stands now.
    void KeepPreparedPlan(std::shared_ptr<PreparedPlan> prepared)
    {
        preparedPlan = std::move(prepared);
    }
    // Moves the prepared plan out when it was made for the mesh as it stands and for these
    // arguments (its result into hr); false otherwise.
    bool TakePreparedPlan(const DWORD* adjacency, const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                          const float* vertexWeights, DWORD minValue, DWORD options,
                          ProgressivePlan& plan, HRESULT& hr);
    // The validation made ahead with the prepared plan, into hr, when the plan was made for the
    // mesh as it stands and this adjacency; false otherwise.
    bool PreparedValidation(const DWORD* adjacency, HRESULT& hr) const;
    uint64_t Generation() const { return buffers.generation; }
    // A weld and face order made ahead; the order is used by the next OptimizeInplace with its
    // flags when the mesh's faces are the ones it was made for.
    void KeepFaceOrderAhead(D3DXFACEORDERAHEAD&& ahead) { faceOrderAhead = std::move(ahead); }
    // The weld made ahead with the face order, when it was made for the mesh as it stands and
    // these arguments: the welded indices and vertex count into the arrays read, the kept
    // vertices into kept; false otherwise.
    bool TakeWeldAhead(const DWORD* adjacency, DWORD flags, const D3DXWELDEPSILONS& tolerances,
                       MeshArrays& arrays, std::vector<uint32_t>& kept);
    // The last adjacency by position, for the contents of one generation and one tolerance,
    // when a reordering or a weld may leave it right; given out again until the mesh changes.
    struct AdjacencyCache
    {
        uint64_t generation = 0;
        float epsilon = 0;
        AdjacencyTraits traits;
        std::vector<DWORD> entries;
        bool Fits(uint64_t now, float tolerance, UINT faces) const
        {
            return !entries.empty() && generation == now && epsilon == tolerance &&
                   entries.size() == size_t(faces) * 3;
        }
    };
    // The point representatives of the last adjacency that depended on the order of the faces,
    // for the contents of one generation and one tolerance: a reordering of all vertices
    // renames them, where the adjacency itself must be paired again.
    struct PointRepsCache
    {
        uint64_t generation = 0;
        float epsilon = 0;
        bool nearJoins = false;
        std::vector<uint32_t> reps;
    };
    // The kept representatives moved out while they are right for the mesh as it stands (empty
    // otherwise); ones from before the mesh was written, for the vertices it keeps in their new
    // places (vertexOrder[new] = old), where its positions are the same points as before.
    PointRepsCache TakePointReps();
    void KeepRenamedPointReps(PointRepsCache kept, const std::vector<uint32_t>& vertexOrder);
    // Called by a weld about to write the mesh with the given input adjacency: when that is the
    // kept adjacency and it joined exactly equal positions only, it stays right for the welded
    // mesh (same faces in the same order, corners moved to vertices at the same positions).
    // Hands over what to keep once the weld has written the mesh (empty: nothing).
    AdjacencyCache AdjacencyThroughWeld(const DWORD* adjacencyIn);
    void KeepAdjacencyAfterWeld(AdjacencyCache kept) { KeepAdjacency(std::move(kept)); }
    // The kept adjacency moved out while it is right for the mesh as it stands (empty
    // otherwise), for a mesh made from this one; one kept for the contents as they stand now.
    AdjacencyCache TakeAdjacency();
    void KeepAdjacency(AdjacencyCache kept);
    // Lets go of the kept adjacency, for a caller whose later steps ask with other tolerances.
    void ForgetAdjacency() { adjacencyCache = AdjacencyCache{}; }
    const std::vector<D3DXATTRIBUTERANGE>& AttributeTable() const { return attributeTable; }
    MeshBuffers& Buffers() { return buffers; }
    std::vector<DWORD>& Attributes() { return attributes; }

private:
    MeshObject() = default;
    ~MeshObject() override = default;
    void RefreshTableVertexSpans();
    // Indices, attributes and the vertex count from the arrays, after their vertices.
    HRESULT WriteTopology(const MeshArrays& arrays);

    UINT numFaces = 0;
    UINT numVertices = 0;
    std::vector<DWORD> attributes;
    std::vector<D3DXATTRIBUTERANGE> attributeTable;
    // runs of equal attribute ids sorted by id, valid while `runsValid`
    std::vector<D3DXATTRIBUTERANGE> runs;
    bool runsValid = false;
    DWORD attributeLockFlags = 0;
    std::shared_ptr<PreparedPlan> preparedPlan;
    AdjacencyCache adjacencyCache;
    PointRepsCache pointRepsCache;
    D3DXFACEORDERAHEAD faceOrderAhead;
    bool attributesLocked = false;
};

} // namespace d3dx
