// What the mesh objects and the processing operations share: the layout of a vertex format, the
// mesh object behind ID3DXMesh, and the processing algorithms on plain arrays.
#pragma once

#include "platform/d3d9/fvf_layout.h"
#include "platform/d3dx9/d3dx9mesh.h"

#include <cstdint>
#include <vector>

namespace d3dx
{

inline constexpr DWORD kNoFace = 0xFFFFFFFF;

using d3d9::DescribeFvf;
using d3d9::FvfLayout;

// Copies the components present in both layouts from each source vertex to each destination
// vertex; components only the destination has are zero.
void ConvertVertices(const BYTE* source, const FvfLayout& from, BYTE* destination,
                     const FvfLayout& to, UINT count);

// An index array of 2- or 4-byte indices as 32-bit ones; false when one names a vertex past
// vertexCount.
bool WidenIndices(const BYTE* indices, UINT indexSize, size_t count, UINT vertexCount,
                  std::vector<uint32_t>& widened);

inline const float* PositionOf(const BYTE* vertices, UINT stride, UINT vertex)
{
    return reinterpret_cast<const float*>(vertices + size_t(vertex) * stride);
}

// Vertices whose positions lie within epsilon of each other (per coordinate) share one
// representative: the smallest index of the group.
// nearJoins, when given, says whether any two different positions were joined.
std::vector<uint32_t> PointRepsByPosition(const BYTE* vertices, UINT stride, UINT vertexCount,
                                          float epsilon, bool* nearJoins = nullptr);

// Face neighbours across each edge from vertex representatives: edge k of face f (corners k and
// k+1) is paired with one edge of another face on the same two representatives, opposite
// direction first; pairs are symmetric. True when no two representatives share more than two
// face edges, so that the result does not depend on the order of the faces.
bool AdjacencyFromPointReps(const uint32_t* indices, UINT faceCount, const uint32_t* reps,
                            UINT vertexCount, DWORD* adjacency);
bool AdjacencyFromPointReps(const uint16_t* indices, UINT faceCount, const uint32_t* reps,
                            UINT vertexCount, DWORD* adjacency);

// Representatives of vertices joined through the adjacency: the corners of two neighbouring
// faces on their shared edge count as one point.
std::vector<uint32_t> PointRepsFromAdjacency(const uint32_t* indices, UINT faceCount,
                                             const BYTE* vertices, UINT stride, UINT vertexCount,
                                             const DWORD* adjacency);

// The faces of one representative that are connected to each other through edges around it;
// a vertex with more than one such fan is a bowtie. Returns, for every corner (face*3+k), the fan
// number of that corner within its vertex.
std::vector<uint32_t> CornerFans(const uint32_t* indices, UINT faceCount, UINT vertexCount,
                                 const DWORD* adjacency, std::vector<uint32_t>& fanCounts);

// The geometry of a mesh as arrays.
struct MeshArrays
{
    DWORD fvf = 0;
    DWORD options = 0;
    UINT stride = 0;
    UINT vertexCount = 0;
    UINT faceCount = 0;
    std::vector<BYTE> vertices;
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
};

// D3DXValidMesh on arrays: S_OK, or D3DXERR_INVALIDMESH for an inconsistent adjacency, a bowtie
// or a back-facing duplicate.
HRESULT ValidateArrays(const MeshArrays& arrays, const DWORD* adjacency);

class MeshObject;

// Our own object behind an interface pointer, or none for a foreign one.
MeshObject* AsMeshObject(IUnknown* mesh);

// Reads vertices, indices (widened to 32 bits) and attributes of any of our meshes; a
// progressive mesh gives its current level, its faces packed, its active vertices.
HRESULT ReadMeshArrays(ID3DXBaseMesh* mesh, MeshArrays& arrays);
HRESULT ReadProgressiveMeshArrays(ID3DXBaseMesh* mesh, MeshArrays& arrays);

// A new mesh made from arrays, with the attribute table given (may be empty).
HRESULT CreateMeshFromArrays(const MeshArrays& arrays, IDirect3DDevice9* device,
                             const std::vector<D3DXATTRIBUTERANGE>& table, ID3DXMesh** mesh);

// A new mesh made from arrays with their vertices converted to another format and the options
// given; the arrays are left in the new format.
HRESULT CloneMeshFromArrays(MeshArrays& arrays, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                            const std::vector<D3DXATTRIBUTERANGE>& table, ID3DXMesh** mesh);

// What an adjacency by position depends on: the order of the faces (see AdjacencyFromPointReps),
// and positions other than exactly equal ones.
struct AdjacencyTraits
{
    bool orderFree = false;
    bool exactPositionsOnly = false;
};

// Face neighbours of the faces, vertices within epsilon of each other counting as one.
AdjacencyTraits AdjacencyByPosition(const BYTE* vertices, UINT stride, UINT vertexCount,
                                    const uint32_t* indices, UINT faceCount, float epsilon,
                                    DWORD* adjacency);
AdjacencyTraits AdjacencyByPosition(const MeshArrays& arrays, float epsilon, DWORD* adjacency);

// An adjacency with its faces moved to their new places (faceOrder[new] = old, newIndexOf[old] =
// new) and its neighbours renamed.
std::vector<DWORD> ReorderedAdjacency(const DWORD* adjacency,
                                      const std::vector<uint32_t>& faceOrder,
                                      const std::vector<uint32_t>& newIndexOf);

// The topology of D3DXWeldVertices on arrays whose vertices are read from `vertices`: the indices
// joined, and unless DONOTREMOVEVERTICES, renamed with the unused vertices dropped (kept receives
// the old index of each vertex kept; empty otherwise). targets, when given, receives the vertex
// each old vertex became.
void WeldTopology(MeshArrays& arrays, const BYTE* vertices, const DWORD* adjacency, DWORD flags,
                  const D3DXWELDEPSILONS& tolerances, std::vector<uint32_t>& kept,
                  std::vector<uint32_t>* targets = nullptr);
// The tolerances D3DXWeldVertices uses for the ones given (none: its defaults).
D3DXWELDEPSILONS WeldTolerances(const D3DXWELDEPSILONS* epsilons);

// The new order of the faces as OptimizeArrays makes it: faceOrder[i] is the old index of new
// face i.
void OptimizedFaceOrder(const MeshArrays& arrays, DWORD flags, std::vector<uint32_t>& faceOrder);

// Vertex and face reordering as OptimizeInplace does it, on arrays whose vertices are read from
// `vertices` (arrays.vertexCount of them) and left in the arrays in their new order. faceOrder[i]
// is the old index of new face i, vertexOrder[i] the old index of new vertex i; table receives
// one range per attribute id.
// faceOrderAhead, when given, is OptimizedFaceOrder of these arrays and flags, made before.
void OptimizeArrays(MeshArrays& arrays, const BYTE* vertices, DWORD flags,
                    std::vector<uint32_t>& faceOrder, std::vector<uint32_t>& vertexOrder,
                    std::vector<D3DXATTRIBUTERANGE>& table,
                    std::vector<uint32_t>* faceOrderAhead = nullptr);

// The order in which meshoptimizer's vertex cache optimisation visits the given faces.
void VertexCacheFaceOrder(const uint32_t* indices, UINT faceCount, UINT vertexCount,
                          std::vector<uint32_t>& order);

// One range per run of equal attribute ids, with the vertex span of its faces.
std::vector<D3DXATTRIBUTERANGE> AttributeRuns(const DWORD* attributes, const uint32_t* indices,
                                              UINT faceCount);

// Draws ranges of faces of one mesh on its device; nothing at all when none has faces.
HRESULT DrawRanges(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vertexBuffer,
                   IDirect3DIndexBuffer9* indexBuffer, DWORD fvf, UINT stride,
                   const D3DXATTRIBUTERANGE* ranges, UINT rangeCount, DWORD attribId);

} // namespace d3dx
