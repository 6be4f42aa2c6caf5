// The exported glTF read back and posed against Morlith's own model: counts per primitive,
// faces and their winding, joints, animation sets and their lengths, and the skinned position
// of every vertex at three times of every animation set.
#include "export/gltf_export.h"
#include "scene/scene.h"
#include "tests/export/export_files.h"
#include "tests/export/gltf_asset.h"
#include "tests/export/morlith_pose.h"
#include "tests/support/recording_device/recording_device.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace gltf_test
{
namespace
{

// Exports a .x file as the viewer loads it.
bool ExportModel(const std::string& path, const std::string& out, std::string* reason)
{
    // Declared before the scene, so the device outlives it.
    test_support::RecordingDevice device;
    Scene scene;
    scene.SetDevice(&device);
    if (!scene.LoadX(path.c_str()))
    {
        *reason = "not loaded";
        return false;
    }
    // The result is kept so that the scene can be released before returning on success and failure
    // alike.
    const bool written = ExportGltf(scene, false, out, reason);
    scene.Release();
    return written;
}

// The diagonal of the bind pose's bounding box.
float SizeOf(const MorlithPose& pose)
{
    // The limits start far outside any expected coordinate, so the first vertex replaces them all.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const PosedContainer& c : pose.containers)
        for (const D3DXVECTOR3& p : c.arrays.positions)
        {
            const float v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
        }
    // A box of 3 by 4 by 12 gives a diagonal of 13.
    float sum = 0;
    for (int k = 0; k < 3; ++k)
        sum += (hi[k] - lo[k]) * (hi[k] - lo[k]);
    return std::sqrt(sum);
}

// The largest distance between the glTF's posed vertices and Morlith's, or infinity with the
// reason when the structure differs (meshes, primitives, vertex or face counts, faces).
float LargestError(const GltfAsset& asset, const MorlithPose& pose, int animation, float seconds,
                   std::string* failure)
{
    const auto& meshes = asset.json.value("meshes", nlohmann::json::array());
    if (meshes.size() != pose.containers.size())
    {
        *failure = std::to_string(meshes.size()) + " meshes for " +
                   std::to_string(pose.containers.size()) + " containers";
        // Infinity is above any tolerance, so a caller's upper limit fails and prints the reason.
        return INFINITY;
    }
    // Computed once here and shared by all the primitives, as they are posed at the same time.
    const std::vector<Mat4> world = WorldMatrices(asset, animation, seconds);
    float largest = 0;
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        const PosedContainer& container = pose.containers[m];
        // Takes the first node that refers to the mesh, and stays -1 when none does.
        int node = -1;
        for (size_t n = 0; n < asset.json["nodes"].size() && node < 0; ++n)
            if (asset.json["nodes"][n].value("mesh", -1) == int(m)) node = int(n);
        // The missing node is tested first, so -1 is never used as an index. A skin must be
        // present exactly when the container has bones.
        if (node < 0 || asset.json["nodes"][node].contains("skin") != (container.bones > 0))
        {
            *failure = "mesh " + std::to_string(m) + " placed wrongly";
            return INFINITY;
        }
        // The set drops repeats and sorts, which ties primitives to subsets: ids 0, 2 and 5 belong
        // to primitives 0, 1 and 2.
        std::set<DWORD> ids(container.arrays.attributes.begin(), container.arrays.attributes.end());
        if (meshes[m]["primitives"].size() != ids.size())
        {
            *failure = "mesh " + std::to_string(m) + ": primitives for subsets";
            return INFINITY;
        }
        int primitive = 0;
        for (DWORD id : ids)
        {
            // The subset's vertices in ascending order, its faces in order.
            std::vector<std::uint32_t> vertices;
            std::vector<std::uint32_t> faces;
            // Marks the mesh vertices this subset uses. Reading the marks in order gives each one
            // once and ascending, however often faces share it.
            std::vector<bool> used(container.arrays.positions.size());
            for (size_t f = 0; f < container.arrays.attributes.size(); ++f)
                if (container.arrays.attributes[f] == id)
                    for (int k = 0; k < 3; ++k)
                    {
                        faces.push_back(container.arrays.indices[f * 3 + k]);
                        used[container.arrays.indices[f * 3 + k]] = true;
                    }
            for (std::uint32_t v = 0; v < used.size(); ++v)
                if (used[v]) vertices.push_back(v);

            const auto& p = meshes[m]["primitives"][primitive];
            // These indices count within the subset's vertices, not the whole mesh. If the only
            // face is (3, 7, 9), the vertices are 3, 7 and 9 and the triangle must be (0, 2, 1).
            const std::vector<std::uint32_t> indices = asset.Integers(p["indices"]);
            const std::vector<Vec3> posed = PosedPositions(asset, world, node, primitive);
            if (posed.size() != vertices.size() || indices.size() != faces.size())
            {
                *failure = "mesh " + std::to_string(m) + " primitive " + std::to_string(primitive) +
                           ": " + std::to_string(posed.size()) + " vertices and " +
                           std::to_string(indices.size() / 3) + " triangles for " +
                           std::to_string(vertices.size()) + " and " +
                           std::to_string(faces.size() / 3);
                return INFINITY;
            }
            // Each triangle is the face with its winding reversed.
            for (size_t i = 0; i < indices.size(); i += 3)
                if (vertices.at(indices[i]) != faces[i] ||
                    vertices.at(indices[i + 1]) != faces[i + 2] ||
                    vertices.at(indices[i + 2]) != faces[i + 1])
                {
                    *failure = "triangle " + std::to_string(i / 3) + " is not the face reversed";
                    return INFINITY;
                }
            for (size_t v = 0; v < vertices.size(); ++v)
            {
                const Vec3& a = posed[v];
                // The container holds positions for the whole mesh, so the subset's vertex is
                // first mapped back to its mesh number.
                const Vec3& b = container.positions[vertices[v]];
                largest = std::max(largest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
            }
            ++primitive;
        }
    }
    return largest;
}

// What an exporter that forgets the change of handedness writes: Direct3D's coordinates as
// they are, with the winding as it is.
void MirrorBack(GltfAsset& asset)
{
    // Accessor numbers are gathered in sets because several primitives or channels may share one.
    // Negating the same data twice would restore it.
    std::set<int> vectors, rotations, matrices;
    for (auto& mesh : asset.json["meshes"])
        for (auto& p : mesh["primitives"])
            vectors.insert(p["attributes"]["POSITION"].get<int>());
    for (auto& skin : asset.json.value("skins", nlohmann::json::array()))
        matrices.insert(skin["inverseBindMatrices"].get<int>());
    for (auto& animation : asset.json.value("animations", nlohmann::json::array()))
        for (auto& channel : animation["channels"])
        {
            const int output = animation["samplers"][channel["sampler"].get<int>()]["output"];
            const std::string path = channel["target"]["path"];
            // Scale channels are left alone, since mirroring an axis does not change a scale along
            // it.
            if (path == "translation") vectors.insert(output);
            if (path == "rotation") rotations.insert(output);
        }
    // Reads each accessor, changes the copy and writes it back at the same length, as SetFloats
    // requires.
    auto mirrorEach = [&](const std::set<int>& accessors, auto&& change)
    {
        for (int accessor : accessors)
        {
            std::vector<float> values = asset.Floats(accessor);
            change(values);
            asset.SetFloats(accessor, values);
        }
    };
    mirrorEach(vectors,
               [](std::vector<float>& v)
               {
                   // Starts at the third component and steps by three, so only z changes.
                   for (size_t i = 2; i < v.size(); i += 3)
                       v[i] = -v[i];
               });
    mirrorEach(rotations,
               [](std::vector<float>& q)
               {
                   // Mirroring z reverses turns about x and y and keeps those about z, so x and y
                   // change sign while z and w stay.
                   for (size_t i = 0; i + 3 < q.size(); i += 4)
                       q[i] = -q[i], q[i + 1] = -q[i + 1];
               });
    auto mirrorMatrix = [](float* m)
    {
        // These are the elements with exactly one of row and column equal to 2. Element 10 has
        // both, so its two sign changes cancel.
        for (int i : {2, 6, 8, 9, 11, 14})
            m[i] = -m[i];
    };
    mirrorEach(matrices,
               [&](std::vector<float>& m)
               {
                   for (size_t i = 0; i + 15 < m.size(); i += 16)
                       mirrorMatrix(&m[i]);
               });
    // Resting transforms need the same change, because they still apply wherever no channel drives
    // the node. The loop takes references so that the edits reach the asset.
    for (auto& node : asset.json["nodes"])
    {
        if (node.contains("translation"))
            node["translation"][2] = -node["translation"][2].get<float>();
        if (node.contains("rotation"))
            for (int k : {0, 1})
                node["rotation"][k] = -node["rotation"][k].get<float>();
        if (node.contains("matrix"))
        {
            // The JSON numbers are copied into floats for the shared helper, and the changed array
            // is then stored back.
            std::vector<float> m = node["matrix"].get<std::vector<float>>();
            mirrorMatrix(m.data());
            node["matrix"] = m;
        }
    }
}

struct Model
{
    std::string name;
    std::string path;
};

// The start file comes first, then the public models. The paths are only useful when
// PublicModelDir finds a folder, so the caller checks that beforehand.
std::vector<Model> ModelsToCompare()
{
    std::vector<Model> models = {{"start file", SourceDir() + "/Data/US Ranger.x"}};
    const std::string folder = PublicModelDir();
    for (const std::string& name : PublicModels())
        models.push_back({name, folder + "/" + name});
    return models;
}

// For each model the export is read into memory and its file deleted, and then the structure, the
// bind pose and the animated poses are compared in turn.
TEST(GltfRoundTrip, EveryAnimationSetPosesEveryVertexAsMorlithDoes)
{
    ASSERT_FALSE(PublicModelDir().empty()) << "the public models are not found";
    for (const Model& model : ModelsToCompare())
    {
        SCOPED_TRACE(model.name);
        const std::string out = test_support::TempPath("model.glb");
        std::string reason;
        ASSERT_TRUE(ExportModel(model.path, out, &reason)) << reason;
        GltfAsset asset;
        ASSERT_TRUE(ReadGlb(out, asset, &reason)) << reason;
        std::remove(out.c_str());

        const MorlithPose bind = PoseOfModel(model.path, -1, 0);
        ASSERT_TRUE(bind.loaded);
        // The tolerance follows the model's size: one that is 10 units across may differ by 0.001.
        const float tolerance = 1e-4f * SizeOf(bind);

        // Joints and animation sets, with their lengths and names.
        const auto skins = asset.json.value("skins", nlohmann::json::array());
        std::vector<unsigned> joints, bones;
        for (const auto& skin : skins)
            joints.push_back(unsigned(skin["joints"].size()));
        for (const PosedContainer& c : bind.containers)
            if (c.bones) bones.push_back(c.bones);
        // Only the counts are compared, so both lists are sorted and the order of the skins
        // doesn't matter.
        std::sort(joints.begin(), joints.end());
        std::sort(bones.begin(), bones.end());
        EXPECT_EQ(joints, bones);
        const auto animations = asset.json.value("animations", nlohmann::json::array());
        ASSERT_EQ(animations.size(), bind.animationSets);
        for (unsigned s = 0; s < bind.animationSets; ++s)
        {
            // The allowed difference grows with the period; for 2 seconds it is 0.000003.
            EXPECT_NEAR(Duration(asset, int(s)), bind.periods[s], 1e-6 * (1 + bind.periods[s]));
            EXPECT_EQ(animations[s].value("name", ""), bind.setNames[s]);
        }

        // The bind pose (no animation), then three times inside each set.
        std::string failure;
        EXPECT_LE(LargestError(asset, PoseOfModel(model.path, -1, 0), -1, 0, &failure), tolerance)
            << failure;
        for (unsigned s = 0; s < bind.animationSets; ++s)
            for (double share : {0.13, 0.5, 0.87})
            {
                // The shares stay clear of both ends, where a looping set may wrap round. A period
                // of 2 seconds is tested at 0.26, 1 and 1.74.
                const double t = share * bind.periods[s];
                SCOPED_TRACE("set " + std::to_string(s) + " at " + std::to_string(t) + " s");
                // PoseOfModel loads the model afresh for each call, so nothing carries over from
                // the time before.
                EXPECT_LE(LargestError(asset, PoseOfModel(model.path, int(s), t), int(s), float(t),
                                       &failure),
                          tolerance)
                    << failure;
            }
    }
}

// Shows that the comparison can fail: an export that has just matched must stop matching once its
// coordinates are mirrored.
TEST(GltfRoundTrip, ACopyLeftInDirect3DsHandednessIsRejected)
{
    const std::string path = SourceDir() + "/Data/US Ranger.x";
    const std::string out = test_support::TempPath("mirrored.glb");
    std::string reason, failure;
    ASSERT_TRUE(ExportModel(path, out, &reason)) << reason;
    GltfAsset asset;
    ASSERT_TRUE(ReadGlb(out, asset, &reason)) << reason;
    std::remove(out.c_str());
    const MorlithPose bind = PoseOfModel(path, -1, 0);
    const float tolerance = 1e-4f * SizeOf(bind);
    // Half way through the first set the channels matter as well as the resting pose. The checked
    // access throws when the model has no set.
    const MorlithPose walking = PoseOfModel(path, 0, 0.5 * bind.periods.at(0));
    // The untouched export has to pass first, so that the later mismatch can only come from
    // MirrorBack.
    ASSERT_LE(LargestError(asset, walking, 0, float(0.5 * bind.periods[0]), &failure), tolerance);

    MirrorBack(asset);
    // MirrorBack changes no counts or indices, so the structure still matches and the error is a
    // measured distance. The factor of 100 keeps it well apart from rounding.
    EXPECT_GT(LargestError(asset, walking, 0, float(0.5 * bind.periods[0]), &failure),
              100 * tolerance);
}

} // namespace
} // namespace gltf_test
