// The viewer program in a real window under Xvfb, driven with xdotool and seen through xwd
// screenshots of its windows: start-up, a menu pick, the windowed/full-screen switch, the
// settings dialog and Escape. The screenshots are kept in the build folder for inspection.
#include "resources/resources.h"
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

constexpr std::uint8_t kBackground = 0x79;
constexpr float kDialogUnitX = 1.5f;
constexpr float kDialogUnitY = 1.625f;

struct Colour
{
    std::uint8_t r, g, b;
    bool operator==(const Colour&) const = default;
};

// A screenshot read from xwd's format: a big-endian header, the window name, the colour map,
// then rows of 32-bit pixels.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;

    Colour At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    bool IsBackground(int x, int y) const
    {
        return At(x, y) == Colour{kBackground, kBackground, kBackground};
    }
    int ForegroundIn(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (!IsBackground(x, y)) ++count;
        return count;
    }
    // Pixels darker than mid-grey (text on the light widgets).
    int DarkIn(int x0, int y0, int x1, int y1) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const Colour c = At(x, y);
                if (c.r < 90 && c.g < 90 && c.b < 90) ++count;
            }
        return count;
    }
};

std::uint32_t BigEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16 |
           std::uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

std::optional<Image> ReadXwd(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.size() < 100) return std::nullopt;
    const std::uint32_t headerSize = BigEndian(bytes, 0);
    const std::uint32_t width = BigEndian(bytes, 16);
    const std::uint32_t height = BigEndian(bytes, 20);
    const std::uint32_t byteOrder = BigEndian(bytes, 28);
    const std::uint32_t bitsPerPixel = BigEndian(bytes, 44);
    const std::uint32_t bytesPerLine = BigEndian(bytes, 48);
    const std::uint32_t redMask = BigEndian(bytes, 60);
    const std::uint32_t colours = BigEndian(bytes, 76);
    const std::size_t data = std::size_t(headerSize) + std::size_t(colours) * 12;
    if (bitsPerPixel != 32 || width == 0 || width > 8192 || height > 8192 ||
        data + std::size_t(bytesPerLine) * height > bytes.size() || bytesPerLine < width * 4)
        return std::nullopt;
    Image image;
    image.width = int(width);
    image.height = int(height);
    image.pixels.reserve(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
        {
            const std::uint8_t* p = &bytes[data + std::size_t(y) * bytesPerLine + x * 4];
            const std::uint32_t value =
                byteOrder == 0 ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24
                               : BigEndian(bytes, data + std::size_t(y) * bytesPerLine + x * 4);
            const bool redHigh = redMask == 0xFF0000;
            const std::uint8_t a = std::uint8_t(value >> 16), b = std::uint8_t(value);
            image.pixels.push_back(
                Colour{redHigh ? a : b, std::uint8_t(value >> 8), redHigh ? b : a});
        }
    return image;
}

// A command's standard output, trimmed.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe))
            text += buffer;
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool Have(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process in its own working directory with extra environment.
pid_t Spawn(const std::vector<std::string>& arguments, const fs::path& directory,
            const std::vector<std::string>& environment, const fs::path& output)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    for (const std::string& variable : environment)
        putenv(const_cast<char*>(variable.c_str()));
    std::freopen(output.c_str(), "w", stdout);
    std::freopen(output.c_str(), "a", stderr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The exit status of the child once it ends, or none if it is still running after the wait.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds wait)
{
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end)
    {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

struct Place
{
    int x = -1, y = -1, width = -1, height = -1;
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
        shots = fs::path(binary) / "tests" / "real-window-shots";
        fs::remove_all(shots);
        fs::create_directories(shots);

        // a free display
        for (int n = 150; n < 250 && display.empty(); ++n)
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                display = ":" + std::to_string(n);
        ASSERT_FALSE(display.empty());
        xvfb = Spawn({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, {},
                     shots / "xvfb.txt");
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

    void StartViewer()
    {
        viewer = Spawn({program.string()}, sourceDir, {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"},
                       shots / "viewer.txt");
    }
    // The first window whose name matches, waiting up to the given time.
    std::string FindWindow(const std::string& name, std::chrono::milliseconds wait = 10000ms)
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
    // A click at a point of the window, the pointer resting there first so the menu sees it.
    void Click(const std::string& window, int x, int y)
    {
        std::system(("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                     std::to_string(y))
                        .c_str());
        std::this_thread::sleep_for(250ms);
        std::system("xdotool click 1");
        std::this_thread::sleep_for(500ms);
    }
    void ShiftEnter()
    {
        // Shift stays down across frames so the viewer sees it held when Enter arrives
        std::system("xdotool keydown shift");
        std::this_thread::sleep_for(300ms);
        std::system("xdotool key Return");
        std::this_thread::sleep_for(300ms);
        std::system("xdotool keyup shift");
        std::this_thread::sleep_for(1000ms);
    }

    fs::path sourceDir;
    fs::path program;
    fs::path shots;
    std::string display;
    pid_t xvfb = -1;
    pid_t viewer = -1;
};

// The menu bar's colour, taken where no label is.
Colour BarColour(const Image& image)
{
    return image.At(image.width - 20, 9);
}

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

TEST_F(RealWindowTest, TheViewerInARealWindow)
{
    StartViewer();
    const std::string window = FindWindow("^Morlith");
    ASSERT_FALSE(window.empty()) << "no viewer window";
    // frames run: the title shows the frame rate
    for (int i = 0; i < 100 && WindowName(window).rfind("Morlith : ", 0) != 0; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(WindowName(window).rfind("Morlith : ", 0), 0u) << WindowName(window);
    std::system(("xdotool mousemove --window " + window + " 700 500").c_str());
    std::this_thread::sleep_for(500ms);

    // start-up: the grey background, the menu bar and the model in the middle
    const Image start = Shot(window, "1-start");
    ASSERT_EQ(start.width, 800);
    ASSERT_EQ(start.height, 620);
    EXPECT_TRUE(start.IsBackground(20, 600));
    EXPECT_TRUE(start.IsBackground(780, 30));
    const Colour bar = BarColour(start);
    EXPECT_FALSE(start.IsBackground(start.width - 20, 9));
    EXPECT_TRUE(start.At(start.width - 20, 2) == bar && start.At(start.width - 20, 16) == bar);
    EXPECT_GT(start.DarkIn(0, 0, 220, 19), 50) << "menu labels";
    EXPECT_GT(start.ForegroundIn(300, 150, 500, 450), 300) << "the model";

    // Render States > Fill Mode > Wireframe
    Click(window, 160, 9);
    Click(window, 140, 33);
    const Image menu = Shot(window, "2-fill-mode-menu");
    EXPECT_GT(menu.DarkIn(220, 44, 290, 57), 20) << "the Wireframe item";
    Click(window, 250, 50);
    std::system(("xdotool mousemove --window " + window + " 700 500").c_str());
    std::this_thread::sleep_for(500ms);
    const Image wireframe = Shot(window, "3-wireframe");
    int differing = 0;
    for (int y = 150; y < 450; ++y)
        for (int x = 300; x < 500; ++x)
            if (!(wireframe.At(x, y) == start.At(x, y))) ++differing;
    EXPECT_GT(differing, 100);
    EXPECT_GT(wireframe.ForegroundIn(300, 150, 500, 450), 300);
    // the mark moved to Wireframe
    Click(window, 160, 9);
    Click(window, 140, 33);
    const Image marked = Shot(window, "4-wireframe-marked");
    EXPECT_GT(marked.DarkIn(290, 44, 310, 57), 5) << "the mark on Wireframe";
    EXPECT_EQ(marked.DarkIn(290, 27, 310, 40), 0) << "no mark on Solid";
    Click(window, 700, 500); // closes the menu

    // Shift+Enter: full-screen without the menu, then back to a 400 x 400 window at 50, 50
    ShiftEnter();
    const Image fullscreen = Shot(window, "5-fullscreen");
    EXPECT_FALSE(fullscreen.At(fullscreen.width - 20, 9) == bar) << "no menu bar";
    EXPECT_EQ(fullscreen.DarkIn(0, 0, 220, 19), 0) << "no menu labels";
    ShiftEnter();
    const Place place = Geometry(window);
    EXPECT_EQ(place.x, 50);
    EXPECT_EQ(place.y, 50);
    EXPECT_EQ(place.width, 400);
    EXPECT_EQ(place.height, 400);
    const Image windowed = Shot(window, "6-windowed-again");
    ASSERT_EQ(windowed.width, 400);
    EXPECT_TRUE(windowed.At(windowed.width - 20, 9) == bar) << "the menu bar";
    EXPECT_GT(windowed.DarkIn(0, 0, 220, 19), 50) << "menu labels";
    EXPECT_GT(windowed.ForegroundIn(100, 80, 300, 320), 100) << "the model";

    // File > Change Device: the settings dialog with every box filled, then OK
    Click(window, 25, 9);
    Click(window, 50, 54);
    const std::string dialog = FindWindow("^Direct3D Settings$");
    ASSERT_FALSE(dialog.empty()) << "no settings dialog";
    std::this_thread::sleep_for(500ms);
    const Image settings = Shot(dialog, "7-settings-dialog");
    const resources::DialogTemplate* dialogTemplate = resources::FindDialog(IDD_DEVICESETTINGS);
    ASSERT_NE(dialogTemplate, nullptr);
    int boxes = 0;
    const resources::DialogControl* ok = nullptr;
    for (const resources::DialogControl& control : dialogTemplate->controls)
    {
        if (control.id == 1) ok = &control;
        if (control.kind != resources::DialogControl::Kind::DropDownList) continue;
        ++boxes;
        const Box area = TextArea(control);
        ASSERT_LE(area.x1, settings.width);
        ASSERT_LE(area.y1, settings.height);
        EXPECT_GT(
            settings.DarkIn(area.x0, area.y0, area.x1, area.y1) +
                // greyed boxes show their text lighter
                [&]
                {
                    int light = 0;
                    for (int y = area.y0; y < area.y1; ++y)
                        for (int x = area.x0; x < area.x1; ++x)
                            if (settings.At(x, y).r < 170) ++light;
                    return light;
                }(),
            10)
            << "box " << control.id << " is empty";
    }
    EXPECT_EQ(boxes, 11);
    ASSERT_NE(ok, nullptr);
    Click(dialog, int((ok->x + ok->width / 2.0f) * kDialogUnitX),
          int((ok->y + ok->height / 2.0f) * kDialogUnitY));
    for (int i = 0; i < 50 && !FindWindow("^Direct3D Settings$", 100ms).empty(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(FindWindow("^Direct3D Settings$", 100ms).empty()) << "the dialog stays open";
    std::system(("xdotool mousemove --window " + window + " 350 350").c_str());
    std::this_thread::sleep_for(1000ms);
    const Image recreated = Shot(window, "8-new-device");
    EXPECT_GT(recreated.ForegroundIn(100, 80, 300, 320), 100) << "the model after Change Device";
    EXPECT_TRUE(recreated.At(recreated.width - 20, 9) == bar) << "the menu bar";

    // Escape quits with exit code 0; the keyboard goes back to the main window first, as
    // the dialog that had it is gone
    std::system(("xdotool windowfocus " + window).c_str());
    std::this_thread::sleep_for(300ms);
    std::system("xdotool key Escape");
    const std::optional<int> status = WaitForExit(viewer, 10000ms);
    ASSERT_TRUE(status.has_value()) << "the viewer did not quit";
    EXPECT_EQ(*status, 0);
    viewer = -1;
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
