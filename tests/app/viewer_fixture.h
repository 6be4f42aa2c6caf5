// The running viewer in-process on SDL's offscreen driver: a fresh ViewerApp started from the
// repository root, a frame clock that advances 1/60 second per frame, helpers that pump the
// message queue and frames as ViewerApp::Run does, push SDL events at the window, and read
// the back buffer.
#pragma once

#include "app/viewer_app.h"
#include "platform/d3d9/d3d9_host.h"
#include "platform/host/data_files.h"
#include "platform/win32/internal/dialog_model.h"
#include "platform/win32/internal/file_chooser.h"
#include "platform/win32/internal/menu_model.h"
#include "platform/win32/internal/message_box_record.h"
#include "platform/win32/internal/window_table.h"
#include "platform/win32/win32_time.h"

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace viewer_test
{

inline constexpr LONGLONG kFrequency = 60000;
inline constexpr LONGLONG kFrameCounts = 1000; // one frame is 1/60 second
inline constexpr std::uint8_t kBackground = 0x79;

// The back buffer as top-down RGBA rows.
struct Pixels
{
    std::vector<std::uint8_t> rgba;
    UINT width = 0;
    UINT height = 0;

    const std::uint8_t* At(UINT x, UINT y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
    bool IsBackground(UINT x, UINT y) const
    {
        const std::uint8_t* p = At(x, y);
        return p[0] == kBackground && p[1] == kBackground && p[2] == kBackground;
    }
    // Pixels in the central third that are not the background.
    int ForegroundInMiddle() const
    {
        int count = 0;
        for (UINT y = height / 3; y < 2 * height / 3; ++y)
            for (UINT x = width / 3; x < 2 * width / 3; ++x)
                if (!IsBackground(x, y)) ++count;
        return count;
    }
};

class ViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // the settings (recent files) go to a folder of the test's own
        settingsFolder = std::filesystem::temp_directory_path() /
                         ("morlith-settings-" + std::to_string(getpid()));
        std::filesystem::remove_all(settingsFolder);
        std::filesystem::create_directories(settingsFolder);
        setenv("XDG_CONFIG_HOME", settingsFolder.c_str(), 1);
        source.frequency = kFrequency;
        source.counter = [this]
        {
            ++ticks;
            if (quitAfterTicks > 0 && ticks == quitAfterTicks) PostQuitMessage(0);
            return now;
        };
        win32::SetTimeSource(&source);
        win32::ClearShownMessageBoxes();
        win32::SetMessageBoxHook([](const win32::MessageBoxRecord&) { return IDOK; });
        // the start file comes from the working directory, as each test sets it
        host::SetExecutableFolder("");
        DrainQueue();
    }

    void TearDown() override
    {
        if (app) app->Shutdown();
        app.reset();
        DrainQueue();
        d3d9::SetCapsOverride({});
        win32::SetOpenFileHook({});
        win32::SetDialogHook({});
        win32::SetMessageBoxHook({});
        win32::SetTimeSource(nullptr);
        std::error_code error;
        std::filesystem::remove_all(settingsFolder, error);
    }

    // A new application object (its clock reads the test's counter) and its start-up.
    bool Start()
    {
        app = std::make_unique<ViewerApp>();
        return app->Initialize();
    }

    // Handles every waiting message, then runs `frames` frames, each 1/60 second long, with
    // the messages that arrive in between. False once WM_QUIT was taken.
    bool Pump(int frames = 1)
    {
        if (!HandleMessages()) return false;
        for (int i = 0; i < frames; ++i)
        {
            now += kFrameCounts;
            app->AdvanceFrame();
            if (!HandleMessages()) return false;
        }
        return true;
    }
    bool HandleMessages()
    {
        MSG message = {};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                quit = true;
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return true;
    }
    static void DrainQueue()
    {
        MSG message = {};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    // Posts a menu command as a pick in the menu bar would.
    void Command(UINT id) { PostMessageA(app->window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0); }

    Uint32 WindowId() const
    {
        const win32::detail::Window* record = win32::detail::FindWindowRecord(app->window);
        return record && record->sdl ? SDL_GetWindowID(record->sdl) : 0;
    }
    std::string Title() const
    {
        const win32::detail::Window* record = win32::detail::FindWindowRecord(app->window);
        return record ? record->text : std::string();
    }
    void PushKey(SDL_Scancode scancode, SDL_Keycode key, bool down)
    {
        SDL_Event event = {};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = WindowId();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
    // x and y are in the SDL window, menu bar included.
    void PushButton(Uint8 button, bool down, int x, int y)
    {
        SDL_Event event = {};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = WindowId();
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    void PushMotion(int x, int y)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = WindowId();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }
    void PushWindowEvent(Uint8 kind)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = WindowId();
        event.window.event = kind;
        SDL_PushEvent(&event);
    }

    Pixels ReadPixels() const
    {
        Pixels pixels;
        EXPECT_EQ(d3d9::ReadBackBuffer(app->device, &pixels.rgba, &pixels.width, &pixels.height),
                  S_OK);
        return pixels;
    }
    std::uint64_t Draws() const
    {
        d3d9::DeviceStatistics statistics;
        EXPECT_EQ(d3d9::GetDeviceStatistics(app->device, &statistics), S_OK);
        return statistics.draws;
    }

    DWORD RenderState(D3DRENDERSTATETYPE state) const
    {
        DWORD value = 0xDEADBEEF;
        app->device->GetRenderState(state, &value);
        return value;
    }
    DWORD SamplerState(D3DSAMPLERSTATETYPE type) const
    {
        DWORD value = 0xDEADBEEF;
        app->device->GetSamplerState(0, type, &value);
        return value;
    }
    bool Checked(UINT id) const
    {
        return (GetMenuState(app->menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool Grayed(UINT id) const
    {
        return (GetMenuState(app->menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    }

    std::unique_ptr<ViewerApp> app;
    std::filesystem::path settingsFolder;
    win32::TimeSource source;
    LONGLONG now = 0;
    int ticks = 0;
    int quitAfterTicks = 0; // the counter posts WM_QUIT on this reading
    bool quit = false;
};

} // namespace viewer_test
