/*
 * Loads small scenes onto a device that records its calls, renders or animates them, and checks
 * the calls, their order and the state at each draw. LoadAndClearLog empties the log after
 * loading, so what a test then finds there comes from Render. Order is checked by comparing
 * positions in the log, while the draw records keep the matrix, material, texture and render
 * states of each draw, even where a later call changes them. The animation tests step controllers
 * and compare their times or the matrices drawn.
 */
#include "clock/frame_clock.h"
#include "camera/first_person_camera.h"
#include "model/animated_model.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace scene_fixtures;
using test_support::Call;
using test_support::LoggedCall;

class SceneRenderTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // Three different non-zero coordinates, so a sky box placed from the wrong axis shows up
        // in its world matrix.
        camera.SetPosition({1, 2, 3});
    }
    // Loads the file and forgets what loading logged.
    bool LoadAndClearLog(const iwf_writer::File& file)
    {
        const bool loaded = Load(file);
        device.ClearLog();
        return loaded;
    }
    // Index in the log of the first call of a kind with the given index and value, or -1.
    int Find(Call call, DWORD index, DWORD value, int from = 0) const
    {
        // The extra field is not compared, so a search for a sampler value matches either address
        // axis. The scan starts at from and takes the first match, which lets two results be
        // compared as positions in time.
        const auto& log = device.Log();
        for (size_t i = size_t(from); i < log.size(); ++i)
            if (log[i].call == call && log[i].index == index && log[i].value == value)
                return int(i);
        return -1;
    }

    FirstPersonCamera camera;
};

// The log must hold the one call at index 0, so an empty scene sets no transform, light or
// material.
TEST_F(SceneRenderTest, EmptySceneOnlyTurnsOnNormalisation)
{
    scene->Render(camera);
    ASSERT_EQ(device.Log().size(), 1u);
    EXPECT_EQ(Find(Call::SetRenderState, D3DRS_NORMALIZENORMALS, TRUE), 0);

    Scene noDevice;
    noDevice.Render(camera); // nothing to draw on, nothing happens
}

TEST_F(SceneRenderTest, LightsAreOnOnlyWhileDrawingAndNoSkyBoxLeavesStatesAlone)
{
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    file.Add(iwf_writer::EntityChunk(LightEntity(0, {0, 5, 0})));
    file.Add(iwf_writer::EntityChunk(LightEntity(2, {0, 5, 0})));
    ASSERT_TRUE(LoadAndClearLog(file));
    scene->Render(camera);

    for (DWORD i = 0; i < 2; ++i)
    {
        const int on = Find(Call::LightEnable, i, TRUE);
        const int off = Find(Call::LightEnable, i, FALSE);
        // Without this a light never enabled would give -1, and a lone disabling call would pass
        // the comparison below.
        ASSERT_GE(on, 0);
        EXPECT_GT(off, on);
        BOOL enabled = TRUE;
        device.GetLightEnable(i, &enabled);
        EXPECT_FALSE(enabled);
    }
    // Two, because the lights of the file take the place of the four default ones.
    EXPECT_EQ(device.CountOf(Call::SetLight), 2u);
    EXPECT_EQ(Find(Call::SetRenderState, D3DRS_LIGHTING, FALSE), -1);
    EXPECT_EQ(device.CountOf(Call::SetSamplerState), 0u);
    // the one mesh: its world matrix and format before its draw, with the default material
    ASSERT_EQ(device.Draws().size(), 1u);
    const test_support::DrawRecord& draw = device.Draws()[0];
    EXPECT_EQ(draw.fvf, 0x112u);
    EXPECT_EQ(draw.texture, nullptr);
    // The quad names no material, so the draw falls back to the default one, with diffuse 1 and no
    // ambient or specular.
    EXPECT_EQ(draw.material.Diffuse.r, 1.0f);
    EXPECT_EQ(draw.material.Ambient.r, 0.0f);
    EXPECT_EQ(draw.material.Specular.g, 0.0f);
}

TEST_F(SceneRenderTest, SkyBoxIsDrawnFirstAboveTheCameraWithStatesRestored)
{
    WriteSolidPng(folder.Path("sky.png"), 0x0000FFFF);
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    file.Add(iwf_writer::EntityChunk(SkyBoxEntity("sky.png")));
    ASSERT_TRUE(LoadAndClearLog(file));
    scene->Render(camera);

    const auto& draws = device.Draws();
    ASSERT_EQ(draws.size(), 7u); // six faces, then the mesh
    for (int f = 0; f < 6; ++f)
    {
        EXPECT_EQ(draws[f].world._41, 1.0f);
        // Camera height 2 plus an offset of 1.3 gives 3.3; x and z are the camera's own 1 and 3.
        EXPECT_FLOAT_EQ(draws[f].world._42, 2.0f + 1.3f);
        EXPECT_EQ(draws[f].world._43, 3.0f);
        EXPECT_EQ(draws[f].renderStates[D3DRS_LIGHTING], FALSE);
        // With depth writes off the faces leave no depth behind, so the mesh drawn later covers
        // them however near they are.
        EXPECT_EQ(draws[f].renderStates[D3DRS_ZWRITEENABLE], FALSE);
        EXPECT_NE(draws[f].texture, nullptr);
        EXPECT_EQ(draws[f].material.Ambient.g, 1.0f);
    }
    EXPECT_EQ(draws[6].renderStates[D3DRS_LIGHTING], TRUE);
    EXPECT_EQ(draws[6].renderStates[D3DRS_ZWRITEENABLE], TRUE);
    DWORD address = 0;
    device.GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(address, DWORD(D3DTADDRESS_WRAP));
    device.GetSamplerState(0, D3DSAMP_ADDRESSV, &address);
    EXPECT_EQ(address, DWORD(D3DTADDRESS_WRAP));
    const int clamp = Find(Call::SetSamplerState, 0, D3DTADDRESS_CLAMP);
    const int light = Find(Call::LightEnable, 0, TRUE);
    EXPECT_GE(clamp, 0);
    EXPECT_GT(light, clamp); // lights come after the sky box
}

TEST_F(SceneRenderTest, RenderMakesItsDeviceCallsInOrder)
{
    WriteSolidPng(folder.Path("sky.png"), 0x0000FFFF);
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    file.Add(iwf_writer::EntityChunk(LightEntity(0, {0, 5, 0})));
    file.Add(iwf_writer::EntityChunk(LightEntity(2, {0, 5, 0})));
    file.Add(iwf_writer::EntityChunk(SkyBoxEntity("sky.png")));
    ASSERT_TRUE(LoadAndClearLog(file));
    scene->Render(camera);

    // the scene's own calls, in this order, with the draws of the meshes among them
    const LoggedCall draw{Call::DrawIndexedPrimitive, D3DPT_TRIANGLELIST, 2};
    const LoggedCall skyWorld{Call::SetTransform, D3DTS_WORLD};
    // Each entry gives call, index, value and extra, and fields left out are compared as their
    // defaults. The 2 in draw is the two triangles of a quad, which is also what one sky box face
    // takes.
    const std::vector<LoggedCall> expected = {
        {Call::SetRenderState, D3DRS_NORMALIZENORMALS, TRUE},
        skyWorld,
        {Call::SetRenderState, D3DRS_LIGHTING, FALSE},
        {Call::SetRenderState, D3DRS_ZWRITEENABLE, FALSE},
        {Call::SetSamplerState, 0, D3DTADDRESS_CLAMP, D3DSAMP_ADDRESSU},
        {Call::SetSamplerState, 0, D3DTADDRESS_CLAMP, D3DSAMP_ADDRESSV},
        draw,
        draw,
        draw,
        draw,
        draw,
        draw,
        {Call::SetSamplerState, 0, D3DTADDRESS_WRAP, D3DSAMP_ADDRESSU},
        {Call::SetSamplerState, 0, D3DTADDRESS_WRAP, D3DSAMP_ADDRESSV},
        {Call::SetRenderState, D3DRS_LIGHTING, TRUE},
        {Call::SetRenderState, D3DRS_ZWRITEENABLE, TRUE},
        {Call::SetTransform, D3DTS_WORLD},
        {Call::SetLight, 0, D3DLIGHT_POINT},
        {Call::LightEnable, 0, TRUE},
        {Call::SetLight, 1, D3DLIGHT_DIRECTIONAL},
        {Call::LightEnable, 1, TRUE},
        {Call::SetTransform, D3DTS_WORLD},
        {Call::SetFVF, 0, 0x112},
        {Call::SetMaterial},
        {Call::SetTexture, 0},
        draw,
        {Call::LightEnable, 0, FALSE},
        {Call::LightEnable, 1, FALSE},
    };
    // each expected call matched after the one before it; mesh internals may lie between
    const auto& log = device.Log();
    // Moves only forward, which is what checks the order: calls in between are skipped, but one
    // that comes too early is passed over and cannot be matched later.
    size_t at = 0;
    for (size_t e = 0; e < expected.size(); ++e)
    {
        const LoggedCall& want = expected[e];
        while (at < log.size() && !(log[at].call == want.call && log[at].index == want.index &&
                                    log[at].value == want.value && log[at].extra == want.extra))
            ++at;
        ASSERT_LT(at, log.size()) << "call " << e << " (" << test_support::CallName(want.call)
                                  << ") missing or out of order in\n"
                                  << device.DescribeLog();
        // Steps past the match so that one logged call cannot serve two entries, such as the six
        // equal draws of the sky box.
        ++at;
    }
    // the sky box's own world matrix and the identity after it
    EXPECT_FLOAT_EQ(device.Draws()[0].world._42, 3.3f);
    // Transform gives the matrix left on the device after Render, where the draw record holds the
    // one in force at that draw.
    const D3DMATRIX world = device.Transform(D3DTS_WORLD);
    EXPECT_EQ(world._42, 0.0f);
    EXPECT_EQ(world._11, 1.0f);
}

TEST_F(SceneRenderTest, EveryObjectWalksEveryBindingWithItsMaterialAndTexture)
{
    WriteSolidPng(folder.Path("a.png"), 0xFF0000FF);
    iwf_writer::File file;
    iwf_writer::Material red;
    // The default material has 1 here, so 0.5 tells the two apart in the draws.
    red.diffuse[1] = 0.5f;
    file.Add(iwf_writer::MaterialsChunk({red}));
    iwf_writer::Texture a;
    a.name = "a.png";
    file.Add(iwf_writer::TexturesChunk({a}));
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0, 0, 0)}));
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    ASSERT_TRUE(LoadAndClearLog(file));
    // One binding for material 0 with texture 0 and one for neither; two objects walking two
    // bindings make the 4 calls of each kind below.
    ASSERT_EQ(scene->attributeCount, 2u);
    scene->Render(camera);

    // objects x bindings material and texture calls; each mesh draws only its own subset
    EXPECT_EQ(device.CountOf(Call::SetMaterial), 4u);
    EXPECT_EQ(device.CountOf(Call::SetTexture), 4u);
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[0].texture, scene->textures[0]->texture);
    EXPECT_EQ(device.Draws()[0].material.Diffuse.g, 0.5f);
    EXPECT_EQ(device.Draws()[1].texture, nullptr);
    EXPECT_EQ(device.Draws()[1].material.Diffuse.g, 1.0f);
}

TEST_F(SceneRenderTest, AnimateAdvancesEveryPlacementsOwnControllerOnce)
{
    WriteQuadModel(folder.Path("quad.x"));
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("quad.x", {5, 0, 0})));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("quad.x", {-5, 0, 0})));
    ASSERT_TRUE(LoadAndClearLog(file));
    FrameClock clock;
    clock.elapsed = 0.25f;
    scene->Animate(clock);
    clock.elapsed = 0.5f;
    scene->Animate(clock);
    // Object 0 is the static mesh, so the placements are 1 and 2. 0.25 + 0.5 gives 0.75; a
    // controller shared by both and advanced for each would stand at 1.5.
    EXPECT_DOUBLE_EQ(scene->objects[1]->controller->GetTime(), 0.75);
    EXPECT_DOUBLE_EQ(scene->objects[2]->controller->GetTime(), 0.75);

    // both placements are drawn, each from its own world matrix
    scene->Render(camera);
    // The static mesh has no translation, so a non-zero _41 picks out the placements.
    std::vector<float> placedAt;
    for (const auto& draw : device.Draws())
        if (draw.world._41 != 0) placedAt.push_back(draw.world._41);
    EXPECT_EQ(placedAt, (std::vector<float>{5.0f, -5.0f}));
}

TEST_F(SceneRenderTest, EachPlacementIsDrawnInThePoseOfItsOwnController)
{
    WriteQuadModel(folder.Path("quad.x"));
    iwf_writer::File file;
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0)}));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("quad.x", {5, 0, 0})));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("quad.x", {-5, 0, 0})));
    ASSERT_TRUE(LoadAndClearLog(file));
    // the second placement half way through Spin: turned half round about y
    scene->objects[2]->controller->AdvanceTime(0.5, nullptr);
    scene->Render(camera);

    std::vector<std::pair<float, float>> placements; // translation x, then the x axis's x
    for (const auto& draw : device.Draws())
        if (draw.world._41 != 0) placements.emplace_back(draw.world._41, draw.world._11);
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].first, 5.0f);
    EXPECT_NEAR(placements[0].second, 1.0f, 1e-5f);
    EXPECT_EQ(placements[1].first, -5.0f);
    // Half a turn about y makes _11 the cosine of 180 degrees, -1, while the untouched first
    // placement keeps 1. The tolerance allows for rounding in the rotation.
    EXPECT_NEAR(placements[1].second, -1.0f, 1e-5f);
}

TEST_F(SceneRenderTest, ModelPlacedOnceAnimatesThroughItsOwnController)
{
    WriteQuadModel(folder.Path("quad.x"));
    ASSERT_TRUE(scene->LoadX(folder.Path("quad.x").c_str()));
    FrameClock clock;
    clock.elapsed = 0.5f;
    // A model loaded with LoadX has no controller on its object, so Animate must advance the
    // model's own.
    scene->Animate(clock);
    ASSERT_NE(scene->models[0]->animationController, nullptr);
    EXPECT_DOUBLE_EQ(scene->models[0]->animationController->GetTime(), 0.5);
}

} // namespace
