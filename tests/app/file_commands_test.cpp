// File's additions: Save Picture writes the drawn frame as a PNG in the pictures folder, and
// the recent files are kept across runs in the settings folder.
#include "tests/app/feature_fixtures.h"

#include "resources/resource_ids.h"

#include <png.h>

using namespace viewer_test;

namespace
{

// A PNG read back as top-down RGB rows; empty when it cannot be read.
std::vector<std::uint8_t> ReadPng(const std::string& path, UINT& width, UINT& height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    width = image.width;
    height = image.height;
    return rgb;
}

std::vector<std::filesystem::path> Pictures(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path());
    return found;
}

std::string MenuText(HMENU menu, UINT id)
{
    char text[512] = {};
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

TEST_F(ViewerTest, SavePictureWritesTheDrawnFrameWithoutTheMenuBar)
{
    Scratch pictures("pictures");
    setenv("XDG_PICTURES_DIR", pictures.path.c_str(), 1);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(2));
    PushKey(SDL_SCANCODE_F12, SDLK_F12, true);
    PushKey(SDL_SCANCODE_F12, SDLK_F12, false);
    ASSERT_TRUE(Pump(1));
    unsetenv("XDG_PICTURES_DIR");

    const auto written = Pictures(pictures.path);
    ASSERT_EQ(written.size(), 1u);
    const std::string name = written[0].filename().string();
    // morlith-YYYYMMDD-HHMMSS.png
    ASSERT_EQ(name.size(), std::string("morlith-20261224-193000.png").size()) << name;
    EXPECT_EQ(name.substr(0, 8), "morlith-");
    EXPECT_EQ(name.substr(name.size() - 4), ".png");
    EXPECT_NE(Title().find("Saved " + written[0].string()), std::string::npos) << Title();

    // the picture is the back buffer of that frame, pixel for pixel, the model in it
    UINT width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = ReadPng(written[0].string(), width, height);
    const Pixels frame = ReadPixels();
    ASSERT_EQ(width, frame.width);
    ASSERT_EQ(height, frame.height);
    ASSERT_EQ(rgb.size(), std::size_t(width) * height * 3);
    std::size_t differing = 0, foreground = 0;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
        {
            const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            const std::uint8_t* q = frame.At(x, y);
            differing += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
            foreground += !(p[0] == kBackground && p[1] == kBackground && p[2] == kBackground);
        }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(foreground, 100u);

    // the title's message passes after a few seconds
    ASSERT_TRUE(Pump(300));
    EXPECT_EQ(Title().find("Saved"), std::string::npos) << Title();
}

TEST_F(ViewerTest, APictureThatCannotBeWrittenSaysSo)
{
    // a folder where nobody, not even root, can make a file
    setenv("XDG_PICTURES_DIR", "/proc/self", 1);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    Command(ID_FILE_SAVEPICTURE);
    ASSERT_TRUE(Pump(1));
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_NE(Title().find("could not be written"), std::string::npos) << Title();
}

TEST_F(ViewerTest, RecentFilesAreKeptNewestFirstAcrossRuns)
{
    Scratch models("recent");
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i)
        paths.push_back(models.Write("cube " + std::to_string(i) + ".x", CubeText(1.0f, 0.0f)));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Grayed(ID_FILE_RECENT_FIRST)) << "(none)";
    for (const std::string& path : paths)
        ASSERT_TRUE(app->OpenPath(path.c_str()));
    // opened again: it moves to the top instead of being listed twice
    ASSERT_TRUE(app->OpenPath(paths[5].c_str()));

    const std::vector<std::string> expected = {paths[5], paths[9], paths[8], paths[7],
                                               paths[6], paths[4], paths[3], paths[2]};
    EXPECT_EQ(app->recentFiles, expected);
    EXPECT_EQ(MenuText(app->menu, ID_FILE_RECENT_FIRST), "&1 cube 5.x");
    EXPECT_EQ(MenuText(app->menu, ID_FILE_RECENT_LAST), "&8 cube 2.x");

    // the next run lists them again, and a pick opens one
    app->Shutdown();
    app.reset();
    DrainQueue(); // the first run's quit
    std::ifstream kept(settingsFolder / "morlith" / "recent-files");
    std::string first;
    std::getline(kept, first);
    EXPECT_EQ(first, paths[5]);
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->recentFiles, expected);
    ASSERT_TRUE(win32::ChooseMenuItem(app->window, ID_FILE_RECENT_FIRST + 2));
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(std::string(app->filePath), paths[8]);
    EXPECT_EQ(app->recentFiles.front(), paths[8]);
}

TEST_F(ViewerTest, ABrokenRecentFilesListKeepsOnlyItsGoodLines)
{
    std::filesystem::create_directories(settingsFolder / "morlith");
    std::ofstream(settingsFolder / "morlith" / "recent-files", std::ios::binary)
        << "/a/one.x\n\n/a/bell\x07.x\n"
        << std::string(5000, 'x') << "\n/a/one.x\n/b/two&three.x";
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->recentFiles, (std::vector<std::string>{"/a/one.x", "/b/two&three.x"}));
    // '&' in a name is shown, not taken as a mnemonic
    EXPECT_EQ(MenuText(app->menu, ID_FILE_RECENT_FIRST + 1), "&2 two&&three.x");
    // a recent file that is gone: the scene is emptied and the user told why
    ASSERT_TRUE(win32::ChooseMenuItem(app->window, ID_FILE_RECENT_FIRST));
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(app->scene->objectCount, 0u);
    ASSERT_EQ(win32::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(win32::ShownMessageBoxes()[0].text, "Could not open /a/one.x: not found");
}

TEST_F(ViewerTest, TheOpenDialogStartsInTheCurrentFilesFolderThenTheLastOne)
{
    Scratch models("open-folder");
    const std::string cube = models.Write("cube.x", CubeText(1.0f, 0.0f));
    std::vector<std::string> starts;
    win32::SetOpenFileHook(
        [&](win32::FileChooser& chooser)
        {
            starts.push_back(chooser.Folder());
            if (starts.size() == 1)
                chooser.Submit(cube);
            else
                chooser.Cancel();
        });
    ASSERT_TRUE(Start());
    Command(ID_FILE_OPEN);
    ASSERT_TRUE(Pump(1));
    ASSERT_TRUE(app->OpenPath("Data/US Ranger.x"));
    Command(ID_FILE_OPEN);
    ASSERT_TRUE(Pump(1));
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], (std::filesystem::current_path() / "Data").string());
    EXPECT_EQ(starts[1], models.path.string());
}

} // namespace
