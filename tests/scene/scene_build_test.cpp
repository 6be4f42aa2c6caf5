/*
 * Builds meshes from surfaces at two levels. The first tests hand hand-made surfaces straight to
 * the scene's triangle and vertex steps and read the mesh buffers back. The later ones write a
 * whole file with iwf_writer, load it through the fixture and inspect the resulting tables of
 * materials, textures, attributes and meshes. Both levels cover input that is dropped quietly as
 * well as input that fails the load.
 */
#include "iwf/iwf_reader.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace scene_fixtures;

// Reads the index buffer as 16-bit values from the given face to the end, so it suits only meshes
// with two-byte indices.
std::vector<uint32_t> IndicesOf(IndexedMesh& mesh, uint32_t firstFace)
{
    std::vector<uint32_t> out;
    const auto* data = reinterpret_cast<const uint16_t*>(mesh.GetIndexData());
    for (uint32_t i = firstFace * 3; i < mesh.GetFaceCount() * 3; ++i)
        out.push_back(data[i]);
    return out;
}

// Makes a surface with blank vertices and no texture coordinates. An empty index list stands for
// an unindexed surface.
IwfSurfaceData SurfaceOf(uint8_t kind, std::vector<uint32_t> indices, uint16_t vertexCount)
{
    IwfSurfaceData surface;
    surface.indices = std::move(indices);
    // Counted from the member, because the parameter has been moved from by now.
    surface.indexCount = uint16_t(surface.indices.size());
    surface.indexFlags = uint8_t(kind | 1);
    surface.vertexFlags = uint8_t(kind | 1); // the low bit is not part of the kind
    surface.vertexCount = vertexCount;
    surface.vertices.resize(vertexCount);
    return surface;
}

TEST(SceneSurfaceTest, TriangulatesStripsListsAndFansAfterTheVerticesAlreadyThere)
{
    const std::vector<uint32_t> five = {10, 11, 12, 13, 14};
    // Expected indices are relative to the surface. Every second strip triangle swaps its last two
    // corners to keep the winding: 10 11 12, then 11 13 12. A list drops an incomplete last
    // triangle, so 7 indices give 2 faces. A strip that is too short or an unknown kind adds no
    // faces, yet the call still succeeds.
    const struct
    {
        const char* name;
        uint8_t kind;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"strip", 4, five, {10, 11, 12, 11, 13, 12, 12, 13, 14}},
        {"fan", 16, five, {10, 11, 12, 10, 12, 13, 10, 13, 14}},
        {"list of 7", 8, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}},
        {"strip of 2", 4, {0, 1}, {}},
        {"unknown kind", 32, five, {}},
    };
    Scene scene;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IndexedMesh mesh;
        mesh.SetVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2);
        // The 100 vertices already there shift each index by 100, so 10 becomes 110. The surface's
        // own vertices are not added here, which shows that the base is the vertex count at the
        // time of the call.
        ASSERT_EQ(mesh.AddVertices(100, nullptr), 0);
        const IwfSurfaceData surface = SurfaceOf(c.kind, c.indices, 15);
        ASSERT_TRUE(scene.AddSurfaceTriangles(mesh, surface, 7, false));
        std::vector<uint32_t> expected = c.expected;
        for (uint32_t& index : expected)
            index += 100;
        EXPECT_EQ(IndicesOf(mesh, 0), expected);
        // Each new face carries the attribute id passed in, 7.
        for (uint32_t f = 0; f < mesh.faceCount; ++f)
            EXPECT_EQ(mesh.attributeIds[f], 7u);
    }
}

TEST(SceneSurfaceTest, UnindexedListsNumberTheirVerticesAndTwoSidedCopiesAreReversed)
{
    Scene scene;
    IndexedMesh mesh;
    mesh.SetVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2);
    ASSERT_EQ(mesh.AddVertices(4, nullptr), 0);
    IwfSurfaceData surface = SurfaceOf(8, {}, 6);
    // Both calls number from 4, since no vertices are added in between. The first gives 4 5 6 and
    // 7 8 9; the second, with the last argument true, gives the same triangles backwards: 6 5 4
    // and 9 8 7.
    ASSERT_TRUE(scene.AddSurfaceTriangles(mesh, surface, 0, false));
    ASSERT_TRUE(scene.AddSurfaceTriangles(mesh, surface, 0, true));
    EXPECT_EQ(IndicesOf(mesh, 0), (std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 6, 5, 4, 9, 8, 7}));
}

TEST(SceneSurfaceTest, TexCoordsComeFromATwoFloatFirstSetOnly)
{
    Scene scene;
    // The values 0.25 and 0.75 are written in the three-float case too, so the zeros expected
    // there show that such a set is ignored and not cut down to two.
    const struct
    {
        const char* name;
        std::vector<uint8_t> sizes;
        float u, v;
    } cases[] = {
        {"two floats", {2}, 0.25f, 0.75f}, {"three floats", {3}, 0, 0}, {"none", {}, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IwfSurfaceData surface = SurfaceOf(8, {}, 1);
        surface.texCoordSetCount = uint8_t(c.sizes.size());
        surface.texCoordSetSizes = c.sizes;
        IwfVertexData& vertex = surface.vertices[0];
        vertex.position[0] = 5, vertex.normal[1] = 1;
        if (!c.sizes.empty())
        {
            // The layout has to be set before TexCoords can be written to.
            ASSERT_TRUE(vertex.SetTexCoordLayout(1, c.sizes.data()));
            vertex.TexCoords(0)[0] = 0.25f, vertex.TexCoords(0)[1] = 0.75f;
        }
        IndexedMesh mesh;
        mesh.SetVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2);
        ASSERT_TRUE(scene.AddSurfaceVertices(mesh, surface));
        // A vertex is eight floats: position at 0 to 2, normal at 3 to 5, texture coordinates at 6
        // and 7. So v[4] is the y of the normal.
        const auto* v = reinterpret_cast<const float*>(mesh.GetVertexData());
        EXPECT_EQ(v[0], 5.0f);
        EXPECT_EQ(v[4], 1.0f);
        EXPECT_EQ(v[6], c.u);
        EXPECT_EQ(v[7], c.v);
    }
}

using SceneBuildTest = SceneFixture;

TEST_F(SceneBuildTest, BindsSurfacesToMaterialsAndTexturesAndDropsIndicesOutOfRange)
{
    WriteSolidPng(folder.Path("a.png"), 0xFF0000FF);
    WriteSolidPng(folder.Path("b.png"), 0x00FF00FF);
    iwf_writer::File file;
    iwf_writer::Material red, green;
    // Each colour sets a different channel to a different value, so a mix-up between them would
    // show.
    red.diffuse[0] = 1, red.ambient[1] = 0.5f, red.emissive[2] = 0.25f, red.specular[0] = 0.125f;
    red.power = 8;
    green.diffuse[1] = 1;
    file.Add(iwf_writer::MaterialsChunk({red, green}));
    iwf_writer::Texture a, embedded, b;
    a.name = "a.png";
    embedded.source = 0;
    embedded.name = "inside";
    b.name = "b.png";
    file.Add(iwf_writer::TexturesChunk({a, embedded, b}));
    // The last two arguments are material and texture. With two entries in each table, material 3
    // and texture 5 are out of range, and the last quad names neither.
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0, 0, 0), MakeQuad(1, 0, 2, 1, 0, 3, 1),
                     MakeQuad(2, 0, 3, 1, 0, 1, 5), MakeQuad(3, 0, 4, 1, 0)}));
    ASSERT_TRUE(Load(file));

    ASSERT_EQ(scene->materialCount, 2u);
    const D3DMATERIAL9& m = scene->materials[0];
    EXPECT_EQ(m.Diffuse.r, 1.0f);
    EXPECT_EQ(m.Ambient.g, 0.5f);
    EXPECT_EQ(m.Emissive.b, 0.25f);
    EXPECT_EQ(m.Specular.r, 0.125f);
    EXPECT_EQ(m.Power, 8.0f);
    ASSERT_EQ(scene->textureCount, 2u); // only external files get entries
    EXPECT_STREQ(scene->textures[1]->name, "b.png");

    ASSERT_EQ(scene->attributeCount, 4u);
    // Pairs of texture and material, the reverse of the argument order of MakeQuad. An index out
    // of range becomes -1 while the valid half is kept: material 3 with texture 1 gives {1, -1}.
    const int32_t expected[4][2] = {{0, 0}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(scene->attributes[i].textureIndex, expected[i][0]) << i;
        EXPECT_EQ(scene->attributes[i].materialIndex, expected[i][1]) << i;
    }
    ASSERT_EQ(scene->staticMeshCount, 1u);
    ASSERT_EQ(scene->objectCount, 1u);
    EXPECT_EQ(scene->objects[0]->mesh, scene->staticMeshes[0]);
    EXPECT_EQ(scene->staticMeshes[0]->GetFaceCount(), 8u);
    // 0x112 is position (0x002), normal (0x010) and one texture coordinate set (0x100).
    EXPECT_EQ(scene->staticMeshes[0]->GetVertexFormat(), 0x112u);
}

TEST_F(SceneBuildTest, MeshesWithNothingToBuildFailTheLoad)
{
    // With style flag 1 the quad yields nothing to build, so a mesh holding only this surface
    // counts as empty, like one with no surfaces.
    iwf_writer::Surface hidden = MakeQuad(0, 0, 1, 1, 0);
    hidden.components |= 0x08;
    hidden.styleFlags = 1;
    for (auto surfaces : {std::vector<iwf_writer::Surface>{}, std::vector{hidden}})
    {
        // The scene is used again for the second case, so it is emptied and given its device anew.
        scene->Release();
        scene->SetDevice(&device);
        iwf_writer::File file;
        file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
        file.Add(MeshOf(surfaces));
        EXPECT_FALSE(Load(file));
        EXPECT_EQ(scene->staticMeshCount, 1u); // what was built before stays
    }
}

TEST_F(SceneBuildTest, TwoSidedSurfacesGetEveryTriangleTwice)
{
    iwf_writer::Surface twoSided = MakeQuad(0, 0, 1, 1, 0);
    twoSided.components |= 0x08;
    twoSided.styleFlags = 8;
    iwf_writer::File file;
    file.Add(MeshOf({twoSided}));
    ASSERT_TRUE(Load(file));
    // The quad's two triangles, each added once more for the back, make four.
    EXPECT_EQ(scene->staticMeshes[0]->GetFaceCount(), 4u);
}

TEST_F(SceneBuildTest, MaterialsStopAtTheTableSize)
{
    iwf_writer::File file;
    // One more material than the table holds. The power equals the index, so the last slot shows
    // that the first ones were kept in order and the surplus one was dropped without failing the
    // load.
    std::vector<iwf_writer::Material> materials(Scene::maxMaterials + 1);
    for (size_t i = 0; i < materials.size(); ++i)
        materials[i].power = float(i);
    file.Add(iwf_writer::MaterialsChunk(materials));
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(scene->materialCount, Scene::maxMaterials);
    EXPECT_EQ(scene->materials[Scene::maxMaterials - 1].Power, float(Scene::maxMaterials - 1));
}

TEST_F(SceneBuildTest, DuplicateTextureRecordsGetEntriesOfTheirOwnAndLookupsFindTheFirst)
{
    WriteSolidPng(folder.Path("sky.png"), 0x0000FFFF);
    iwf_writer::File file;
    iwf_writer::Texture sky;
    sky.name = "sky.png";
    file.Add(iwf_writer::TexturesChunk({sky, sky}));
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    // The first face spells the name in capitals, so the match has to ignore case. It must reuse
    // the first entry, and the texture count stays at 2.
    file.Add(iwf_writer::EntityChunk(iwf_writer::SkyBoxEntity(
        {"SKY.png", "sky.png", "sky.png", "sky.png", "sky.png", "sky.png"})));
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(scene->textureCount, 2u);
    ASSERT_NE(scene->textures[0]->texture, nullptr);
    EXPECT_NE(scene->textures[0]->texture, scene->textures[1]->texture);
    EXPECT_EQ(scene->skyBox.GetAttributeRecords()[0].texture, scene->textures[0]->texture);
}

TEST_F(SceneBuildTest, MeshesBeyondSixteenBitIndicesAreBuiltWithThirtyTwoBitOnes)
{
    // two surfaces of 36000 vertices each: the second one's indices pass 65535
    std::vector<iwf_writer::Surface> surfaces;
    for (int s = 0; s < 2; ++s)
    {
        std::vector<std::array<float, 3>> positions;
        // Each vertex gets a place of its own within its surface, for example k = 4 at x = 1 + 1 *
        // 4 = 5. There are no indices, so each three vertices make a face: 72000 / 3 = 24000 in
        // all.
        for (int k = 0; k < 36000; ++k)
            positions.push_back({float(k % 3) + float(k / 3) * 4, float(s) * 10, 0});
        surfaces.push_back(MakeSurface(positions, {}, 8));
    }
    iwf_writer::File file;
    file.Add(MeshOf(surfaces));
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(scene->staticMeshCount, 1u);
    EXPECT_EQ(scene->staticMeshes[0]->indexSize, 4u);
    EXPECT_EQ(scene->staticMeshes[0]->GetFaceCount(), 24000u);
}

} // namespace
