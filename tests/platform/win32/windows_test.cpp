/*
 * Creates real windows through the Win32 calls and checks them from both sides: what the calls
 * return, and what the SDL window behind the handle shows, reached through host::FindHostWindow.
 * Messages arrive at the shared handler when a test sets one, and LoggedOf picks the logged ones
 * of a given kind. The log is shared state, so a test that counts messages clears it after its own
 * setup calls, or leans on the clearing done before each test.
 */
#include "platform/host/window_registry.h"
#include "platform/win32/internal/menu_model.h"
#include "resources/resource_ids.h"
#include "test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace win32_test;

namespace
{

class WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler goes first, so nothing Flush may deliver reaches a lambda from elsewhere,
        // and the log is cleared last, so each test counts from zero.
        handler = nullptr;
        Flush();
        Log().clear();
    }
    void TearDown() override
    {
        // Handlers may capture locals of the test body by reference. Those are gone by now, so the
        // handler is dropped before Flush.
        handler = nullptr;
        Flush();
    }
};

TEST_F(WindowsTest, CreateCarriesTheParameterAndReportsTheSize)
{
    // Only the address of marker matters: it goes in as the creation parameter and must come back
    // unchanged.
    int marker = 0;
    void* seen = nullptr;
    handler = [&](HWND window, UINT message, WPARAM, LPARAM lParam) -> LRESULT
    {
        if (message == WM_CREATE)
        {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            seen = create->lpCreateParams;
            // The user data slot has to hold a whole pointer, which the read-back after creation
            // compares with &marker.
            SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(seen));
        }
        return 0;
    };
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW, 400, 300, &marker);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(seen, &marker);
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongA(window, GWL_USERDATA)), &marker);
    // Creation alone reports the size, once, with the width in the low word and the height in the
    // high word: 400 and 300, the size asked for.
    auto sizes = LoggedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 400);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 300);
    ASSERT_NE(host::FindHostWindow(window), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(host::FindHostWindow(window)->window) & SDL_WINDOW_OPENGL, 0u);
    DestroyWindow(window);
}

TEST_F(WindowsTest, CreateRefusedByTheProcedureGivesNoWindow)
{
    // Returning -1 from WM_CREATE refuses the window. The caller then gets null, but the procedure
    // still sees one WM_DESTROY, so it can release what it had set up.
    handler = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT
    { return message == WM_CREATE ? -1 : 0; };
    EXPECT_EQ(MakeWindow(), nullptr);
    EXPECT_EQ(LoggedOf(WM_DESTROY).size(), 1u);
}

TEST_F(WindowsTest, UnknownClassOrDuplicateRegistrationFails)
{
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    MakeWindow(); // registers the test class
    // Everything except the name stays zero, so the name in lower case is what collides with the
    // class registered by MakeWindow.
    WNDCLASSA again{};
    again.lpszClassName = "morlithtestwindow";
    EXPECT_EQ(RegisterClassA(&again), 0) << "class names ignore case";
}

TEST_F(WindowsTest, MenuBarTakesItsHeightFromTheClientArea)
{
    // Without a menu the client area is the full 800 x 620 asked for. It is the baseline for the
    // height the menu bar takes.
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW, 800, 620);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 620);

    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    ASSERT_NE(menu, nullptr);
    // Drops the WM_SIZE of the creation, so the single one counted below is the one from SetMenu.
    Log().clear();
    ASSERT_TRUE(SetMenu(window, menu));
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 620 - win32::kMenuBarHeight);
    EXPECT_EQ(host::FindHostWindow(window)->menuBarHeight, win32::kMenuBarHeight);
    auto sizes = LoggedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u) << "the smaller client area is reported";
    EXPECT_EQ(HIWORD(sizes[0].lParam), 620 - win32::kMenuBarHeight);

    // full-screen use removes the menu: the whole window is client area again
    SetMenu(window, nullptr);
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, 620);
    EXPECT_EQ(host::FindHostWindow(window)->menuBarHeight, 0);
    // The menu was detached above, so destroying the window would not free it and the test does so
    // itself.
    DestroyMenu(menu);
    DestroyWindow(window);
}

TEST_F(WindowsTest, SetWindowPosMovesResizesAndReportsAtOnce)
{
    HWND window = MakeWindow();
    Log().clear();
    // The outer rectangle must match the 400 x 400 request exactly, and WM_SIZE must be in the log
    // before any messages are pumped. SWP_SHOWWINDOW also has to appear as WS_VISIBLE in the
    // style.
    ASSERT_TRUE(
        SetWindowPos(window, HWND_NOTOPMOST, 50, 50, 400, 400, SWP_SHOWWINDOW | SWP_NOACTIVATE));
    RECT rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 400);
    auto sizes = LoggedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 400);
    EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE, 0);

    // SDL's own report of the same size is not a second WM_SIZE
    Drain();
    EXPECT_EQ(LoggedOf(WM_SIZE).size(), 1u);

    // moving alone keeps the size and sends nothing
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 400);
    DestroyWindow(window);
}

TEST_F(WindowsTest, StylesTitleAndIcon)
{
    HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
    SDL_Window* sdl = host::FindHostWindow(window)->window;
    EXPECT_NE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS, 0u);

    // SetWindowLongA returns the style it replaces. That is plain WS_OVERLAPPEDWINDOW, so the
    // window had no WS_VISIBLE until now.
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongA(window, GWL_STYLE, WS_POPUP | WS_VISIBLE)),
              WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & ~WS_VISIBLE, WS_POPUP);
    // The borderless flags are checked on a window created as a popup, not on the one whose style
    // was just changed.
    HWND popup = MakeWindow(WS_POPUP | WS_VISIBLE);
    SDL_Window* popupSdl = host::FindHostWindow(popup)->window;
    EXPECT_NE(SDL_GetWindowFlags(popupSdl) & SDL_WINDOW_BORDERLESS, 0u);
    EXPECT_EQ(SDL_GetWindowFlags(popupSdl) & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(SDL_GetWindowFlags(popupSdl) & SDL_WINDOW_SHOWN, 0u);
    DestroyWindow(popup);

    ASSERT_TRUE(SetWindowTextA(window, "Morlith : 60 FPS"));
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Morlith : 60 FPS");

    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MAINICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999)), nullptr);
    // The first call installs the icon and its result is left unchecked. The second returns the
    // previous value, which proves that the first was stored.
    SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG_PTR>(icon));
    EXPECT_EQ(SetClassLongA(window, GCL_HICON, reinterpret_cast<LONG_PTR>(icon)),
              reinterpret_cast<ULONG_PTR>(icon));
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    DestroyWindow(window);
}

TEST_F(WindowsTest, ShowWindowReportsThePreviousVisibility)
{
    HWND window = MakeWindow();
    // The result tells whether the window was visible before the call, not whether the call
    // worked: hidden, shown, shown, hidden gives false, true, true, false.
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    EXPECT_TRUE(ShowWindow(window, SW_SHOW));
    EXPECT_NE(SDL_GetWindowFlags(host::FindHostWindow(window)->window) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(ShowWindow(window, SW_HIDE));
    DestroyWindow(window);
}

TEST_F(WindowsTest, DestroyWindowSendsDestroyAndForgetsTheHandle)
{
    HWND window = MakeWindow();
    Log().clear();
    EXPECT_TRUE(DestroyWindow(window));
    ASSERT_EQ(LoggedOf(WM_DESTROY).size(), 1u);
    // The handle is now only a stale value. Calls given it must fail by returning false, as the
    // second DestroyWindow and GetClientRect do.
    EXPECT_EQ(host::FindHostWindow(window), nullptr);
    EXPECT_FALSE(DestroyWindow(window));
    RECT rect;
    EXPECT_FALSE(GetClientRect(window, &rect));
}

} // namespace
