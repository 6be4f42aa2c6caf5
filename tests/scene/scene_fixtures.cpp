/*
 * Supplies the scene tests with their surroundings and input: a scratch folder and a scene on a
 * recording device, set up and checked around each test, and helpers that write images, model
 * files and IWF records. A test usually writes its images and models into the folder first,
 * collects chunks in a file, and then calls Load, which saves that file beside them. The surface
 * and entity helpers fill in the component bits and matrix slots, so tests state only what they
 * care about.
 */
#include "tests/scene/scene_fixtures.h"

#include "tests/support/temp_path.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <array>
#include <cstring>
#include <fstream>

namespace scene_fixtures
{
ScratchFolder::ScratchFolder()
{
    // The counter gives each folder made in this process a name of its own.
    static int serial = 0;
    path = test_support::TempPath("scene_" + std::to_string(serial++));
    std::filesystem::create_directories(path);
}

ScratchFolder::~ScratchFolder()
{
    // With an error code, a folder that cannot be removed is reported there and does not throw out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void SceneFixture::SetUp()
{
    scene = std::make_unique<Scene>();
    scene->SetDevice(&device);
    scene->SetTextureFormat(D3DFMT_A8R8G8B8);
}

void SceneFixture::TearDown()
{
    // The device holds references to whatever is bound. These go first, or resources the scene
    // releases would still count as live below. The last reference left must be the fixture's own.
    device.SetStreamSource(0, nullptr, 0, 0);
    device.SetIndices(nullptr);
    device.SetTexture(0, nullptr);
    scene.reset();
    EXPECT_EQ(device.LiveResources(), 0);
    EXPECT_EQ(device.RefCount(), 1u);
}

bool SceneFixture::Load(const iwf_writer::File& file, uint32_t lightLimit)
{
    // The name is fixed, so a second Load in the same test overwrites the first file. A failed
    // save is recorded, but the load is still tried.
    EXPECT_TRUE(file.Save(folder.Path("scene.iwf")));
    return scene->LoadIwf(folder.Path("scene.iwf").c_str(), lightLimit);
}

iwf_writer::Chunk SceneFixture::MeshOf(std::vector<iwf_writer::Surface> surfaces)
{
    iwf_writer::Mesh mesh;
    mesh.surfaces = std::move(surfaces);
    return iwf_writer::MeshChunk(mesh);
}

void WriteSolidPng(const std::string& path, uint32_t rgba, int size)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c)
            pixels[i + c] = uint8_t(rgba >> (24 - 8 * c));
    // A failure here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(stbi_write_png(path.c_str(), size, size, 4, pixels.data(), size * 4));
}

void WriteQuadModel(const std::string& path, const std::string& textureName, bool animated)
{
    std::ofstream out(path);
    out << "xof 0303txt 0032\n"
           "Frame Root {\n"
           " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
           " Mesh Quad {\n"
           "  4; -1;-1;0;, -1;1;0;, 1;1;0;, 1;-1;0;;\n"
           "  2; 3;0,1,2;, 3;0,2,3;;\n"
           "  MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
           "  MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n"
           "  MeshMaterialList { 1; 2; 0, 0;;\n"
           "   Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;;\n";
    // The texture line belongs inside the Material block, so it is written before that block is
    // closed.
    if (!textureName.empty()) out << "    TextureFilename { \"" << textureName << "\"; }\n";
    out << "   }\n"
           "  }\n"
           " }\n"
           "}\n";
    // Three rotation keys, each a quaternion with w first: none at tick 0, half a turn about y at
    // 2400, and back to the start at 4800. At 4800 ticks a second that is one second.
    if (animated)
        out << "AnimTicksPerSecond { 4800; }\n"
               "AnimationSet Spin {\n"
               " Animation { {Root}\n"
               "  AnimationKey { 0; 3; 0;4;1,0,0,0;;, 2400;4;0,0,1,0;;, 4800;4;1,0,0,0;;; }\n"
               " }\n"
               "}\n";
}

iwf_writer::Surface MakeSurface(const std::vector<std::array<float, 3>>& positions,
                                const std::vector<uint32_t>& indices, uint8_t kind,
                                int16_t material, int16_t texture)
{
    iwf_writer::Surface surface;
    // Starts with both bits set and clears the one that has no index. Material 3 without a texture
    // leaves 0x20. With neither given, the surface has no layer at all.
    if (material >= 0 || texture >= 0)
    {
        surface.components = 0x30;
        surface.layerCount = 1;
        surface.materialIndices = {material};
        surface.textureIndices = {texture};
        if (material < 0) surface.components &= ~0x20u;
        if (texture < 0) surface.components &= ~0x10u;
    }
    for (const auto& p : positions)
    {
        iwf_writer::Vertex v;
        std::copy(p.begin(), p.end(), v.position);
        v.normal[2] = -1;
        surface.vertices.push_back(v);
    }
    surface.vertexComponents = 0x05; // positions and normals
    surface.vertexFlags = kind;
    surface.indices = indices;
    // The low bit is set on top of the primitive kind, which readers have to mask off: a list, 8,
    // is stored as 9.
    surface.indexFlags = uint8_t(kind | 1);
    surface.indexFormat = indices.empty() ? 0 : 1;
    return surface;
}

iwf_writer::Surface MakeQuad(float x0, float y0, float x1, float y1, float z, int16_t material,
                             int16_t texture)
{
    // The corners run from (x0, y0) up to y1, across to x1 and back down. The two triangles share
    // the diagonal from corner 0 to corner 2.
    iwf_writer::Surface surface = MakeSurface({{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x1, y0, z}},
                                              {0, 1, 2, 0, 2, 3}, 8, material, texture);
    // In corner order. The second coordinate runs downwards, so the image's top edge lies at y1.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k < 4; ++k)
        surface.vertices[k].texCoords = {uv[k][0], uv[k][1]};
    // Replaces the value set by MakeSurface, adding the bit for the coordinates just filled in.
    surface.vertexComponents = 0x45; // positions, normals, one set of two coordinates
    return surface;
}

iwf_writer::Entity LightEntity(int32_t type, const std::array<float, 3>& position,
                               const std::array<float, 4>& diffuse)
{
    iwf_writer::LightRecord record;
    record.type = type;
    std::copy(diffuse.begin(), diffuse.end(), record.diffuse);
    // Specular is 0.5 in all four channels whatever the diffuse colour, so tests can tell the two
    // apart.
    std::fill(record.specular, record.specular + 4, 0.5f);
    record.range = 100;
    record.falloff = 1;
    record.attenuation0 = 1;
    record.theta = 0.5f;
    record.phi = 1;
    iwf_writer::Entity light = iwf_writer::LightEntity("Light", record);
    // The third row of the matrix is the direction and the fourth, from element 12, the position.
    light.matrix[8] = 0, light.matrix[9] = -1, light.matrix[10] = 0; // pointing down
    std::copy(position.begin(), position.end(), light.matrix + 12);
    return light;
}

iwf_writer::Entity SkyBoxEntity(const std::string& name)
{
    return iwf_writer::SkyBoxEntity({name, name, name, name, name, name});
}

iwf_writer::Entity ReferenceEntity(const std::string& file, const std::array<float, 3>& at,
                                   uint32_t kind)
{
    iwf_writer::Entity reference = iwf_writer::ReferenceEntity("Reference", file, kind);
    // Only the translation is written; the rest of the matrix stays as the writer made it.
    std::copy(at.begin(), at.end(), reference.matrix + 12);
    return reference;
}

} // namespace scene_fixtures
