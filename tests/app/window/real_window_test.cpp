// The viewer program in a real window under Xvfb, driven with xdotool and seen through xwd
// screenshots of its windows: start-up, a menu pick, the windowed/full-screen switch, the
// settings dialog and Escape. The screenshots are kept in the build folder for inspection.
#include "resources/resources.h"
#include "tests/app/window/x_session.h"
#include "tests/support/device/required.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr float kDialogUnitX = 1.5f;
constexpr float kDialogUnitY = 1.625f;

using namespace x_session;

struct Place
{
    int x = -1, y = -1, width = -1, height = -1;
};

// The menu bar's colour, taken where no label is.
Colour BarColour(const Image& image)
{
    return image.At(image.width - 20, 9);
}

// Pixels of a region that differ between two pictures of the same size.
int DifferingIn(const Image& a, const Image& b, int x0, int y0, int x1, int y1)
{
    int differing = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!(a.At(x, y) == b.At(x, y))) ++differing;
    return differing;
}

// The bar's colour and the start-up frame of a viewer whose frames run, the pointer out of the way.
struct Started
{
    std::string window;
    Image start;
    Colour bar;
};

class RealWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Have("Xvfb") || !Have("xdotool") || !Have("xwd"))
            MORLITH_MISSING("Xvfb, xdotool or xwd is missing");
        const char* source = std::getenv("MORLITH_SOURCE_DIR");
        const char* binary = std::getenv("MORLITH_BINARY_DIR");
        ASSERT_TRUE(source && binary);
        sourceDir = source;
        program = fs::path(binary) / "bin" / "morlith";
        shots = fs::path(binary) / "tests" / "real-window-shots" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(shots);
        fs::create_directories(shots);

        // a free display
        for (int n = 150; n < 250 && display.empty(); ++n)
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                display = ":" + std::to_string(n);
        ASSERT_FALSE(display.empty());
        xvfb =
            Spawn({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                  {}, {}, shots / "xvfb.txt");
        setenv("DISPLAY", display.c_str(), 1);
        for (int i = 0; i < 100 && !XServerReady(); ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(XServerReady());
    }

    void TearDown() override
    {
        if (viewer > 0 && !WaitForExit(viewer, 0ms))
        {
            kill(viewer, SIGKILL);
            WaitForExit(viewer, 5000ms);
        }
        if (xvfb > 0)
        {
            kill(xvfb, SIGTERM);
            WaitForExit(xvfb, 5000ms);
        }
    }

    static bool XServerReady()
    {
        return std::system("xdotool getmouselocation >/dev/null 2>&1") == 0;
    }

    void StartViewer(const std::vector<std::string>& arguments = {},
                     const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> line{program.string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        std::vector<std::string> variables{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"};
        variables.insert(variables.end(), environment.begin(), environment.end());
        viewer = Spawn(line, sourceDir, variables, shots / "viewer.txt");
    }
    // Waits up to the given time for the condition.
    template <typename Condition>
    static bool WaitFor(const Condition& condition, std::chrono::milliseconds wait = 30000ms)
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }
    // A key pressed with the viewer's window focused.
    void Key(const std::string& window, const std::string& key)
    {
        std::system(("xdotool windowfocus " + window).c_str());
        std::system(("xdotool key " + key).c_str());
    }
    // The first window whose name matches, waiting up to the given time.
    std::string FindWindowByTitle(const std::string& name, std::chrono::milliseconds wait = 30000ms)
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end)
        {
            const std::string found = Output("xdotool search --name '" + name + "' 2>/dev/null");
            if (!found.empty()) return found.substr(0, found.find('\n'));
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
    std::string WindowName(const std::string& window)
    {
        return Output("xdotool getwindowname " + window);
    }
    Place Geometry(const std::string& window)
    {
        Place place;
        const std::string text = Output("xdotool getwindowgeometry --shell " + window);
        std::sscanf(text.c_str() + text.find("X="), "X=%d", &place.x);
        std::sscanf(text.c_str() + text.find("Y="), "Y=%d", &place.y);
        std::sscanf(text.c_str() + text.find("WIDTH="), "WIDTH=%d", &place.width);
        std::sscanf(text.c_str() + text.find("HEIGHT="), "HEIGHT=%d", &place.height);
        return place;
    }
    Image Shot(const std::string& window, const std::string& name)
    {
        const fs::path path = shots / (name + ".xwd");
        std::system(("xwd -silent -id " + window + " -out '" + path.string() + "'").c_str());
        std::optional<Image> image = ReadXwd(path);
        EXPECT_TRUE(image.has_value()) << name;
        return image.value_or(Image{});
    }
    // A click at a point of the window; the pointer's move is queued before the press, so the
    // menu sees where it is.
    void Click(const std::string& window, int x, int y)
    {
        std::system(("xdotool mousemove --sync --window " + window + " " + std::to_string(x) + " " +
                     std::to_string(y))
                        .c_str());
        std::system("xdotool click 1");
    }
    // The pointer moved off the model and the menu bar.
    void PointerAway(const std::string& window)
    {
        std::system(("xdotool mousemove --sync --window " + window + " 700 500").c_str());
    }
    // A screenshot taken again until it shows what the condition asks (or the last one once the
    // wait is over).
    template <typename Condition>
    Image ShotUntil(const std::string& window, const std::string& name, const Condition& condition)
    {
        Image image;
        WaitFor(
            [&]
            {
                image = Shot(window, name);
                return image.width > 0 && condition(image);
            });
        return image;
    }
    // Waits until a drop-down has been drawn over the region of the picture before it.
    void WaitForMenuOver(const std::string& window, const Image& before, int x0, int y0, int x1,
                         int y1)
    {
        const Image open = ShotUntil(window, "menu",
                                     [&](const Image& image)
                                     {
                                         return image.width == before.width &&
                                                image.height == before.height &&
                                                DifferingIn(image, before, x0, y0, x1, y1) > 50;
                                     });
        EXPECT_EQ(open.width, before.width) << "no drop-down";
    }
    // Render States > Fill Mode, open; the picture once its items show.
    Image OpenFillModeMenu(const std::string& window, const Image& before, const std::string& name)
    {
        Click(window, 160, 9);
        WaitForMenuOver(window, before, 130, 20, 280, 60);
        Click(window, 140, 33);
        const Image menu = ShotUntil(
            window, name, [](const Image& image) { return image.DarkIn(220, 44, 290, 57) > 20; });
        EXPECT_GT(menu.DarkIn(220, 44, 290, 57), 20) << "the Wireframe item";
        return menu;
    }
    // Shift+Enter, Shift held down until the picture shows what the condition asks: the viewer
    // reads Shift's state on the frame that sees Enter.
    template <typename Condition>
    Image ShiftEnterUntil(const std::string& window, const std::string& name,
                          const Condition& condition)
    {
        std::system("xdotool keydown shift");
        std::system("xdotool key Return");
        const Image image = ShotUntil(window, name, condition);
        std::system("xdotool keyup shift");
        return image;
    }
    std::string StartWithSmallCube();
    void QuitWithEscape(const std::string& window);
    // The viewer started with its start file, its frames running.
    Started StartAndWaitForFrames()
    {
        StartViewer();
        Started started;
        started.window = FindWindowByTitle("^Morlith");
        EXPECT_FALSE(started.window.empty())
            << "no viewer window\n" << DescribeViewer(viewer, shots / "viewer.txt");
        if (started.window.empty()) return started;
        // frames run: the title shows the frame rate
        EXPECT_TRUE(WaitFor([&] { return WindowName(started.window).rfind("Morlith : ", 0) == 0; }))
            << WindowName(started.window);
        PointerAway(started.window);
        started.start = ShotUntil(started.window, "1-start",
                                  [](const Image& image)
                                  { return image.ForegroundIn(300, 150, 500, 450) > 300; });
        started.bar = BarColour(started.start);
        return started;
    }

    fs::path sourceDir;
    fs::path program;
    fs::path shots;
    std::string display;
    pid_t xvfb = -1;
    pid_t viewer = -1;
};

// A drop-down box of dialog 103 in pixels: where its text shows (the arrow button left out).
struct Box
{
    int x0, y0, x1, y1;
};
Box TextArea(const resources::DialogControl& control)
{
    const int x = int(control.x * kDialogUnitX);
    const int y = int(control.y * kDialogUnitY) - 3;
    const int width = int(control.width * kDialogUnitX);
    return {x + 2, y + 2, x + width - 24, y + 16};
}

} // namespace

TEST_F(RealWindowTest, StartsWithTheGreyBackgroundTheMenuBarAndTheModel)
{
    const Started viewer = StartAndWaitForFrames();
    ASSERT_FALSE(viewer.window.empty());
    const Image& start = viewer.start;
    ASSERT_EQ(start.width, 800);
    ASSERT_EQ(start.height, 620);
    EXPECT_TRUE(start.IsBackground(20, 600));
    EXPECT_TRUE(start.IsBackground(780, 30));
    EXPECT_FALSE(start.IsBackground(start.width - 20, 9));
    EXPECT_TRUE(start.At(start.width - 20, 2) == viewer.bar &&
                start.At(start.width - 20, 16) == viewer.bar);
    EXPECT_GT(start.DarkIn(0, 0, 220, 19), 50) << "menu labels";
    EXPECT_GT(start.ForegroundIn(300, 150, 500, 450), 300) << "the model";
}

TEST_F(RealWindowTest, FillModeWireframeRedrawsTheModelAndMovesTheMark)
{
    const Started viewer = StartAndWaitForFrames();
    ASSERT_FALSE(viewer.window.empty());
    const std::string& window = viewer.window;

    // Render States > Fill Mode > Wireframe
    OpenFillModeMenu(window, viewer.start, "2-fill-mode-menu");
    Click(window, 250, 50);
    PointerAway(window);
    const Image wireframe =
        ShotUntil(window, "3-wireframe",
                  [&](const Image& image)
                  { return DifferingIn(image, viewer.start, 300, 150, 500, 450) > 100; });
    EXPECT_GT(DifferingIn(wireframe, viewer.start, 300, 150, 500, 450), 100);
    EXPECT_GT(wireframe.ForegroundIn(300, 150, 500, 450), 300);

    // the mark moved to Wireframe
    const Image marked = OpenFillModeMenu(window, wireframe, "4-wireframe-marked");
    EXPECT_GT(marked.DarkIn(290, 44, 310, 57), 5) << "the mark on Wireframe";
    EXPECT_EQ(marked.DarkIn(290, 27, 310, 40), 0) << "no mark on Solid";
}

TEST_F(RealWindowTest, ShiftEnterSwitchesToFullScreenAndBackToAWindow)
{
    const Started viewer = StartAndWaitForFrames();
    ASSERT_FALSE(viewer.window.empty());
    const std::string& window = viewer.window;
    const auto menuBarShown = [&](const Image& image)
    { return image.At(image.width - 20, 9) == viewer.bar; };

    // full-screen without the menu
    const Image fullscreen = ShiftEnterUntil(
        window, "5-fullscreen", [&](const Image& image) { return !menuBarShown(image); });
    EXPECT_FALSE(menuBarShown(fullscreen)) << "the menu bar is still there";
    EXPECT_EQ(fullscreen.DarkIn(0, 0, 220, 19), 0) << "no menu labels";

    // back to a 400 x 400 window at 50, 50 with its menu bar and the model
    const Image windowed = ShiftEnterUntil(window, "6-windowed-again",
                                           [&](const Image& image)
                                           { return image.width == 400 && menuBarShown(image); });
    const Place place = Geometry(window);
    EXPECT_EQ(place.x, 50);
    EXPECT_EQ(place.y, 50);
    EXPECT_EQ(place.width, 400);
    EXPECT_EQ(place.height, 400);
    ASSERT_EQ(windowed.width, 400);
    EXPECT_TRUE(menuBarShown(windowed)) << "the menu bar";
    EXPECT_GT(windowed.DarkIn(0, 0, 220, 19), 50) << "menu labels";
    EXPECT_GT(windowed.ForegroundIn(100, 80, 300, 320), 100) << "the model";
}

TEST_F(RealWindowTest, ChangeDeviceShowsEverySettingAndEnterAppliesIt)
{
    const Started viewer = StartAndWaitForFrames();
    ASSERT_FALSE(viewer.window.empty());
    const std::string& window = viewer.window;

    // File > Change Device: the settings dialog with every box filled
    Click(window, 25, 9);
    WaitForMenuOver(window, viewer.start, 0, 20, 200, 80);
    Click(window, 50, 54);
    const std::string dialog = FindWindowByTitle("^Direct3D Settings$");
    ASSERT_FALSE(dialog.empty()) << "no settings dialog";
    const resources::DialogTemplate* dialogTemplate = resources::FindDialog(IDD_DEVICESETTINGS);
    ASSERT_NE(dialogTemplate, nullptr);
    const auto emptyBoxes = [&](const Image& settings)
    {
        std::vector<int> empty;
        for (const resources::DialogControl& control : dialogTemplate->controls)
        {
            if (control.kind != resources::DialogControl::Kind::DropDownList) continue;
            const Box area = TextArea(control);
            if (area.x1 > settings.width || area.y1 > settings.height)
            {
                empty.push_back(control.id);
                continue;
            }
            // greyed boxes show their text lighter
            int text = 0;
            for (int y = area.y0; y < area.y1; ++y)
                for (int x = area.x0; x < area.x1; ++x)
                    if (settings.At(x, y).r < 170) ++text;
            if (text <= 10) empty.push_back(control.id);
        }
        return empty;
    };
    const Image settings = ShotUntil(dialog, "7-settings-dialog",
                                     [&](const Image& image) { return emptyBoxes(image).empty(); });
    EXPECT_EQ(emptyBoxes(settings), std::vector<int>{}) << "the ids of the empty boxes";
    int boxes = 0;
    for (const resources::DialogControl& control : dialogTemplate->controls)
        boxes += control.kind == resources::DialogControl::Kind::DropDownList;
    EXPECT_EQ(boxes, 11);

    // Enter is OK: the dialog has the keyboard from the start
    std::system("xdotool key Return");
    EXPECT_TRUE(WaitFor([&] { return FindWindowByTitle("^Direct3D Settings$", 100ms).empty(); }))
        << "the dialog stays open";
    PointerAway(window);
    const Image recreated =
        ShotUntil(window, "8-new-device",
                  [&](const Image& image) { return image.ForegroundIn(300, 150, 500, 450) > 300; });
    EXPECT_GT(recreated.ForegroundIn(300, 150, 500, 450), 300) << "the model after Change Device";
    EXPECT_TRUE(recreated.At(recreated.width - 20, 9) == viewer.bar) << "the menu bar";

    // Escape quits with exit code 0: the keyboard came back to the main window with the
    // dialog's end, though no window manager is there to give it
    std::system("xdotool key Escape");
    const std::optional<int> status = WaitForExit(this->viewer, 10000ms);
    ASSERT_TRUE(status.has_value()) << "the viewer did not quit";
    EXPECT_EQ(*status, 0);
    this->viewer = -1;
}

// The processes started by the main thread of pid.
std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (pid_t child; in >> child;)
        children.push_back(child);
    return children;
}

TEST_F(RealWindowTest, TerminationEndsTheViewerWhileAStartUpBoxIsUp)
{
    const std::string reason = "morlith: Could not open no-such-model.x: not found\n";
    for (const int signal : {SIGTERM, SIGINT})
    {
        const fs::path output = shots / ("box-" + std::to_string(signal) + ".txt");
        viewer = Spawn({program.string(), "no-such-model.x"}, sourceDir,
                       {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"}, output);
        // the reason goes to stderr just before the box is shown; SDL may show it from a
        // process of its own
        auto said = [&]
        {
            std::ifstream in(output);
            return std::string((std::istreambuf_iterator<char>(in)), {}).find(reason) !=
                   std::string::npos;
        };
        for (int i = 0; i < 100 && !said(); ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(said());
        std::this_thread::sleep_for(1000ms);
        const std::vector<pid_t> box = ChildrenOf(viewer);
        ASSERT_FALSE(WaitForExit(viewer, 0ms)) << "the box did not wait";

        kill(viewer, signal);
        EXPECT_EQ(WaitForExit(viewer, 3000ms), 128 + signal);
        viewer = -1;
        // the box went with the program
        for (pid_t child : box)
        {
            for (int i = 0; i < 30 && kill(child, 0) == 0; ++i)
                std::this_thread::sleep_for(100ms);
            EXPECT_NE(kill(child, 0), 0) << "the box's process " << child << " is still there";
        }
    }
}

// The rows of the picture below the menu bar with anything but the background in them.
int ForegroundHeight(const Image& image)
{
    int top = -1, bottom = -1;
    for (int y = 20; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!image.IsBackground(x, y))
            {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// Pixels darker than the background's grey by far (an overlay's text).
int DarkerIn(const Image& image, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.At(x, y).r < 0x50 && image.At(x, y).g < 0x50) ++count;
    return count;
}

// A cube of 0.6 units, a speck from the start-up camera 45 units out, opened from the command
// line with the pictures and settings folders of the test; the viewer's window once its frames
// run.
std::string RealWindowTest::StartWithSmallCube()
{
    const fs::path model = shots / "small cube.x";
    {
        std::ofstream x(model);
        x << "xof 0303txt 0032\nMesh {\n 8;\n";
        for (int i = 0; i < 8; ++i)
            x << ((i & 1) ? 0.3 : -0.3) << ";" << ((i & 2) ? 0.3 : -0.3) << ";"
              << ((i & 4) ? 0.3 : -0.3) << (i == 7 ? ";;\n" : ";,\n");
        x << " 12;\n 3;0,2,3;,3;0,3,1;,3;4,5,7;,3;4,7,6;,3;0,1,5;,3;0,5,4;,3;2,6,7;,3;2,7,3;,"
             "3;0,4,6;,3;0,6,2;,3;1,3,7;,3;1,7,5;;\n}\n";
    }
    fs::create_directories(shots / "pictures");
    StartViewer({model.string()}, {"XDG_PICTURES_DIR=" + (shots / "pictures").string(),
                                   "XDG_CONFIG_HOME=" + (shots / "config").string()});
    const std::string window = FindWindowByTitle("^Morlith");
    EXPECT_FALSE(window.empty()) << "no viewer window";
    if (window.empty()) return window;
    EXPECT_TRUE(WaitFor([&] { return WindowName(window).rfind("Morlith : ", 0) == 0; }))
        << WindowName(window);
    std::system(("xdotool mousemove --window " + window + " 790 610").c_str());
    return window;
}

void RealWindowTest::QuitWithEscape(const std::string& window)
{
    Key(window, "Escape");
    const std::optional<int> status = WaitForExit(viewer, 10000ms);
    ASSERT_TRUE(status.has_value()) << "the viewer did not quit";
    EXPECT_EQ(*status, 0);
    viewer = -1;
}

TEST_F(RealWindowTest, AFileFromTheCommandLineOpensFramedAndHomeResetsTheCamera)
{
    const std::string window = StartWithSmallCube();
    ASSERT_FALSE(window.empty());
    // framed: the cube spans a good part of the height, in the middle
    const Image framed = ShotUntil(
        window, "1-framed", [](const Image& image) { return ForegroundHeight(image) > 150; });
    EXPECT_GT(ForegroundHeight(framed), 150);
    EXPECT_LT(ForegroundHeight(framed), 560);
    EXPECT_GT(framed.ForegroundIn(350, 260, 450, 360), 5000) << "the cube in the middle";
    // the file was kept among the recent ones under the settings folder
    EXPECT_TRUE(fs::exists(shots / "config" / "morlith" / "recent-files"));

    // Home: the start-up camera again, the cube a speck
    Key(window, "Home");
    const Image reset = ShotUntil(window, "2-reset-camera",
                                  [](const Image& image) { return ForegroundHeight(image) < 40; });
    EXPECT_LT(ForegroundHeight(reset), 40);
    QuitWithEscape(window);
}

TEST_F(RealWindowTest, StatisticsAndHelpShowTheirPanelsOverTheFrame)
{
    const std::string window = StartWithSmallCube();
    ASSERT_FALSE(window.empty());
    const Image framed = ShotUntil(
        window, "1-framed", [](const Image& image) { return ForegroundHeight(image) > 150; });
    EXPECT_LT(DarkerIn(framed, 0, 20, 200, 200), 200);
    EXPECT_LT(DarkerIn(framed, 500, 20, 800, 300), 200);

    // Statistics (I) and Help (F1): panels of text over the frame at the top left and right
    Key(window, "i");
    Key(window, "F1");
    const auto panelsShown = [](const Image& image)
    { return DarkerIn(image, 0, 20, 200, 200) > 600 && DarkerIn(image, 500, 20, 800, 300) > 600; };
    EXPECT_TRUE(panelsShown(ShotUntil(window, "2-statistics-and-help", panelsShown)))
        << "no statistics or help panel";
    QuitWithEscape(window);
}

TEST_F(RealWindowTest, SavePictureWritesAPngAndTheTitleSaysWhere)
{
    const std::string window = StartWithSmallCube();
    ASSERT_FALSE(window.empty());
    const fs::path pictures = shots / "pictures";
    Key(window, "F12");
    EXPECT_TRUE(WaitFor(
        [&]
        {
            for (const auto& entry : fs::directory_iterator(pictures))
                if (entry.path().extension() == ".png" && fs::file_size(entry.path()) > 1000)
                    return true;
            return false;
        }))
        << "no picture written";
    EXPECT_TRUE(WaitFor(
        [&] { return WindowName(window).find("Saved " + pictures.string()) != std::string::npos; }))
        << WindowName(window);
    QuitWithEscape(window);
}

TEST_F(RealWindowTest, TheStartFileAnimationCanBePausedAndSlowed)
{
    StartViewer({}, {"XDG_CONFIG_HOME=" + (shots / "config").string()});
    const std::string window = FindWindowByTitle("^Morlith");
    ASSERT_FALSE(window.empty()) << "no viewer window";
    ASSERT_TRUE(WaitFor([&] { return WindowName(window).rfind("Morlith : ", 0) == 0; }));
    std::system(("xdotool mousemove --window " + window + " 790 610").c_str());

    // the thirty-unit ranger takes about half the height from the start-up camera
    const Image start = Shot(window, "1-start");
    EXPECT_GT(ForegroundHeight(start), 220);
    EXPECT_LT(ForegroundHeight(start), 420);

    Key(window, "space");
    EXPECT_TRUE(
        WaitFor([&] { return WindowName(window).find("Walk paused") != std::string::npos; }))
        << WindowName(window);
    const Image paused = Shot(window, "2-paused");
    std::this_thread::sleep_for(300ms);
    const Image stillPaused = Shot(window, "3-still-paused");
    int moved = 0;
    for (int y = 20; y < paused.height; ++y)
        for (int x = 0; x < paused.width; ++x)
            moved += !(paused.At(x, y) == stillPaused.At(x, y));
    EXPECT_EQ(moved, 0) << "the pose changed while paused";

    Key(window, "space");
    Key(window, "bracketleft");
    EXPECT_TRUE(WaitFor([&] { return WindowName(window).find("Walk x1/2") != std::string::npos; }))
        << WindowName(window);
    Key(window, "b");
    const Image noBones = Shot(window, "4-half-speed-no-skeleton");
    EXPECT_GT(ForegroundHeight(noBones), 220);

    Key(window, "Escape");
    const std::optional<int> status = WaitForExit(viewer, 10000ms);
    ASSERT_TRUE(status.has_value()) << "the viewer did not quit";
    EXPECT_EQ(*status, 0);
    viewer = -1;
}

TEST_F(RealWindowTest, ALongLoadShowsItsProgressAndEscapeCancelsIt)
{
    // two copies of the start file side by side; every load report slowed down, so that the
    // first one opened takes seconds
    const fs::path models = shots / "models";
    fs::create_directories(models);
    fs::copy_file(sourceDir / "Data" / "US Ranger.x", models / "a ranger.x");
    fs::copy_file(sourceDir / "Data" / "US Ranger.x", models / "z ranger.x");
    StartViewer(
        {(models / "z ranger.x").string()},
        {"XDG_CONFIG_HOME=" + (shots / "config").string(), "MORLITH_TEST_LOAD_REPORT_DELAY_MS=30"});
    const std::string window = FindWindowByTitle("^Morlith");
    ASSERT_FALSE(window.empty()) << "no viewer window";
    ASSERT_TRUE(WaitFor([&] { return WindowName(window).rfind("Morlith : ", 0) == 0; }))
        << WindowName(window);

    // File > Open: the dialog starts in the folder of the file shown; its first entry opens
    Click(window, 20, 9);
    Click(window, 112, 33);
    const std::string dialog = FindWindowByTitle("^Open$");
    ASSERT_FALSE(dialog.empty()) << "no Open dialog";
    const Place size = Geometry(dialog);
    Click(dialog, 50, 46);
    Click(dialog, size.width - 110, size.height - 58);
    ASSERT_TRUE(WaitFor([&] { return WindowName(window) == "Morlith - loading a ranger.x"; }))
        << WindowName(window);

    // the bar (Dear ImGui's amber) in the middle, over the last frame
    std::system(("xdotool mousemove --window " + window + " 790 610").c_str());
    Image loading;
    EXPECT_TRUE(WaitFor(
        [&]
        {
            loading = Shot(window, "1-loading");
            int bar = 0;
            for (int y = 250; y < 370; ++y)
                for (int x = 150; x < 650; ++x)
                {
                    const Colour c = loading.At(x, y);
                    bar += c.r > 200 && c.g > 140 && c.g < 200 && c.b < 60;
                }
            return bar > 300;
        }))
        << "no progress bar";
    EXPECT_GT(loading.ForegroundIn(300, 100, 500, 250), 2000) << "the last frame is not drawn";

    // Escape cancels; the file shown stays and the viewer goes on
    Key(window, "Escape");
    EXPECT_TRUE(WaitFor(
        [&]
        { return WindowName(window).find("loading a ranger.x cancelled") != std::string::npos; }))
        << WindowName(window);
    EXPECT_NE(WindowName(window).find(": z ranger.x"), std::string::npos) << WindowName(window);
    const Image after = Shot(window, "2-cancelled");
    EXPECT_GT(after.ForegroundIn(300, 100, 500, 450), 5000) << "the file shown is gone";
    EXPECT_FALSE(WaitForExit(viewer, 500ms).has_value()) << "the viewer ended";

    Key(window, "Escape");
    const std::optional<int> status = WaitForExit(viewer, 10000ms);
    ASSERT_TRUE(status.has_value()) << "the viewer did not quit";
    EXPECT_EQ(*status, 0);
    viewer = -1;
}
