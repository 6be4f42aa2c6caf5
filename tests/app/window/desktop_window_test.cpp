// The viewer as a desktop window under Xvfb, with the openbox window manager and without one:
// modal dialogs hold the main window, the frame survives every restyle, the focus comes back
// after a dialog, and a minimised viewer idles. The viewer is started from a folder of its
// own, so it finds its start file beside the program.
#include "tests/app/window/x_session.h"
#include "tests/support/device/required.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace
{

using namespace x_session;

struct Geometry
{
    int width = 0, height = 0;
};

class DesktopWindowTest : public ::testing::Test
{
protected:
    // Starts Xvfb, the window manager when asked, and the viewer; the test goes on only when
    // Started() holds.
    void Start(bool windowManager)
    {
        if (!Have("Xvfb") || !Have("xdotool") || !Have("xwd") || !Have("xprop") ||
            (windowManager && !Have("openbox")))
            MORLITH_MISSING("Xvfb, xdotool, xwd, xprop or openbox is missing");
        const char* binary = std::getenv("MORLITH_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        work = fs::temp_directory_path() /
               ("morlith-desktop-" + std::to_string(getpid()) + "-" + test->name());
        fs::remove_all(work);
        fs::create_directories(work);

        for (int n = 300; n < 400 && display.empty(); ++n)
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                display = ":" + std::to_string(n);
        ASSERT_FALSE(display.empty());
        xvfb =
            Spawn({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                  {}, {}, work / "xvfb.txt");
        setenv("DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(Until([] { return Run("xdotool getmouselocation"); })) << "no X server";
        if (windowManager)
        {
            // ready once it names its theme: it claims the screen before it loads the theme's
            // fonts (on a fresh machine, building the font cache), and manages no window before
            manager = Spawn({"openbox", "--sm-disable"}, work, {}, work / "openbox.txt");
            ASSERT_TRUE(Until([] { return Run("xprop -root _OB_THEME | grep -q '\"'"); }))
                << "openbox did not start";
        }
        viewer = Spawn({(fs::path(binary) / "bin" / "morlith").string()}, work,
                       {"SDL_VIDEODRIVER=x11"}, work / "viewer.txt");
        ASSERT_TRUE(Until([this] { return !(main = Find("^Morlith : ")).empty(); }))
            << "no viewer window with frames\n"
            << DescribeViewer(viewer, work / "viewer.txt")
            << (windowManager ? "\nopenbox:\n" + Output("tail -n 20 '" +
                                                          (work / "openbox.txt").string() + "'")
                              : "");
    }

    bool Started() const { return !IsSkipped() && !HasFailure(); }

    void TearDown() override
    {
        for (pid_t* child : {&viewer, &manager, &xvfb})
            if (*child > 0 && !WaitForExit(*child, 0ms))
            {
                kill(*child, child == &xvfb ? SIGTERM : SIGKILL);
                WaitForExit(*child, 5000ms);
            }
        if (!work.empty()) fs::remove_all(work);
    }

    static bool Run(const std::string& command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    // Waits for the condition, polling; false when it did not hold in time.
    static bool Until(const std::function<bool()>& condition,
                      std::chrono::milliseconds wait = 30000ms)
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end)
        {
            if (condition()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return condition();
    }
    static std::string Find(const std::string& name)
    {
        const std::string found = Output("xdotool search --name '" + name + "' 2>/dev/null");
        return found.substr(0, found.find('\n'));
    }
    static Geometry Size(const std::string& window)
    {
        Geometry size;
        const std::string text = Output("xdotool getwindowgeometry --shell " + window);
        if (text.find("WIDTH=") == std::string::npos) return size;
        std::sscanf(text.c_str() + text.find("WIDTH="), "WIDTH=%d", &size.width);
        std::sscanf(text.c_str() + text.find("HEIGHT="), "HEIGHT=%d", &size.height);
        return size;
    }
    // The height of the title bar the window manager gives the window (0: no frame).
    static int TitleBarHeight(const std::string& window)
    {
        int left = 0, right = 0, top = 0;
        const std::string text = Output("xprop -id " + window + " _NET_FRAME_EXTENTS");
        if (std::sscanf(text.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d", &left, &right,
                        &top) != 3)
            return -1;
        return top;
    }
    bool IsFullscreen() const
    {
        return Output("xprop -id " + main + " _NET_WM_STATE").find("FULLSCREEN") !=
               std::string::npos;
    }
    static Colour PixelAt(const std::string& window, int x, int y, const fs::path& shot)
    {
        std::system(("xwd -silent -id " + window + " -out '" + shot.string() + "'").c_str());
        const std::optional<Image> image = ReadXwd(shot);
        if (!image || x >= image->width || y >= image->height) return {0, 0, 0};
        return image->At(x, y);
    }
    // Clicks a point of the window until the click shows: the view reads the pointer at its
    // next frame, which a click right after the move can beat.
    bool ClickUntil(const std::string& window, int x, int y, const std::function<bool()>& shown)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            // moved each time: a dialog settles its size and place in its first frames
            Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                std::to_string(y) + " click 1");
            if (Until(shown, 2000ms)) return true;
        }
        return false;
    }
    // File > the item at the height: Open (33) or Change Device (54); the dialog's window.
    std::string OpenFromFileMenu(int itemY, const std::string& dialogName)
    {
        const fs::path shot = work / "menu.xwd";
        EXPECT_TRUE(
            ClickUntil(main, 20, 9,
                       [&] {
                           return !(PixelAt(main, 112, 25, shot) == Colour{0x79, 0x79, 0x79});
                       }))
            << "File did not open";
        std::string dialog;
        EXPECT_TRUE(
            ClickUntil(main, 112, itemY, [&] { return !(dialog = Find(dialogName)).empty(); }))
            << "no dialog " << dialogName;
        return dialog;
    }
    static bool DialogGone(const std::string& name) { return Find(name).empty(); }
    // Frames run: the title's frame rate changes.
    bool FramesRun()
    {
        const std::string title = Output("xdotool getwindowname " + main);
        return Until([&] { return Output("xdotool getwindowname " + main) != title; });
    }
    void ShiftEnter(const std::function<bool()>& done)
    {
        // Shift stays down until the switch is seen, so the viewer finds it held with Enter
        // the viewer is past its last switch once frames run again
        EXPECT_TRUE(FramesRun());
        Run("xdotool keydown shift key Return");
        EXPECT_TRUE(Until(done)) << Output("xprop -id " + main + " _NET_WM_STATE");
        Run("xdotool keyup shift");
    }
    // The Open dialog's Cancel button, from the bottom right corner of its 640 x 420 window.
    bool CancelOpenDialog(const std::string& dialog)
    {
        const Geometry size = Size(dialog);
        return ClickUntil(dialog, size.width - 38, size.height - 58,
                          [this] { return DialogGone("^Open$"); });
    }

    fs::path work;
    std::string display;
    std::string main;
    pid_t xvfb = -1;
    pid_t manager = -1;
    pid_t viewer = -1;
};

TEST_F(DesktopWindowTest, TheOpenDialogStillAnswersAfterAClickOnTheMainWindow)
{
    Start(true);
    if (!Started()) return;
    const std::string dialog = OpenFromFileMenu(33, "^Open$");
    ASSERT_FALSE(dialog.empty());
    EXPECT_NE(Output("xprop -id " + dialog + " WM_TRANSIENT_FOR").find("window id"),
              std::string::npos)
        << "the dialog is not tied to the main window";
    // a click in the main window's view brings the dialog back with the focus
    Run("xdotool mousemove --window " + main + " 700 500 click 1");
    EXPECT_TRUE(Until([&] { return Output("xdotool getwindowfocus") == dialog; }))
        << "the dialog did not get the focus back";
    EXPECT_TRUE(CancelOpenDialog(dialog)) << "Cancel did nothing";
    EXPECT_TRUE(FramesRun());
}

TEST_F(DesktopWindowTest, EscapeInTheMainWindowDoesNotQuitWhileADialogIsUp)
{
    Start(true);
    if (!Started()) return;
    const std::string dialog = OpenFromFileMenu(33, "^Open$");
    ASSERT_FALSE(dialog.empty());
    Run("xdotool windowfocus --sync " + main + " key Escape");
    // had the key quit, the dialog would end at once with the viewer
    EXPECT_TRUE(CancelOpenDialog(dialog));
    EXPECT_TRUE(FramesRun()) << "the viewer stopped";
    EXPECT_FALSE(WaitForExit(viewer, 0ms).has_value());
}

TEST_F(DesktopWindowTest, WithoutAWindowManagerTheKeyboardComesBackAfterADialog)
{
    Start(false);
    if (!Started()) return;
    const std::string dialog = OpenFromFileMenu(33, "^Open$");
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(Output("xdotool getwindowfocus"), dialog);
    // pressed again while the dialog stays: SDL may hear of the focus after the first press
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt)
    {
        Run("xdotool key Escape");
        closed = Until([&] { return DialogGone("^Open$"); }, 2000ms);
    }
    ASSERT_TRUE(closed);
    EXPECT_EQ(Output("xdotool getwindowfocus"), main);
    // Escape now reaches the main window and quits
    Run("xdotool key Escape");
    const std::optional<int> status = WaitForExit(viewer, 10000ms);
    ASSERT_TRUE(status.has_value()) << "the key did not reach the main window";
    EXPECT_EQ(*status, 0);
    viewer = -1;
}

TEST_F(DesktopWindowTest, EveryRestyleLeavesAWindowedViewerItsFrame)
{
    Start(true);
    if (!Started()) return;
    ASSERT_TRUE(Until([&] { return TitleBarHeight(main) > 0; })) << "no frame at start";
    // File > Change Device > Fullscreen > OK: a full-screen window without a frame
    const std::string dialog = OpenFromFileMenu(54, "^Direct3D Settings$");
    ASSERT_FALSE(dialog.empty());
    const fs::path shot = work / "dialog.xwd";
    // the radio button's centre shows the check mark's strong blue once it is checked (the
    // hover's light blue is far less saturated)
    const int radioX = int(106 * 1.5f), radioY = int(81 * 1.625f);
    ASSERT_TRUE(ClickUntil(dialog, radioX, radioY,
                           [&]
                           {
                               const Colour c = PixelAt(dialog, radioX, radioY, shot);
                               return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 150;
                           }))
        << "Fullscreen is not checked";
    // Enter is OK (the dialog's controls are laid out to their texts, so OK is not where the
    // template puts it)
    Run("xdotool key Return");
    ASSERT_TRUE(Until([] { return DialogGone("^Direct3D Settings$"); })) << "OK did nothing";
    ASSERT_TRUE(Until([&] { return IsFullscreen(); })) << "not full-screen";
    EXPECT_EQ(TitleBarHeight(main), 0);
    // Shift+Enter: windowed with its frame
    ShiftEnter([&] { return !IsFullscreen() && TitleBarHeight(main) > 0; });
    EXPECT_EQ(Size(main).width, 400);
    // and the switch both ways by Shift+Enter alone
    ShiftEnter([&] { return IsFullscreen() && TitleBarHeight(main) == 0; });
    ShiftEnter([&] { return !IsFullscreen() && TitleBarHeight(main) > 0; });
}

TEST_F(DesktopWindowTest, AMinimisedViewerIdles)
{
    Start(true);
    if (!Started()) return;
    // asked again until the window manager has taken it: a request made before it manages the
    // window is lost
    ASSERT_TRUE(Until(
        [&]
        {
            if (Output("xprop -id " + main + " WM_STATE").find("Iconic") != std::string::npos)
                return true;
            Run("xdotool windowminimize " + main);
            return false;
        }));
    // the processor time the viewer takes over two seconds, in clock ticks
    auto cpuTicks = [this]
    {
        std::ifstream stat("/proc/" + std::to_string(viewer) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::size_t field = text.rfind(')');
        long long utime = 0, stime = 0;
        std::sscanf(text.c_str() + field + 2,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime);
        return utime + stime;
    };
    const auto start = std::chrono::steady_clock::now();
    const long long before = cpuTicks();
    std::this_thread::sleep_for(2000ms);
    const long long used = cpuTicks() - before;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = double(used) / double(sysconf(_SC_CLK_TCK)) / seconds;
    EXPECT_LT(share, 0.10) << "a minimised viewer took " << share * 100 << "% of a core";
}

} // namespace
