/*
 * Drives the viewer's File > Open command with a hook standing in for the user at the file dialog,
 * then compares the path, scene counts, title, message boxes, stderr and drawn pixels with what
 * the chosen file should give. A test queues its choices with Answer, or installs a hook of its
 * own, before Open sends the command and pumps two frames. The choices still to come and the
 * filters seen so far live in the fixture, so one test can follow several dialogs in a row. Files
 * the tests make up go into a scratch folder that lasts as long as the test body.
 */
#include "tests/app/viewer_fixture.h"

#include "resources/resource_ids.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using viewer_test::ViewerTest;

namespace
{

// The path is built from the current folder, so the tests must run from the folder that holds
// Data.
std::string DataFile(const char* name)
{
    return (std::filesystem::current_path() / "Data" / name).string();
}

// A scratch folder of the test's own, removed afterwards.
class ScratchFolder
{
public:
    // The process id keeps test processes running side by side out of each other's files. Two of
    // these alive in one process would share the folder, and the first destroyed would empty it
    // for both.
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() /
               ("morlith-open-" + std::to_string(getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string Write(const char* name, const std::string& bytes) const
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the path is handed out. Binary mode keeps line ends as given, which matters where
        // a test expects a line number.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
    std::filesystem::path path;
};

class OpenFileTest : public ViewerTest
{
protected:
    // Answers the next Open dialogs: each choice picks a filter and submits a path, or
    // cancels; the filter each dialog started on is recorded.
    struct Choice
    {
        DWORD filter;
        std::string path; // empty: cancel
    };
    // Replaces the choices still queued but keeps startFilters, which grows over the whole test.
    // The hook holds this fixture's pointer, so it must not be called after the fixture is gone.
    void Answer(std::vector<Choice> choices)
    {
        pending = std::move(choices);
        win32::SetOpenFileHook(
            [this](win32::FileChooser& chooser)
            {
                // A dialog nobody planned for is cancelled and left out of startFilters, so that
                // list counts only the dialogs that had an answer.
                if (pending.empty())
                {
                    chooser.Cancel();
                    return;
                }
                // Read before SetFilter below, so this is the filter the dialog opened on and not
                // the one the choice picks.
                startFilters.push_back(chooser.FilterIndex());
                // Copied, since erasing the front element would leave a reference to it dangling.
                const Choice choice = pending.front();
                pending.erase(pending.begin());
                // Set for a cancelled choice too; that is how a test shows that a filter picked
                // and then cancelled is forgotten.
                chooser.SetFilter(choice.filter);
                if (choice.path.empty())
                    chooser.Cancel();
                else
                    EXPECT_EQ(chooser.Submit(choice.path), win32::FileChooser::Outcome::Chosen);
            });
    }
    void Open()
    {
        Command(ID_FILE_OPEN);
        ASSERT_TRUE(Pump(2));
    }

    std::vector<Choice> pending;
    std::vector<DWORD> startFilters;
};

} // namespace

// The first Open of the process: it starts on "All Supported Formats".
TEST_F(OpenFileTest, TheDialogRemembersTheFilterConfirmedLast)
{
    ASSERT_TRUE(Start());
    const std::string ranger = DataFile("US Ranger.x");
    // The first dialog starts on 1 and confirms 3, the second starts on 3 and cancels with 2
    // picked, the third still starts on 3 and confirms 1, and the fourth starts on 1 and confirms
    // 2.
    Answer({{3, ranger}, {2, ""}, {1, ranger}, {2, ranger}});
    Open();
    Open();
    Open();
    Open();
    // a cancelled dialog does not change the remembered filter
    EXPECT_EQ(startFilters, (std::vector<DWORD>{1, 3, 3, 1}));
    // The 2 confirmed by the fourth dialog can only be seen in the start of a fifth.
    Answer({{1, ranger}});
    Open();
    EXPECT_EQ(startFilters.back(), 2u);
}

TEST_F(OpenFileTest, TheDialogOffersTheThreeFormatsAndAllFilesAndLeavesTheFolderAlone)
{
    ASSERT_TRUE(Start());
    ScratchFolder folder;
    std::ifstream source(DataFile("US Ranger.x"), std::ios::binary);
    // The model is copied out of Data so that the chosen file lies outside the current folder; a
    // dialog that moved the current folder along with the choice would then show in the comparison
    // with before.
    const std::string model =
        folder.Write("ranger.x", std::string((std::istreambuf_iterator<char>(source)), {}));
    const std::filesystem::path before = std::filesystem::current_path();

    std::vector<win32::FileFilter> filters;
    using Outcome = win32::FileChooser::Outcome;
    std::vector<Outcome> outcomes;
    // Answer submits once per dialog, while this test needs two submits in the same one, hence its
    // own hook. It writes to locals by reference, so it may run only while they are in scope.
    win32::SetOpenFileHook(
        [&](win32::FileChooser& chooser)
        {
            filters = chooser.Filters();
            // a file that does not exist is refused and the dialog stays open
            outcomes.push_back(chooser.Submit((folder.path / "missing.x").string()));
            outcomes.push_back(chooser.Submit(model));
        });
    Open();
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Refused, Outcome::Chosen}));
    EXPECT_EQ(app->filePath, model);
    EXPECT_EQ(std::filesystem::current_path(), before);

    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"All Supported Formats", {"*.IWF", "*.BWF", "*.X"}},
        {"Interchangable World Format (*.iwf,*.bwf)", {"*.IWF", "*.BWF"}},
        {"DirectX Mesh Files (*.x)", {"*.X"}},
        {"All Files (*.*)", {"*.*"}},
    };
    // Fatal on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(filters.size(), std::size(expected));
    for (std::size_t i = 0; i < filters.size(); ++i)
    {
        EXPECT_EQ(filters[i].description, expected[i].first);
        EXPECT_EQ(filters[i].patterns, expected[i].second);
    }
}

TEST_F(OpenFileTest, ASceneAndAModelLoadInPlaceOfTheCurrentFile)
{
    ASSERT_TRUE(Start());
    // without Frame on Open, opening leaves the camera where it was moved to
    Command(ID_VIEW_FRAMEONOPEN);
    app->avatar.Rotate(0.0f, 40.0f, 0.0f);
    // The turn has to go through a frame before the camera's position is read as the reference.
    ASSERT_TRUE(Pump(1));
    const D3DXVECTOR3 camera = app->camera->GetPosition();

    const std::string scene = DataFile("Sample Scene.iwf");
    Answer({{1, scene}});
    Open();
    EXPECT_EQ(app->filePath, scene);
    EXPECT_GT(app->scene->staticMeshCount, 0u);
    EXPECT_GT(app->scene->objectCount, 0u);
    const D3DXVECTOR3 after = app->camera->GetPosition();
    EXPECT_FLOAT_EQ(after.x, camera.x);
    EXPECT_FLOAT_EQ(after.y, camera.y);
    EXPECT_FLOAT_EQ(after.z, camera.z);
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), 0);

    const std::string ranger = DataFile("US Ranger.x");
    Answer({{1, ranger}});
    Open();
    EXPECT_EQ(app->filePath, ranger);
    // No static meshes left and exactly one model: the scene was replaced, not added to.
    EXPECT_EQ(app->scene->staticMeshCount, 0u);
    EXPECT_EQ(app->scene->modelCount, 1u);
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), 200);
}

TEST_F(OpenFileTest, AModelIsLoadedWhateverItsName)
{
    ASSERT_TRUE(Start());
    ScratchFolder folder;
    std::ifstream source(DataFile("US Ranger.x"), std::ios::binary);
    // The bytes of a .x model under an .iwf name; the one model counted below shows that the
    // content decides how the file is loaded.
    const std::string bytes((std::istreambuf_iterator<char>(source)), {});
    const std::string renamed = folder.Write("ranger.iwf", bytes);
    Answer({{1, renamed}});
    Open();
    EXPECT_EQ(app->filePath, renamed);
    EXPECT_EQ(app->scene->modelCount, 1u);
}

TEST_F(OpenFileTest, AFileNeitherLoaderAcceptsEmptiesTheViewAndKeepsThePath)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(70));
    // Only the part after the last separator is compared, so the text before it is free to vary.
    EXPECT_EQ(Title().substr(Title().rfind(" : ")), " : US Ranger.x");
    ScratchFolder folder;
    const std::string junk = folder.Write("junk.x", "xof 0303txt 0032\nFrame root {\n Frame {");
    Answer({{1, junk}});
    // Start-up's boxes, if any, are dropped so that the count of one belongs to this Open.
    win32::ClearShownMessageBoxes();
    Open();
    // the user is told which file failed and why
    const auto boxes = win32::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Could not open " + junk + ": truncated at line 3, in Frame of Frame \"root\"");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONWARNING));
    // The path still names the start file although its scene is gone.
    EXPECT_STREQ(app->filePath, "Data\\US Ranger.x");
    EXPECT_EQ(app->scene->objectCount, 0u);
    EXPECT_EQ(app->scene->modelCount, 0u);
    ASSERT_TRUE(Pump(70));
    const viewer_test::Pixels pixels = ReadPixels();
    EXPECT_EQ(pixels.ForegroundInMiddle(), 0);
    EXPECT_TRUE(pixels.IsBackground(pixels.width / 2, pixels.height / 2));
    // the title names no file while the view is empty
    EXPECT_EQ(Title().rfind("Morlith : ", 0), 0u);
    EXPECT_NE(Title().find(" : no file"), std::string::npos) << Title();
}

TEST_F(OpenFileTest, VerboseWritesWhatWasLoadedAndEveryWarning)
{
    ASSERT_TRUE(Start());
    ScratchFolder folder;
    // One triangle and no material list, the smallest mesh that loads and still earns a warning.
    const std::string model =
        folder.Write("bare.x", "xof 0303txt 0032\nMesh bare {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n"
                               " 1;\n 3;0;1;2;;\n}\n");
    const std::string junk = folder.Write("junk.x", "xof 0303txt 0032\nMesh {");
    app->verbose = true;
    // Capturing starts after Start, so nothing written during start-up enters the exact comparison
    // below.
    testing::internal::CaptureStderr();
    Answer({{1, model}});
    Open();
    Answer({{1, junk}});
    Open();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "morlith: loaded " + model +
                          " as a .x model: 1 objects, 0 static meshes, 1 models, 0 textures "
                          "named, 4 lights\n"
                          "morlith: warning: mesh \"bare\" has no material list: the default "
                          "material is used\n"
                          "morlith: could not open " +
                          junk + ": truncated at line 2, in Mesh\n");
}

TEST_F(OpenFileTest, CancelChangesNothing)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    Answer({{2, ""}});
    Open();
    // Proves that the dialog did open and was answered; without it the checks below would also
    // pass if the command did nothing.
    EXPECT_EQ(startFilters.size(), 1u);
    EXPECT_STREQ(app->filePath, "Data\\US Ranger.x");
    EXPECT_EQ(app->scene->modelCount, 1u);
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), 200);
}
