/*
 * Loads files holding one plain mesh plus light, sky box and reference entities, and checks what
 * the scene makes of each. The mesh is there because the scene's first object comes from it, so
 * placed models start at object 1. The tests also separate entities that are passed over, with the
 * load succeeding, from a missing model, which fails it.
 */
#include "model/animated_model.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace scene_fixtures;

using SceneEntitiesTest = SceneFixture;

TEST_F(SceneEntitiesTest, LightsFollowTheLimitAndIgnoreTypeThree)
{
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    // The ignored type comes first and takes no place under the limit of 2. The spot and the point
    // light fill both places, and the directional light at the end is left out.
    file.Add(iwf_writer::EntityChunk(LightEntity(3, {0, 0, 0})));
    file.Add(iwf_writer::EntityChunk(LightEntity(1, {1, 2, 3}, {0.5f, 0.25f, 1, 1})));
    file.Add(iwf_writer::EntityChunk(LightEntity(0, {4, 5, 6})));
    file.Add(iwf_writer::EntityChunk(LightEntity(2, {7, 8, 9})));
    ASSERT_TRUE(Load(file, 2));
    ASSERT_EQ(scene->lightCount, 2u);
    const D3DLIGHT9& spot = scene->lights[0];
    EXPECT_EQ(spot.Type, D3DLIGHT_SPOT);
    EXPECT_EQ(spot.Diffuse.g, 0.25f);
    EXPECT_EQ(spot.Specular.r, 0.5f);
    EXPECT_EQ(spot.Range, 100.0f);
    EXPECT_EQ(spot.Phi, 1.0f);
    // Position and direction come from the entity's matrix, not from its light record.
    EXPECT_EQ(spot.Position.z, 3.0f);
    EXPECT_EQ(spot.Direction.y, -1.0f);
    EXPECT_EQ(scene->lights[1].Type, D3DLIGHT_POINT);

    scene->Release();
    scene->SetDevice(&device);
    iwf_writer::File onlyIgnored;
    onlyIgnored.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    onlyIgnored.Add(iwf_writer::EntityChunk(LightEntity(3, {0, 0, 0})));
    ASSERT_TRUE(Load(onlyIgnored));
    ASSERT_EQ(scene->lightCount, 4u);
    // With no usable light in the file the scene falls back to four lights of its own. Their
    // specular of 1 differs from the 0.5 the fixture writes, so they cannot come from the file.
    EXPECT_EQ(scene->lights[0].Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(scene->lights[0].Specular.r, 1.0f);
}

TEST_F(SceneEntitiesTest, LightsStopAtTheTableSizeWhateverTheLimit)
{
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    // Writes one light more than the table holds, under a limit twice its size, so the table is
    // what stops them. The x position numbers the lights and shows that the last slot holds number
    // maxLights - 1.
    for (uint32_t i = 0; i <= Scene::maxLights; ++i)
        file.Add(iwf_writer::EntityChunk(LightEntity(0, {float(i), 0, 0})));
    ASSERT_TRUE(Load(file, 2 * Scene::maxLights));
    EXPECT_EQ(scene->lightCount, Scene::maxLights);
    EXPECT_EQ(scene->lights[Scene::maxLights - 1].Position.x, float(Scene::maxLights - 1));
}

TEST_F(SceneEntitiesTest, FirstSkyBoxIsBuiltAndLaterOnesAreIgnored)
{
    WriteSolidPng(folder.Path("sky.png"), 0x0000FFFF);
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    // The first sky box names an image that does not exist. It is still built, two triangles for
    // each of six faces, with null textures. The later one has a real image, so a texture count of
    // 0 proves that it was never looked at.
    file.Add(iwf_writer::EntityChunk(SkyBoxEntity("gone")));
    file.Add(iwf_writer::EntityChunk(SkyBoxEntity("sky.png")));
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(scene->skyBox.GetFaceCount(), 12u);
    ASSERT_EQ(scene->skyBox.attributeRecordCount, 6u);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(scene->skyBox.GetAttributeRecords()[f].texture, nullptr);
    EXPECT_EQ(scene->textureCount, 0u);
}

TEST_F(SceneEntitiesTest, ReferencesShareOneModelAndEachPlacementGetsItsOwnController)
{
    WriteQuadModel(folder.Path("quad.x"));
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("quad.x", {5, 0, 0})));
    // The different case must still find the model already loaded, so there is one model for two
    // placements.
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("QUAD.X", {-5, 0, 0})));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("quad.x", {0, 0, 0}, 2))); // ignored kind
    ASSERT_TRUE(Load(file));
    ASSERT_EQ(scene->modelCount, 1u);
    ASSERT_EQ(scene->objectCount, 3u);
    AnimatedModel* model = scene->models[0];
    SceneObject* first = scene->objects[1];
    SceneObject* second = scene->objects[2];
    EXPECT_EQ(first->model, model);
    EXPECT_EQ(second->model, model);
    EXPECT_EQ(first->world._41, 5.0f);
    EXPECT_EQ(second->world._41, -5.0f);
    EXPECT_EQ(model->animationController, nullptr); // taken by the first placement
    ASSERT_NE(first->controller, nullptr);
    ASSERT_NE(second->controller, nullptr);
    // Each placement can be at its own point of the animation, so the controllers must differ
    // while offering the same number of sets.
    EXPECT_NE(first->controller, second->controller);
    EXPECT_EQ(second->controller->GetNumAnimationSets(), first->controller->GetNumAnimationSets());
}

TEST_F(SceneEntitiesTest, AMissingReferencedModelFailsTheLoad)
{
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("absent.x", {0, 0, 0})));
    EXPECT_FALSE(Load(file));
    EXPECT_EQ(scene->modelCount, 0u);
}

TEST_F(SceneEntitiesTest, ShortEntityPayloadsAreSkipped)
{
    iwf_writer::Entity shortLight = LightEntity(0, {0, 0, 0});
    // Each payload is cut short, the last two by a single byte. The light would be a point light
    // and the reference names a file that does not exist, so reading either one would show up as a
    // wrong light or a failed load.
    shortLight.data.resize(79);
    iwf_writer::Entity shortSky = iwf_writer::SkyBoxEntity({"a", "b", "c", "d", "e", "f"});
    shortSky.data.resize(shortSky.data.size() - 1);
    iwf_writer::Entity shortReference = ReferenceEntity("absent.x", {0, 0, 0});
    shortReference.data.resize(shortReference.data.size() - 1);
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    for (const auto& entity : {shortLight, shortSky, shortReference})
        file.Add(iwf_writer::EntityChunk(entity));
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(scene->lights[0].Type, D3DLIGHT_DIRECTIONAL); // the default set
    EXPECT_EQ(scene->skyBox.GetFaceCount(), 0u);
    EXPECT_EQ(scene->objectCount, 1u);
}

} // namespace
