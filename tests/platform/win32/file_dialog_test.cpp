/*
 * Tests the open-file dialog at three levels: parsing and matching of filter strings, the
 * FileChooser model that lists folders and judges typed names, and GetOpenFileNameA on top of
 * both. The fixture builds a small tree with mixed-case names and makes it the current directory,
 * so relative paths start there. For GetOpenFileNameA a hook receives the chooser and answers in
 * place of a user; Open installs it, makes the call and removes it again.
 */
#include "platform/win32/internal/file_chooser.h"
#include "test_window.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// Descriptions and patterns alternate, each ended by a null, and the literal's own terminator adds
// the empty string that closes the list. Filter numbers count from 1, so 1 is all formats and 3 is
// *.X alone.
const char kFilters[] = "All Supported Formats\0*.IWF;*.BWF;*.X\0"
                        "Interchangable World Format (*.iwf,*.bwf)\0*.IWF;*.BWF\0"
                        "DirectX Mesh Files (*.x)\0*.X\0";

TEST(FileFilterTest, ParsesPairsOfDescriptionAndPatterns)
{
    auto filters = win32::ParseFilters(kFilters);
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].description, "All Supported Formats");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.IWF", "*.BWF", "*.X"}));
    EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.X"}));
    EXPECT_TRUE(win32::ParseFilters(nullptr).empty());
    // A description with no patterns after it makes no filter.
    EXPECT_TRUE(win32::ParseFilters("Lonely description\0").empty());
}

TEST(FileFilterTest, MatchesWithoutRegardToCase)
{
    // A pattern has to cover the whole name, so "model.xx" fails "*.X", and "?" stands for exactly
    // one character. "*.*" is the exception to literal matching: as on Windows, it also takes
    // names without a dot, such as "README".
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"US Ranger.x", "*.X", true},
        {"tiny.X", "*.x", true},
        {"scene.iwf", "*.IWF", true},
        {"scene.iwf.bak", "*.IWF", false},
        {"x", "*.X", false},
        {"model.xx", "*.X", false},
        {"a.x", "?.x", true},
        {"ab.x", "?.x", false},
        {"README", "*.*", true},
        {"anything", "*", true},
        {"level1.bwf", "level*.BWF", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::MatchesPattern(c.name, c.pattern), c.matches)
            << c.name << " " << c.pattern;
}

class FileChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test_support::TempPath("open");
        fs::remove_all(root);
        fs::create_directories(root / "Data" / "Textures");
        fs::create_directories(root / "alpha");
        for (const char* name : {"Data/US Ranger.x", "Data/level.IWF", "Data/notes.txt",
                                 "Data/b.BWF", "Data/Textures/wall.bmp", "top.x"})
            std::ofstream(root / name) << "data";
        previous = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override
    {
        win32::SetOpenFileHook(nullptr);
        // Step out of the tree before it is removed. This also undoes the change of directory that
        // GetOpenFileNameA makes without OFN_NOCHANGEDIR.
        fs::current_path(previous);
        fs::remove_all(root);
    }
    // Marks folders with a trailing slash, so one comparison checks names, kinds and order
    // together.
    static std::vector<std::string> Names(const win32::FileChooser& chooser)
    {
        std::vector<std::string> names;
        for (const auto& entry : chooser.Entries())
            names.push_back(entry.folder ? entry.name + "/" : entry.name);
        return names;
    }
    fs::path root;
    fs::path previous;
};

TEST_F(FileChooserTest, ListsFoldersThenMatchingFilesAndFollowsTheFilter)
{
    win32::FileChooser chooser(win32::ParseFilters(kFilters), 1, "Data", OFN_FILEMUSTEXIST);
    EXPECT_EQ(chooser.Folder(), (root / "Data").string());
    // Folders come first, then files sorted without regard to case; by byte value "US Ranger.x"
    // would stand before "b.BWF". The filter drops notes.txt but does not apply to folders.
    EXPECT_EQ(Names(chooser),
              (std::vector<std::string>{"Textures/", "b.BWF", "level.IWF", "US Ranger.x"}));
    chooser.SetFilter(3);
    EXPECT_EQ(chooser.FilterIndex(), 3u);
    EXPECT_EQ(Names(chooser), (std::vector<std::string>{"Textures/", "US Ranger.x"}));
    chooser.SetFilter(9); // out of range: unchanged
    EXPECT_EQ(chooser.FilterIndex(), 3u);
}

TEST_F(FileChooserTest, HiddenFilesAndFoldersAreListedOnlyWhenAskedFor)
{
    // A leading dot is what makes a name hidden, for folders and files alike.
    fs::create_directories(root / "Data" / ".cache");
    std::ofstream(root / "Data" / ".hidden.x") << "data";
    win32::FileChooser chooser(win32::ParseFilters(kFilters), 1, "Data", OFN_FILEMUSTEXIST);
    EXPECT_FALSE(chooser.ShowsHidden());
    EXPECT_EQ(Names(chooser),
              (std::vector<std::string>{"Textures/", "b.BWF", "level.IWF", "US Ranger.x"}));
    chooser.SetShowHidden(true);
    EXPECT_EQ(Names(chooser), (std::vector<std::string>{".cache/", "Textures/", ".hidden.x",
                                                        "b.BWF", "level.IWF", "US Ranger.x"}));
    chooser.SetShowHidden(false);
    EXPECT_EQ(Names(chooser).size(), 4u);
}

TEST_F(FileChooserTest, GoesUpIntoFoldersAndThroughTypedPaths)
{
    win32::FileChooser chooser(win32::ParseFilters(kFilters), 1, "", OFN_FILEMUSTEXIST);
    EXPECT_EQ(chooser.Folder(), root.string()) << "starts in the current directory";
    EXPECT_EQ(Names(chooser), (std::vector<std::string>{"alpha/", "Data/", "top.x"}));
    EXPECT_TRUE(chooser.Enter("Data"));
    // Enter takes folders only; a file's name is refused even though the file is in this folder.
    EXPECT_FALSE(chooser.Enter("US Ranger.x"));
    EXPECT_TRUE(chooser.Up());
    EXPECT_EQ(chooser.Folder(), root.string());
    // A typed path is resolved from the folder on show, with backslashes as separators and any
    // letter case. Naming a folder moves there and leaves the dialog open.
    EXPECT_EQ(chooser.Submit("data\\textures"), win32::FileChooser::Outcome::EnteredFolder);
    EXPECT_EQ(chooser.Folder(), (root / "Data" / "Textures").string());
    // Resolved from Data/Textures, so ".." leads back to Data. The chosen path carries the name as
    // it is on disk, "US Ranger.x", and not as it was typed.
    EXPECT_EQ(chooser.Submit("..\\us ranger.X"), win32::FileChooser::Outcome::Chosen);
    EXPECT_TRUE(chooser.Done());
    EXPECT_TRUE(chooser.Accepted());
    EXPECT_EQ(chooser.ChosenPath(), (root / "Data" / "US Ranger.x").string());
}

TEST_F(FileChooserTest, MustExistFlagsRefuseMissingFilesAndPaths)
{
    win32::FileChooser strict(win32::ParseFilters(kFilters), 1, "", OFN_FILEMUSTEXIST);
    EXPECT_EQ(strict.Submit("missing.x"), win32::FileChooser::Outcome::Refused);
    EXPECT_FALSE(strict.Problem().empty());
    EXPECT_FALSE(strict.Done());
    // This flag asks only for the folder to exist, so a new name in the current folder is accepted
    // while one under "nowhere" is not. With no flags, as below, both would do.
    win32::FileChooser paths(win32::ParseFilters(kFilters), 1, "", OFN_PATHMUSTEXIST);
    EXPECT_EQ(paths.Submit("nowhere/new.x"), win32::FileChooser::Outcome::Refused);
    EXPECT_EQ(paths.Submit("new.x"), win32::FileChooser::Outcome::Chosen);
    win32::FileChooser loose(win32::ParseFilters(kFilters), 1, "", 0);
    EXPECT_EQ(loose.Submit("nowhere/new.x"), win32::FileChooser::Outcome::Chosen);
}

// The path is held as a string because the buffer it was read from is local to Open.
struct OpenResult
{
    BOOL ok;
    std::string path;
    DWORD filterIndex;
};

// Calls GetOpenFileNameA with the answer standing in for the user. The buffer has 260 bytes
// whatever bufferSize says, so a test can announce a smaller one and see how a path that does not
// fit is handled.
OpenResult Open(DWORD flags, DWORD bufferSize, std::function<void(win32::FileChooser&)> answer,
                DWORD filterIndex = 1)
{
    win32::SetOpenFileHook(std::move(answer));
    char buffer[260] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = 76;
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = filterIndex;
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = bufferSize;
    dialog.Flags = flags;
    BOOL ok = GetOpenFileNameA(&dialog);
    win32::SetOpenFileHook(nullptr);
    // The call writes the filter in use at the end back into the structure, so this can differ
    // from the number passed in.
    return {ok, buffer, dialog.nFilterIndex};
}

TEST_F(FileChooserTest, GetOpenFileNameReturnsThePathAndTheFilter)
{
    const DWORD flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // Pins the flag constants to their Windows values: 0x80000 + 0x1000 + 0x800 + 0x8 + 0x4 =
    // 0x8180C.
    EXPECT_EQ(flags, 0x0008180Cu);
    DWORD startFilter = 0;
    OpenResult result = Open(
        flags, 259,
        [&](win32::FileChooser& chooser)
        {
            // Read before SetFilter, to show that the dialog opens on the filter the caller asked
            // for.
            startFilter = chooser.FilterIndex();
            chooser.SetFilter(3);
            chooser.Submit("Data\\US Ranger.x");
        },
        2);
    EXPECT_EQ(startFilter, 2u);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.path, (root / "Data" / "US Ranger.x").string());
    EXPECT_EQ(result.filterIndex, 3u);
    EXPECT_EQ(fs::current_path(), root) << "OFN_NOCHANGEDIR keeps the current directory";
}

TEST_F(FileChooserTest, CancelAndTooSmallBuffersReturnFalse)
{
    EXPECT_FALSE(Open(OFN_FILEMUSTEXIST, 259, [](win32::FileChooser& c) { c.Cancel(); }).ok);
    // "top.x" with its terminator would fit in 8 bytes, but the result is the full path, which
    // does not.
    OpenResult small = Open(OFN_FILEMUSTEXIST, 8, [](win32::FileChooser& c) { c.Submit("top.x"); });
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.path, "") << "the caller's buffer is left alone";
}

TEST_F(FileChooserTest, WithoutNoChangeDirTheFolderOfTheFileBecomesCurrent)
{
    // The typed path has a ".." in the middle and the wrong case; the result has to be the plain
    // path with the name from disk.
    OpenResult result = Open(OFN_FILEMUSTEXIST, 259,
                             [](win32::FileChooser& c) { c.Submit("Data/Textures/../level.iwf"); });
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.path, (root / "Data" / "level.IWF").string());
    EXPECT_EQ(fs::current_path(), root / "Data");
}

} // namespace
