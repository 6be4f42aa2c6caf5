// Files that once broke the reader (found by fuzzing) must load or fail cleanly, and whatever
// was read must agree with its own counts.
#include "iwf/iwf_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "iwf_host/iwf_host.h"
#include "tests/iwf/iwf_test_files.h"

namespace
{
// The counts are stored apart from the arrays, so a load that stops halfway could leave them in
// disagreement.
void ExpectConsistent(const IwfSurfaceData& s)
{
    EXPECT_EQ(s.vertexCount, s.vertices.size());
    EXPECT_EQ(s.indexCount, s.indices.size());
    EXPECT_EQ(s.texCoordSetCount, s.texCoordSetSizes.size());
    EXPECT_EQ(s.customDataSize, s.customData.size());
    EXPECT_EQ(s.block.size, s.block.bytes.size());
}
} // namespace

TEST(IwfRegression, FuzzFindingsLoadOrFailCleanly)
{
    // The path is relative, so the test has to run from the directory that contains tests.
    std::filesystem::path dir = "tests/iwf/regressions";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
    {
        SCOPED_TRACE(entry.path().string());
        for (uint32_t options : {0u, IwfReadOptions::KeepGroups})
        {
            IwfFileReader reader;
            // The returned code is ignored, since success and an IwfError are both fine here.
            // Other exceptions pass through ErrorOf and fail the test.
            ErrorOf([&] { reader.Load(entry.path().c_str(), options); });
            for (const auto& mesh : reader.meshes)
                for (const auto& surface : mesh->surfaces)
                    ExpectConsistent(*surface);
        }
        ++files;
    }
    // An empty directory would otherwise let the test pass without having loaded a file.
    EXPECT_GT(files, 0);
}

TEST(IwfRegression, BlockSizeIsKeptOnlyWithItsBytes)
{
    using namespace iwf_writer;
    Chunk mesh(IwfChunkType::Mesh);
    mesh.data.U8(0).Zeros(8).U32(0);
    // one surface whose block claims 300 bytes of which the chunk holds 2
    mesh.AddChild(Chunk(IwfChunkType::Surfaces)).data.U32(1).U32(0x004).U8(1).U16(300).U8(1).U8(2);
    File file;
    file.Add(std::move(mesh));
    IwfFileReader reader;
    EXPECT_EQ(ErrorOf([&] { reader.Load(WriteFixture(file).c_str()); }),
              uint32_t(IwfError::Truncated));
    // The mesh and its surface are in the lists although Load threw. The size has to stay 0, not
    // 300, because it may be set only together with the bytes.
    ASSERT_EQ(reader.meshes.size(), 1u);
    ASSERT_EQ(reader.meshes[0]->surfaces.size(), 1u);
    EXPECT_EQ(reader.meshes[0]->surfaces[0]->block.size, 0);
    EXPECT_TRUE(reader.meshes[0]->surfaces[0]->block.bytes.empty());
}
