// bench-frame_rate: frames per second of the viewer's own frame loop with an 800 x 600 client
// area against Irrlicht 1.8 drawing the same .x file at the same size. Every side is a process
// of its own with an Xvfb server of its own; the sides take turns in short rounds, and the
// median of the rounds' ratios counts. The viewer runs as shipped (bone overlay on) and with the
// peer's work (overlay off); the peer does the viewer's work: its four lights, its filtering,
// its camera (framing the model).
// Files: the start file, a static level of six textures (generated), and the sample scene (ours
// alone: Irrlicht reads no IWF).
#include "app/heap_policy.h"
#include "app/viewer_app.h"
#include "bench/x_writer.h"
#include "platform/d3d9/d3d9_host.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/process_run.h"
#include "bench/xvfb.h"

#include "bench/irrlicht_peer.h"

namespace
{

constexpr LONG kWidth = 800;
constexpr LONG kHeight = 600;
constexpr int kRounds = 7;
constexpr double kRoundSeconds = 0.4;

enum Kind
{
    kViewerAsShipped,
    kViewerEqualWork,
    kIrrlicht,
    kKindCount
};
const char* const kKindNames[kKindCount] = {"viewer as shipped", "viewer, equal work", "Irrlicht"};

// One round's figures, sent from a side to the bench.
struct Round
{
    bool ok = false;
    double fps = 0;
    double draws = 0;        // per frame, the viewer's device
    double stateChanges = 0; // per frame, the viewer's device
    PeerCamera camera = {};  // on opening: the viewer's camera, for the peer to take
};

// The camera the viewer chose for the file (it frames the model), which the peer then takes.
PeerCamera viewerCamera = {};
bool viewerCameraKnown = false;

PeerCamera CameraOf(const ViewerApp& app)
{
    const D3DXVECTOR3& eye = app.camera->GetPosition();
    const D3DXVECTOR3& target = app.avatar.position;
    return {{eye.x, eye.y, eye.z},
            {target.x, target.y, target.z},
            app.camera->fieldOfView,
            app.camera->nearPlane,
            app.camera->farPlane};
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

// A side's process: opens the file, reports, then runs one round per request until told to stop.
void SideMain(Kind kind, const std::string& file, int requests, int results)
{
    std::unique_ptr<ViewerApp> app;
    bool ok = false;
    if (kind == kIrrlicht)
    {
#ifdef MORLITH_HAVE_IRRLICHT
        ok = viewerCameraKnown &&
             IrrlichtOpen(file.c_str(), kWidth, kHeight, &viewerCamera, nullptr);
#endif
    }
    else
    {
        app = OpenViewer(file.c_str());
        ok = app != nullptr;
        if (app && kind == kViewerEqualWork) app->scene->drawSkeletons = false;
    }
    auto frame = [&]
    {
#ifdef MORLITH_HAVE_IRRLICHT
        if (kind == kIrrlicht) return IrrlichtFrame();
#endif
        HandleMessages();
        app->AdvanceFrame();
        return true;
    };
    if (ok)
        for (int i = 0; i < 30; ++i)
            ok = frame() && ok;
    Round opened;
    opened.ok = ok;
    if (app && ok) opened.camera = CameraOf(*app);
    if (write(results, &opened, sizeof opened) != sizeof opened || !ok) _exit(0);

    char request = 0;
    while (read(requests, &request, 1) == 1 && request == 'r')
    {
        d3d9::DeviceStatistics before = {};
        if (app) d3d9::GetDeviceStatistics(app->device, &before);
        const auto start = std::chrono::steady_clock::now();
        double seconds = 0;
        int frames = 0;
        Round round;
        round.ok = true;
        while (seconds < kRoundSeconds)
        {
            round.ok = frame() && round.ok;
            ++frames;
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        round.fps = frames / seconds;
        if (app)
        {
            d3d9::DeviceStatistics after = {};
            d3d9::GetDeviceStatistics(app->device, &after);
            round.draws = double(after.draws - before.draws) / frames;
            round.stateChanges = double(after.glStateChanges - before.glStateChanges) / frames;
        }
        if (write(results, &round, sizeof round) != sizeof round) break;
    }
    if (app) app->Shutdown();
#ifdef MORLITH_HAVE_IRRLICHT
    IrrlichtClose();
#endif
    _exit(0);
}

struct Side
{
    Kind kind = kViewerAsShipped;
    pid_t pid = -1;
    pid_t xvfb = -1;
    int requests = -1;
    int results = -1;
    bool open = false;
    std::vector<Round> rounds;
};

// Starts a side under an Xvfb of its own (off-screen for the viewer when Xvfb is missing).
Side StartSide(Kind kind, const std::string& file)
{
    Side side;
    side.kind = kind;
    std::string display;
    side.xvfb = bench::StartXvfb(&display);
    if (side.xvfb < 0 && kind == kIrrlicht) return side;
    int requests[2], results[2];
    if (pipe(requests) != 0 || pipe(results) != 0) return side;
    std::fflush(stdout);
    side.pid = fork();
    if (side.pid == 0)
    {
        close(requests[1]);
        close(results[0]);
        if (side.xvfb > 0) setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", side.xvfb > 0 ? "x11" : "offscreen", 1);
        if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), 2);
        // a viewer side keeps freed memory as the viewer's process keeps it
        if (kind != kIrrlicht) KeepFreedMemoryInHeap();
        SideMain(kind, file, requests[0], results[1]);
    }
    close(requests[0]);
    close(results[1]);
    side.requests = requests[1];
    side.results = results[0];
    Round opened;
    side.open =
        side.pid > 0 && read(side.results, &opened, sizeof opened) == sizeof opened && opened.ok;
    if (side.open && kind == kViewerAsShipped)
    {
        viewerCamera = opened.camera;
        viewerCameraKnown = true;
    }
    return side;
}

bool RunRound(Side& side)
{
    Round round;
    if (!side.open || write(side.requests, "r", 1) != 1 ||
        read(side.results, &round, sizeof round) != sizeof round || !round.ok)
    {
        side.open = false;
        return false;
    }
    side.rounds.push_back(round);
    return true;
}

void StopSide(Side& side)
{
    if (side.requests >= 0)
    {
        if (write(side.requests, "q", 1) != 1) kill(side.pid, SIGTERM);
        close(side.requests);
        close(side.results);
    }
    if (side.pid > 0) waitpid(side.pid, nullptr, 0);
    bench::StopXvfb(side.xvfb);
}

double MedianOf(const std::vector<Round>& rounds, double Round::*field)
{
    std::vector<double> values;
    for (const Round& r : rounds)
        values.push_back(r.*field);
    return bench::Median(values);
}

// One file: every side in turn for kRounds rounds; prints the figures and the target lines.
void MeasureFile(const char* label, const std::string& file, bool withPeer)
{
    std::vector<Side> sides;
    viewerCameraKnown = false;
    for (int kind = 0; kind < (withPeer ? kKindCount : kIrrlicht); ++kind)
        sides.push_back(StartSide(Kind(kind), file));
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t s = 0; s < sides.size(); ++s)
            RunRound(sides[(s + std::size_t(round)) % sides.size()]);
    std::printf("%s:", label);
    for (const Side& side : sides)
    {
        if (side.rounds.size() != kRounds)
            std::printf("  %s did not run;", kKindNames[side.kind]);
        else if (side.kind == kIrrlicht)
            std::printf("  %s %.0f FPS;", kKindNames[side.kind],
                        MedianOf(side.rounds, &Round::fps));
        else
            std::printf("  %s %.0f FPS (%.0f draws, %.0f GL state changes a frame);",
                        kKindNames[side.kind], MedianOf(side.rounds, &Round::fps),
                        MedianOf(side.rounds, &Round::draws),
                        MedianOf(side.rounds, &Round::stateChanges));
    }
    std::printf("\n");
    if (withPeer)
    {
        const Side& peer = sides[kIrrlicht];
        for (Kind ours : {kViewerEqualWork, kViewerAsShipped})
        {
            const Side& side = sides[ours];
            std::vector<double> ratios;
            if (side.rounds.size() == kRounds && peer.rounds.size() == kRounds)
                for (int r = 0; r < kRounds; ++r)
                    ratios.push_back(side.rounds[r].fps / peer.rounds[r].fps);
            bench::PrintTarget(std::string("frame-rate-") +
                                   (ours == kViewerEqualWork ? "equal-work" : "as-shipped") +
                                   "-vs-irrlicht-" + label,
                               bench::Median(ratios), ">=", 1.0,
                               peer.xvfb < 0 ? "Xvfb is missing" : "a side did not run");
        }
    }
    for (Side& side : sides)
        StopSide(side);
    std::fflush(stdout);
}

} // namespace

int main()
{
    // a side that dies shows as a side that did not run
    std::signal(SIGPIPE, SIG_IGN);
    std::filesystem::current_path(MORLITH_SOURCE_DIR);
#ifdef MORLITH_HAVE_IRRLICHT
    const bool peer = true;
#else
    const bool peer = false;
    std::printf("Irrlicht is not installed: the peer is not measured\n");
#endif
    // the static level, generated into the build tree
    const std::filesystem::path level =
        std::filesystem::path(bench::BinDir()) / ".." / "bench-data" / "frame_rate";
    std::filesystem::create_directories(level);
    const std::string dir = std::filesystem::canonical(level).string();
    bench::GridModelWriter writer(false);
    writer.skinned = false;
    writer.spacing = 0.6f;
    writer.Write(dir + "/level.x", 100, bench::WriteTextures(dir, 6));

    std::printf("%d rounds of %.1f s a side, 800 x 600, medians\n", kRounds, kRoundSeconds);
    MeasureFile("US_Ranger.x", "Data/US Ranger.x", peer);
    MeasureFile("textured_level.x", dir + "/level.x", peer);
    MeasureFile("Sample_Scene.iwf", "Data/Sample Scene.iwf", false);
    return 0;
}
