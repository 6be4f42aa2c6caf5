// IndexedMesh: the one triangle mesh of the system. It is assembled from system-memory arrays and
// built into an ID3DXMesh, or wraps a mesh D3DX already made; it keeps the adjacency, welds,
// optimises, makes a progressive mesh and draws subsets with an optional material, texture and
// effect per subset.
#pragma once

#include "platform/d3dx9/adjacency_ahead.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/face_order_ahead.h"
#include "platform/d3dx9/pmesh_preparation.h"

// Per-subset drawing data. The holder owns one reference to the texture and the effect.
struct AttributeRecord
{
    D3DMATERIAL9 material;
    IDirect3DTexture9* texture;
    ID3DXEffect* effect;
};

class IndexedMesh
{
public:
    // Every adjacency computation of the class uses this tolerance.
    static constexpr float adjacencyEpsilon = 0.001f;

    IndexedMesh() = default;
    IndexedMesh(const IndexedMesh&) = delete;
    IndexedMesh& operator=(const IndexedMesh&) = delete;
    virtual ~IndexedMesh();

    // Assembling from arrays.
    void SetVertexFormat(DWORD format, UINT bytesPerIndex);
    // Index of the first new vertex (or triangle, or record), -1 when the allocation fails.
    int AddVertices(UINT count, const void* source);
    int AddFaces(UINT count, const void* sourceIndices, DWORD attributeId);
    int AddAttributeRecords(UINT count);
    // The adjacency of the arrays as they stand, made on any thread ahead of BuildMesh, which
    // hands it to the mesh it makes; false when the arrays cannot have one. Adding to the arrays
    // drops it; writing them through GetVertexData or GetIndexData in between is not allowed.
    bool MakeAdjacencyAhead();
    // After MakeAdjacencyAhead, on the same thread: the weld WeldVertices with these arguments
    // will make, and the face order Optimize with these flags will then choose, handed to the
    // mesh likewise.
    bool MakeFaceOrderAhead(DWORD weldFlags, const D3DXWELDEPSILONS* weldEpsilons,
                            DWORD optimizeFlags);
    HRESULT BuildMesh(DWORD options, IDirect3DDevice9* device, bool discardArrays);
    HRESULT AttachMesh(ID3DXBaseMesh* baseMesh, ID3DXBuffer* adjacencyBuffer, bool keepRecords);

    // Processing.
    HRESULT GenerateAdjacency(float epsilon);
    HRESULT WeldVertices(DWORD flags, const D3DXWELDEPSILONS* epsilons);
    HRESULT Optimize(DWORD flags, ID3DXBuffer** faceRemapOut, ID3DXBuffer** vertexRemapOut);
    HRESULT GenerateProgressiveMesh(const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                    const float* vertexWeights, DWORD minValue, DWORD options,
                                    bool releasePlain);
    // The plain mesh as GenerateProgressiveMesh with these arguments simplifies it, for
    // D3DXPreparePMeshes; false when it cannot run. (A mesh that validation refuses is simplified
    // as a cleaned copy, and its preparation goes unused: validating once, when generating,
    // keeps the common case cheap.)
    bool ProgressiveMeshPreparation(const D3DXATTRIBUTEWEIGHTS* attributeWeights,
                                    const float* vertexWeights, DWORD minValue, DWORD options,
                                    D3DXPMESHPREPARATION& preparation);

    // Drawing. A negative record index means the subset's own record.
    void DrawSubset(DWORD subset, int recordIndex);
    void DrawAllSubsets();

    void ReleaseAll();

    // The meshes and the device, with a reference added; none when absent.
    ID3DXMesh* GetMesh();
    ID3DXPMesh* GetProgressiveMesh();
    IDirect3DDevice9* GetDevice();
    // From the progressive mesh, else the plain mesh, else the arrays.
    DWORD GetVertexCount();
    DWORD GetFaceCount();
    DWORD GetVertexFormat();
    BYTE* GetVertexData() { return vertices; }
    BYTE* GetIndexData() { return indices; }
    AttributeRecord* GetAttributeRecords() { return attributeRecords; }

    ID3DXBuffer* adjacency = nullptr;
    ID3DXMesh* mesh = nullptr;
    ID3DXPMesh* progressiveMesh = nullptr;
    AttributeRecord* attributeRecords = nullptr;
    DWORD attributeRecordCount = 0;
    DWORD vertexStride = 0;
    DWORD vertexFormat = 0;
    DWORD indexSize = 0;
    DWORD vertexCount = 0;
    DWORD faceCount = 0;
    DWORD vertexCapacity = 0;
    DWORD faceCapacity = 0;
    DWORD* attributeIds = nullptr;
    BYTE* indices = nullptr;
    BYTE* vertices = nullptr;
    // The mesh the stored adjacency describes (not a reference of its own).
    ID3DXBaseMesh* adjacencyMesh = nullptr;

private:
    D3DXADJACENCYAHEAD adjacencyAhead;
    D3DXFACEORDERAHEAD faceOrderAhead;
    // Drops the work made ahead, when the arrays change.
    void ForgetAhead();
    // Takes the adjacency made ahead for the mesh just built.
    HRESULT KeepAdjacencyAhead();
    // The stored adjacency made for the given mesh, computed afresh when it was made for another.
    HRESULT AdjacencyFor(ID3DXBaseMesh* target, float epsilon);
    void ReleaseMeshes();
    ID3DXBaseMesh* DrawnMesh() const;
    void ApplyRecord(IDirect3DDevice9* device, const AttributeRecord& record);
    // Draws one subset through the record's effect, or directly; false when the effect refused.
    bool DrawThrough(ID3DXBaseMesh* drawn, const AttributeRecord& record, DWORD subset);
};
