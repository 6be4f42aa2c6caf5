// The sample scene's export read back: static meshes with their faces, lights with their type,
// cone and attenuation at the reference distance, one skin per placed model, animations that
// drive every placement, and the sky box as an unlit textured cube.
#include "export/gltf_export.h"
#include "scene/scene.h"
#include "tests/export/export_files.h"
#include "tests/export/gltf_asset.h"
#include "tests/support/recording_device/recording_device.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace gltf_test
{
namespace
{

// The sample scene loaded and exported, the glTF file read back.
class GltfSceneExport : public ::testing::Test
{
protected:
    // A failed assertion here ends SetUp early and GoogleTest skips the test body, but TearDown
    // still runs, so Release is called even when the load or the export failed.
    void SetUp() override
    {
        scene.SetDevice(&device);
        ASSERT_TRUE(scene.LoadIwf((SourceDir() + "/Data/Sample Scene.iwf").c_str(), 8));
        const std::string out = test_support::TempPath("scene.glb");
        std::string reason;
        ASSERT_TRUE(ExportGltf(scene, true, out, &reason)) << reason;
        ASSERT_TRUE(ReadGlb(out, asset, &reason)) << reason;
        // The asset is already in memory by now, so the tests don't need the file. After a failed
        // assertion above, the file stays on disk.
        std::remove(out.c_str());
    }
    void TearDown() override { scene.Release(); }

    // Returned by reference so iterators from one call's begin and end belong to the same array.
    // The key must exist, because a const lookup in nlohmann::json doesn't insert a missing one.
    const nlohmann::json& Nodes() const { return asset.json["nodes"]; }

    // Declared before the scene because members are destroyed in reverse order: the scene, which
    // is given this device's address, goes first.
    test_support::RecordingDevice device;
    Scene scene;
    GltfAsset asset;
};

// Every face of every placed mesh, in primitives by attribute.
TEST_F(GltfSceneExport, TheStaticMeshesKeepEveryFace)
{
    const auto& nodes = Nodes();
    size_t placedFaces = 0, exportedTriangles = 0;
    // Counted per object, so a mesh placed by two objects adds its faces twice.
    for (uint32_t i = 0; i < scene.objectCount; ++i)
        if (scene.objects[i]->mesh) placedFaces += scene.objects[i]->mesh->GetFaceCount();
    // Holds each glTF mesh index once, however many nodes use it. Skinned nodes and the sky box
    // are left out because placedFaces doesn't count them.
    std::set<int> staticMeshes;
    for (const auto& node : nodes)
        if (node.contains("mesh") && !node.contains("skin") && node.value("name", "") != "sky box")
            staticMeshes.insert(node["mesh"].get<int>());
    // A mesh may be split into several primitives, so their index counts are summed. Three indices
    // make one triangle: a count of 12 adds 4.
    for (int mesh : staticMeshes)
        for (const auto& p : asset.json["meshes"][mesh]["primitives"])
            exportedTriangles +=
                asset.json["accessors"][p["indices"].get<int>()]["count"].get<size_t>() / 3;
    // Without this check, an empty scene would pass the next one as 0 == 0.
    EXPECT_GT(placedFaces, 0u);
    EXPECT_EQ(exportedTriangles, placedFaces);
}

// Type, place, cone, and Direct3D's attenuation met at half the range.
TEST_F(GltfSceneExport, TheLightsKeepTheirTypePlaceConeAndAttenuation)
{
    const auto& nodes = Nodes();
    const auto& lights = asset.json["extensions"]["KHR_lights_punctual"]["lights"];
    // Fatal, because the loop uses one index for both light lists.
    ASSERT_EQ(lights.size(), scene.lightCount);
    for (uint32_t i = 0; i < scene.lightCount; ++i)
    {
        const D3DLIGHT9& light = scene.lights[i];
        const auto& exported = lights[i];
        SCOPED_TRACE(exported.dump());
        const char* type = light.Type == D3DLIGHT_POINT  ? "point"
                           : light.Type == D3DLIGHT_SPOT ? "spot"
                                                         : "directional";
        EXPECT_EQ(exported["type"], type);
        // The light entry has no position. That is on the node that refers to the light by index,
        // so the node is searched for first.
        const auto node =
            std::find_if(nodes.begin(), nodes.end(),
                         [&](const auto& n) {
                             return n.contains("extensions") &&
                                    n["extensions"]["KHR_lights_punctual"]["light"] == int(i);
                         });
        ASSERT_NE(node, nodes.end());
        // A directional light has no position, range or cone to compare.
        if (light.Type == D3DLIGHT_DIRECTIONAL) continue;
        // Direct3D is left-handed and glTF right-handed, so z changes sign: a light at z = 5 is
        // expected at -5.
        EXPECT_FLOAT_EQ((*node)["translation"][2].get<float>(), -light.Position.z);
        const float d = light.Range / 2;
        // The floor of 1 means only colours above 1 raise the expected value: (2, 1, 0.5) gives 2,
        // while (0.5, 0.2, 0.1) gives 1.
        const float brightest = std::max({light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, 1.0f});
        // glTF light falls off with the square of the distance, Direct3D's with a polynomial, so
        // they are compared at one distance only. With range 200, a white light and attenuation
        // (1, 0, 0), d is 100 and the intensity must be 10000, since 10000 / 100² = 1.
        EXPECT_NEAR(exported["intensity"].get<float>() / (d * d),
                    brightest /
                        (light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d),
                    1e-4f);
        EXPECT_FLOAT_EQ(exported["range"].get<float>(), light.Range);
        if (light.Type == D3DLIGHT_SPOT)
        {
            // Direct3D gives the full cone angle and glTF the angle from the axis, so a Phi of 1.0
            // is expected as 0.5.
            EXPECT_FLOAT_EQ(exported["spot"]["outerConeAngle"].get<float>(), light.Phi / 2);
            EXPECT_FLOAT_EQ(exported["spot"]["innerConeAngle"].get<float>(), light.Theta / 2);
        }
    }
}

// A skin for each placed model, and every animation channel repeated for each placement.
TEST_F(GltfSceneExport, EachPlacedModelHasItsSkinAndItsAnimationChannels)
{
    size_t placements = 0;
    for (uint32_t i = 0; i < scene.objectCount; ++i)
        placements += scene.objects[i]->model != nullptr;
    // With a single placement, the channel check below couldn't tell repeated channels from
    // unrepeated ones.
    ASSERT_GT(placements, 1u);
    EXPECT_EQ(asset.json["skins"].size(), placements);
    ASSERT_FALSE(asset.json["animations"].empty());
    for (const auto& animation : asset.json["animations"])
    {
        // Placements share the samplers and differ in their channels: 3 placements and 20 samplers
        // need 60 channels.
        EXPECT_EQ(animation["channels"].size(), placements * animation["samplers"].size());
        EXPECT_GT(animation["extras"]["period"].get<float>(), 0.0f);
    }
}

// Six unlit textured faces around the scene.
TEST_F(GltfSceneExport, TheSkyBoxIsAnUnlitTexturedCube)
{
    const auto& nodes = Nodes();
    // The default empty name lets the search pass over nodes that have no name.
    const auto sky = std::find_if(nodes.begin(), nodes.end(),
                                  [](const auto& n) { return n.value("name", "") == "sky box"; });
    ASSERT_NE(sky, nodes.end());
    const auto& faces = asset.json["meshes"][(*sky)["mesh"].get<int>()]["primitives"];
    ASSERT_EQ(faces.size(), 6u);
    for (const auto& face : faces)
    {
        const auto& material = asset.json["materials"][face["material"].get<int>()];
        EXPECT_TRUE(material["extensions"].contains("KHR_materials_unlit"));
        EXPECT_TRUE(material["pbrMetallicRoughness"].contains("baseColorTexture"));
    }
    EXPECT_GT((*sky)["scale"][0].get<float>(), 1.0f);
}

} // namespace
} // namespace gltf_test
