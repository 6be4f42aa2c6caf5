// The progressive mesh: vertices ordered so that each level uses a prefix of them, faces grouped
// by attribute with the faces that vanish first at the end of each group, and per collapse the
// index corners it redirects, the vertices and the faces it removes. Changing the level replays
// or undoes collapses and rewrites only the corners they touch.
#pragma once

#include "platform/d3dx9/mesh/mesh_object.h"

namespace d3dx
{

// The precomputed collapse sequence over the vertex and face order of the progressive mesh.
struct CollapseRecords
{
    struct CornerChange
    {
        uint32_t corner; // face * 3 + k
        uint32_t from;
        uint32_t to;
    };
    // collapse i: corner changes [changeStart[i], changeStart[i+1]), removed faces likewise
    std::vector<uint32_t> changeStart;
    std::vector<CornerChange> changes;
    std::vector<uint32_t> removedStart;
    std::vector<uint32_t> removedFaces;
    // faces and vertices at level i (i collapses applied), i = 0 .. collapse count
    std::vector<uint32_t> facesAt;
    std::vector<uint32_t> verticesAt;
    // faces of each attribute group that no collapse removes
    std::vector<uint32_t> permanentFaces;
    size_t CollapseCount() const { return facesAt.size() - 1; }
};

// A progressive mesh made from arrays but not yet on a device: vertices and max-level faces in
// progressive order, the attribute groups and the collapses.
struct ProgressivePlan
{
    MeshArrays arrays;
    std::vector<D3DXATTRIBUTERANGE> groups;
    CollapseRecords records;
    // made ahead when asked (face order empty: none): the face order the base level's
    // optimisation gives, and the largest level's adjacency in that order
    std::vector<uint32_t> baseLevelOrder;
    MeshObject::AdjacencyCache adjacency;
};

// The order OptimizeBaseLOD gives the faces: the faces no collapse removes, of each group, in
// vertex-cache order at the lowest level (reached from the corners of `level`), the others kept.
std::vector<uint32_t> BaseLevelFaceOrder(const std::vector<uint32_t>& indices,
                                         const CollapseRecords& records,
                                         const std::vector<D3DXATTRIBUTERANGE>& groups,
                                         size_t level);

// The plan of D3DXGeneratePMesh for a mesh's arrays and adjacency; no device is used.
HRESULT PlanProgressiveMesh(const MeshArrays& source, const DWORD* adjacency,
                            const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                            const float* vertexWeights, DWORD minValue, DWORD options,
                            ProgressivePlan& plan);

// A plan made ahead for one mesh, with what it was made from.
struct PreparedPlan
{
    uint64_t generation = 0;
    std::vector<DWORD> adjacency; // empty: none given
    bool hasAttributeWeights = false;
    D3DXATTRIBUTEWEIGHTS attributeWeights{};
    DWORD minValue = 0;
    DWORD options = 0;
    bool adjacencyAhead = false;
    float adjacencyEpsilon = 0;
    HRESULT result = S_OK;
    // D3DXValidMesh's answer for the mesh and the given adjacency, when `validated`
    bool validated = false;
    HRESULT validation = S_OK;
    ProgressivePlan plan;
};

class ProgressiveMesh final : public MeshBase<ID3DXPMesh, IID_ID3DXPMesh>
{
public:
    // Takes the vertex data, max-level indices and attributes in progressive order, one table
    // range per attribute group, and the collapse records.
    static HRESULT Create(IDirect3DDevice9* device, const MeshArrays& arrays,
                          std::vector<D3DXATTRIBUTERANGE> groups, CollapseRecords records,
                          ProgressiveMesh** mesh);

    // ID3DXBaseMesh (format and buffer access in MeshBase)
    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override { return records.facesAt[currentLevel]; }
    DWORD GetNumVertices() override { return records.verticesAt[currentLevel]; }
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                         ID3DXMesh** cloneMesh) override;
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) override;
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;

    // ID3DXPMesh
    HRESULT SetNumFaces(DWORD faces) override;
    HRESULT SetNumVertices(DWORD vertices) override;
    DWORD GetMaxFaces() override { return records.facesAt.front(); }
    DWORD GetMinFaces() override { return records.facesAt.back(); }
    DWORD GetMaxVertices() override { return records.verticesAt.front(); }
    DWORD GetMinVertices() override { return records.verticesAt.back(); }
    HRESULT OptimizeBaseLOD(DWORD flags, DWORD* faceRemap) override;

    // The current level as a plain mesh: faces packed in attribute order, active vertices.
    HRESULT CurrentArrays(MeshArrays& arrays, std::vector<D3DXATTRIBUTERANGE>* table);
    // The base level's face order and the adjacency after it, made ahead with the plan: taken by
    // OptimizeBaseLOD while the mesh stands as created, the adjacency then given out by
    // GenerateAdjacency at the largest level with the same epsilon until the mesh changes.
    void KeepBaseLevelAhead(std::vector<uint32_t> order, MeshObject::AdjacencyCache adjacency);

private:
    ProgressiveMesh() = default;
    ~ProgressiveMesh() override = default;
    HRESULT GoToLevel(size_t level);
    std::vector<D3DXATTRIBUTERANGE> CurrentTable() const;

    std::vector<uint32_t> indices; // corners at the current level
    std::vector<DWORD> attributes;
    std::vector<D3DXATTRIBUTERANGE> groups;
    std::vector<uint32_t> groupOfFace;
    std::vector<uint32_t> activeInGroup;
    CollapseRecords records;
    // made ahead, until OptimizeBaseLOD takes them
    std::vector<uint32_t> baseLevelOrder;
    MeshObject::AdjacencyCache baseLevelAdjacency;
    uint64_t baseLevelGeneration = 0;
    MeshObject::AdjacencyCache adjacencyCache;
    void MoveFaces(const std::vector<uint32_t>& order);
    size_t currentLevel = 0;
};

} // namespace d3dx
