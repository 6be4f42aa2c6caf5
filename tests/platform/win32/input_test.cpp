/*
 * Feeds made-up SDL events into the queue and checks the Win32 messages and state that come out.
 * Key, Button and Motion only push events; Drain has them translated and delivered, and the test
 * window's log then shows what arrived. Each test gets a new 320 by 240 window at a fixed
 * position, so client and screen coordinates can be worked out by hand. The keyboard table,
 * capture and cursor belong to the process and not to the window, so tests compare with earlier
 * values or put things back.
 */
#include "platform/host/window_registry.h"
#include "platform/win32/internal/menu_model.h"
#include "resources/resource_ids.h"
#include "test_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace win32_test;

namespace
{

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shared with the other tests of this window, so a handler set by an earlier one must not
        // carry over.
        handler = nullptr;
        window = MakeWindow(WS_OVERLAPPEDWINDOW, 320, 240);
        ASSERT_NE(window, nullptr);
        // SWP_NOSIZE makes the call ignore the two zeros, so the window keeps its size. The cursor
        // test adds 100 and 80 to window coordinates.
        SetWindowPos(window, HWND_TOP, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // SDL events name their window by this number and not by HWND; an event with another id
        // would not reach the window.
        sdlId = SDL_GetWindowID(host::FindHostWindow(window)->window);
        Flush();
        Log().clear();
    }
    void TearDown() override
    {
        // A test that stopped early may still hold the capture.
        ReleaseCapture();
        DestroyWindow(window);
        Flush();
    }

    // Queues one key event. Nothing reaches the window or the key table until Drain, so a test can
    // line up a whole sequence first.
    void Key(SDL_Scancode scan, SDL_Keycode code, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = sdlId;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scan;
        event.key.keysym.sym = code;
        SDL_PushEvent(&event);
    }
    // Coordinates count from the top left of the SDL window, with the menu bar included when there
    // is one.
    void Button(Uint8 button, bool down, int x, int y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = sdlId;
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }
    void Motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = sdlId;
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }

    HWND window = nullptr;
    Uint32 sdlId = 0;
};

TEST_F(InputTest, KeysBecomeVirtualKeyMessages)
{
    // Left and right modifiers must arrive as the common code, so the left shift gives VK_SHIFT,
    // while keypad digits keep codes apart from the main row.
    struct Case
    {
        SDL_Scancode scan;
        SDL_Keycode code;
        int virtualKey;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 'A'},
        {SDL_SCANCODE_Z, SDLK_z, 'Z'},
        {SDL_SCANCODE_7, SDLK_7, '7'},
        {SDL_SCANCODE_UP, SDLK_UP, VK_UP},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, VK_DOWN},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, VK_RIGHT},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, VK_PRIOR},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, VK_NEXT},
        {SDL_SCANCODE_HOME, SDLK_HOME, VK_HOME},
        {SDL_SCANCODE_END, SDLK_END, VK_END},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, VK_INSERT},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, VK_DELETE},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE},
        {SDL_SCANCODE_TAB, SDLK_TAB, VK_TAB},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, VK_BACK},
        {SDL_SCANCODE_F1, SDLK_F1, VK_F1},
        {SDL_SCANCODE_F12, SDLK_F12, VK_F12},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, VK_NUMPAD0},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, VK_NUMPAD9},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, VK_ADD},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, VK_OEM_PERIOD},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, VK_OEM_4},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, VK_OEM_6},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        Key(c.scan, c.code, true);
        Key(c.scan, c.code, false);
        Drain();
        auto downs = LoggedOf(WM_KEYDOWN);
        auto ups = LoggedOf(WM_KEYUP);
        ASSERT_EQ(downs.size(), 1u) << c.virtualKey;
        ASSERT_EQ(ups.size(), 1u) << c.virtualKey;
        EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(c.virtualKey));
        EXPECT_EQ(ups[0].wParam, static_cast<WPARAM>(c.virtualKey));
        EXPECT_EQ(downs[0].window, window);
        // In the lParam of a key message bit 31 is set for a release and clear for a press.
        EXPECT_NE(ups[0].lParam & (LPARAM(1) << 31), 0) << "key-up transition bit";
    }
}

TEST_F(InputTest, KeyboardStateFollowsPressesAndToggles)
{
    BYTE keys[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    // The low bit flips with each press and outlives a test, so later checks compare with this
    // value and not with 0.
    BYTE toggleBefore = keys[VK_UP] & 1;

    Key(SDL_SCANCODE_UP, SDLK_UP, true);
    Key(SDL_SCANCODE_UP, SDLK_UP, true, true); // auto-repeat does not toggle
    Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    Drain();
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_UP] & 0x80, 0x80);
    // One press and one repeat: had the repeat toggled too, the bit would be back at its first
    // value.
    EXPECT_EQ(keys[VK_UP] & 1, toggleBefore ^ 1);
    EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_LSHIFT] & 0x80, 0x80);
    // GetKeyState returns a signed 16-bit value with the down state in its top bit, so a held key
    // reads as negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);

    Key(SDL_SCANCODE_UP, SDLK_UP, false);
    Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
    Drain();
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_UP] & 0x80, 0);
    EXPECT_EQ(keys[VK_UP] & 1, toggleBefore ^ 1) << "the toggle stays until the next press";
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // Up, its repeat and the shift make three.
    EXPECT_EQ(LoggedOf(WM_KEYDOWN).size(), 3u) << "a repeat is a key-down too";
}

TEST_F(InputTest, AltMakesSystemKeys)
{
    Key(SDL_SCANCODE_LALT, SDLK_LALT, true);
    Key(SDL_SCANCODE_F, SDLK_f, true);
    Key(SDL_SCANCODE_F, SDLK_f, false);
    Key(SDL_SCANCODE_LALT, SDLK_LALT, false);
    Drain();
    EXPECT_TRUE(LoggedOf(WM_KEYDOWN).empty());
    auto downs = LoggedOf(WM_SYSKEYDOWN);
    // Alt is a system key itself, and it turns the F pressed while it is held into one as well.
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_MENU));
    EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>('F'));
}

TEST_F(InputTest, ButtonsAndMotionGiveClientCoordinatesBelowTheMenuBar)
{
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    SetMenu(window, menu);
    Flush();
    Log().clear();
    int bar = win32::kMenuBarHeight;
    // The client area starts below the bar, so the window's y of bar + 40 has to arrive as 40; x
    // is unchanged.
    Button(SDL_BUTTON_LEFT, true, 30, bar + 40);
    Motion(35, bar + 45);
    Button(SDL_BUTTON_LEFT, false, 35, bar + 45);
    Button(SDL_BUTTON_RIGHT, true, 5, 5); // on the menu bar: not the client area
    Button(SDL_BUTTON_RIGHT, false, 5, 5);
    Drain();
    auto downs = LoggedOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 30);
    EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 40);
    // The button mask shows the state after the event, so it already includes the button that went
    // down.
    EXPECT_NE(downs[0].wParam & MK_LBUTTON, 0u);
    auto moves = LoggedOf(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 45);
    EXPECT_EQ(LoggedOf(WM_LBUTTONUP).size(), 1u);
    EXPECT_TRUE(LoggedOf(WM_RBUTTONDOWN).empty());

    // the cursor in screen coordinates
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    // The last event was at (5, 5) on the menu bar. It gave the window no message but still moved
    // the cursor, and screen coordinates count from the window's corner at (100, 80).
    EXPECT_EQ(cursor.x, 100 + 5);
    EXPECT_EQ(cursor.y, 80 + 5);
    // Detached first, because destroying a window also destroys the menu attached to it, and this
    // menu is destroyed here.
    SetMenu(window, nullptr);
    DestroyMenu(menu);
}

TEST_F(InputTest, MouseButtonsAreInTheKeyTable)
{
    Button(SDL_BUTTON_RIGHT, true, 10, 10);
    Drain();
    BYTE keys[256];
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_RBUTTON] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_LBUTTON] & 0x80, 0);
    Button(SDL_BUTTON_RIGHT, false, 10, 10);
    Drain();
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_RBUTTON] & 0x80, 0);
}

TEST_F(InputTest, CaptureKeepsMouseMessagesOutsideTheWindow)
{
    EXPECT_EQ(GetCapture(), nullptr);
    // SetCapture returns the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(window), nullptr);
    EXPECT_EQ(GetCapture(), window);
    // motion beyond the window's edges still comes, in client coordinates
    Motion(-20, 500);
    Drain();
    auto moves = LoggedOf(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    // Client coordinates can be negative, so they must be read as signed 16-bit values; LOWORD
    // would give 65516 for -20.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), -20);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 500);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(LoggedOf(WM_CAPTURECHANGED).size(), 1u);
}

TEST_F(InputTest, SetCursorPosIsWhatGetCursorPosReads)
{
    ASSERT_TRUE(SetCursorPos(150, 120));
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 150);
    EXPECT_EQ(cursor.y, 120);
    // Handling whatever events the move has queued must not change the position.
    Drain();
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 150);
    EXPECT_EQ(cursor.y, 120);
    // hiding and showing the cursor returns the one shown before
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(arrow);
    // A null cursor hides the pointer. The call returns the arrow it replaced, and the next one
    // returns null because nothing was shown.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(InputTest, WindowEventsBecomeCloseAndSize)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = sdlId;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
    // Default handling of WM_CLOSE destroys the window, so the handler answers 0 itself and the
    // window is still there for the size events below. Setting it after the push is early enough,
    // as delivery waits for Drain.
    handler = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    Drain();
    EXPECT_EQ(LoggedOf(WM_CLOSE).size(), 1u);

    struct Case
    {
        Uint8 event;
        WPARAM kind;
        // A minimized window reports a client width of 0. The other two report 320, since the
        // event alone does not resize the window.
        int width;
    } cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, SIZE_MINIMIZED, 0},
        {SDL_WINDOWEVENT_RESTORED, SIZE_RESTORED, 320},
        {SDL_WINDOWEVENT_MAXIMIZED, SIZE_MAXIMIZED, 320},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        event.window.event = c.event;
        SDL_PushEvent(&event);
        Drain();
        auto sizes = LoggedOf(WM_SIZE);
        ASSERT_EQ(sizes.size(), 1u) << int(c.event);
        EXPECT_EQ(sizes[0].wParam, c.kind);
        EXPECT_EQ(LOWORD(sizes[0].lParam), c.width);
    }
    // a repeated report of the same state is not a new WM_SIZE
    Log().clear();
    // The event still holds the last case, maximized, which is already the window's state.
    SDL_PushEvent(&event);
    Drain();
    EXPECT_TRUE(LoggedOf(WM_SIZE).empty());
}

} // namespace

// Two wheel events must stay two messages, and the sign must survive: -2 notches give -2 * 120 =
// -240 in the signed high word of wParam.
TEST_F(InputTest, TheWheelBecomesWheelMessagesOfOneHundredAndTwentyANotch)
{
    Log().clear();
    for (int notches : {1, -2})
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = sdlId;
        event.wheel.y = notches;
        SDL_PushEvent(&event);
    }
    Drain();
    auto wheels = LoggedOf(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[0].wParam), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheels[1].wParam), -240);
    EXPECT_EQ(wheels[0].window, window);
}

TEST_F(InputTest, DroppedFilesReachOnlyWindowsThatAcceptThem)
{
    auto drop = [&](const char* path)
    {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.windowID = sdlId;
        // The path of a drop event is freed by whoever handles it, so it must come from SDL's
        // allocator and not be the literal itself.
        event.drop.file = SDL_strdup(path);
        SDL_PushEvent(&event);
        Drain();
    };
    Log().clear();
    // The window has not called DragAcceptFiles yet, so the drop must end without a message.
    drop("/nowhere/refused.x");
    EXPECT_TRUE(LoggedOf(WM_DROPFILES).empty());

    DragAcceptFiles(window, TRUE);
    drop("/models/a long name.x");
    DragAcceptFiles(window, FALSE);
    auto drops = LoggedOf(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    // The message carries a handle to the list of paths, which stays usable until DragFinish.
    HDROP handle = reinterpret_cast<HDROP>(drops[0].wParam);
    // The index 0xFFFFFFFF asks for the number of files. With a real index and no buffer the call
    // returns the length of the path, 21 here, without the terminator.
    EXPECT_EQ(DragQueryFileA(handle, 0xFFFFFFFFu, nullptr, 0), 1u);
    EXPECT_EQ(DragQueryFileA(handle, 0, nullptr, 0), 21u);
    char path[64] = {};
    EXPECT_EQ(DragQueryFileA(handle, 0, path, sizeof path), 21u);
    EXPECT_STREQ(path, "/models/a long name.x");
    // cut to fit and always terminated; out of range gives nothing
    char small[8] = {};
    // Eight bytes hold seven characters and the terminator, so the path is cut to "/models" and
    // the return value counts what was copied.
    EXPECT_EQ(DragQueryFileA(handle, 0, small, sizeof small), 7u);
    EXPECT_STREQ(small, "/models");
    EXPECT_EQ(DragQueryFileA(handle, 1, path, sizeof path), 0u);
    DragFinish(handle);
    // After DragFinish the handle names no list, so the query gives 0 instead of the old path.
    EXPECT_EQ(DragQueryFileA(handle, 0, path, sizeof path), 0u);
}
