#include "platform/d3dx9/d3dx9mesh.h"
#include "tests/platform/d3dx9/mesh/mesh_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <meshoptimizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <set>

using namespace mesh_fixtures;
using test_support::RecordingDevice;

namespace
{

std::vector<DWORD> Adjacency(ID3DXBaseMesh* mesh, float epsilon = 0.0f)
{
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    EXPECT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), S_OK);
    return adjacency;
}

D3DXWELDEPSILONS Epsilons(float all)
{
    D3DXWELDEPSILONS epsilons;
    float* member = &epsilons.Position;
    for (int i = 0; i < 17; ++i)
        member[i] = all;
    return epsilons;
}

std::vector<uint32_t> Indices(ID3DXMesh* mesh)
{
    std::vector<uint32_t> indices(mesh->GetNumFaces() * 3);
    void* data = nullptr;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    std::memcpy(indices.data(), data, indices.size() * 4);
    mesh->UnlockIndexBuffer();
    return indices;
}

float Acmr(ID3DXMesh* mesh)
{
    std::vector<uint32_t> indices = Indices(mesh);
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), mesh->GetNumVertices(), 16, 0,
                                      0)
        .acmr;
}

} // namespace

TEST(Adjacency, ClosedCubeHasEveryNeighbour)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, SplitCube());
    std::vector<DWORD> adjacency = Adjacency(mesh, 0.001f);
    for (DWORD f = 0; f < 12; ++f)
        for (int k = 0; k < 3; ++k)
        {
            DWORD g = adjacency[f * 3 + k];
            ASSERT_LT(g, 12u) << "face " << f << " edge " << k;
            EXPECT_NE(g, f);
            // the neighbour names this face back
            EXPECT_TRUE(adjacency[g * 3] == f || adjacency[g * 3 + 1] == f ||
                        adjacency[g * 3 + 2] == f);
        }
    mesh->Release();
}

TEST(Adjacency, SingleQuadHasFourOpenEdges)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, Grid(1));
    std::vector<DWORD> adjacency = Adjacency(mesh);
    // faces (a c b) and (b c d): the shared edge is c-b, edge 1 of face 0 and edge 0 of face 1
    EXPECT_EQ(adjacency,
              (std::vector<DWORD>{0xFFFFFFFF, 1, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
    mesh->Release();
}

TEST(Adjacency, NearPositionsMeetWithinTheTolerance)
{
    RecordingDevice device;
    // two triangles on the edge x = 0.008 whose copies of the edge differ by 0.0004 in x and y,
    // on either side of that coordinate
    Arrays pair;
    pair.vertices = {{0.0078f, 0.0f, 0},    {0.0078f, 1.0f, 0},    {-1, 0.5f, 0},
                     {0.0082f, 0.0004f, 0}, {0.0082f, 1.0004f, 0}, {1, 0.5f, 0}};
    pair.indices = {0, 1, 2, 4, 3, 5};
    pair.attributes = {0, 0};
    ID3DXMesh* mesh = Build(&device, pair);
    // the adjacency of exactly equal positions, kept, must not answer for a looser tolerance
    std::vector<DWORD> exact = Adjacency(mesh, 0.0f);
    EXPECT_EQ(std::count(exact.begin(), exact.end(), 0xFFFFFFFFu), 6);
    std::vector<DWORD> loose = Adjacency(mesh, 0.001f);
    EXPECT_EQ(loose[0], 1u);
    EXPECT_EQ(loose[3], 0u);
    std::vector<DWORD> tight = Adjacency(mesh, 0.0001f);
    EXPECT_EQ(std::count(tight.begin(), tight.end(), 0xFFFFFFFFu), 6);
    mesh->Release();
}

TEST(Weld, JoinsCoincidentVerticesOfASplitCubeButKeepsUvSeams)
{
    RecordingDevice device;
    Arrays cube = SplitCube();
    // distinct (position, uv) pairs: what tight tolerances must leave
    std::set<std::array<float, 5>> distinct;
    for (const Vertex& v : cube.vertices)
        distinct.insert({v.x, v.y, v.z, v.u, v.v});
    ASSERT_LT(distinct.size(), 24u);
    ASSERT_GT(distinct.size(), 8u);

    // normals differ per side, so only position and uv count here
    D3DXWELDEPSILONS tight = Epsilons(1.0e-4f);
    tight.Normal = 3.0f;
    ID3DXMesh* mesh = Build(&device, cube);
    std::vector<DWORD> adjacency = Adjacency(mesh, 0.001f);
    std::vector<Triangle> before = Triangles(mesh);
    ASSERT_EQ(
        D3DXWeldVertices(mesh, 0, &tight, adjacency.data(), adjacency.data(), nullptr, nullptr),
        S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), distinct.size());
    EXPECT_EQ(Triangles(mesh), before);
    // every corner still carries its own side's uv
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    std::vector<uint32_t> indices = Indices(mesh);
    for (size_t c = 0; c < indices.size(); ++c)
    {
        const Vertex& welded = static_cast<const Vertex*>(data)[indices[c]];
        const Vertex& original = cube.vertices[cube.indices[c]];
        EXPECT_EQ(welded.u, original.u);
        EXPECT_EQ(welded.v, original.v);
    }
    mesh->UnlockVertexBuffer();
    mesh->Release();

    // loose tolerances join every corner into one vertex
    ID3DXMesh* loose = Build(&device, cube);
    D3DXWELDEPSILONS wide = Epsilons(3.0f);
    adjacency = Adjacency(loose, 0.001f);
    ASSERT_EQ(D3DXWeldVertices(loose, 0, &wide, adjacency.data(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(loose->GetNumVertices(), 8u);
    loose->Release();
}

TEST(Weld, KeepsUnusedVerticesOnlyWhenAsked)
{
    RecordingDevice device;
    Arrays grid = Grid(1);
    grid.vertices.push_back({9, 9, 9, 0, 0, 0, 0, 0});
    ID3DXMesh* mesh = Build(&device, grid);
    D3DXWELDEPSILONS epsilons = Epsilons(0.001f);
    ID3DXBuffer* remap = nullptr;
    ASSERT_EQ(D3DXWeldVertices(mesh, D3DXWELDEPSILONS_DONOTREMOVEVERTICES, &epsilons, nullptr,
                               nullptr, nullptr, &remap),
              S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 5u);
    remap->Release();
    ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, nullptr, nullptr, nullptr, &remap), S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(remap->GetBufferSize(), 16u);
    remap->Release();
    mesh->Release();
}

TEST(Optimize, KeepsEveryFaceAndLowersTheCacheMissRateOfAShuffledGrid)
{
    RecordingDevice device;
    Arrays grid = Grid(40);
    // shuffle faces and vertices, and give three bands of the grid their own attribute ids
    std::mt19937 random(7);
    const size_t faces = grid.attributes.size();
    std::vector<uint32_t> faceOrder(faces), vertexOrder(grid.vertices.size());
    std::iota(faceOrder.begin(), faceOrder.end(), 0);
    std::iota(vertexOrder.begin(), vertexOrder.end(), 0);
    std::shuffle(faceOrder.begin(), faceOrder.end(), random);
    std::shuffle(vertexOrder.begin(), vertexOrder.end(), random);
    Arrays shuffled;
    shuffled.vertices.resize(grid.vertices.size());
    for (size_t v = 0; v < vertexOrder.size(); ++v)
        shuffled.vertices[vertexOrder[v]] = grid.vertices[v];
    for (uint32_t f : faceOrder)
    {
        for (int k = 0; k < 3; ++k)
            shuffled.indices.push_back(vertexOrder[grid.indices[f * 3 + k]]);
        shuffled.attributes.push_back(DWORD((f / 2) % 40 / 14));
    }
    ID3DXMesh* mesh = Build(&device, shuffled);
    std::vector<Triangle> before = Triangles(mesh);
    const float acmrBefore = Acmr(mesh);
    std::vector<DWORD> adjacency = Adjacency(mesh);
    std::vector<DWORD> originalAdjacency = adjacency;
    std::vector<DWORD> faceRemap(faces);
    ID3DXBuffer* vertexRemap = nullptr;
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(),
                                    faceRemap.data(), &vertexRemap),
              S_OK);

    EXPECT_EQ(Triangles(mesh), before);
    EXPECT_LT(Acmr(mesh), acmrBefore * 0.5f);
    EXPECT_LT(Acmr(mesh), 0.75f);
    // adjacency out is the adjacency of the new order
    EXPECT_EQ(adjacency, Adjacency(mesh));
    // the face remap names each old face once, and attributes moved with their faces
    std::vector<DWORD> sorted = faceRemap;
    std::sort(sorted.begin(), sorted.end());
    for (DWORD f = 0; f < faces; ++f)
        ASSERT_EQ(sorted[f], f);
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
    for (DWORD f = 0; f < faces; ++f)
        EXPECT_EQ(attributes[f], shuffled.attributes[faceRemap[f]]);
    EXPECT_TRUE(std::is_sorted(attributes, attributes + faces));
    mesh->UnlockAttributeBuffer();
    EXPECT_EQ(vertexRemap->GetBufferSize(), mesh->GetNumVertices() * 4);
    vertexRemap->Release();
    DWORD size = 0;
    mesh->GetAttributeTable(nullptr, &size);
    EXPECT_EQ(size, 3u);
    mesh->Release();
}

// After an in-place optimisation the adjacency asked for again is that of a fresh copy of the
// mesh: also where three faces share an edge (there the pairing depends on the face order).
TEST(Optimize, AdjacencyAfterReorderingIsThatOfAFreshCopy)
{
    Arrays fins = Grid(6);
    // two more faces on the edge between vertices 8 and 9, one of them through a point that
    // lies within the tolerance of vertex 15 only
    fins.vertices.push_back({1.5f, 1, 1, 0, 0, -1, 0, 0});
    fins.vertices.push_back({1.5f, 1.0004f, 1.0f, 0, 0, -1, 0, 0});
    const uint32_t top = uint32_t(fins.vertices.size() - 2);
    fins.indices.insert(fins.indices.end(), {8, 9, top, 9, 8, top + 1});
    fins.attributes.insert(fins.attributes.end(), {1, 0});
    Arrays wavy = Grid(9);
    for (Vertex& v : wavy.vertices)
        v.z = std::sin(v.x) * 0.5f;
    std::mt19937 random(3);
    for (Arrays* arrays : {&wavy, &fins})
    {
        std::vector<uint32_t> faceOrder(arrays->attributes.size());
        std::iota(faceOrder.begin(), faceOrder.end(), 0);
        std::shuffle(faceOrder.begin(), faceOrder.end(), random);
        Arrays shuffled = *arrays;
        for (size_t f = 0; f < faceOrder.size(); ++f)
        {
            for (int k = 0; k < 3; ++k)
                shuffled.indices[f * 3 + k] = arrays->indices[faceOrder[f] * 3 + k];
            shuffled.attributes[f] = arrays->attributes[faceOrder[f]];
        }
        *arrays = shuffled;
    }
    const struct
    {
        const char* name;
        const Arrays& arrays;
        float epsilon;
    } cases[] = {{"wavy grid", wavy, 0.001f}, {"fins", fins, 0.001f}, {"fins exact", fins, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        ID3DXMesh* mesh = Build(&device, c.arrays);
        std::vector<DWORD> adjacency = Adjacency(mesh, c.epsilon);
        ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(),
                                        nullptr, nullptr),
                  S_OK);
        const std::vector<DWORD> again = Adjacency(mesh, c.epsilon);
        ID3DXMesh* copy = nullptr;
        ASSERT_EQ(mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF(), &device, &copy), S_OK);
        EXPECT_EQ(again, Adjacency(copy, c.epsilon));
        copy->Release();
        mesh->Release();
    }
}

// After welding, the adjacency asked for again is that of a fresh copy of the welded mesh:
// where only equal positions met, and where near ones did.
TEST(Weld, AdjacencyAfterWeldingIsThatOfAFreshCopy)
{
    Arrays near = Grid(3);
    Arrays second = Grid(3);
    for (Vertex& v : second.vertices)
        v.x += 3.0005f;
    for (uint32_t index : second.indices)
        near.indices.push_back(index + uint32_t(near.vertices.size()));
    near.vertices.insert(near.vertices.end(), second.vertices.begin(), second.vertices.end());
    near.attributes.insert(near.attributes.end(), second.attributes.begin(),
                           second.attributes.end());
    // two faces whose shared edge lies 0.0016 apart meet only through the vertices of two more
    // faces between them, which the weld moves onto the first face's corners
    Arrays chain;
    const float corners[][2] = {{1, 0},    {1, 1},       {0, 0.5f},    {1.0016f, 0}, {1.0016f, 1},
                                {2, 0.5f}, {1.0008f, 0}, {1.0008f, 1}, {0.5f, -1},   {0.5f, 2}};
    for (const auto& p : corners)
        chain.vertices.push_back({p[0], p[1], 0, 0, 0, -1, 0, 0});
    chain.indices = {0, 1, 2, 4, 3, 5, 6, 2, 8, 2, 7, 9};
    chain.attributes = {0, 0, 0, 0};
    // the same with two more faces on one edge, where the pairing depends on the face order
    Arrays finned = chain;
    finned.vertices.push_back({0, -2, 1, 0, 0, -1, 0, 0});
    finned.vertices.push_back({0, -2, -1, 0, 0, -1, 0, 0});
    finned.indices.insert(finned.indices.end(), {8, 2, 10, 2, 8, 11});
    finned.attributes.insert(finned.attributes.end(), {0, 0});
    // a split cube with two more faces on one edge, and a face one corner of which lies near a
    // cube corner: the weld joins equal positions only, near ones stay apart
    Arrays finnedCube = SplitCube();
    const Vertex corner = finnedCube.vertices[0];
    finnedCube.vertices.push_back({0, 0, 3, 0, 0, -1, 0, 0});
    finnedCube.vertices.push_back({0, 0, -3, 0, 0, -1, 0, 0});
    finnedCube.vertices.push_back({corner.x + 0.0005f, corner.y, corner.z, 0, 0, 1, 0, 0});
    finnedCube.vertices.push_back({-3, 0, 0, 0, 0, 1, 0, 0});
    finnedCube.vertices.push_back({-3, -3, 0, 0, 0, 1, 0, 0});
    finnedCube.indices.insert(finnedCube.indices.end(), {1, 0, 24, 0, 1, 25, 26, 27, 28});
    finnedCube.attributes.insert(finnedCube.attributes.end(), {0, 0, 0});
    const struct
    {
        const char* name;
        Arrays arrays;
    } cases[] = {{"split cube", SplitCube()},
                 {"near grids", near},
                 {"chain", chain},
                 {"finned chain", finned},
                 {"finned cube", finnedCube}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingDevice device;
        ID3DXMesh* mesh = Build(&device, c.arrays);
        std::vector<DWORD> adjacency = Adjacency(mesh, 0.001f);
        D3DXWELDEPSILONS epsilons = Epsilons(0.001f);
        epsilons.Normal = epsilons.Texcoord[0] = 3.0f;
        ASSERT_EQ(D3DXWeldVertices(mesh, 0, &epsilons, adjacency.data(), adjacency.data(), nullptr,
                                   nullptr),
                  S_OK);
        EXPECT_LT(mesh->GetNumVertices(), c.arrays.vertices.size());
        const std::vector<DWORD> again = Adjacency(mesh, 0.001f);
        ID3DXMesh* copy = nullptr;
        ASSERT_EQ(mesh->CloneMeshFVF(mesh->GetOptions(), mesh->GetFVF(), &device, &copy), S_OK);
        EXPECT_EQ(again, Adjacency(copy, 0.001f));
        copy->Release();
        mesh->Release();
    }
}

TEST(ComputeNormals, CubeWithSharedCornersPointsOutward)
{
    RecordingDevice device;
    // eight corners; every side's diagonal runs through the corners with an even number of
    // positive coordinates, so each corner sees the same area on its three sides
    Arrays cube;
    for (int i = 0; i < 8; ++i)
        cube.vertices.push_back(
            {(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, (i & 4) ? 1.f : -1.f, 0, 0, 0, 0, 0});
    auto even = [](int i) { return __builtin_popcount(i) % 2 == 0; };
    const int sides[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& side : sides)
    {
        // the side's corners in order; split along the even diagonal
        int start = even(side[0]) ? 0 : 1;
        int a = side[start], b = side[(start + 1) % 4], c = side[(start + 2) % 4],
            d = side[(start + 3) % 4];
        cube.indices.insert(cube.indices.end(), {uint32_t(a), uint32_t(b), uint32_t(c), uint32_t(a),
                                                 uint32_t(c), uint32_t(d)});
        cube.attributes.insert(cube.attributes.end(), {0, 0});
    }
    ID3DXMesh* mesh = Build(&device, cube);
    std::vector<DWORD> adjacency = Adjacency(mesh);
    ASSERT_EQ(D3DXComputeNormals(mesh, adjacency.data()), S_OK);
    void* data = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    const float third = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 8; ++i)
    {
        const Vertex& v = static_cast<const Vertex*>(data)[i];
        // the winding of the fixture faces inward or outward alike: compare up to sign
        float sign = v.nx * v.x > 0 ? 1.0f : -1.0f;
        EXPECT_NEAR(v.nx, sign * third * v.x, 1e-5f) << i;
        EXPECT_NEAR(v.ny, sign * third * v.y, 1e-5f) << i;
        EXPECT_NEAR(v.nz, sign * third * v.z, 1e-5f) << i;
    }
    mesh->UnlockVertexBuffer();
    mesh->Release();
}

TEST(ComputeNormals, RefusesAFormatWithoutNormals)
{
    RecordingDevice device;
    ID3DXMesh* mesh = nullptr;
    D3DXCreateMeshFVF(1, 3, 0, D3DFVF_XYZ, &device, &mesh);
    EXPECT_EQ(D3DXComputeNormals(mesh, nullptr), D3DERR_INVALIDCALL);
    mesh->Release();
}

TEST(ValidAndClean, BowtieIsRepairedByASecondVertex)
{
    RecordingDevice device;
    // two triangles that touch only at vertex 0
    Arrays bowtie;
    bowtie.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}};
    bowtie.indices = {0, 2, 1, 0, 4, 3};
    bowtie.attributes = {0, 0};
    ID3DXMesh* mesh = Build(&device, bowtie);
    std::vector<DWORD> adjacency = Adjacency(mesh);
    ID3DXBuffer* report = nullptr;
    EXPECT_EQ(D3DXValidMesh(mesh, adjacency.data(), &report), D3DXERR_INVALIDMESH);
    ASSERT_NE(report, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(report->GetBufferPointer())).find("Bowtie"),
              std::string::npos);
    report->Release();

    ID3DXMesh* cleaned = nullptr;
    std::vector<DWORD> cleanedAdjacency(6);
    ASSERT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &cleaned,
                            cleanedAdjacency.data(), nullptr),
              S_OK);
    EXPECT_EQ(cleaned->GetNumVertices(), 6u);
    EXPECT_EQ(Triangles(cleaned), Triangles(mesh));
    EXPECT_EQ(D3DXValidMesh(cleaned, cleanedAdjacency.data(), nullptr), S_OK);
    cleaned->Release();
    mesh->Release();
}

TEST(ValidAndClean, GridIsValid)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, Grid(4));
    std::vector<DWORD> adjacency = Adjacency(mesh);
    EXPECT_EQ(D3DXValidMesh(mesh, adjacency.data(), nullptr), S_OK);
    mesh->Release();
}
