// Fixtures of the scene suites: a scratch folder, a scene on a recording device, solid-colour
// images, a small animated .x model, and IWF surfaces and entities as the scene reads them.
#pragma once

#include "scene/scene.h"
#include "iwf/iwf_writer.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace scene_fixtures
{

// A folder of its own for one test, removed with the object.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    std::string Path(const std::string& name = "") const { return (path / name).string(); }
    std::filesystem::path path;
};

// A scene on a recording device (texture format A8R8G8B8) beside a scratch folder. Tear-down
// unbinds what the last draw left on the device, destroys the scene and checks that it left no
// resource and no device reference behind.
class SceneFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Saves the file as scene.iwf in the folder and loads it.
    bool Load(const iwf_writer::File& file, uint32_t lightLimit = 8);
    // A mesh chunk of the surfaces.
    static iwf_writer::Chunk MeshOf(std::vector<iwf_writer::Surface> surfaces);

    ScratchFolder folder;
    test_support::RecordingDevice device;
    std::unique_ptr<Scene> scene;
};

// A size x size PNG of one colour (0xRRGGBBAA).
void WriteSolidPng(const std::string& path, uint32_t rgba, int size = 4);
// A text .x file: one frame "Root" holding a 2 x 2 quad in the z = 0 plane facing -z, with one
// material (red, textured by textureName when given), and when animated a one-second
// animation set "Spin" turning Root about y.
void WriteQuadModel(const std::string& path, const std::string& textureName = "",
                    bool animated = true);

// An indexed or unindexed surface of the given vertices and primitive kind (4 strip, 8 list,
// 16 fan), with a material and texture index when given (>= 0).
iwf_writer::Surface MakeSurface(const std::vector<std::array<float, 3>>& positions,
                                const std::vector<uint32_t>& indices, uint8_t kind,
                                int16_t material = -1, int16_t texture = -1);
// A quad at z, from (x0, y0) to (x1, y1), facing -z, as a triangle list with texture
// coordinates.
iwf_writer::Surface MakeQuad(float x0, float y0, float x1, float y1, float z, int16_t material = -1,
                             int16_t texture = -1);
// Entities: a light (type 0 point, 1 spot, 2 directional, 3 ignored) at a position pointing
// down, a sky box with one texture on every face, and a reference to an external .x file placed
// at a translation.
iwf_writer::Entity LightEntity(int32_t type, const std::array<float, 3>& position,
                               const std::array<float, 4>& diffuse = {1, 1, 1, 1});
iwf_writer::Entity SkyBoxEntity(const std::string& everyFace);
iwf_writer::Entity ReferenceEntity(const std::string& file, const std::array<float, 3>& at,
                                   uint32_t kind = 1);

} // namespace scene_fixtures
