// A scene built from a file read before gives what the scene's own read gives, and a kept read
// keeps what it read.
#include "scene/iwf_scene_read.h"
#include "scene/scene_file.h"
#include "tests/scene/scene_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

using namespace scene_fixtures;
using SceneReadAheadTest = SceneFixture;

// The index bytes of every static mesh, mesh after mesh, with each mesh's counts before them.
std::vector<uint8_t> MeshBytes(Scene& scene)
{
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < scene.staticMeshCount; ++i)
    {
        IndexedMesh& mesh = *scene.staticMeshes[i];
        // The counts go in ahead of the indices so that the same index bytes, split differently
        // between meshes, do not compare equal.
        const uint32_t counts[3] = {mesh.GetVertexCount(), mesh.GetFaceCount(),
                                    mesh.GetVertexFormat()};
        const auto* bytes = reinterpret_cast<const uint8_t*>(counts);
        out.insert(out.end(), bytes, bytes + sizeof counts);
        // Three 16-bit indices a face, hence the 3 * 2 bytes: a quad of two faces adds 12. A mesh
        // without index data adds its counts alone.
        const uint8_t* indices = mesh.GetIndexData();
        if (indices) out.insert(out.end(), indices, indices + mesh.GetFaceCount() * 3 * 2);
    }
    return out;
}

// Each file is loaded twice, once by the scene's own read and once from a read made beforehand,
// and the two results must agree in outcome, reason, counts and index bytes, for files that fail
// as well as those that load.
TEST_F(SceneReadAheadTest, BuildsWhatItsOwnReadBuildsWithTheSameReasons)
{
    iwf_writer::File file;
    iwf_writer::Material red;
    red.diffuse[0] = 1;
    file.Add(iwf_writer::MaterialsChunk({red}));
    file.Add(MeshOf({MakeQuad(0, 0, 1, 1, 0, 0), MakeQuad(1, 0, 2, 1, 0)}));
    file.Add(MeshOf({MakeQuad(0, 2, 1, 3, 1)}));
    file.Add(iwf_writer::EntityChunk(LightEntity(0, {0, 4, 0})));
    ASSERT_TRUE(file.Save(folder.Path("scene.iwf")));
    ASSERT_TRUE(file.Save(folder.Path("cut.iwf")));
    // Keeping two thirds of the bytes ends the file inside its content, so the reader runs out of
    // data.
    std::filesystem::resize_file(folder.Path("cut.iwf"),
                                 std::filesystem::file_size(folder.Path("cut.iwf")) * 2 / 3);
    WriteQuadModel(folder.Path("quad.x"));
    iwf_writer::File empty;
    empty.Add(MeshOf({}));
    ASSERT_TRUE(empty.Save(folder.Path("empty.iwf")));

    const struct
    {
        const char* name;
        bool read;
        size_t meshesRead;
        const char* reason; // how it starts
    } cases[] = {{"scene.iwf", true, 2, ""},
                 {"cut.iwf", false, 0, "IWF reader: Truncated"},
                 {"quad.x", false, 0, ""},
                 {"none.iwf", false, 0, "not found"},
                 {"empty.iwf", true, 1, "mesh 0 has no surfaces"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        // Release drops the device along with the tables, so it is set again for each case.
        scene->Release();
        scene->SetDevice(&device);
        const SceneFileLoad own = LoadSceneFile(*scene, path.c_str(), 8);

        auto other = std::make_unique<Scene>();
        other->SetDevice(&device);
        other->SetTextureFormat(D3DFMT_A8R8G8B8);
        IwfSceneRead read;
        // Without keep the reader's meshes are gone after the build, and the count at the end of
        // the loop could not be checked.
        read.keep = true;
        ReadIwfScene(path.c_str(), read);
        const SceneFileLoad ahead = LoadSceneFile(*other, path.c_str(), 8, read);

        EXPECT_EQ(ahead.loaded, own.loaded);
        EXPECT_STREQ(ahead.loadedAs, own.loadedAs);
        EXPECT_EQ(ahead.reason, own.reason);
        // rfind from position 0 can match only at the start, so this is a prefix test; an empty
        // prefix passes for any reason.
        EXPECT_EQ(ahead.reason.rfind(c.reason, 0), 0u) << ahead.reason;
        EXPECT_EQ(other->objectCount, scene->objectCount);
        EXPECT_EQ(other->lightCount, scene->lightCount);
        EXPECT_EQ(other->attributeCount, scene->attributeCount);
        EXPECT_EQ(other->staticMeshCount, scene->staticMeshCount);
        EXPECT_EQ(MeshBytes(*other), MeshBytes(*scene));
        EXPECT_EQ(read.read, c.read);
        EXPECT_EQ(read.failure.empty(), c.read);
        EXPECT_EQ(read.reader.meshes.size(), c.meshesRead);
        // Destroyed here while the read is still alive; at the end of the scope the read would go
        // first.
        other.reset();
    }

    // a read not kept is cleared after the build, before the textures load
    scene->Release();
    scene->SetDevice(&device);
    IwfSceneRead read;
    ReadIwfScene(folder.Path("scene.iwf").c_str(), read);
    ASSERT_EQ(read.reader.meshes.size(), 2u);
    EXPECT_TRUE(LoadSceneFile(*scene, folder.Path("scene.iwf").c_str(), 8, read).loaded);
    EXPECT_TRUE(read.reader.meshes.empty());
    EXPECT_EQ(scene->staticMeshCount, 2u);
}

} // namespace
