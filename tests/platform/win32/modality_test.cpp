// A modal dialog and its owner: the owner is disabled while the dialog runs (no keys, no
// clicks, no menu), and enabled again after it; the cursor a drag hid comes back.
#include "platform/host/window_registry.h"
#include "platform/win32/internal/dialog_model.h"
#include "platform/win32/internal/file_chooser.h"
#include "platform/win32/internal/menu_model.h"
#include "resources/resource_ids.h"
#include "test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace win32_test;

namespace
{

INT_PTR CALLBACK EndsOnCancel(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

class ModalityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handler = nullptr;
        owner = MakeWindow();
        ASSERT_NE(owner, nullptr);
        ShowWindow(owner, SW_SHOW);
        ownerId = SDL_GetWindowID(host::FindHostWindow(owner)->window);
        menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
        SetMenu(owner, menu);
        Flush();
        Log().clear();
    }
    void TearDown() override
    {
        win32::SetDialogHook(nullptr);
        win32::SetOpenFileHook(nullptr);
        ReleaseCapture();
        SetMenu(owner, nullptr);
        DestroyMenu(menu);
        DestroyWindow(owner);
        Flush();
    }

    // The user's input on the owner: Escape, and a click in its client area.
    void PressAndClickOnOwner()
    {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = ownerId;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        event.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&event);
        event = SDL_Event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = ownerId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.x = 100;
        event.button.y = 100;
        SDL_PushEvent(&event);
    }

    // What the owner looks like from inside a modal loop, on its second pass (the input of
    // the first pass has been taken by then).
    struct Seen
    {
        BOOL enabled = TRUE;
        int openPopup = -2;
        std::size_t inputMessages = 0;
    };
    Seen Look()
    {
        Seen seen;
        seen.enabled = IsWindowEnabled(owner);
        seen.openPopup = win32::OpenMenuPopupPosition(owner);
        seen.inputMessages = LoggedOf(WM_KEYDOWN).size() + LoggedOf(WM_LBUTTONDOWN).size();
        return seen;
    }

    HWND owner = nullptr;
    Uint32 ownerId = 0;
    HMENU menu = nullptr;
};

TEST_F(ModalityTest, BothDialogsDisableTheirOwnerWhileTheyRun)
{
    for (bool openDialog : {false, true})
    {
        SCOPED_TRACE(openDialog ? "Open dialog" : "settings dialog");
        win32::OpenMenuPopup(owner, 0);
        Seen seen;
        int passes = 0;
        auto pass = [&](auto end)
        {
            if (++passes == 1)
                PressAndClickOnOwner();
            else
            {
                seen = Look();
                end();
            }
        };
        if (openDialog)
        {
            win32::SetOpenFileHook([&](win32::FileChooser& chooser)
                                   { pass([&] { chooser.Cancel(); }); });
            char file[260] = {};
            OPENFILENAMEA request = {};
            request.hwndOwner = owner;
            request.lpstrFile = file;
            request.nMaxFile = sizeof(file) - 1;
            EXPECT_FALSE(GetOpenFileNameA(&request));
        }
        else
        {
            win32::SetDialogHook([&](HWND dialog) { pass([&] { EndDialog(dialog, IDCANCEL); }); });
            EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr),
                                      MAKEINTRESOURCEA(IDD_DEVICESETTINGS), owner, EndsOnCancel, 0),
                      IDCANCEL);
        }
        EXPECT_FALSE(seen.enabled);
        EXPECT_EQ(seen.openPopup, -1) << "the owner's menu closes";
        EXPECT_EQ(seen.inputMessages, 0u) << "Escape and the click reached the owner";
        EXPECT_TRUE(IsWindowEnabled(owner));
        // the owner hears its input again
        PressAndClickOnOwner();
        Drain();
        EXPECT_EQ(LoggedOf(WM_KEYDOWN).size(), 1u);
        EXPECT_EQ(LoggedOf(WM_LBUTTONDOWN).size(), 1u);
        Log().clear();
    }
}

TEST_F(ModalityTest, AWindowDisabledBeforeTheDialogStaysDisabledAfterIt)
{
    EnableWindow(owner, FALSE);
    win32::SetDialogHook([](HWND dialog) { EndDialog(dialog, IDCANCEL); });
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DEVICESETTINGS), owner,
                    EndsOnCancel, 0);
    EXPECT_FALSE(IsWindowEnabled(owner));
}

TEST_F(ModalityTest, DisablingTheWindowEndsItsDrag)
{
    SetCapture(owner);
    SetCursor(nullptr);
    EnableWindow(owner, FALSE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(ModalityTest, TheCursorIsHiddenOnlyWhileADragLasts)
{
    auto motion = [this](int x)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = ownerId;
        event.motion.x = x;
        event.motion.y = 100;
        SDL_PushEvent(&event);
        Drain();
    };
    // during the drag the viewer hides it every frame; moving keeps it hidden
    SetCapture(owner);
    SetCursor(nullptr);
    motion(120);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // the drag ends: the class's arrow is back
    ReleaseCapture();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // hidden without a drag, the next move over the window shows it again
    SetCursor(nullptr);
    motion(130);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_FALSE(LoggedOf(WM_SETCURSOR).empty());
}

} // namespace
