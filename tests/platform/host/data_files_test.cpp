/*
 * Runs host::FindDataFile against a scratch tree to check which copy of a data file wins: the one
 * near the executable, the one in the install tree's share folder, or the one under the current
 * folder. Find fakes the executable's folder before it searches, so files must be placed first.
 * That faked folder and the current folder belong to the whole process, so TearDown resets both.
 */
#include "platform/host/data_files.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// A build tree (build/bin, build/Data), an install tree (prefix/bin, prefix/share/morlith/Data)
// and a working folder of their own, each holding the start file or not.
class DataFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test_support::TempPath("data-files");
        fs::remove_all(root);
        for (const char* folder : {"build/bin", "prefix/bin", "work", "elsewhere/bin"})
            fs::create_directories(root / folder);
        // Saved before the change, so that TearDown can step out of root before deleting it.
        previous = fs::current_path();
        fs::current_path(root / "work");
    }
    void TearDown() override
    {
        host::SetExecutableFolder(nullptr);
        fs::current_path(previous);
        fs::remove_all(root);
    }
    void Place(const fs::path& folder)
    {
        fs::create_directories(root / folder);
        std::ofstream(root / folder / "US Ranger.x") << "xof ";
    }
    std::string Find(const char* executableFolder)
    {
        host::SetExecutableFolder((root / executableFolder).c_str());
        return host::FindDataFile("Data\\US Ranger.x");
    }

    fs::path root;
    fs::path previous;
};

TEST_F(DataFilesTest, TheFileBesideTheExecutableComesFirst)
{
    Place("build/Data");
    Place("work/Data");
    const std::string found = Find("build/bin");
    // The empty last part gives the folder its closing slash, and the name keeps its backslash:
    // root/build/Data\US Ranger.x.
    EXPECT_EQ(found, (root / "build" / "").string() + "Data\\US Ranger.x");
}

TEST_F(DataFilesTest, AnInstalledProgramFindsItsShareFolderWhereverItWasMoved)
{
    Place("prefix/share/morlith/Data");
    Place("work/Data");
    EXPECT_EQ(Find("prefix/bin"),
              (root / "prefix" / "share" / "morlith" / "").string() + "Data\\US Ranger.x");
}

TEST_F(DataFilesTest, TheCurrentFolderComesLastAndANameFoundNowhereStaysAsDesigned)
{
    // The same text comes back before and after the file is placed, so the result alone cannot
    // tell found from missing.
    EXPECT_EQ(Find("elsewhere/bin"), "Data\\US Ranger.x");
    Place("work/Data");
    EXPECT_EQ(Find("elsewhere/bin"), "Data\\US Ranger.x");
    EXPECT_TRUE(fs::exists("Data/US Ranger.x"));
}

TEST_F(DataFilesTest, TheExecutableFolderIsTheRunningPrograms)
{
    const char* binary = std::getenv("MORLITH_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    EXPECT_TRUE(fs::equivalent(host::ExecutableFolder(), fs::path(binary) / "tests"));
}

} // namespace
