// The key table, mouse capture and the cursor.
#include "platform/win32/internal/window_table.h"

#include <SDL.h>

#include <cstring>
#include <unordered_map>

namespace win32::detail
{
namespace
{

// One instance serves all windows: keys, cursor, capture and observers are process-wide.
struct InputState
{
    // Indexed by virtual key: bit 0x80 is set while the key is down, bit 0x01 flips on each new
    // press.
    BYTE keys[256] = {};
    POINT cursor = {0, 0};
    HWND capture = nullptr;
    HCURSOR cursorShown = reinterpret_cast<HCURSOR>(static_cast<ULONG_PTR>(0x7F00));
    std::unordered_map<unsigned, std::function<bool(const SDL_Event&)>> observers;
};

InputState& GetInput()
{
    static InputState state;
    return state;
}

// Drivers whose global mouse position is real; elsewhere the cursor is tracked from events.
bool HasGlobalMouse()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

} // namespace

BYTE* KeyTable()
{
    return GetInput().keys;
}

// Two presses of a key starting at 0x00 give 0x81 down, 0x01 up, 0x80 down, 0x00 up. Codes outside
// 1 to 255 are ignored, which keeps the index inside the table.
void SetKeyDown(int virtualKey, bool down, bool repeat)
{
    if (virtualKey <= 0 || virtualKey > 255) return;
    BYTE& key = GetInput().keys[virtualKey];
    if (down)
    {
        // An auto-repeat, or a second press without a release, must not flip the toggle bit, or
        // holding a key would switch it back and forth.
        if (!repeat && !(key & 0x80)) key ^= 0x01;
        key |= 0x80;
    }
    else
        key &= static_cast<BYTE>(~0x80);
}

POINT& TrackedCursor()
{
    return GetInput().cursor;
}
HWND& CaptureWindow()
{
    return GetInput().capture;
}

// Lets the window choose its cursor by sending WM_SETCURSOR as if the mouse had moved in its
// client area; a handle without a record gets the arrow.
void SetCursorFor(HWND handle)
{
    if (FindWindowRecord(handle))
        SendMessageA(handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle),
                     MAKELPARAM(HTCLIENT, static_cast<WORD>(WM_MOUSEMOVE)));
    else
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// One observer per SDL window: a new one replaces the old.
void SetEventObserver(unsigned sdlWindowId, std::function<bool(const SDL_Event&)> observer)
{
    GetInput().observers[sdlWindowId] = std::move(observer);
}

void RemoveEventObserver(unsigned sdlWindowId)
{
    GetInput().observers.erase(sdlWindowId);
}

// Returns the observer's own answer, or false when the window has none.
bool ObserveEvent(unsigned sdlWindowId, const SDL_Event& event)
{
    auto& observers = GetInput().observers;
    auto found = observers.find(sdlWindowId);
    if (found == observers.end() || !found->second) return false;
    // copy: the observer may replace itself
    auto observer = found->second;
    return observer(event);
}

} // namespace win32::detail

using namespace win32::detail;

BOOL GetKeyboardState(BYTE* keyState)
{
    if (!keyState) return FALSE;
    std::memcpy(keyState, KeyTable(), 256);
    return TRUE;
}

// A key at 0x81 gives 0xFF81: negative as a SHORT, so a test for less than zero means down, while
// the lowest bit carries the toggle.
SHORT GetKeyState(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    BYTE key = KeyTable()[virtualKey];
    std::uint16_t state = (key & 0x80) ? 0xFF80 : 0;
    state |= key & 0x01;
    return static_cast<SHORT>(state);
}

// A handle without a record changes nothing and just gets the present holder back. The new holder
// is stored before the old one is told, so a WM_CAPTURECHANGED handler already sees it; capturing
// again for the same window sends no message.
HWND SetCapture(HWND window)
{
    HWND previous = CaptureWindow();
    if (!FindWindowRecord(window)) return previous;
    CaptureWindow() = window;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_TRUE);
    if (previous && previous != window)
        SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

BOOL ReleaseCapture()
{
    // Kept aside because the capture is cleared before the messages go out: a handler that calls
    // ReleaseCapture again finds no holder and sends nothing, which ends the recursion.
    HWND previous = CaptureWindow();
    CaptureWindow() = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_FALSE);
    if (previous) SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    // the drag is over: the window under the pointer sets its cursor again
    if (previous) SetCursorFor(previous);
    return TRUE;
}

HWND GetCapture()
{
    // A holder whose window record is gone counts as no capture.
    return FindWindowRecord(CaptureWindow()) ? CaptureWindow() : nullptr;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point) return FALSE;
    if (HasGlobalMouse())
    {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        *point = POINT{x, y};
        return TRUE;
    }
    *point = TrackedCursor();
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Stored first, so that GetCursorPos gives the new position even without video or when no
    // window can take the warp.
    TrackedCursor() = POINT{x, y};
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return TRUE;
    // A failed global warp falls through to the warp inside a window.
    if (HasGlobalMouse() && SDL_WarpMouseGlobal(x, y) == 0) return TRUE;
    // without a global warp: move within the window that holds the mouse
    SDL_Window* sdl = nullptr;
    if (Window* captured = FindWindowRecord(CaptureWindow())) sdl = captured->sdl;
    if (!sdl) sdl = SDL_GetMouseFocus();
    if (!sdl) return TRUE;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(sdl, &wx, &wy);
    // SDL wants window coordinates here: x 500 with the window at 200 becomes 300.
    SDL_WarpMouseInWindow(sdl, x - wx, y - wy);
    TrackedCursor() = POINT{x, y};
    return TRUE;
}

// A null cursor hides the pointer; the handle is remembered either way and returned by the next
// call.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = GetInput().cursorShown;
    GetInput().cursorShown = cursor;
    // SDL's cursor is the one of every window: none hides it until a cursor is set again
    int shown = cursor ? SDL_ENABLE : SDL_DISABLE;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_ShowCursor(SDL_QUERY) != shown) SDL_ShowCursor(shown);
    return previous;
}
