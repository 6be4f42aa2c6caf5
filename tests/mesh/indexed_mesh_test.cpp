/*
 * Follows IndexedMesh along the path a scene takes: vertices and faces are appended to arrays,
 * BuildMesh turns them into a D3DX mesh, and that mesh is welded, optimised, made progressive and
 * drawn. Drawing and lifetime are observed on a RecordingDevice, which logs calls and counts live
 * resources. The last tests feed two objects the same arrays, let one compute adjacency, weld and
 * face order before the build, and expect identical bytes. Order matters: the format is set before
 * vertices are added, and work ahead is done between filling the arrays and building.
 */
#include "mesh/indexed_mesh.h"
#include "tests/platform/d3dx9/mesh/mesh_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

using namespace mesh_fixtures;
using test_support::Call;
using test_support::RecordingDevice;

namespace
{

// An effect with a scripted Begin and a count of what it was asked.
class ScriptedEffect final : public ID3DXEffect
{
public:
    HRESULT beginResult = S_OK;
    UINT passes = 2;
    int begun = 0, passesBegun = 0, ended = 0;
    // Starts at one for the test's own reference. Release counts down without deleting, since the
    // effects live on the stack, so a test can read the count at the end.
    ULONG references = 1;

    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT Begin(UINT* count, DWORD) override
    {
        ++begun;
        if (FAILED(beginResult)) return beginResult;
        *count = passes;
        return S_OK;
    }
    HRESULT BeginPass(UINT) override
    {
        ++passesBegun;
        return S_OK;
    }
    HRESULT CommitChanges() override { return S_OK; }
    HRESULT EndPass() override { return S_OK; }
    HRESULT End() override
    {
        ++ended;
        return S_OK;
    }
};

// The arrays of a fixture in an IndexedMesh, 16- or 32-bit.
void Assemble(IndexedMesh& indexed, const Arrays& arrays, UINT indexSize)
{
    // The format comes first because it fixes the stride by which vertices are copied and the
    // width of an index.
    indexed.SetVertexFormat(kVertexFvf, indexSize);
    ASSERT_EQ(indexed.AddVertices(UINT(arrays.vertices.size()), arrays.vertices.data()), 0);
    for (size_t f = 0; f < arrays.attributes.size(); ++f)
    {
        // With null the face is added without indices, which are then written straight into the
        // array. GetIndexData is asked again after AddFaces, because growing may move the array.
        int first = indexed.AddFaces(1, nullptr, arrays.attributes[f]);
        ASSERT_EQ(first, int(f));
        for (int k = 0; k < 3; ++k)
        {
            uint32_t index = arrays.indices[f * 3 + k];
            if (indexSize == 4)
                reinterpret_cast<uint32_t*>(indexed.GetIndexData())[f * 3 + k] = index;
            else
                reinterpret_cast<uint16_t*>(indexed.GetIndexData())[f * 3 + k] = uint16_t(index);
        }
    }
}

D3DMATERIAL9 Material(float red)
{
    D3DMATERIAL9 material{};
    material.Diffuse = {red, 0, 0, 1};
    return material;
}

} // namespace

// The Add functions return the position of the first new element, so adding nothing returns the
// current count: 0 on an empty mesh, 3 after three vertices. Adding nothing to an empty mesh also
// leaves its arrays unallocated.
TEST(IndexedMesh, StartsEmptyAndZeroAppendsChangeNothing)
{
    IndexedMesh indexed;
    EXPECT_EQ(indexed.GetVertexData(), nullptr);
    EXPECT_EQ(indexed.GetFaceCount(), 0u);
    EXPECT_EQ(indexed.GetDevice(), nullptr);
    indexed.SetVertexFormat(kVertexFvf, 2);
    EXPECT_EQ(indexed.vertexStride, 32u);
    EXPECT_EQ(indexed.AddVertices(0, nullptr), 0);
    EXPECT_EQ(indexed.AddFaces(0, nullptr, 3), 0);
    EXPECT_EQ(indexed.AddAttributeRecords(0), 0);
    EXPECT_EQ(indexed.vertices, nullptr);
    EXPECT_EQ(indexed.attributeRecords, nullptr);
    Vertex three[3] = {};
    ASSERT_EQ(indexed.AddVertices(3, three), 0);
    EXPECT_EQ(indexed.AddVertices(0, nullptr), 3);
    EXPECT_EQ(indexed.vertexCount, 3u);
}

// Capacity is rounded up to hundreds: 1 vertex gives 100, and 1 + 150 = 151 gives 200. 151 + 849 =
// 1000 fits exactly, and the next vertex raises the capacity by half to 1500. Faces take the same
// steps, 101 of them giving 200.
TEST(IndexedMesh, ArraysGrowInStepsOfAHundredAndRecordsExactly)
{
    IndexedMesh indexed;
    indexed.SetVertexFormat(D3DFVF_XYZ, 4);
    EXPECT_EQ(indexed.AddVertices(1, nullptr), 0);
    EXPECT_EQ(indexed.vertexCapacity, 100u);
    EXPECT_EQ(indexed.AddVertices(150, nullptr), 1);
    EXPECT_EQ(indexed.vertexCapacity, 200u);
    // from a thousand on, by half at least, so that assembling stays linear
    EXPECT_EQ(indexed.AddVertices(849, nullptr), 151);
    EXPECT_EQ(indexed.vertexCapacity, 1000u);
    EXPECT_EQ(indexed.AddVertices(1, nullptr), 1000);
    EXPECT_EQ(indexed.vertexCapacity, 1500u);
    const uint32_t triangle[3] = {0, 1, 2};
    EXPECT_EQ(indexed.AddFaces(1, triangle, 7), 0);
    EXPECT_EQ(indexed.AddFaces(100, nullptr, 9), 1);
    EXPECT_EQ(indexed.faceCapacity, 200u);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(indexed.GetIndexData())[2], 2u);
    EXPECT_EQ(indexed.attributeIds[0], 7u);
    EXPECT_EQ(indexed.attributeIds[100], 9u);
    EXPECT_EQ(indexed.AddAttributeRecords(2), 0);
    EXPECT_EQ(indexed.AddAttributeRecords(3), 2);
    EXPECT_EQ(indexed.attributeRecordCount, 5u);
    EXPECT_EQ(indexed.GetAttributeRecords()[4].texture, nullptr);
}

// Setting another format has to convert what is already stored: 12-byte positions move into
// 32-byte vertices, and 16-bit indices become 32-bit ones.
TEST(IndexedMesh, ChangingTheFormatCarriesTheArraysOver)
{
    IndexedMesh indexed;
    indexed.SetVertexFormat(D3DFVF_XYZ, 2);
    const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}};
    ASSERT_EQ(indexed.AddVertices(2, positions), 0);
    // 60000 has its top bit set as a 16-bit value, so widening it as signed would give 0xFFFFEA60
    // instead.
    const uint16_t triangle[3] = {0, 1, 60000};
    ASSERT_EQ(indexed.AddFaces(1, triangle, 0), 0);
    indexed.SetVertexFormat(kVertexFvf, 4);
    EXPECT_EQ(indexed.vertexStride, 32u);
    EXPECT_EQ(indexed.indexSize, 4u);
    const auto* vertices = reinterpret_cast<const Vertex*>(indexed.GetVertexData());
    EXPECT_EQ(vertices[1].x, 4.0f);
    EXPECT_EQ(vertices[1].z, 6.0f);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(indexed.GetIndexData())[2], 60000u);
    // the next vertex lands after the carried ones, in the new layout
    Vertex third{7, 8, 9, 0, 0, 1, 0, 0};
    ASSERT_EQ(indexed.AddVertices(1, &third), 2);
    EXPECT_EQ(reinterpret_cast<const Vertex*>(indexed.GetVertexData())[2].y, 8.0f);
}

// BuildMesh refuses when there are no arrays and when there is no device, and neither refusal
// leaves a mesh behind.
TEST(IndexedMesh, BuildNeedsArraysAndDevice)
{
    RecordingDevice device;
    IndexedMesh indexed;
    indexed.SetVertexFormat(kVertexFvf, 2);
    EXPECT_EQ(indexed.BuildMesh(D3DXMESH_MANAGED, &device, true), D3DERR_INVALIDCALL);
    Assemble(indexed, Grid(2), 2);
    EXPECT_EQ(indexed.BuildMesh(D3DXMESH_MANAGED, nullptr, true), D3DERR_INVALIDCALL);
    EXPECT_EQ(indexed.GetMesh(), nullptr);
}

// Building with discard empties the arrays, and the getters then answer from the mesh. Grid(3) has
// 4 x 4 = 16 vertices and 3 x 3 x 2 = 18 triangles. The index size of the arrays decides whether
// the mesh is made with D3DXMESH_32BIT.
TEST(IndexedMesh, BuildWithDiscardReportsTheMeshCounts)
{
    RecordingDevice device;
    for (UINT indexSize : {2u, 4u})
    {
        IndexedMesh indexed;
        Arrays grid = Grid(3);
        Assemble(indexed, grid, indexSize);
        ASSERT_EQ(indexed.BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
        EXPECT_EQ(indexed.vertexCount, 0u);
        EXPECT_EQ(indexed.faceCapacity, 0u);
        EXPECT_EQ(indexed.GetVertexData(), nullptr);
        EXPECT_EQ(indexed.GetVertexCount(), 16u);
        EXPECT_EQ(indexed.GetFaceCount(), 18u);
        EXPECT_EQ(indexed.GetVertexFormat(), kVertexFvf);
        EXPECT_EQ(indexed.vertexStride, 32u);
        ID3DXMesh* mesh = indexed.GetMesh();
        EXPECT_EQ((mesh->GetOptions() & D3DXMESH_32BIT) != 0, indexSize == 4);
        // the mesh holds the arrays' triangles
        ID3DXMesh* reference = Build(&device, grid);
        EXPECT_EQ(Triangles(mesh), Triangles(reference));
        reference->Release();
        // GetMesh gave the test a reference of its own, which has to go back before the live
        // resources can reach zero.
        mesh->Release();
    }
    EXPECT_EQ(device.LiveResources(), 0);
}

// The last argument says whether the attribute records stay: false drops the two added before,
// true keeps the one added later. Attaching the same mesh again without an adjacency leaves the
// stored one in place, and a null mesh is refused.
TEST(IndexedMesh, AttachTakesIndexSizeAndAdjacency)
{
    RecordingDevice device;
    for (DWORD options : {DWORD(D3DXMESH_MANAGED), DWORD(D3DXMESH_MANAGED | D3DXMESH_32BIT)})
    {
        ID3DXMesh* mesh = Build(&device, Grid(2), options);
        ID3DXBuffer* adjacency = nullptr;
        // Adjacency takes three DWORDs a face, one for each edge, hence 12 bytes.
        D3DXCreateBuffer(mesh->GetNumFaces() * 12, &adjacency);
        IndexedMesh indexed;
        indexed.AddAttributeRecords(2);
        ASSERT_EQ(indexed.AttachMesh(mesh, adjacency, false), S_OK);
        EXPECT_EQ(indexed.indexSize, (options & D3DXMESH_32BIT) ? 4u : 2u);
        EXPECT_EQ(indexed.vertexStride, 32u);
        EXPECT_EQ(indexed.attributeRecordCount, 0u);
        EXPECT_EQ(indexed.adjacency, adjacency);
        EXPECT_EQ(indexed.mesh, mesh);
        // keeping the records swaps only the mesh
        indexed.AddAttributeRecords(1);
        ASSERT_EQ(indexed.AttachMesh(mesh, nullptr, true), S_OK);
        EXPECT_EQ(indexed.attributeRecordCount, 1u);
        EXPECT_EQ(indexed.adjacency, adjacency);
        EXPECT_EQ(indexed.AttachMesh(nullptr, nullptr, true), D3DERR_INVALIDCALL);
        indexed.ReleaseAll();
        adjacency->Release();
        mesh->Release();
    }
    EXPECT_EQ(device.LiveResources(), 0);
}

// A progressive mesh is kept in progressiveMesh, with mesh left null. Welding needs a plain mesh
// and is refused, while Optimize accepts either kind.
TEST(IndexedMesh, AttachedProgressiveMeshCannotBeWeldedButIsOptimised)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, Sphere(8, 10));
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    mesh->GenerateAdjacency(0, adjacency.data());
    ID3DXPMesh* pmesh = nullptr;
    ASSERT_EQ(
        D3DXGeneratePMesh(mesh, adjacency.data(), nullptr, nullptr, 20, D3DXMESHSIMP_FACE, &pmesh),
        S_OK);
    pmesh->SetNumFaces(60);
    IndexedMesh indexed;
    ASSERT_EQ(indexed.AttachMesh(pmesh, nullptr, false), S_OK);
    EXPECT_EQ(indexed.mesh, nullptr);
    EXPECT_EQ(indexed.progressiveMesh, pmesh);
    EXPECT_EQ(indexed.GetFaceCount(), pmesh->GetNumFaces());
    EXPECT_EQ(indexed.WeldVertices(0, nullptr), D3DERR_INVALIDCALL);
    ID3DXBuffer* faceRemap = nullptr;
    ASSERT_EQ(indexed.Optimize(D3DXMESHOPT_VERTEXCACHE, &faceRemap, nullptr), S_OK);
    // The face remap covers the maximum face count, but the new adjacency covers the count
    // currently set, so the two have to be sized differently.
    EXPECT_EQ(faceRemap->GetBufferSize(), pmesh->GetMaxFaces() * 4);
    faceRemap->Release();
    EXPECT_EQ(indexed.adjacency->GetBufferSize(), pmesh->GetNumFaces() * 12);
    indexed.ReleaseAll();
    pmesh->Release();
    mesh->Release();
}

// The welded vertex count and the adjacency of a mesh welded and optimised on its own.
void WeldAlone(IDirect3DDevice9* device, const Arrays& arrays, DWORD& vertices,
               std::vector<DWORD>& adjacency)
{
    // Gives the yardstick for tests that expect the same result from an object with a longer
    // history. The outputs are set at the end, so they stay as passed in if an ASSERT fails before
    // that.
    ID3DXMesh* mesh = Build(device, arrays);
    IndexedMesh alone;
    ASSERT_EQ(alone.AttachMesh(mesh, nullptr, false), S_OK);
    mesh->Release();
    ASSERT_EQ(alone.WeldVertices(0, nullptr), S_OK);
    ASSERT_EQ(alone.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
    vertices = alone.GetVertexCount();
    const DWORD* data = static_cast<const DWORD*>(alone.adjacency->GetBufferPointer());
    adjacency.assign(data, data + alone.GetFaceCount() * 3);
}

// The small grid has 2 faces and so an adjacency of 24 bytes, far too little for the sphere.
// Attaching the sphere without an adjacency has to drop it although the records are kept, or
// welding could read past the buffer.
TEST(IndexedMesh, AttachingAnotherMeshWithTheRecordsDropsTheOldAdjacency)
{
    RecordingDevice device;
    ID3DXMesh* small = Build(&device, Grid(1));
    const Arrays large = Sphere(8, 10);
    ID3DXMesh* converted = Build(&device, large);
    IndexedMesh indexed;
    ASSERT_EQ(indexed.AttachMesh(small, nullptr, false), S_OK);
    indexed.AddAttributeRecords(1);
    ASSERT_EQ(indexed.GenerateAdjacency(IndexedMesh::adjacencyEpsilon), S_OK);
    ASSERT_EQ(indexed.AttachMesh(converted, nullptr, true), S_OK);
    EXPECT_EQ(indexed.attributeRecordCount, 1u);
    // welding and optimising use an adjacency of the attached mesh, as on a mesh of its own
    ASSERT_EQ(indexed.WeldVertices(0, nullptr), S_OK);
    ASSERT_EQ(indexed.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
    DWORD vertices = 0;
    std::vector<DWORD> adjacency;
    WeldAlone(&device, large, vertices, adjacency);
    EXPECT_EQ(indexed.GetVertexCount(), vertices);
    ASSERT_EQ(indexed.adjacency->GetBufferSize(), indexed.GetFaceCount() * 12);
    const DWORD* data = static_cast<const DWORD*>(indexed.adjacency->GetBufferPointer());
    EXPECT_EQ(std::vector<DWORD>(data, data + adjacency.size()), adjacency);
    indexed.ReleaseAll();
    small->Release();
    converted->Release();
}

// With both meshes present, GenerateAdjacency works on the progressive one, while welding and
// making a new progressive mesh start from the plain one. The stored adjacency then belongs to the
// reduced mesh, and these steps have to use one that fits the plain mesh instead.
TEST(IndexedMesh, WithBothMeshesThePlainOneIsProcessedWithItsOwnAdjacency)
{
    RecordingDevice device;
    const Arrays sphere = Sphere(8, 10);
    IndexedMesh indexed;
    ASSERT_EQ(indexed.AttachMesh(Build(&device, sphere), nullptr, false), S_OK);
    indexed.mesh->Release(); // the IndexedMesh holds the only reference
    ASSERT_EQ(indexed.GenerateProgressiveMesh(nullptr, nullptr, 20, D3DXMESHSIMP_FACE, false),
              S_OK);
    ASSERT_EQ(indexed.progressiveMesh->SetNumFaces(30), S_OK);
    // the stored adjacency now describes the progressive mesh at its 30 faces
    ASSERT_EQ(indexed.GenerateAdjacency(IndexedMesh::adjacencyEpsilon), S_OK);
    EXPECT_EQ(indexed.adjacency->GetBufferSize(), indexed.progressiveMesh->GetNumFaces() * 12);
    ASSERT_EQ(indexed.GenerateProgressiveMesh(nullptr, nullptr, 20, D3DXMESHSIMP_FACE, false),
              S_OK);
    // The maximum equals the plain mesh's face count, so the new progressive mesh was not made
    // from the reduced one.
    EXPECT_EQ(indexed.progressiveMesh->GetMaxFaces(), indexed.mesh->GetNumFaces());
    ASSERT_EQ(indexed.progressiveMesh->SetNumFaces(30), S_OK);
    ASSERT_EQ(indexed.GenerateAdjacency(IndexedMesh::adjacencyEpsilon), S_OK);
    ASSERT_EQ(indexed.WeldVertices(0, nullptr), S_OK);
    DWORD vertices = 0;
    std::vector<DWORD> adjacency;
    WeldAlone(&device, sphere, vertices, adjacency);
    EXPECT_EQ(indexed.mesh->GetNumVertices(), vertices);
    indexed.ReleaseAll();
}

TEST(IndexedMesh, SceneSequenceWeldsOptimisesAndSimplifies)
{
    RecordingDevice device;
    // a split cube with two attribute ids, assembled side by side as the scene does
    IndexedMesh indexed;
    Arrays cube = SplitCube();
    for (size_t f = 6; f < 12; ++f)
        cube.attributes[f] = 1;
    Assemble(indexed, cube, 2);
    ASSERT_EQ(indexed.BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
    // Positions have to agree within 0.001, but 3.0 exceeds the largest possible difference
    // between components of two unit normals, which is 2. Corners of adjacent sides therefore
    // merge despite their different normals, and the 24 vertices shrink to 8.
    D3DXWELDEPSILONS epsilons{};
    epsilons.Position = 0.001f;
    epsilons.Normal = 3.0f;
    for (float& t : epsilons.Texcoord)
        t = 3.0f;
    ASSERT_EQ(indexed.WeldVertices(0, &epsilons), S_OK);
    EXPECT_EQ(indexed.GetVertexCount(), 8u);
    ASSERT_EQ(indexed.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
    // The last argument discards the plain mesh, so the counts below come from the progressive
    // one. The requested minimum of 50 lies above the cube's 12 faces, and all 12 stay.
    ASSERT_EQ(indexed.GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, true), S_OK);
    EXPECT_EQ(indexed.mesh, nullptr);
    EXPECT_EQ(indexed.GetFaceCount(), 12u);
    ASSERT_EQ(indexed.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
    device.ClearLog();
    indexed.DrawSubset(0, -1);
    indexed.DrawSubset(1, -1);
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[0].primitiveCount + device.Draws()[1].primitiveCount, 12u);
}

// The quads have 8 vertices together. With a gap of 0.0005 the two pairs of corners at the seam
// merge, leaving 6; a gap of 0.01 is too wide and leaves 8.
TEST(IndexedMesh, WeldingWithoutEpsilonsMergesVerticesWithinAThousandth)
{
    // Two quads side by side, each with its own corners; the second's left edge lies off the
    // first's right edge by the given distance.
    const struct
    {
        float gap;
        DWORD vertices;
    } cases[] = {{0.0005f, 6}, {0.01f, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gap);
        RecordingDevice device;
        Arrays quads = Grid(1);
        Arrays second = Grid(1);
        // u follows x, so across the seam it differs by no more than the gap as well. Separate u
        // ranges could keep corners apart that lie close enough to merge.
        for (Vertex& v : second.vertices)
            v.u = v.x += v.x == 0 ? 1 + c.gap : 1;
        for (Vertex& v : quads.vertices)
            v.u = v.x;
        for (uint32_t index : second.indices)
            quads.indices.push_back(index + 4);
        quads.vertices.insert(quads.vertices.end(), second.vertices.begin(), second.vertices.end());
        quads.attributes.insert(quads.attributes.end(), {0, 0});
        IndexedMesh indexed;
        Assemble(indexed, quads, 2);
        ASSERT_EQ(indexed.BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
        ASSERT_EQ(indexed.WeldVertices(0, nullptr), S_OK);
        EXPECT_EQ(indexed.GetVertexCount(), c.vertices);
    }
}

// The plain mesh keeps its 4 vertices because the cleaning is done on a copy. The progressive mesh
// has 8, since cleaning gives the two sides vertices of their own.
TEST(IndexedMesh, ProgressiveMeshOfARefusedMeshComesFromACleanedCopy)
{
    RecordingDevice device;
    const Arrays quad = TwoSidedQuad();
    IndexedMesh indexed;
    Assemble(indexed, quad, 2);
    ASSERT_EQ(indexed.BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
    ASSERT_EQ(indexed.GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, false),
              S_OK);
    EXPECT_EQ(indexed.mesh->GetNumVertices(), 4u);
    EXPECT_EQ(indexed.progressiveMesh->GetNumVertices(), 8u);
    EXPECT_EQ(indexed.progressiveMesh->GetNumFaces(), 4u);
    // both present: the plain mesh is drawn, the progressive one counted
    EXPECT_EQ(indexed.GetVertexCount(), 8u);
}

// DrawAllSubsets goes by the attribute records, so without records it draws nothing. DrawSubset
// still draws and leaves the material and texture alone.
TEST(IndexedMesh, DrawingWithoutRecordsKeepsTheDeviceState)
{
    RecordingDevice device;
    IndexedMesh indexed;
    Assemble(indexed, Grid(2), 2);
    indexed.BuildMesh(D3DXMESH_MANAGED, &device, true);
    device.ClearLog();
    indexed.DrawAllSubsets();
    EXPECT_TRUE(device.Log().empty());
    indexed.DrawSubset(0, -1);
    EXPECT_EQ(device.CountOf(Call::DrawIndexedPrimitive), 1u);
    EXPECT_EQ(device.CountOf(Call::SetMaterial), 0u);
    EXPECT_EQ(device.CountOf(Call::SetTexture), 0u);
}

// Face 0 alone has attribute 1, so subset 1 is one triangle. The second argument of DrawSubset
// picks the record independently of the subset: here record 2 for subset 1.
TEST(IndexedMesh, DrawSubsetWithARecordIndexUsesThatRecord)
{
    RecordingDevice device;
    IndexedMesh indexed;
    Arrays grid = Grid(2);
    grid.attributes[0] = 1;
    Assemble(indexed, grid, 2);
    indexed.BuildMesh(D3DXMESH_MANAGED, &device, true);
    IDirect3DTexture9* texture = nullptr;
    device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    indexed.AddAttributeRecords(3);
    indexed.GetAttributeRecords()[2].material = Material(0.5f);
    // The record takes over the reference from CreateTexture, and ReleaseAll gives it back.
    indexed.GetAttributeRecords()[2].texture = texture;
    device.ClearLog();
    indexed.DrawSubset(1, 2);
    ASSERT_EQ(device.Draws().size(), 1u);
    EXPECT_EQ(device.Draws()[0].primitiveCount, 1u);
    EXPECT_EQ(device.Draws()[0].material.Diffuse.r, 0.5f);
    EXPECT_EQ(device.Draws()[0].texture, texture);
    // an index beyond the records draws with the state the device has
    device.ClearLog();
    indexed.DrawSubset(0, 7);
    EXPECT_EQ(device.CountOf(Call::SetMaterial), 0u);
    EXPECT_EQ(device.Draws().size(), 1u);
    indexed.ReleaseAll();
    // The device keeps references to what is still bound, so the bindings are cleared before live
    // resources are counted.
    device.SetStreamSource(0, nullptr, 0, 0);
    device.SetIndices(nullptr);
    device.SetTexture(0, nullptr);
    EXPECT_EQ(device.LiveResources(), 0);
}

// Grid(2) has 8 faces, split into two subsets of four. With -1, DrawSubset takes the record
// numbered like the subset. When that record's effect refuses to begin, the subset is left out,
// but DrawAllSubsets goes on to the next one, which is drawn in both of its passes.
TEST(IndexedMesh, FailingEffectDrawsNothingAndIsSkippedAlone)
{
    RecordingDevice device;
    IndexedMesh indexed;
    Arrays grid = Grid(2);
    for (size_t f = 0; f < grid.attributes.size(); ++f)
        grid.attributes[f] = f < 4 ? 0 : 1;
    Assemble(indexed, grid, 2);
    indexed.BuildMesh(D3DXMESH_MANAGED, &device, true);
    ScriptedEffect failing, working;
    failing.beginResult = E_FAIL;
    indexed.AddAttributeRecords(2);
    indexed.GetAttributeRecords()[0].effect = &failing;
    indexed.GetAttributeRecords()[1].effect = &working;
    failing.AddRef();
    working.AddRef();

    device.ClearLog();
    indexed.DrawSubset(0, -1);
    EXPECT_EQ(failing.begun, 1);
    EXPECT_TRUE(device.Draws().empty());

    indexed.DrawAllSubsets();
    EXPECT_EQ(failing.begun, 2);
    EXPECT_EQ(working.begun, 1);
    EXPECT_EQ(working.passesBegun, 2);
    EXPECT_EQ(working.ended, 1);
    // subset 1 once per pass
    ASSERT_EQ(device.Draws().size(), 2u);
    // The effects were declared after indexed and are destroyed before it, so the records have to
    // let go of them here.
    indexed.ReleaseAll();
    EXPECT_EQ(failing.references, 1u);
    EXPECT_EQ(working.references, 1u);
}

namespace
{

// The vertex and index bytes of a mesh, and its adjacency as the IndexedMesh holds it.
std::vector<BYTE> Contents(IndexedMesh& indexed)
{
    // Vertices, indices and adjacency are copied one after the other, so a single comparison
    // covers the three. The plain mesh and its adjacency both have to exist, as neither pointer is
    // checked.
    ID3DXMesh* mesh = indexed.mesh;
    std::vector<BYTE> bytes;
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    const BYTE* vertices = static_cast<const BYTE*>(data);
    bytes.assign(vertices,
                 vertices + size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex());
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    const size_t indexBytes = (mesh->GetOptions() & D3DXMESH_32BIT) ? 4 : 2;
    const BYTE* indices = static_cast<const BYTE*>(data);
    bytes.insert(bytes.end(), indices, indices + size_t(mesh->GetNumFaces()) * 3 * indexBytes);
    mesh->UnlockIndexBuffer();
    const BYTE* adjacency = static_cast<const BYTE*>(indexed.adjacency->GetBufferPointer());
    bytes.insert(bytes.end(), adjacency, adjacency + indexed.adjacency->GetBufferSize());
    return bytes;
}

struct AheadCase
{
    const char* name;
    Arrays arrays;
    UINT indexSize;
};

// Meshes that weld by tolerance or not at all, with 16 and 32-bit indices.
std::vector<AheadCase> AheadCases()
{
    // the quads lie a ten-thousandth apart: joined by the tolerance, not by equal positions
    Arrays quads = Grid(1);
    Arrays second = Grid(1);
    for (Vertex& v : second.vertices)
        v.x += v.x == 0 ? 1.0001f : 1;
    for (uint32_t index : second.indices)
        quads.indices.push_back(index + 4);
    quads.vertices.insert(quads.vertices.end(), second.vertices.begin(), second.vertices.end());
    quads.attributes.insert(quads.attributes.end(), {0, 1});
    return {{"split cube", SplitCube(), 2}, {"sphere", Sphere(6, 8), 4}, {"near quads", quads, 2}};
}

// Attribute ids and the attribute table of a mesh.
std::vector<DWORD> Attributes(ID3DXMesh* mesh)
{
    std::vector<DWORD> values;
    DWORD* ids = nullptr;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &ids);
    values.assign(ids, ids + mesh->GetNumFaces());
    mesh->UnlockAttributeBuffer();
    // The first call, with a null table, yields the number of ranges; the second fills a vector of
    // that size.
    DWORD size = 0;
    mesh->GetAttributeTable(nullptr, &size);
    std::vector<D3DXATTRIBUTERANGE> table(size);
    mesh->GetAttributeTable(table.data(), &size);
    for (const D3DXATTRIBUTERANGE& range : table)
        values.insert(values.end(), {range.AttribId, range.FaceStart, range.FaceCount,
                                     range.VertexStart, range.VertexCount});
    return values;
}

// Builds, welds (with weldFlags) and optimises both meshes alike, change applied to each before
// its weld, and expects the mesh that made work ahead to end as the one that made none.
void ExpectAheadEndsAsAfter(IndexedMesh& ahead, IndexedMesh& after, DWORD weldFlags = 0,
                            void (*change)(IndexedMesh&) = nullptr)
{
    // The device is local, so both objects have to release their meshes before this function
    // returns.
    RecordingDevice device;
    for (IndexedMesh* indexed : {&ahead, &after})
    {
        ASSERT_EQ(indexed->BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
        if (change) change(*indexed);
        ASSERT_EQ(indexed->WeldVertices(weldFlags, nullptr), S_OK);
        ASSERT_EQ(indexed->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
    }
    EXPECT_EQ(Contents(ahead), Contents(after));
    EXPECT_EQ(Attributes(ahead.mesh), Attributes(after.mesh));
    ahead.ReleaseAll();
    after.ReleaseAll();
}

} // namespace

// Work ahead starts from the filled arrays, so it comes after Assemble and before BuildMesh.
// adjacencyMesh tells which mesh the adjacency taken over by the build belongs to, and is null
// when nothing was made ahead.
TEST(IndexedMesh, AdjacencyMadeAheadWeldsAndOptimisesAsOneMadeAfterTheBuild)
{
    for (const AheadCase& c : AheadCases())
    {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        IndexedMesh ahead, after;
        Assemble(ahead, c.arrays, c.indexSize);
        Assemble(after, c.arrays, c.indexSize);
        ASSERT_TRUE(ahead.MakeAdjacencyAhead());
        ASSERT_EQ(ahead.BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
        ASSERT_EQ(after.BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
        // taken by the build, and what the mesh computes itself
        EXPECT_EQ(ahead.adjacencyMesh, ahead.mesh);
        EXPECT_EQ(after.adjacencyMesh, nullptr);
        ASSERT_EQ(after.GenerateAdjacency(IndexedMesh::adjacencyEpsilon), S_OK);
        EXPECT_EQ(Contents(ahead), Contents(after));
        for (IndexedMesh* indexed : {&ahead, &after})
        {
            ASSERT_EQ(indexed->WeldVertices(0, nullptr), S_OK);
            ASSERT_EQ(indexed->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr), S_OK);
        }
        EXPECT_EQ(Contents(ahead), Contents(after));
        ahead.ReleaseAll();
        after.ReleaseAll();
    }
}

// MakeFaceOrderAhead follows MakeAdjacencyAhead and is given the same flags, epsilons and
// optimisation that the helper uses later. Both ways have to agree in vertices, indices, adjacency
// and attributes.
TEST(IndexedMesh, WeldAndOrderMadeAheadGiveWhatTheMeshMakesItself)
{
    std::vector<AheadCase> cases = AheadCases();
    // faces of three attributes interleaved: sorted before they are ordered for the cache
    Arrays striped = Sphere(6, 8);
    // The attributes run 0, 1, 2, 0, 1, 2 and so on, so consecutive faces belong to different
    // subsets.
    for (size_t f = 0; f < striped.attributes.size(); ++f)
        striped.attributes[f] = DWORD(f % 3);
    cases.push_back({"striped sphere", striped, 2});
    for (const AheadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        IndexedMesh ahead, after;
        Assemble(ahead, c.arrays, c.indexSize);
        Assemble(after, c.arrays, c.indexSize);
        ASSERT_TRUE(ahead.MakeAdjacencyAhead());
        ASSERT_TRUE(ahead.MakeFaceOrderAhead(0, nullptr, D3DXMESHOPT_VERTEXCACHE));
        ExpectAheadEndsAsAfter(ahead, after);
    }
}

// Made for the default weld of the cube as assembled; the mesh is welded otherwise, or changed
// before its weld.
TEST(IndexedMesh, WeldAndOrderMadeAheadAreLeftWhenTheMeshIsWeldedOtherwise)
{
    // every vertex onto the first corner of the first face: all faces collapse into one point
    const auto collapse = [](IndexedMesh& indexed)
    {
        // The lambda captures nothing, so it converts to the plain function pointer that the table
        // below holds.
        void* data = nullptr;
        ASSERT_EQ(indexed.mesh->LockVertexBuffer(0, &data), S_OK);
        auto* vertices = static_cast<Vertex*>(data);
        for (DWORD v = 1; v < indexed.mesh->GetNumVertices(); ++v)
            vertices[v] = vertices[0];
        indexed.mesh->UnlockVertexBuffer();
    };
    // The first case welds with other flags than the order was made for; the second keeps the
    // flags but moves the vertices. Either way the prepared result no longer fits and has to be
    // left aside.
    const struct
    {
        const char* name;
        DWORD weldFlags;
        void (*change)(IndexedMesh&);
    } cases[] = {{"weld all", D3DXWELDEPSILONS_WELDALL, nullptr}, {"changed first", 0, collapse}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IndexedMesh ahead, after;
        Assemble(ahead, SplitCube(), 2);
        Assemble(after, SplitCube(), 2);
        // both weld with the adjacency made ahead, which a change through the mesh leaves held
        ASSERT_TRUE(ahead.MakeAdjacencyAhead());
        ASSERT_TRUE(after.MakeAdjacencyAhead());
        ASSERT_TRUE(ahead.MakeFaceOrderAhead(0, nullptr, D3DXMESHOPT_VERTEXCACHE));
        ExpectAheadEndsAsAfter(ahead, after, c.weldFlags, c.change);
    }
}

// Adjacency made ahead describes the arrays as they were. A vertex added afterwards, number 24
// behind the cube's 0 to 23, makes it stale, so the build starts without it.
TEST(IndexedMesh, AdjacencyMadeAheadIsDroppedWhenTheArraysGrowOrAreBad)
{
    RecordingDevice device;
    IndexedMesh indexed;
    Assemble(indexed, SplitCube(), 2);
    ASSERT_TRUE(indexed.MakeAdjacencyAhead());
    ASSERT_EQ(indexed.AddVertices(1, nullptr), 24);
    ASSERT_EQ(indexed.BuildMesh(D3DXMESH_MANAGED, &device, true), S_OK);
    EXPECT_EQ(indexed.adjacencyMesh, nullptr);

    IndexedMesh broken;
    Arrays cube = SplitCube();
    // The cube has 24 vertices, so index 99 points at none of them. MakeAdjacencyAhead has to
    // return false instead of reading beyond the array.
    cube.indices[5] = 99;
    Assemble(broken, cube, 4);
    EXPECT_FALSE(broken.MakeAdjacencyAhead());
    indexed.ReleaseAll();
}
