// D3DX meshes: buffers, indexed triangle meshes kept in the device's vertex and index buffers
// with one attribute id per face, progressive meshes, effects as far as meshes draw through them,
// and the mesh processing operations (adjacency, welding, optimisation, validation, cleaning,
// normals, simplification).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

struct ID3DXMesh;
struct ID3DXPMesh;

// Results of the mesh operations.
inline constexpr HRESULT D3DXERR_CANNOTMODIFYINDEXBUFFER = MakeHresult(0x88760B54u);
inline constexpr HRESULT D3DXERR_INVALIDMESH = MakeHresult(0x88760B55u);

// Mesh options: where the buffers live and how they are used.
inline constexpr DWORD D3DXMESH_32BIT = 0x001;
inline constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
inline constexpr DWORD D3DXMESH_POINTS = 0x004;
inline constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
inline constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
inline constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
inline constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
inline constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
inline constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
inline constexpr DWORD D3DXMESH_NPATCHES = 0x4000;
inline constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
inline constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
inline constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
inline constexpr DWORD D3DXMESH_MANAGED = 0x220;
inline constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = 0x18000;

// Optimisation flags (they may be combined with the mesh options of a new mesh).
inline constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
inline constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
inline constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
inline constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
inline constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;

// Welding flags.
inline constexpr DWORD D3DXWELDEPSILONS_WELDALL = 0x1;
inline constexpr DWORD D3DXWELDEPSILONS_DONOTREMOVEVERTICES = 0x4;

// Simplification: the minimum given to D3DXGeneratePMesh counts vertices or faces.
inline constexpr DWORD D3DXMESHSIMP_VERTEX = 0x1;
inline constexpr DWORD D3DXMESHSIMP_FACE = 0x2;

// What D3DXCleanMesh repairs.
enum D3DXCLEANTYPE : DWORD
{
    D3DXCLEAN_BACKFACING = 0x1,
    D3DXCLEAN_BOWTIES = 0x2,
    D3DXCLEAN_SIMPLIFICATION = D3DXCLEAN_BACKFACING | D3DXCLEAN_BOWTIES,
};

enum D3DXMESHDATATYPE : DWORD
{
    D3DXMESHTYPE_MESH = 1,
};

// The mesh a mesh container holds.
struct D3DXMESHDATA
{
    D3DXMESHDATATYPE Type;
    union
    {
        ID3DXMesh* pMesh;
        ID3DXPMesh* pPMesh;
        void* pPatchMesh;
    };
};

// A material of a loaded mesh: its colours and the name of its texture file (or none).
struct D3DXMATERIAL
{
    D3DMATERIAL9 MatD3D;
    LPSTR pTextureFilename;
};

enum D3DXEFFECTDEFAULTTYPE : DWORD
{
    D3DXEDT_STRING = 1,
    D3DXEDT_FLOATS = 2,
    D3DXEDT_DWORD = 3,
};

struct D3DXEFFECTDEFAULT
{
    LPSTR pParamName;
    D3DXEFFECTDEFAULTTYPE Type;
    DWORD NumBytes;
    LPVOID pValue;
};

// The effect a loaded material names, with its parameter defaults.
struct D3DXEFFECTINSTANCE
{
    LPSTR pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};

// One run of faces sharing an attribute id, and the vertices those faces use.
struct D3DXATTRIBUTERANGE
{
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

// Per-component tolerances for welding.
struct D3DXWELDEPSILONS
{
    float Position;
    float BlendWeights;
    float Normal;
    float PSize;
    float Specular;
    float Diffuse;
    float Texcoord[8];
    float Tangent;
    float Binormal;
    float TessFactor;
};

// How much each component counts in the simplification error.
struct D3DXATTRIBUTEWEIGHTS
{
    float Position;
    float Boundary;
    float Normal;
    float Diffuse;
    float Specular;
    float Texcoord[8];
    float Tangent;
    float Binormal;
};

inline constexpr IID IID_ID3DXBuffer = {
    0x8BA5FB08, 0x5195, 0x40E2, {0xAC, 0x58, 0x0D, 0x98, 0x9C, 0x3A, 0x01, 0x02}};
inline constexpr IID IID_ID3DXBaseMesh = {
    0x7ED943DD, 0x52E8, 0x40B5, {0xA8, 0xD8, 0x76, 0x68, 0x5C, 0x40, 0x63, 0x30}};
inline constexpr IID IID_ID3DXMesh = {
    0x4020E5C2, 0x1403, 0x4929, {0x88, 0x3F, 0xE2, 0xE8, 0x49, 0xFA, 0xC1, 0x95}};
inline constexpr IID IID_ID3DXPMesh = {
    0x8875769A, 0xD579, 0x4088, {0xAA, 0xEB, 0x53, 0x4D, 0x1A, 0xD8, 0x4E, 0x96}};
inline constexpr IID IID_ID3DXEffect = {
    0xF6CEB4B3, 0x4E4C, 0x40DD, {0xB8, 0x83, 0x8D, 0x8D, 0xE5, 0xEA, 0x0C, 0xD5}};

// A block of bytes handed out by D3DX (adjacency, remaps, tables, materials).
struct ID3DXBuffer : IUnknown
{
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// What plain and progressive meshes share. Vertices and indices live in the device's buffers;
// locks hand out the buffer contents, and a read-only lock uploads nothing on unlock.
struct ID3DXBaseMesh : IUnknown
{
    // Draws exactly the faces whose attribute id is attribId; nothing when there are none.
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    // The device, with a reference added for the caller.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // A plain copy with new options and format: components present in both formats are copied,
    // new ones are zero; attributes and the attribute table are kept.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device,
                                 ID3DXMesh** cloneMesh) = 0;
    // The buffers, with a reference added for the caller.
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vertexBuffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** indexBuffer) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // Copies the attribute table when the table is given; always reports its size.
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* attribTable, DWORD* attribTableSize) = 0;
    // Three entries per face: the face across edge k (corners k and k+1), 0xFFFFFFFF for none.
    // Vertices whose positions lie within epsilon of each other count as one.
    virtual HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) = 0;
};

struct ID3DXMesh : ID3DXBaseMesh
{
    // One 32-bit attribute id per face.
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // A reordered copy; the arguments are those of OptimizeInplace.
    virtual HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                             DWORD* faceRemap, ID3DXBuffer** vertexRemap, ID3DXMesh** optMesh) = 0;
    // Sorts faces by attribute id and builds the attribute table; with D3DXMESHOPT_VERTEXCACHE
    // also reorders faces for the vertex cache and vertices for fetch. faceRemap (one entry per
    // face: the old index of new face i) and vertexRemap (the old index of new vertex i) are
    // written when given; adjacencyOut may be the same array as adjacencyIn.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                    DWORD* faceRemap, ID3DXBuffer** vertexRemap) = 0;
    virtual HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* attribTable,
                                      DWORD attribTableSize) = 0;
};

// A mesh that can drop and restore detail between a minimum and a maximum number of faces and
// vertices through a precomputed sequence of edge collapses.
struct ID3DXPMesh : ID3DXBaseMesh
{
    virtual HRESULT SetNumFaces(DWORD faces) = 0;
    virtual HRESULT SetNumVertices(DWORD vertices) = 0;
    virtual DWORD GetMaxFaces() = 0;
    virtual DWORD GetMinFaces() = 0;
    virtual DWORD GetMaxVertices() = 0;
    virtual DWORD GetMinVertices() = 0;
    // Reorders the faces of the lowest level for the vertex cache; faceRemap (one entry per face
    // of the maximum level) receives the old index of new face i when given.
    virtual HRESULT OptimizeBaseLOD(DWORD flags, DWORD* faceRemap) = 0;
};

// The passes an effect draws with. Nothing in the system creates effects; meshes only draw
// through them.
struct ID3DXEffect : IUnknown
{
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
};

// Bytes per vertex of a flexible vertex format.
UINT D3DXGetFVFVertexSize(DWORD fvf);
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer);
// An empty mesh of the given counts, options and format, its buffers made on the device.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** mesh);

// Joins vertices whose components all lie within the epsilons (none: every epsilon 1.0e-6),
// among faces that the adjacency connects (none: computed with the position epsilon), then drops
// the vertices no face uses (unless D3DXWELDEPSILONS_DONOTREMOVEVERTICES). adjacencyOut may be
// adjacencyIn. faceRemap receives the face order (unchanged), vertexRemap the old index of each
// new vertex.
HRESULT D3DXWeldVertices(ID3DXMesh* mesh, DWORD flags, const D3DXWELDEPSILONS* epsilons,
                         const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                         ID3DXBuffer** vertexRemap);
// S_OK for a mesh that simplification can take; D3DXERR_INVALIDMESH otherwise, with the reasons
// as text in the buffer when asked for.
HRESULT D3DXValidMesh(ID3DXMesh* meshIn, const DWORD* adjacency, ID3DXBuffer** errorsAndWarnings);
// A copy of the mesh with the faults of the clean type repaired by duplicating vertices, and its
// adjacency (faces are neither dropped nor reordered).
HRESULT D3DXCleanMesh(D3DXCLEANTYPE cleanType, ID3DXMesh* meshIn, const DWORD* adjacencyIn,
                      ID3DXMesh** meshOut, DWORD* adjacencyOut, ID3DXBuffer** errorsAndWarnings);
// A progressive mesh of the mesh, able to simplify down to minValue faces or vertices (options
// D3DXMESHSIMP_FACE or D3DXMESHSIMP_VERTEX), at its maximum level on return.
HRESULT D3DXGeneratePMesh(ID3DXMesh* mesh, const DWORD* adjacency,
                          const D3DXATTRIBUTEWEIGHTS* attributeWeights, const float* vertexWeights,
                          DWORD minValue, DWORD options, ID3DXPMesh** pmesh);
// Vertex normals: area-weighted face normals summed per vertex, vertices at one position joined
// through the adjacency (none: computed), normalised.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);
