/*
 * Checks progressive meshes: how far they simplify, what their levels contain, and that work
 * prepared ahead gives the same results as work done on demand. A typical test builds a plain mesh
 * from arrays, computes its adjacency, generates the progressive mesh, sets a face or vertex count
 * and clones the current level to inspect it. Surfaces are compared in two ways: Triangles ignores
 * the order of faces and vertices, while LevelsDigest hashes the raw bytes and so notices
 * reordering too. The caller releases what Build, Generate and CurrentLevel return.
 */
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/pmesh_preparation.h"
#include "tests/platform/d3dx9/mesh/mesh_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace mesh_fixtures;
using test_support::RecordingDevice;

namespace
{

// Three entries per face, one for each edge, with 0xFFFFFFFF for an edge that has no neighbour. An
// epsilon of 0 joins only vertices at equal positions, so surfaces whose matching corners differ
// by rounding need a call of their own.
std::vector<DWORD> Adjacency(ID3DXBaseMesh* mesh)
{
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    EXPECT_EQ(mesh->GenerateAdjacency(0.0f, adjacency.data()), S_OK);
    return adjacency;
}

// The current level of a progressive mesh as a plain mesh.
ID3DXMesh* CurrentLevel(ID3DXPMesh* pmesh, IDirect3DDevice9* device)
{
    // Cloned with 32-bit indices whatever the source has, so that callers can read three 4-byte
    // indices per face. The result may be null when cloning fails, since EXPECT_EQ does not stop
    // the test.
    ID3DXMesh* plain = nullptr;
    EXPECT_EQ(
        pmesh->CloneMeshFVF(D3DXMESH_MANAGED | D3DXMESH_32BIT, pmesh->GetFVF(), device, &plain),
        S_OK);
    return plain;
}

// The minimum counts faces or vertices, depending on options. The two null arguments leave out
// attribute weights and vertex weights, so the defaults apply. The caller owns the result.
ID3DXPMesh* Generate(ID3DXMesh* mesh, DWORD minimum, DWORD options = D3DXMESHSIMP_FACE)
{
    std::vector<DWORD> adjacency = Adjacency(mesh);
    ID3DXPMesh* pmesh = nullptr;
    EXPECT_EQ(D3DXGeneratePMesh(mesh, adjacency.data(), nullptr, nullptr, minimum, options, &pmesh),
              S_OK);
    return pmesh;
}

} // namespace

TEST(ProgressiveMesh, SphereSimplifiesToItsMinimumAndBack)
{
    RecordingDevice device;
    Arrays sphere = Sphere(16, 24);
    ID3DXMesh* mesh = Build(&device, sphere);
    const DWORD faces = mesh->GetNumFaces();
    ID3DXPMesh* pmesh = Generate(mesh, 50);
    ASSERT_NE(pmesh, nullptr);
    EXPECT_EQ(pmesh->GetMaxFaces(), faces);
    EXPECT_EQ(pmesh->GetNumFaces(), faces);
    EXPECT_EQ(pmesh->GetMaxVertices(), mesh->GetNumVertices());
    EXPECT_GE(pmesh->GetMinFaces(), 50u);
    EXPECT_LE(pmesh->GetMinFaces(), 51u);

    for (DWORD target : {DWORD(0), DWORD(faces / 2), DWORD(200)})
    {
        ASSERT_EQ(pmesh->SetNumFaces(target), S_OK);
        // A target below the minimum is raised to it. A collapse on a closed surface takes two
        // faces away, so the level may lie up to two faces under the target but not over it.
        EXPECT_LE(pmesh->GetNumFaces(), std::max(target, pmesh->GetMinFaces()));
        EXPECT_GE(pmesh->GetNumFaces() + 2, std::max(target, pmesh->GetMinFaces()));
        ID3DXMesh* level = CurrentLevel(pmesh, &device);
        // closed at every level: every edge has a neighbour
        std::vector<DWORD> adjacency = Adjacency(level);
        EXPECT_EQ(std::count(adjacency.begin(), adjacency.end(), 0xFFFFFFFFu), 0) << target;
        // the halves stay apart: attribute 0 above the equator, 1 below, both present
        std::vector<Triangle> triangles = Triangles(level);
        int perAttribute[2] = {0, 0};
        for (const Triangle& t : triangles)
        {
            int attribute = int(t[9]);
            ++perAttribute[attribute];
            // The corners' y values stand at 1, 4 and 7. Sphere sets the ring at the equator to
            // exactly 0, and the small tolerance lets corners on it count for either half.
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(attribute == 0 ? t[k * 3 + 1] >= -1e-6f : t[k * 3 + 1] <= 1e-6f);
        }
        EXPECT_GT(perAttribute[0], 0);
        EXPECT_GT(perAttribute[1], 0);
        level->Release();
    }

    // the maximum is the original surface again
    ASSERT_EQ(pmesh->SetNumFaces(faces), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), faces);
    EXPECT_EQ(pmesh->GetNumVertices(), mesh->GetNumVertices());
    ID3DXMesh* restored = CurrentLevel(pmesh, &device);
    // Triangles sorts the faces and starts each at its smallest corner, so the face order may
    // differ, but positions and attribute ids have to match exactly.
    EXPECT_EQ(Triangles(restored), Triangles(mesh));
    restored->Release();
    pmesh->Release();
    mesh->Release();
    EXPECT_EQ(device.LiveResources(), 0);
}

TEST(ProgressiveMesh, VertexMinimumAndVertexLevels)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, Sphere(10, 12));
    ID3DXPMesh* pmesh = Generate(mesh, 20, D3DXMESHSIMP_VERTEX);
    ASSERT_NE(pmesh, nullptr);
    EXPECT_EQ(pmesh->GetMinVertices(), 20u);
    ASSERT_EQ(pmesh->SetNumVertices(40), S_OK);
    EXPECT_EQ(pmesh->GetNumVertices(), 40u);
    // a closed surface: faces = 2 * vertices - 4
    EXPECT_EQ(pmesh->GetNumFaces(), 76u);
    // Counts outside the range are clamped: 1 gives the minimum of 20, and 100000 gives the full
    // 110 vertices.
    pmesh->SetNumVertices(1);
    EXPECT_EQ(pmesh->GetNumVertices(), 20u);
    pmesh->SetNumVertices(100000);
    EXPECT_EQ(pmesh->GetNumVertices(), mesh->GetNumVertices());
    pmesh->Release();
    mesh->Release();
}

TEST(ProgressiveMesh, MinimumAboveTheMeshCannotSimplify)
{
    RecordingDevice device;
    Arrays triangle;
    triangle.vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    triangle.indices = {0, 1, 2};
    triangle.attributes = {4};
    ID3DXMesh* mesh = Build(&device, triangle, D3DXMESH_MANAGED);
    ID3DXPMesh* pmesh = Generate(mesh, 50);
    ASSERT_NE(pmesh, nullptr);
    // With one face and a minimum of 50 there is nothing to collapse, so minimum and maximum are
    // both the mesh's own face count.
    EXPECT_EQ(pmesh->GetMinFaces(), 1u);
    EXPECT_EQ(pmesh->GetMaxFaces(), 1u);
    EXPECT_EQ(pmesh->SetNumFaces(0), S_OK);
    EXPECT_EQ(pmesh->GetNumFaces(), 1u);
    device.ClearLog();
    pmesh->DrawSubset(4);
    EXPECT_EQ(device.Draws().size(), 1u);
    pmesh->DrawSubset(0);
    // The log is not cleared in between: the count stays at 1 because no face has id 0.
    EXPECT_EQ(device.Draws().size(), 1u);
    pmesh->Release();
    mesh->Release();
}

TEST(ProgressiveMesh, DrawSubsetDrawsTheCurrentFacesOfTheId)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, Sphere(8, 8));
    ID3DXPMesh* pmesh = Generate(mesh, 20);
    pmesh->SetNumFaces(60);
    device.ClearLog();
    pmesh->DrawSubset(0);
    pmesh->DrawSubset(1);
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[0].primitiveCount + device.Draws()[1].primitiveCount,
              pmesh->GetNumFaces());
    EXPECT_EQ(device.Draws()[0].numVertices, pmesh->GetNumVertices());
    pmesh->Release();
    mesh->Release();
}

TEST(ProgressiveMesh, OptimizeBaseLodKeepsEveryLevel)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, Sphere(12, 16));
    ID3DXPMesh* pmesh = Generate(mesh, 30);
    std::map<DWORD, std::vector<Triangle>> levels;
    // The sphere has 352 faces, so 1000 is clamped to the full mesh; the map still keeps it under
    // 1000, which the second loop asks for again.
    for (DWORD faces : {30u, 100u, 1000u})
    {
        pmesh->SetNumFaces(faces);
        ID3DXMesh* level = CurrentLevel(pmesh, &device);
        levels[faces] = Triangles(level);
        level->Release();
    }
    std::vector<DWORD> remap(pmesh->GetMaxFaces());
    ASSERT_EQ(pmesh->OptimizeBaseLOD(D3DXMESHOPT_VERTEXCACHE, remap.data()), S_OK);
    for (auto& [faces, triangles] : levels)
    {
        pmesh->SetNumFaces(faces);
        ID3DXMesh* level = CurrentLevel(pmesh, &device);
        EXPECT_EQ(Triangles(level), triangles) << faces;
        level->Release();
    }
    pmesh->Release();
    mesh->Release();
}

TEST(ProgressiveMesh, CleanedTwoSidedQuadSimplifies)
{
    RecordingDevice device;
    const Arrays quad = TwoSidedQuad();
    ID3DXMesh* mesh = Build(&device, quad);
    std::vector<DWORD> adjacency = Adjacency(mesh);
    // The back-to-back faces share the same four vertices, which makes the mesh invalid for
    // simplification.
    ASSERT_EQ(D3DXValidMesh(mesh, adjacency.data(), nullptr), D3DXERR_INVALIDMESH);

    ID3DXMesh* cleaned = nullptr;
    std::vector<DWORD> cleanedAdjacency(adjacency.size());
    ASSERT_EQ(D3DXCleanMesh(D3DXCLEAN_SIMPLIFICATION, mesh, adjacency.data(), &cleaned,
                            cleanedAdjacency.data(), nullptr),
              S_OK);
    // Cleaning gives each side its own copy of the four vertices: 8 in all, with positions and
    // faces unchanged.
    EXPECT_EQ(cleaned->GetNumVertices(), 8u);
    EXPECT_EQ(Triangles(cleaned), Triangles(mesh));
    EXPECT_EQ(D3DXValidMesh(cleaned, cleanedAdjacency.data(), nullptr), S_OK);

    ID3DXPMesh* pmesh = nullptr;
    ASSERT_EQ(D3DXGeneratePMesh(cleaned, cleanedAdjacency.data(), nullptr, nullptr, 2,
                                D3DXMESHSIMP_FACE, &pmesh),
              S_OK);
    EXPECT_EQ(pmesh->GetMaxFaces(), 4u);
    EXPECT_EQ(pmesh->GetMinFaces(), 2u);
    pmesh->SetNumFaces(2);
    ID3DXMesh* level = CurrentLevel(pmesh, &device);
    // each side keeps one triangle
    std::vector<Triangle> triangles = Triangles(level);
    ASSERT_EQ(triangles.size(), 2u);
    level->Release();
    pmesh->Release();
    cleaned->Release();
    mesh->Release();
}

TEST(ProgressiveMesh, TextureSeamStaysClosed)
{
    RecordingDevice device;
    // a grid folded into an open tube whose first and last columns meet with different uvs
    const int n = 12;
    Arrays tube = Grid(n);
    for (Vertex& v : tube.vertices)
    {
        // Column x = 12 ends at a full turn, where rounding keeps its positions from matching
        // column 0 exactly.
        float angle = 2 * 3.14159265f * v.x / float(n);
        float height = v.y;
        v = {std::cos(angle),
             height,
             std::sin(angle),
             std::cos(angle),
             0,
             std::sin(angle),
             v.u,
             v.v};
    }
    ID3DXMesh* mesh = Build(&device, tube);
    std::vector<DWORD> adjacency(mesh->GetNumFaces() * 3);
    // The tolerance of 0.001 joins the two columns across that rounding gap. The Adjacency helper
    // uses 0 and would leave the seam open.
    mesh->GenerateAdjacency(0.001f, adjacency.data());
    ID3DXPMesh* pmesh = nullptr;
    ASSERT_EQ(
        D3DXGeneratePMesh(mesh, adjacency.data(), nullptr, nullptr, 60, D3DXMESHSIMP_FACE, &pmesh),
        S_OK);
    // The full tube has 288 faces, and more than half of them must be able to go: the seam must
    // not block simplification.
    EXPECT_LT(pmesh->GetMinFaces(), DWORD(2 * n * n / 2));
    pmesh->SetNumFaces(0);
    ID3DXMesh* level = CurrentLevel(pmesh, &device);
    // positions shared across the seam: the tube has open edges only at its two rims
    std::vector<DWORD> levelAdjacency(level->GetNumFaces() * 3);
    level->GenerateAdjacency(0.001f, levelAdjacency.data());
    size_t open = std::count(levelAdjacency.begin(), levelAdjacency.end(), 0xFFFFFFFFu);
    std::vector<Triangle> triangles = Triangles(level);
    size_t rimEdges = 0;
    for (const Triangle& t : triangles)
        for (int k = 0; k < 3; ++k)
        {
            const float ya = t[k * 3 + 1], yb = t[((k + 1) % 3) * 3 + 1];
            // Rim heights are whole numbers, 0 and 12, so exact comparison works. An open edge
            // away from the rims would be in open but not in rimEdges, and the two counts would
            // differ.
            if ((ya == 0 && yb == 0) || (ya == float(n) && yb == float(n))) ++rimEdges;
        }
    EXPECT_EQ(open, rimEdges);
    level->Release();
    pmesh->Release();
    mesh->Release();
}

namespace
{

// A wavy grid with a texture seam down the middle and a second attribute on its right half.
Arrays SeamedWavyGrid(int n)
{
    Arrays grid = Grid(n);
    for (Vertex& v : grid.vertices)
        v.z = std::sin(v.x * 0.7f) * std::cos(v.y * 0.4f);
    // f / 2 is the quad and its remainder by n the column: for n = 12, face 12 is in quad 6,
    // column 6, the first of the right half.
    for (size_t f = 0; f < grid.attributes.size(); ++f)
        if ((f / 2) % n >= size_t(n / 2)) grid.attributes[f] = 1;
    // the faces right of the seam use copies of the seam's vertices with their own coordinates
    const uint32_t seam = uint32_t(n / 2);
    // Maps a seam vertex to its copy, so that right-hand faces that met at a vertex still share
    // one. A seam vertex is copied once: n = 12 gives 13 copies, placed after the 169 grid
    // vertices.
    std::map<uint32_t, uint32_t> copies;
    for (size_t f = 0; f < grid.attributes.size(); ++f)
    {
        if (grid.attributes[f] != 1) continue;
        for (int k = 0; k < 3; ++k)
        {
            uint32_t& index = grid.indices[f * 3 + k];
            // The index is still a grid number here, since each slot is visited once, so the
            // remainder gives the column: for n = 12, index 19 is column 6.
            if (index % (n + 1) != seam) continue;
            auto found = copies.find(index);
            if (found == copies.end())
            {
                Vertex copy = grid.vertices[index];
                copy.u += 0.5f;
                // The size is taken before push_back, when it is the index the copy is about to
                // get.
                found = copies.emplace(index, uint32_t(grid.vertices.size())).first;
                grid.vertices.push_back(copy);
            }
            index = found->second;
        }
    }
    return grid;
}

// FNV-1a over the bytes of every level (or of every step-th face count) from the largest to the
// smallest: the face and vertex counts, the indices and the vertices.
uint64_t LevelsDigest(ID3DXPMesh* pmesh, IDirect3DDevice9* device, DWORD step = 1)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    auto add = [&](const void* data, size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3ull;
    };
    const DWORD bounds[4] = {pmesh->GetMinFaces(), pmesh->GetMaxFaces(), pmesh->GetMinVertices(),
                             pmesh->GetMaxVertices()};
    add(bounds, sizeof bounds);
    // faces + 1 > minimum means faces >= minimum. The step ends at 0 instead of wrapping below it,
    // and faces > 0 then stops the loop.
    for (DWORD faces = pmesh->GetMaxFaces(); faces + 1 > pmesh->GetMinFaces() && faces > 0;
         faces = faces > step ? faces - step : 0)
    {
        EXPECT_EQ(pmesh->SetNumFaces(faces), S_OK);
        ID3DXMesh* level = CurrentLevel(pmesh, device);
        if (!level) return 0;
        const DWORD counts[2] = {level->GetNumFaces(), level->GetNumVertices()};
        add(counts, sizeof counts);
        void* data = nullptr;
        level->LockIndexBuffer(0, &data);
        add(data, size_t(counts[0]) * 12);
        level->UnlockIndexBuffer();
        level->LockVertexBuffer(0, &data);
        add(data, size_t(counts[1]) * level->GetNumBytesPerVertex());
        level->UnlockVertexBuffer();
        DWORD* attributes = nullptr;
        level->LockAttributeBuffer(0, &attributes);
        // The attribute ids are hashed too, so a face that moves to another subset changes the
        // digest.
        add(attributes, size_t(counts[0]) * 4);
        level->UnlockAttributeBuffer();
        level->Release();
    }
    return hash;
}

} // namespace

// The collapse order of the simplifier, pinned level by level on a few surfaces.
TEST(ProgressiveMesh, EveryLevelStaysAsGenerated)
{
    RecordingDevice device;
    // The digests cover raw bytes: a different order of faces or vertices, or a coordinate off by
    // one bit, changes them even where the surface looks the same. Changing a fixture or the hash
    // therefore calls for new values.
    const struct
    {
        const char* name;
        Arrays arrays;
        DWORD minimum;
        DWORD options;
        uint64_t digest;
    } cases[] = {
        {"sphere", Sphere(12, 16), 20, D3DXMESHSIMP_FACE, 1146060839369383747ull},
        {"seamed wavy grid", SeamedWavyGrid(12), 30, D3DXMESHSIMP_FACE, 10171216083591440655ull},
        {"seamed wavy grid by vertices", SeamedWavyGrid(9), 12, D3DXMESHSIMP_VERTEX,
         11869972158896725590ull},
        {"split cube", SplitCube(), 4, D3DXMESHSIMP_FACE, 7149238193342506545ull},
    };
    for (const auto& c : cases)
    {
        ID3DXMesh* mesh = Build(&device, c.arrays);
        ID3DXPMesh* pmesh = Generate(mesh, c.minimum, c.options);
        ASSERT_NE(pmesh, nullptr) << c.name;
        EXPECT_EQ(LevelsDigest(pmesh, &device), c.digest) << c.name;
        pmesh->Release();
        mesh->Release();
    }
}

// A mesh large enough to have its first quadrics and candidates found on worker threads keeps
// the collapses it had when they were found on one.
TEST(ProgressiveMesh, LargeMeshLevelsStayAsGenerated)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, SeamedWavyGrid(140));
    ID3DXPMesh* pmesh = Generate(mesh, 50);
    ASSERT_NE(pmesh, nullptr);
    // The grid has 2 * 140 * 140 = 39200 faces, so the digest takes every 997th face count, about
    // forty levels, instead of hashing them all.
    EXPECT_EQ(LevelsDigest(pmesh, &device, 997), 10131073966770777402ull);
    pmesh->Release();
    mesh->Release();
}

// Meshes prepared together on any number of threads give the progressive meshes of meshes
// simplified one by one; a mesh changed after its preparation is simplified afresh.
TEST(ProgressiveMesh, PreparedOnWorkersLikeAlone)
{
    RecordingDevice device;
    const std::vector<Arrays> surfaces = {Sphere(12, 16), SeamedWavyGrid(12), SeamedWavyGrid(7),
                                          Sphere(6, 9), SplitCube()};
    // The reference digests come first, before anything is prepared. SplitCube has 12 faces, fewer
    // than the minimum of 20, so its digest covers a single level.
    std::vector<uint64_t> alone;
    for (const Arrays& arrays : surfaces)
    {
        ID3DXMesh* mesh = Build(&device, arrays);
        ID3DXPMesh* pmesh = Generate(mesh, 20);
        ASSERT_NE(pmesh, nullptr);
        alone.push_back(LevelsDigest(pmesh, &device));
        pmesh->Release();
        mesh->Release();
    }
    // One thread, fewer threads than the five meshes, and more threads than meshes.
    for (unsigned threads : {1u, 3u, 16u})
    {
        SCOPED_TRACE(threads);
        std::vector<ID3DXMesh*> meshes;
        std::vector<std::vector<DWORD>> adjacency;
        std::vector<D3DXPMESHPREPARATION> preparations;
        for (const Arrays& arrays : surfaces)
        {
            meshes.push_back(Build(&device, arrays));
            adjacency.push_back(Adjacency(meshes.back()));
        }
        // The preparations hold raw pointers into adjacency, which therefore has to be complete
        // first and stay alive. The same mesh, adjacency, minimum and options go to
        // D3DXGeneratePMesh below, so that the plans can fit.
        for (size_t i = 0; i < meshes.size(); ++i)
            preparations.push_back(
                {meshes[i], adjacency[i].data(), nullptr, 20, D3DXMESHSIMP_FACE, false, 0.0f});
        D3DXPreparePMeshes(preparations.data(), preparations.size(), threads);
        // the last mesh changes after its preparation: its plan no longer fits
        void* data = nullptr;
        ASSERT_EQ(meshes.back()->LockVertexBuffer(0, &data), S_OK);
        // Moves one corner of the cube. Its digest hashes the vertices, so the result must differ
        // from the reference even though the cube has no collapses.
        static_cast<Vertex*>(data)[0].x += 0.25f;
        meshes.back()->UnlockVertexBuffer();
        for (size_t i = 0; i < meshes.size(); ++i)
        {
            ID3DXPMesh* pmesh = nullptr;
            ASSERT_EQ(D3DXGeneratePMesh(meshes[i], adjacency[i].data(), nullptr, nullptr, 20,
                                        D3DXMESHSIMP_FACE, &pmesh),
                      S_OK);
            const uint64_t digest = LevelsDigest(pmesh, &device);
            if (i + 1 < meshes.size())
                EXPECT_EQ(digest, alone[i]) << i;
            else
                EXPECT_NE(digest, alone[i]);
            pmesh->Release();
            meshes[i]->Release();
        }
    }
}

namespace
{

// The adjacencies of a progressive mesh as made, after its base level is optimised, and at half
// its faces.
std::vector<std::vector<DWORD>> AdjacenciesOf(ID3DXPMesh* pmesh)
{
    std::vector<std::vector<DWORD>> out;
    auto add = [&]
    {
        out.emplace_back(size_t(pmesh->GetNumFaces()) * 3);
        EXPECT_EQ(pmesh->GenerateAdjacency(0.001f, out.back().data()), S_OK);
    };
    add();
    EXPECT_EQ(pmesh->OptimizeBaseLOD(D3DXMESHOPT_VERTEXCACHE, nullptr), S_OK);
    add();
    EXPECT_EQ(pmesh->SetNumFaces(pmesh->GetMaxFaces() / 2), S_OK);
    add();
    // Going back up gives a fourth adjacency, which shows whether a change of level disturbs the
    // one of the optimised base level.
    EXPECT_EQ(pmesh->SetNumFaces(pmesh->GetMaxFaces()), S_OK);
    add();
    return out;
}

} // namespace

// The base level's order and adjacency made ahead with the plan are the ones the progressive
// mesh would make.
TEST(ProgressiveMesh, BaseLevelMadeAheadIsAsMadeLater)
{
    RecordingDevice device;
    for (const Arrays& arrays : {Sphere(12, 16), SeamedWavyGrid(12), SplitCube()})
    {
        ID3DXMesh* mesh = Build(&device, arrays);
        std::vector<DWORD> adjacency = Adjacency(mesh);
        // half the faces stay: the base level's optimisation moves many of them
        const DWORD minimum = mesh->GetNumFaces() / 2;
        // Generated before the preparation below, so it cannot draw on a plan.
        ID3DXPMesh* alone = Generate(mesh, minimum);
        ASSERT_NE(alone, nullptr);
        // Here the base level is made ahead as well, and 0.001 is the epsilon that AdjacenciesOf
        // uses; the two have to agree for the prepared adjacency to be the one asked for.
        const D3DXPMESHPREPARATION preparation{
            mesh, adjacency.data(), nullptr, minimum, D3DXMESHSIMP_FACE, true, 0.001f};
        D3DXPreparePMeshes(&preparation, 1, 1);
        ID3DXPMesh* prepared = nullptr;
        ASSERT_EQ(D3DXGeneratePMesh(mesh, adjacency.data(), nullptr, nullptr, minimum,
                                    D3DXMESHSIMP_FACE, &prepared),
                  S_OK);
        // AdjacenciesOf optimises the base level of both meshes, so the digests after it compare
        // optimised levels. Swapping the two checks would compare the levels as generated.
        EXPECT_EQ(AdjacenciesOf(prepared), AdjacenciesOf(alone));
        EXPECT_EQ(LevelsDigest(prepared, &device), LevelsDigest(alone, &device));
        prepared->Release();
        alone->Release();
        mesh->Release();
    }
}

// The validation made ahead with the plan answers as validating the mesh itself, until the mesh
// changes.
TEST(ProgressiveMesh, ValidatedAheadIsAsValidatedLater)
{
    RecordingDevice device;
    const Arrays twoSided = TwoSidedQuad();
    // Two triangles that meet in vertex 0 alone, so the faces around that vertex form two separate
    // fans.
    Arrays bowtie;
    bowtie.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}};
    bowtie.indices = {0, 2, 1, 0, 4, 3};
    bowtie.attributes = {0, 0};
    const struct
    {
        Arrays arrays;
        HRESULT expected;
    } cases[] = {{Grid(4), S_OK},
                 {Sphere(8, 12), S_OK},
                 {twoSided, D3DXERR_INVALIDMESH},
                 {bowtie, D3DXERR_INVALIDMESH}};
    for (const auto& c : cases)
    {
        ID3DXMesh* mesh = Build(&device, c.arrays);
        std::vector<DWORD> adjacency = Adjacency(mesh);
        // Validated once without a plan, so that the answer after the preparation can be held
        // against it.
        ASSERT_EQ(D3DXValidMesh(mesh, adjacency.data(), nullptr), c.expected);
        const D3DXPMESHPREPARATION preparation{
            mesh, adjacency.data(), nullptr, 1, D3DXMESHSIMP_FACE, false, 0.0f};
        D3DXPreparePMeshes(&preparation, 1, 1);
        EXPECT_EQ(D3DXValidMesh(mesh, adjacency.data(), nullptr), c.expected);

        // the first face turned into the second one reversed: the plan no longer fits
        DWORD* indices = nullptr;
        const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
        ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), S_OK);
        for (int k = 0; k < 3; ++k)
        {
            // Gives 3, 5, 4 for k = 0, 1, 2: the second face's corners with the winding reversed,
            // leaving the two faces back to back on the same vertices.
            const int from = 3 + (3 - k) % 3;
            if (wide)
                indices[k] = indices[from];
            else
                reinterpret_cast<WORD*>(indices)[k] = reinterpret_cast<WORD*>(indices)[from];
        }
        mesh->UnlockIndexBuffer();
        // The adjacency is worked out again because the indices changed. For the grid and the
        // sphere the answer has to turn from valid to invalid, which an answer kept from the
        // preparation would not give.
        EXPECT_EQ(D3DXValidMesh(mesh, Adjacency(mesh).data(), nullptr), D3DXERR_INVALIDMESH);
        mesh->Release();
    }
}
