/*
 * Loads small files into a scene, asks it for textures and attribute ids, and reads its tables
 * directly. GetAttributeId turns a texture name and a material into a binding of two indices into
 * the texture and material pools, with -1 for none. A load sets the scene's directory even when it
 * fails, and several tests use a failing load just to point texture lookups at the scratch folder.
 */
#include "model/animated_model.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

using namespace scene_fixtures;

using SceneTest = SceneFixture;

// None of these loads succeeds, yet the directory is set each time. A backslash decides the cut
// where there is one, even with a slash after it: a/b\c/d.iwf gives a/b\, not a/b\c/. A bare file
// name gives an empty string, not null.
TEST_F(SceneTest, TakesTheDirectoryOfEveryLoadedPath)
{
    const struct
    {
        const char* path;
        const char* directory;
    } cases[] = {{"C:\\models\\tank.x", "C:\\models\\"},
                 {"data/level.iwf", "data/"},
                 {"a/b\\c/d.iwf", "a/b\\"},
                 {"level.iwf", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(scene->LoadIwf(c.path, 8));
        ASSERT_NE(scene->directory, nullptr);
        EXPECT_STREQ(scene->directory, c.directory);
        EXPECT_FALSE(scene->LoadX(c.path));
        EXPECT_STREQ(scene->directory, c.directory);
    }
    EXPECT_FALSE(scene->LoadIwf(nullptr, 8));
    EXPECT_FALSE(scene->LoadX(nullptr));
}

TEST_F(SceneTest, XFileFailsAsIwfAndThenLoadsWithXDefaultLights)
{
    WriteQuadModel(folder.Path("quad.x"));
    // The failed try leaves the tables empty, so the same scene can go straight on to LoadX
    // without a Release.
    ASSERT_FALSE(scene->LoadIwf(folder.Path("quad.x").c_str(), 8));
    EXPECT_EQ(scene->objectCount, 0u);
    EXPECT_EQ(scene->lightCount, 0u);
    EXPECT_EQ(scene->materialCount, 0u);

    ASSERT_TRUE(scene->LoadX(folder.Path("quad.x").c_str()));
    ASSERT_EQ(scene->modelCount, 1u);
    ASSERT_EQ(scene->objectCount, 1u);
    EXPECT_EQ(scene->objects[0]->model, scene->models[0]);
    // Null because the model is placed once and animates through its own controller.
    EXPECT_EQ(scene->objects[0]->controller, nullptr);
    // the model's material went through the scene's attribute pool
    ASSERT_EQ(scene->attributeCount, 1u);
    EXPECT_EQ(scene->materialCount, 1u);
    EXPECT_EQ(scene->materials[0].Ambient.r, 1.0f);

    ASSERT_EQ(scene->lightCount, 4u);
    const float diffuse[4][3] = {
        {1.0f, 0.92f, 0.82f}, {0.4f, 0.4f, 0.4f}, {0.8f, 0.8f, 0.8f}, {0.6f, 0.6f, 0.6f}};
    const float direction[4][3] = {{0.819f, -0.573f, 0},
                                   {-0.819f, -0.573f, 0},
                                   {0, 0.707107f, -0.707107f},
                                   {0, 0.707107f, 0.707107f}};
    for (int i = 0; i < 4; ++i)
    {
        const D3DLIGHT9& light = scene->lights[i];
        EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
        EXPECT_EQ(light.Diffuse.r, diffuse[i][0]);
        EXPECT_EQ(light.Diffuse.g, diffuse[i][1]);
        EXPECT_EQ(light.Diffuse.a, 0.0f);
        EXPECT_EQ(light.Specular.r, 0.0f);
        EXPECT_EQ(light.Direction.x, direction[i][0]);
        EXPECT_EQ(light.Direction.y, direction[i][1]);
        EXPECT_EQ(light.Direction.z, direction[i][2]);
        EXPECT_EQ(light.Range, 0.0f);
    }
}

TEST_F(SceneTest, IwfWithoutLightsGetsDefaultLightsWithSpecularOnTheFirstTwo)
{
    iwf_writer::File file;
    iwf_writer::Mesh mesh;
    mesh.surfaces = {MakeQuad(-1, -1, 1, 1, 0)};
    file.Add(iwf_writer::MeshChunk(mesh));
    ASSERT_TRUE(file.Save(folder.Path("plain.iwf")));
    ASSERT_TRUE(scene->LoadIwf(folder.Path("plain.iwf").c_str(), 8));
    ASSERT_EQ(scene->lightCount, 4u);
    // Lights 0 and 1 have specular here where the set for X files has none; light 2 has none in
    // either.
    EXPECT_EQ(scene->lights[0].Specular.g, 0.92f);
    EXPECT_EQ(scene->lights[1].Specular.r, 0.6f);
    EXPECT_EQ(scene->lights[2].Specular.r, 0.0f);
    EXPECT_EQ(scene->lights[3].Diffuse.r, 0.6f);
}

TEST_F(SceneTest, TexturesArePooledByNameIgnoringCaseAndMissingFilesAreRetried)
{
    WriteSolidPng(folder.Path("wall.bmp"), 0xFF0000FF); // a PNG whatever its name says
    EXPECT_FALSE(scene->LoadIwf((folder.Path() + "/level.iwf").c_str(), 8)); // the directory

    // The first spelling asked for names the entry; a later lookup in another case returns the
    // same pointer and adds nothing.
    IDirect3DTexture9* first = scene->GetTexture("Wall.BMP");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scene->GetTexture("wall.bmp"), first);
    EXPECT_EQ(scene->textureCount, 1u);
    EXPECT_STREQ(scene->textures[0]->name, "Wall.BMP");
    // another name is another entry, even where it finds the same file
    IDirect3DTexture9* other = scene->GetTexture("textures\\wall.bmp");
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(scene->textureCount, 2u);

    // A failed load leaves no entry behind, so the count stays 2 and the next request for the name
    // tries the file again.
    EXPECT_EQ(scene->GetTexture("late.png"), nullptr);
    EXPECT_EQ(scene->textureCount, 2u);
    WriteSolidPng(folder.Path("late.png"), 0x00FF00FF);
    EXPECT_NE(scene->GetTexture("late.png"), nullptr);
    EXPECT_EQ(scene->textureCount, 3u);
    EXPECT_EQ(scene->GetTexture(nullptr), nullptr);
}

TEST_F(SceneTest, TexturesFailToLoadFromPathsOver259CharactersOrIntoAFullTable)
{
    EXPECT_FALSE(scene->LoadIwf((folder.Path() + "/none.iwf").c_str(), 8)); // the directory
    const size_t directoryLength = std::strlen(scene->directory);
    // The lengths below are unsigned; a directory of more than 255 characters would make the
    // subtraction wrap round.
    ASSERT_LT(directoryLength, 200u);
    // Directory, letters and the 4 characters of .png add up to exactly 259: a directory of 40
    // leaves 215 letters. The second name is one letter longer and must fail, though its file is
    // written too.
    const std::string longest = std::string(259 - directoryLength - 4, 'a') + ".png";
    const std::string tooLong = std::string(260 - directoryLength - 4, 'b') + ".png";
    WriteSolidPng(folder.Path(longest), 0xFF0000FF);
    WriteSolidPng(folder.Path(tooLong), 0xFF0000FF);
    EXPECT_NE(scene->GetTexture(longest.c_str()), nullptr);
    EXPECT_EQ(scene->GetTexture(tooLong.c_str()), nullptr);

    // a full table takes no new name, though the file is there
    WriteSolidPng(folder.Path("new.png"), 0xFF0000FF);
    const uint32_t used = scene->textureCount;
    // Raising the count makes the table look full without loading that many textures. It is put
    // back before the last lookup, which shows that the count alone caused the failure.
    scene->textureCount = Scene::maxTextures; // empty slots past the used ones
    EXPECT_EQ(scene->GetTexture("new.png"), nullptr);
    scene->textureCount = used;
    EXPECT_NE(scene->GetTexture("new.png"), nullptr);
}

TEST_F(SceneTest, AttributeIdsStandForOneTextureWithOneMaterialComparedBitForBit)
{
    WriteSolidPng(folder.Path("wall.png"), 0xFF0000FF);
    // Fails, but sets the directory in which wall.png is then found.
    EXPECT_FALSE(scene->LoadIwf((folder.Path() + "/none.iwf").c_str(), 8));

    const uint32_t untextured = scene->GetAttributeId(nullptr, nullptr);
    EXPECT_EQ(scene->GetAttributeId(nullptr, nullptr), untextured);
    EXPECT_EQ(scene->attributes[untextured].textureIndex, -1);
    EXPECT_EQ(scene->attributes[untextured].materialIndex, -1);

    D3DMATERIAL9 positive{};
    positive.Diffuse = {1, 1, 1, 1};
    D3DMATERIAL9 negative = positive;
    // -0.0f equals 0.0f as a float but differs in its sign bit, so a comparison of bits makes this
    // a second material.
    negative.Power = -0.0f;
    const uint32_t a = scene->GetAttributeId("wall.png", &positive);
    const uint32_t b = scene->GetAttributeId("WALL.PNG", &negative);
    EXPECT_NE(a, b);
    EXPECT_EQ(scene->materialCount, 2u);
    EXPECT_EQ(scene->textureCount, 1u);
    EXPECT_EQ(scene->attributes[a].textureIndex, scene->attributes[b].textureIndex);
    EXPECT_EQ(scene->GetAttributeId("Wall.png", &positive), a);
    // a texture that does not load binds to no texture
    const uint32_t missing = scene->GetAttributeId("missing.png", &positive);
    EXPECT_EQ(scene->attributes[missing].textureIndex, -1);
    EXPECT_EQ(scene->attributes[missing].materialIndex, scene->attributes[a].materialIndex);
    // Four pairs: neither, the wall with each of two materials, and the first material without a
    // texture. Repeated requests add none.
    EXPECT_EQ(scene->attributeCount, 4u);
}

TEST_F(SceneTest, FullTablesFallBackToTheDefaultMaterialAndTheUntexturedBinding)
{
    D3DMATERIAL9 material{};
    for (uint32_t i = 0; i < Scene::maxMaterials; ++i)
    {
        // A different Power each time makes each material new, so the loop fills the table; the -1
        // further down is a value it has not used.
        material.Power = float(i);
        scene->GetAttributeId(nullptr, &material);
    }
    ASSERT_EQ(scene->materialCount, Scene::maxMaterials);
    material.Power = -1;
    const uint32_t overflow = scene->GetAttributeId(nullptr, &material);
    EXPECT_EQ(scene->attributes[overflow].materialIndex, -1);

    // Asked for before the table is filled, so that the fallback has an id to return.
    const uint32_t untextured = scene->GetAttributeId(nullptr, nullptr);
    // Written straight into the table, since GetAttributeId would hand back the existing id for an
    // equal pair and the count would not grow.
    while (scene->attributeCount < Scene::maxAttributes)
        scene->attributes[scene->attributeCount++] = AttributeBinding{-1, 0};
    material.Power = 12345;
    EXPECT_EQ(scene->GetAttributeId("new.png", &material), untextured);
    EXPECT_EQ(scene->attributeCount, Scene::maxAttributes);
}

TEST_F(SceneTest, ReleaseEmptiesEveryTableAndKeepsTheTextureFormat)
{
    WriteSolidPng(folder.Path("quad.png"), 0xFF0000FF);
    WriteQuadModel(folder.Path("quad.x"), "quad.png");
    ASSERT_TRUE(scene->LoadX(folder.Path("quad.x").c_str()));
    EXPECT_EQ(scene->textureCount, 1u);
    // Shows that the scene holds resources and references, without which the zero and the 1 after
    // Release would prove nothing.
    EXPECT_GT(device.LiveResources(), 0);
    EXPECT_GT(device.RefCount(), 1u);

    scene->Release();
    EXPECT_EQ(scene->objectCount + scene->modelCount + scene->textureCount + scene->materialCount +
                  scene->lightCount + scene->attributeCount,
              0u);
    EXPECT_EQ(scene->device, nullptr);
    EXPECT_EQ(scene->directory, nullptr);
    EXPECT_EQ(scene->textureFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(scene->defaultMaterial.Diffuse.r, 1.0f);
    EXPECT_EQ(device.LiveResources(), 0);
    EXPECT_EQ(device.RefCount(), 1u);
}

// A model's textures are loaded together at the end of its load; one that fails leaves no
// entry and an untextured binding, as when each is loaded on its own, and its reason is kept.
TEST_F(SceneTest, ModelTexturesLoadTogetherAndAFailedOneBindsToNoTexture)
{
    WriteSolidPng(folder.Path("quad.png"), 0xFF0000FF);
    WriteQuadModel(folder.Path("quad.x"), "quad.png");
    ASSERT_TRUE(scene->LoadX(folder.Path("quad.x").c_str()));
    ASSERT_EQ(scene->textureCount, 1u);
    ASSERT_NE(scene->textures[0]->texture, nullptr);
    EXPECT_FALSE(scene->textures[0]->pending);
    ASSERT_EQ(scene->attributeCount, 1u);
    EXPECT_EQ(scene->attributes[0].textureIndex, 0);
    EXPECT_TRUE(scene->textureFailures.empty());

    scene->Release();
    // Release set the device to null, so it is given again for the second load.
    scene->SetDevice(&device);
    WriteQuadModel(folder.Path("absent.x"), "absent.png");
    ASSERT_TRUE(scene->LoadX(folder.Path("absent.x").c_str()));
    EXPECT_EQ(scene->textureCount, 0u);
    ASSERT_EQ(scene->attributeCount, 1u);
    EXPECT_EQ(scene->attributes[0].textureIndex, -1);
    // The failed load costs the binding its texture only; the material index stays valid.
    EXPECT_GE(scene->attributes[0].materialIndex, 0);
    ASSERT_EQ(scene->textureFailures.size(), 1u);
    EXPECT_EQ(scene->textureFailures[0].rfind("absent.png: ", 0), 0u) << scene->textureFailures[0];
}

} // namespace
