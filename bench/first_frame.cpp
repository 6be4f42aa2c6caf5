// bench-first_frame: what the user waits for from exec to the model's pixels in the window, the
// viewer (`morlith FILE`) against irrlicht-viewer, our own small Irrlicht OpenGL viewer, on the
// same file under an Xvfb server of the benchmark's own. The benchmark watches the screen: a
// side's first frame is the first moment at which the middle of its window holds at least half
// the model pixels (neither the root's black nor the clear grey) it holds once settled. The
// sides take turns; the median of the pairs' ratios counts.
#include "bench/process_run.h"
#include "bench/x_writer.h"
#include "bench/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;
constexpr double kTimeoutSeconds = 30;

Display* display = nullptr;

// A window may go between listing and reading it; such errors are not the benchmark's.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The model pixels in the middle half of the largest mapped top-level window; -1 when none.
long ModelPixels()
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return -1;
    XWindowAttributes best = {};
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes a = {};
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
            a.width * a.height > best.width * best.height)
            best = a;
    }
    if (children) XFree(children);
    if (best.width < 64 || best.height < 64) return -1;
    const int x = std::max(0, best.x + best.width / 4), y = std::max(0, best.y + best.height / 4);
    const int width = std::min(best.width / 2, DisplayWidth(display, 0) - x);
    const int height = std::min(best.height / 2, DisplayHeight(display, 0) - y);
    if (width <= 0 || height <= 0) return -1;
    XImage* image =
        XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return -1;
    long model = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const unsigned long p = XGetPixel(image, column, row);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            const bool black = r + g + b == 0;
            const bool grey =
                std::abs(r - 0x79) <= 4 && std::abs(g - 0x79) <= 4 && std::abs(b - 0x79) <= 4;
            model += !black && !grey;
        }
    XDestroyImage(image);
    return model;
}

pid_t Start(const std::vector<std::string>& argv)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (FILE* null = std::fopen("/dev/null", "w"))
        {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i)
    {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool Exited(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

// The model pixels once the side has settled: the same count (within 2%) for a second.
long SettledPixels(const std::vector<std::string>& argv)
{
    const pid_t pid = Start(argv);
    const auto start = Clock::now();
    long last = -1, settled = -1;
    auto since = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < kTimeoutSeconds)
    {
        if (Exited(pid)) return -1;
        const long now = ModelPixels();
        if (now <= 0 || last <= 0 || std::abs(now - last) > last / 50)
            since = Clock::now();
        else if (std::chrono::duration<double>(Clock::now() - since).count() > 1.0)
        {
            settled = now;
            break;
        }
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(pid);
    return settled;
}

// Seconds from exec to half the settled model pixels; NaN when it never gets there.
double FirstFrameSeconds(const std::vector<std::string>& argv, long settled)
{
    const auto start = Clock::now();
    const pid_t pid = Start(argv);
    double seconds = std::nan("");
    while (std::chrono::duration<double>(Clock::now() - start).count() < kTimeoutSeconds)
    {
        if (Exited(pid)) return std::nan("");
        if (ModelPixels() * 2 >= settled)
        {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Stop(pid);
    return seconds;
}

void MeasureFile(const char* label, const std::string& file)
{
    const std::vector<std::vector<std::string>> sides = {
        {bench::BinDir() + "/morlith", file}, {bench::BinDir() + "/irrlicht-viewer", file}};
    std::vector<long> settled;
    for (const auto& side : sides)
        settled.push_back(SettledPixels(side));
    std::vector<double> ours, peer, ratios;
    if (settled[0] > 0 && settled[1] > 0)
        for (int round = 0; round < kRounds; ++round)
        {
            const double a = FirstFrameSeconds(sides[0], settled[0]);
            const double b = FirstFrameSeconds(sides[1], settled[1]);
            if (std::isnan(a) || std::isnan(b)) break;
            ours.push_back(a);
            peer.push_back(b);
            ratios.push_back(a / b);
        }
    std::printf("%s: viewer %.0f ms, irrlicht-viewer %.0f ms (settled model pixels %ld and %ld)\n",
                label, bench::Median(ours) * 1e3, bench::Median(peer) * 1e3, settled[0],
                settled[1]);
    bench::PrintTarget(std::string("first-frame-vs-irrlicht-") + label,
                       ratios.size() == kRounds ? bench::Median(ratios) : std::nan(""), "<=", 1.0,
                       "a side never showed the model");
    std::fflush(stdout);
}

} // namespace

int main()
{
    std::filesystem::current_path(MORLITH_SOURCE_DIR);
    if (!std::filesystem::exists(bench::BinDir() + "/irrlicht-viewer"))
    {
        std::printf("Irrlicht is not installed: no peer\n");
        bench::PrintTarget("first-frame-vs-irrlicht", std::nan(""), "<=", 1.0, "no peer");
        return 0;
    }
    std::string name;
    const pid_t xvfb = bench::StartXvfb(&name);
    if (xvfb < 0 || !(display = XOpenDisplay(name.c_str())))
    {
        bench::StopXvfb(xvfb);
        bench::PrintTarget("first-frame-vs-irrlicht", std::nan(""), "<=", 1.0, "Xvfb is missing");
        return 0;
    }
    setenv("DISPLAY", name.c_str(), 1);
    XSetErrorHandler(IgnoreXError);

    // the files, generated into the build tree: a small model of six textures, a million
    // triangles in binary; both sized to fill the middle of the window from the start-up camera
    const std::filesystem::path data =
        std::filesystem::path(bench::BinDir()) / ".." / "bench-data" / "first_frame";
    std::filesystem::create_directories(data);
    const std::string dir = std::filesystem::canonical(data).string();
    // static models: their pixels settle
    bench::GridModelWriter small(false);
    small.skinned = false;
    small.spacing = 1.0f;
    small.Write(dir + "/small_textured.x", 40, bench::WriteTextures(dir, 6));
    bench::GridModelWriter large(true);
    large.skinned = false;
    large.spacing = 40.0f / 708;
    large.Write(dir + "/grid_1m_binary.x", 708);

    std::printf("%d rounds a side, medians\n", kRounds);
    MeasureFile("small_textured.x", dir + "/small_textured.x");
    MeasureFile("grid_1m_binary.x", dir + "/grid_1m_binary.x");
    XCloseDisplay(display);
    bench::StopXvfb(xvfb);
    std::filesystem::remove(dir + "/grid_1m_binary.x");
    return 0;
}
