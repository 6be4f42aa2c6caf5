// What the viewer shows while a file loads. A load that takes longer than kDelaySeconds gets a
// progress bar over the last frame (or the grey background), and every kPumpSeconds the
// window's messages are taken in a restricted mode: the frame is drawn again (so the window
// can be moved, uncovered and resized), closing the window, WM_QUIT or Escape stops the load,
// a new size is held until the load ends (no device reset mid-load), and every other input,
// menu command and dropped file is dropped, so no second load starts inside the first. The
// menus are greyed while the bar shows. Every report also goes to the progress watched before.
// The real-window tests slow every report down by kSlowLoadVariable milliseconds (at most a
// second), so that a small file loads long enough to be watched and cancelled.
#pragma once

#include "platform/host/load_progress.h"
#include "platform/win32/win32.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class ViewerApp;

class LoadingView final : public host::LoadProgress
{
public:
    static constexpr double kDelaySeconds = 0.3;
    static constexpr double kPumpSeconds = 0.04;
    static constexpr const char* kSlowLoadVariable = "MORLITH_TEST_LOAD_REPORT_DELAY_MS";

    // fileName: what the bar says is loading.
    LoadingView(ViewerApp& app, std::string fileName);
    // The menus and overlays come back; a held size, a close or a quit is posted again.
    ~LoadingView() override;
    LoadingView(const LoadingView&) = delete;
    LoadingView& operator=(const LoadingView&) = delete;

    bool Report(std::uint64_t done, std::uint64_t total, const char* what) override;

private:
    using Clock = std::chrono::steady_clock;

    // The first time: menus greyed, the bar hooked to the window, the title says what loads.
    void Show();
    // Takes every waiting message in the restricted mode, then draws the frame again.
    void Pump();
    void Take(const MSG& message);
    void Draw();
    void DrawBar() const;

    ViewerApp& app;
    std::string fileName;
    host::LoadProgress* outer;
    Clock::time_point start;
    Clock::time_point lastPump;
    bool shown = false;
    bool cancelled = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::string step;
    int reportDelayMilliseconds = 0;
    std::vector<UINT> menuStates;
    bool sizeHeld = false;
    WPARAM heldSize = 0;
    bool closeRequested = false;
    bool quitRequested = false;
    int quitCode = 0;
};
