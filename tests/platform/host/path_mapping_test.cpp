/*
 * Checks how host::MapPath turns Windows-style paths into the names that exist on disk, matching
 * each part without regard to case. SetUp builds a small tree and makes it the current folder, so
 * the relative paths in the tests resolve inside it. TearDown goes back to the previous folder
 * before deleting the tree.
 */
#include "platform/host/path_mapping.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// A temporary tree: Data/US Ranger.x, Data/Textures/Hull.BMP, data2/a.txt, DATA2/b.txt.
class PathMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test_support::TempPath("paths");
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "Textures");
        // This folder and the next differ only in case, so the tests need a file system that tells
        // such names apart.
        fs::create_directories(root / "data2");
        fs::create_directories(root / "DATA2");
        Write(root / "Data" / "US Ranger.x", "xof ");
        Write(root / "Data" / "Textures" / "Hull.BMP", "BM");
        Write(root / "data2" / "a.txt", "a");
        Write(root / "DATA2" / "b.txt", "b");
        previous = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override
    {
        fs::current_path(previous);
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // test looks for it.
    static void Write(const fs::path& path, const char* text) { std::ofstream(path) << text; }

    fs::path root;
    fs::path previous;
};

TEST_F(PathMappingTest, MapsWindowsPathsToExistingFiles)
{
    // A leading dot and a trailing separator survive the mapping, a doubled separator shrinks to
    // one, and an empty path stays empty.
    struct Case
    {
        const char* windows;
        const char* expected;
    } cases[] = {
        {"Data\\US Ranger.x", "Data/US Ranger.x"},
        {"data\\us ranger.X", "Data/US Ranger.x"},
        {"DATA\\TEXTURES\\hull.bmp", "Data/Textures/Hull.BMP"},
        {".\\Data\\textures\\HULL.bmp", "./Data/Textures/Hull.BMP"},
        {"Data/Textures/", "Data/Textures/"},
        {"data\\textures\\", "Data/Textures/"},
        {"Data\\\\US Ranger.x", "Data/US Ranger.x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::MapPath(c.windows), c.expected) << c.windows;
}

TEST_F(PathMappingTest, KeepsUnresolvedRestAsWritten)
{
    // The first part is corrected to Data, but after Missing has no match the rest only gets its
    // separators changed.
    EXPECT_EQ(host::MapPath("data\\Missing\\Hull.bmp"), "Data/Missing/Hull.bmp");
    EXPECT_EQ(host::MapPath("nowhere\\X.x"), "nowhere/X.x");
    EXPECT_EQ(host::MapPath(nullptr), "");
}

// Data2 fits both folders, and DATA2 sorts first because capitals come before small letters in
// byte order.
TEST_F(PathMappingTest, ExactNameWinsOverCaseVariants)
{
    EXPECT_EQ(host::MapPath("data2\\a.txt"), "data2/a.txt");
    EXPECT_EQ(host::MapPath("DATA2\\b.txt"), "DATA2/b.txt");
    // neither exists as written: the first variant in name order is taken
    EXPECT_EQ(host::MapPath("Data2\\b.txt"), "DATA2/b.txt");
}

TEST_F(PathMappingTest, MapsAbsolutePaths)
{
    // Only the parts below root have the wrong case; those above it already match exactly.
    std::string absolute = (root / "data" / "TEXTURES" / "hull.bmp").string();
    EXPECT_EQ(host::MapPath(absolute.c_str()), (root / "Data" / "Textures" / "Hull.BMP").string());
}
} // namespace
