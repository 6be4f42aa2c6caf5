// The progress bar of a long load and the restricted message loop that keeps the window alive
// meanwhile.
#include "app/loading_view.h"

#include "app/viewer_app.h"
#include "platform/win32/window_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{

// Keeps the window responsive during a load that runs on the same thread as the window. The loader
// calls Report with its progress; after a short delay this shows the bar, and from then on it
// takes waiting messages at intervals and draws a frame. Messages are not dispatched: Take notes a
// cancel, a resize, a close or a quit in the object's fields. A cancel reaches the loader as false
// from Report, while the destructor restores the menus and posts the held messages again once the
// load is over.
double SecondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

// Remembers the progress watcher already in place, if there is one, so that Report can pass the
// progress on to it.
LoadingView::LoadingView(ViewerApp& viewer, std::string name)
    : app(viewer), fileName(std::move(name)), outer(host::WatchedLoadProgress()),
      start(Clock::now()), lastPump(start)
{
    if (const char* delay = std::getenv(kSlowLoadVariable))
        reportDelayMilliseconds = std::clamp(std::atoi(delay), 0, 1000);
}

LoadingView::~LoadingView()
{
    // A load that ended before the bar appeared has changed no menu and held no message, so there
    // is nothing to undo.
    if (!shown) return;
    HMENU bar = app.window ? app.menu : nullptr;
    for (size_t i = 0; bar && i < menuStates.size(); ++i)
        EnableMenuItem(bar, UINT(i), MF_BYPOSITION | menuStates[i]);
    // The overlay set in Show calls back into this object, so it has to be replaced before the
    // object is gone.
    app.UpdateOverlayDrawing();
    // the title is built again from what is shown next
    app.shownTitle.clear();
    if (sizeHeld) PostMessageA(app.window, WM_SIZE, heldSize, 0);
    if (closeRequested) PostMessageA(app.window, WM_CLOSE, 0, 0);
    if (quitRequested) PostQuitMessage(quitCode);
}

bool LoadingView::Report(std::uint64_t doneNow, std::uint64_t totalNow, const char* what)
{
    // The outer watcher hears of the progress first and may cancel too. Once set, cancelled is not
    // cleared, so later reports return false as well.
    if (outer && !outer->Report(doneNow, totalNow, what)) cancelled = true;
    if (cancelled) return false;
    if (reportDelayMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(reportDelayMilliseconds));
    done = doneNow;
    total = totalNow;
    const Clock::time_point now = Clock::now();
    // Quick loads end before this delay has passed and show no bar at all.
    if (SecondsBetween(start, now) < kDelaySeconds) return true;
    // Messages and drawing are limited to one round per kPumpSeconds, so frequent reports do not
    // slow the load. The first showing skips this wait.
    if (shown && SecondsBetween(lastPump, now) < kPumpSeconds) return true;
    step = what;
    lastPump = now;
    if (!shown) Show();
    Pump();
    // Pump may just have read an Escape or a close, so the flag is looked at again.
    return !cancelled;
}

void LoadingView::Show()
{
    shown = true;
    if (!app.window) return;
    const int count = app.menu ? GetMenuItemCount(app.menu) : 0;
    for (int i = 0; i < count; ++i)
    {
        const UINT state = GetMenuState(app.menu, UINT(i), MF_BYPOSITION);
        // For an item that opens a submenu the state also holds the item count, so just the gray
        // and disabled bits are kept for the destructor to put back.
        menuStates.push_back(state == UINT(-1) ? MF_ENABLED : state & (MF_GRAYED | MF_DISABLED));
        EnableMenuItem(app.menu, UINT(i), MF_BYPOSITION | MF_GRAYED);
    }
    win32::SetWindowOverlay(app.window,
                            [this]
                            {
                                app.DrawOverlays();
                                DrawBar();
                            });
    SetWindowTextA(app.window, ("Morlith - loading " + fileName).c_str());
}

void LoadingView::Pump()
{
    MSG message = {};
    // Without dispatching, the window procedure does not act on these messages while the scene is
    // half loaded.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        Take(message);
    Draw();
}

void LoadingView::Take(const MSG& message)
{
    switch (message.message)
    {
    case WM_QUIT:
        // The quit message has been taken off the queue, so its exit code is kept for the
        // destructor to post again; otherwise the main loop would not see it.
        cancelled = quitRequested = true;
        quitCode = int(message.wParam);
        break;
    case WM_CLOSE:
    case WM_DESTROY:
        cancelled = closeRequested = true;
        break;
    case WM_KEYDOWN:
        if (message.wParam == VK_ESCAPE) cancelled = true;
        break;
    case WM_SIZE:
        // the device follows the window once the load has ended
        sizeHeld = true;
        // A later resize overwrites an earlier one, so a single WM_SIZE is posted after the load.
        heldSize = message.wParam;
        break;
    case WM_DROPFILES:
        // A file dropped during a load is not opened; DragFinish frees the memory that came with
        // the drop.
        DragFinish(reinterpret_cast<HDROP>(message.wParam));
        break;
    default:
        // clicks, drags, keys, the wheel and menu commands wait for no one
        break;
    }
}

void LoadingView::Draw()
{
    // minimised: nothing to draw; at start-up there is no camera yet, only the background
    if (!app.device || app.deviceLost || (app.camera && !app.active)) return;
    if (app.camera)
        app.DrawScene();
    else
        app.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                          ViewerApp::kBackgroundColour, 1.0f, 0);
    // After a failed Present the later rounds skip drawing, but messages are still read, so the
    // load can still be cancelled.
    if (FAILED(app.device->Present(nullptr, nullptr, nullptr, nullptr))) app.deviceLost = true;
}

void LoadingView::DrawBar() const
{
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoFocusOnAppearing |
                                        ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Leaves a margin in narrow windows: a view 300 wide gets a bar of 280.
    const float width = std::min(360.0f, viewport->Size.x - 20.0f);
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f,
                                   viewport->Pos.y + viewport->Size.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("##loading", nullptr, kFlags);
    ImGui::Text("Loading %s", fileName.c_str());
    // With no total known the bar stays at 0. Progress past the total counts as full, and 150 of
    // 600 gives 0.25, shown as 25%.
    const float fraction = total > 0 ? float(double(std::min(done, total)) / double(total)) : 0.0f;
    char label[64];
    // A long step name is cut to fit the label, which may lose the percentage but does not overrun
    // the buffer.
    std::snprintf(label, sizeof label, "%s %d%%", step.c_str(), int(fraction * 100.0f));
    ImGui::ProgressBar(fraction, ImVec2(width, 0.0f), label);
    ImGui::TextUnformatted("Escape or closing the window cancels");
    ImGui::End();
}
