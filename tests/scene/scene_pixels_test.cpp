// The scene drawn for real on the off-screen OpenGL device, read back pixel by pixel.
#include "camera/first_person_camera.h"
#include "platform/d3d9/d3d9_host.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/device/test_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{

using namespace scene_fixtures;
namespace fs = std::filesystem;

constexpr UINT width = 160, height = 120;

class ScenePixelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = d3d9::OffscreenDevice::Create(width, height);
        MORLITH_REQUIRE_DEVICE(host);
        device = host->Device();
        scene = std::make_unique<Scene>();
        scene->SetDevice(device);
        scene->SetTextureFormat(D3DFMT_X8R8G8B8);
    }
    void TearDown() override
    {
        if (device)
        {
            device->SetStreamSource(0, nullptr, 0, 0);
            device->SetIndices(nullptr);
            device->SetTexture(0, nullptr);
        }
        scene.reset();
    }

    // One frame as the viewer draws it: its fixed states, the camera, a grey clear.
    std::vector<uint8_t> Draw(const D3DXVECTOR3& eye)
    {
        const DWORD states[][2] = {{D3DRS_ZENABLE, 1},         {D3DRS_DITHERENABLE, 1},
                                   {D3DRS_SHADEMODE, 2},       {D3DRS_CULLMODE, 3},
                                   {D3DRS_LIGHTING, 1},        {D3DRS_SPECULARENABLE, 1},
                                   {D3DRS_AMBIENT, 0x000D0D0D}};
        for (const auto& s : states)
            device->SetRenderState(D3DRENDERSTATETYPE(s[0]), s[1]);
        for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
            device->SetSamplerState(0, s, D3DTEXF_LINEAR);
        camera.SetPosition(eye);
        camera.SetFieldOfView(70);
        camera.SetViewport(0, 0, width, height, 1.01f, 5000.0f, nullptr);
        camera.ApplyViewTransform(device);
        camera.ApplyProjectionTransform(device);

        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00797979, 1.0f, 0);
        device->BeginScene();
        scene->Render(camera);
        device->EndScene();
        std::vector<uint8_t> rgba;
        UINT w = 0, h = 0;
        EXPECT_EQ(d3d9::ReadBackBuffer(device, &rgba, &w, &h), D3D_OK);
        EXPECT_EQ(w, width);
        return rgba;
    }
    static const uint8_t* At(const std::vector<uint8_t>& rgba, UINT x, UINT y)
    {
        return &rgba[(size_t(y) * width + x) * 4];
    }

    ScratchFolder folder;
    std::unique_ptr<d3d9::OffscreenDevice> host;
    IDirect3DDevice9* device = nullptr;
    FirstPersonCamera camera;
    std::unique_ptr<Scene> scene;
};

TEST_F(ScenePixelsTest, SkyBehindALitTexturedWallAndAModel)
{
    // the ranger and its textures beside the fixture
    const fs::path data =
        fs::path(std::getenv("MORLITH_SOURCE_DIR") ? std::getenv("MORLITH_SOURCE_DIR") : ".") /
        "Data";
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.path().extension() != ".iwf")
            fs::copy_file(entry.path(), folder.path / entry.path().filename());
    WriteSolidPng(folder.Path("sky.png"), 0x0000FFFF);
    WriteSolidPng(folder.Path("wall.png"), 0xFF0000FF);

    iwf_writer::File file;
    iwf_writer::Texture wall;
    wall.name = "wall.png";
    file.Add(iwf_writer::TexturesChunk({wall}));
    iwf_writer::Mesh mesh;
    mesh.surfaces = {MakeQuad(2, -10, 30, 30, 10, -1, 0)}; // right of the view, facing it
    file.Add(iwf_writer::MeshChunk(mesh));
    file.Add(iwf_writer::EntityChunk(SkyBoxEntity("sky.png")));
    file.Add(iwf_writer::EntityChunk(ReferenceEntity("US Ranger.x", {-6, 0, 0})));
    ASSERT_TRUE(file.Save(folder.Path("scene.iwf")));
    ASSERT_TRUE(scene->LoadIwf(folder.Path("scene.iwf").c_str(), 8));
    ASSERT_EQ(scene->modelCount, 1u);

    const std::vector<uint8_t> frame = Draw({0, 5, -25});
    // the sky at full brightness where nothing stands in front of it
    const uint8_t* sky = At(frame, 2, 2);
    EXPECT_LT(sky[0], 10);
    EXPECT_LT(sky[1], 10);
    EXPECT_GT(sky[2], 245);
    // the wall: red, lit by the default lights and the ambient colour, not at full brightness
    const uint8_t* lit = At(frame, width * 7 / 8, height / 2);
    EXPECT_GT(lit[0], 60);
    EXPECT_LT(lit[0], 245);
    EXPECT_LT(lit[1], 40);
    EXPECT_LT(lit[2], 40);
    // the model, left of the centre: pixels that are neither sky nor wall nor the clear colour
    int modelPixels = 0;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width / 2; ++x)
        {
            const uint8_t* p = At(frame, x, y);
            const bool isSky = p[0] < 10 && p[1] < 10 && p[2] > 245;
            const bool isClear = p[0] == 0x79 && p[1] == 0x79 && p[2] == 0x79;
            if (!isSky && !isClear) ++modelPixels;
        }
    EXPECT_GT(modelPixels, 100);
}

TEST_F(ScenePixelsTest, SkyBoxFollowsTheCameraAndIsCoveredByEverything)
{
    WriteSolidPng(folder.Path("sky.png"), 0x00FF00FF);
    iwf_writer::File file;
    iwf_writer::Mesh mesh;
    mesh.surfaces = {MakeQuad(-1, -1, 1, 1, 0)}; // far smaller than the sky box, in front of it
    file.Add(iwf_writer::MeshChunk(mesh));
    file.Add(iwf_writer::EntityChunk(SkyBoxEntity("sky.png")));
    ASSERT_TRUE(file.Save(folder.Path("scene.iwf")));
    ASSERT_TRUE(scene->LoadIwf(folder.Path("scene.iwf").c_str(), 8));

    // from far away the sky box still surrounds the camera; the quad 50 units off covers it
    const std::vector<uint8_t> frame = Draw({0, 0, -50});
    const uint8_t* corner = At(frame, 1, 1);
    EXPECT_GT(corner[1], 245);
    EXPECT_LT(corner[0], 10);
    const uint8_t* centre = At(frame, width / 2, height / 2);
    EXPECT_LT(centre[1], 200); // the white quad under the default lights, not green sky
    EXPECT_NEAR(centre[0], centre[1], 8);
}

} // namespace
