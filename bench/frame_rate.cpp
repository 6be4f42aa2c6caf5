// bench-frame_rate: frames per second of the viewer's own frame loop with an 800 x 600 client
// area, on the start file and on the sample scene, and of Irrlicht 1.8 drawing the same .x file
// animated at the same size, all in one run under an Xvfb server of its own (SDL's offscreen
// driver, without the peer, where Xvfb is missing).
#include "app/viewer_app.h"
#include "platform/d3d9/d3d9_host.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#ifdef MORLITH_HAVE_IRRLICHT
bool IrrlichtOpen(const char* path, unsigned width, unsigned height);
bool IrrlichtFrame();
void IrrlichtClose();
#endif

namespace
{

constexpr LONG kWidth = 800;
constexpr LONG kHeight = 600;
constexpr const char* kRanger = "Data/US Ranger.x";
constexpr const char* kScene = "Data/Sample Scene.iwf";

bool underXvfb = false;
double viewerRangerFps = 0;
double viewerSceneFps = 0;
double irrlichtFps = 0;

// What one frame of the viewer asks of GL, from the device's statistics.
struct FrameWork
{
    double draws = 0;
    double stateChanges = 0;
};
FrameWork rangerWork;
FrameWork sceneWork;

// CPU seconds of every thread of the process (the renderer's threads among them).
double ProcessSeconds()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Handles every waiting message as the viewer's pump does; false on WM_QUIT.
bool HandleMessages()
{
    MSG message = {};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

// The viewer started, showing the file, with a client area of exactly 800 x 600.
std::unique_ptr<ViewerApp> OpenViewer(const char* file)
{
    auto app = std::make_unique<ViewerApp>();
    if (!app->Initialize()) return nullptr;
    if (!app->LoadFile(file)) return nullptr;
    RECT outer = {};
    RECT client = {};
    GetWindowRect(app->window, &outer);
    GetClientRect(app->window, &client);
    const LONG extraWidth = (outer.right - outer.left) - client.right;
    const LONG extraHeight = (outer.bottom - outer.top) - client.bottom;
    SetWindowPos(app->window, nullptr, 0, 0, kWidth + extraWidth, kHeight + extraHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
    HandleMessages();
    if (app->viewportWidth != kWidth || app->viewportHeight != kHeight) return nullptr;
    return app;
}

void ViewerFrames(benchmark::State& state, const char* file, double* fps, FrameWork* work)
{
    std::unique_ptr<ViewerApp> app = OpenViewer(file);
    if (!app)
    {
        state.SkipWithError("the viewer did not start at 800 x 600");
        return;
    }
    for (int i = 0; i < 30; ++i)
    {
        HandleMessages();
        app->AdvanceFrame();
    }
    d3d9host::DeviceStatistics before = {};
    d3d9host::GetDeviceStatistics(app->device, &before);
    const double cpuStart = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        HandleMessages();
        app->AdvanceFrame();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessSeconds() - cpuStart;
    d3d9host::DeviceStatistics after = {};
    d3d9host::GetDeviceStatistics(app->device, &after);
    *fps = seconds > 0 ? double(state.iterations()) / seconds : 0;
    state.counters["fps"] = *fps;
    if (state.iterations() > 0)
    {
        const double frames = double(state.iterations());
        work->draws = double(after.draws - before.draws) / frames;
        work->stateChanges = double(after.glStateChanges - before.glStateChanges) / frames;
        state.counters["draws"] = work->draws;
        state.counters["gl_state"] = work->stateChanges;
        state.counters["all_threads_ms"] = cpu * 1000.0 / frames;
    }
    app->Shutdown();
    HandleMessages();
}

void BM_ViewerRanger(benchmark::State& state)
{
    ViewerFrames(state, kRanger, &viewerRangerFps, &rangerWork);
}
void BM_ViewerSampleScene(benchmark::State& state)
{
    ViewerFrames(state, kScene, &viewerSceneFps, &sceneWork);
}
BENCHMARK(BM_ViewerRanger)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_ViewerSampleScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

#ifdef MORLITH_HAVE_IRRLICHT
void BM_IrrlichtRanger(benchmark::State& state)
{
    if (!underXvfb)
    {
        state.SkipWithError("Irrlicht needs an X server");
        return;
    }
    // one device for every run of this benchmark, closed at the end of the program
    static const bool open = IrrlichtOpen(kRanger, kWidth, kHeight);
    if (!open)
    {
        state.SkipWithError("Irrlicht could not show the model");
        return;
    }
    for (int i = 0; i < 30; ++i)
        IrrlichtFrame();
    const double cpuStart = ProcessSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        IrrlichtFrame();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["all_threads_ms"] =
            (ProcessSeconds() - cpuStart) * 1000.0 / double(state.iterations());
    irrlichtFps = seconds > 0 ? double(state.iterations()) / seconds : 0;
    state.counters["fps"] = irrlichtFps;
}
BENCHMARK(BM_IrrlichtRanger)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
#endif

// An Xvfb server on a free display, or none when Xvfb is missing.
pid_t StartXvfb()
{
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return -1;
    std::string display;
    for (int n = 250; n < 350 && display.empty(); ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            display = ":" + std::to_string(n);
    if (display.empty()) return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // ready once its socket is there
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!std::filesystem::exists(socket))
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::current_path(MORLITH_SOURCE_DIR);
    const pid_t xvfb = StartXvfb();
    underXvfb = xvfb > 0;
    setenv("SDL_VIDEODRIVER", underXvfb ? "x11" : "offscreen", 1);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
#ifdef MORLITH_HAVE_IRRLICHT
    IrrlichtClose();
    const char* peerMissing = "Irrlicht did not run";
#else
    const char* peerMissing = "Irrlicht is not installed";
#endif

    if (xvfb > 0)
    {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }

    std::printf("viewer at 800 x 600%s: %.0f FPS on %s, %.0f FPS on %s; Irrlicht: %.0f FPS\n",
                underXvfb ? " under Xvfb" : " off-screen", viewerRangerFps, kRanger, viewerSceneFps,
                kScene, irrlichtFps);
    std::printf("viewer per frame: %.0f draws, %.0f GL state changes on %s; %.0f draws, %.0f GL "
                "state changes on %s\n",
                rangerWork.draws, rangerWork.stateChanges, kRanger, sceneWork.draws,
                sceneWork.stateChanges, kScene);
    if (irrlichtFps > 0 && viewerRangerFps > 0)
    {
        const double ratio = viewerRangerFps / irrlichtFps;
        std::printf("target frame_rate_vs_irrlicht: %.2f (goal >= 1.00) %s\n", ratio,
                    ratio >= 1.0 ? "met" : "missed");
    }
    else
        std::printf("target frame_rate_vs_irrlicht: not measured, %s (goal >= 1.00) missed\n",
                    underXvfb ? peerMissing : "Xvfb is missing");
    return 0;
}
