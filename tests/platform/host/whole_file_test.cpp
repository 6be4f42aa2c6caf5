/*
 * Reads real files through ReadWholeFile, from a temporary folder that is the current directory
 * while a test runs. A small file must come back in memory and a 2 GB one as a mapping. A read
 * that fails must leave the FileContents empty, even when it held data before. An optional
 * signature check can end a read on the first bytes.
 */
#include "platform/host/whole_file.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

class WholeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test_support::TempPath("whole");
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "Textures");
        std::ofstream(root / "Data" / "Textures" / "Hull.BMP") << "BM";
        previous = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override
    {
        // Leave the folder before deleting it, so that the process does not sit in a directory
        // that is gone.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    fs::path root;
    fs::path previous;
};

bool StartsWithXof(const std::uint8_t* bytes, std::size_t count)
{
    // The count is tested first, so memcmp does not read past the end of a shorter file.
    return count >= 4 && std::memcmp(bytes, "xof ", 4) == 0;
}
const host::FileSignature xSignature = {"a DirectX .x", 4, StartsWithXof};

TEST_F(WholeFileTest, ReadsASmallFileThroughPathMapping)
{
    host::FileContents bytes;
    ASSERT_TRUE(host::ReadWholeFile("data\\textures\\hull.bmp", bytes));
    EXPECT_FALSE(bytes.IsMapped());
    EXPECT_EQ(std::string(bytes.data(), bytes.data() + bytes.size()), "BM");

    const FileStatus missing = host::ReadWholeFile("data\\none.bmp", bytes);
    EXPECT_EQ(missing.reason(), "not found");
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(host::ReadWholeFile("Data", bytes).reason(), "not a regular file (a directory)");
    // This device never reports an end, so it has to be refused by its type before any reading.
    EXPECT_EQ(host::ReadWholeFile("/dev/zero", bytes).error(), FileError::NotRegularFile);
}

TEST_F(WholeFileTest, MapsAGiantFileRatherThanCopyingIt)
{
    // 2 GB of which only the signature is written: mapped, not read into memory
    {
        std::ofstream(root / "giant.x") << "xof 0302txt 0032";
    }
    fs::resize_file(root / "giant.x", std::uint64_t{2} << 30);
    host::FileContents bytes;
    ASSERT_TRUE(host::ReadWholeFile("giant.x", bytes, &xSignature));
    EXPECT_TRUE(bytes.IsMapped());
    ASSERT_EQ(bytes.size(), std::size_t{2} << 30);
    EXPECT_EQ(std::memcmp(bytes.data(), "xof 0302", 8), 0);
    EXPECT_EQ(bytes.data()[bytes.size() - 1], 0);
}

TEST_F(WholeFileTest, StopsAtAWrongSignature)
{
    {
        std::ofstream(root / "zeros.x");
    }
    // Growing an empty file fills it with zeros, which is where the 00 00 00 00 in the expected
    // reason comes from.
    fs::resize_file(root / "zeros.x", std::uint64_t{2} << 30);
    host::FileContents bytes;
    const FileStatus status = host::ReadWholeFile("zeros.x", bytes, &xSignature);
    EXPECT_EQ(status.error(), FileError::WrongSignature);
    EXPECT_EQ(status.reason(), "not a DirectX .x file (it starts with 00 00 00 00)");
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(bytes.IsMapped());
}

} // namespace
