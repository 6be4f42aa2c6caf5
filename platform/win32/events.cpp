// SDL events become messages: window events WM_CLOSE and WM_SIZE, keys WM_KEYDOWN/WM_KEYUP with
// virtual-key codes, buttons and motion the mouse messages in client coordinates, the wheel
// WM_MOUSEWHEEL, dropped files WM_DROPFILES.
#include "platform/win32/internal/modality.h"
#include "platform/win32/internal/window_table.h"

#include <SDL.h>

namespace win32::detail
{
namespace
{

// A disabled window (the owner of a modal dialog) hears no keys or clicks, nor does its menu
// bar; a click on it brings the dialog forward instead.
bool IsDisabled(const Window* window)
{
    // A null window counts as not disabled, so callers still have to test for null themselves.
    return window && !window->enabled;
}

// The keys with a scan code of their own, as Windows names them.
struct ScancodeKey
{
    SDL_Scancode scan;
    int virtualKey;
};
// Holds the keys that VirtualKeyOf does not cover by range. Keypad 0 is listed because SDL numbers
// it after keypad 9, outside the run from 1 to 9. Both Enter keys give VK_RETURN and differ only
// in the extended flag.
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_INSERT, VK_INSERT},
    {SDL_SCANCODE_DELETE, VK_DELETE},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_LMENU},
    {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_PAUSE, VK_PAUSE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
};

// Letters and digits go by key code, so they follow the keyboard layout; the rest go by physical
// position. Virtual keys for letters equal the capitals: SDLK_c is 2 past SDLK_a and gives 'C'.
// Zero means no mapping, and TranslateKey drops such a key.
int VirtualKeyOf(const SDL_Keysym& key)
{
    SDL_Keycode code = key.sym;
    if (code >= SDLK_a && code <= SDLK_z) return 'A' + static_cast<int>(code - SDLK_a);
    if (code >= SDLK_0 && code <= SDLK_9) return '0' + static_cast<int>(code - SDLK_0);
    SDL_Scancode scan = key.scancode;
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12)
        return VK_F1 + static_cast<int>(scan - SDL_SCANCODE_F1);
    if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD1 + static_cast<int>(scan - SDL_SCANCODE_KP_1);
    for (const ScancodeKey& entry : kScancodeKeys)
        if (entry.scan == scan) return entry.virtualKey;
    return 0;
}

// The sided modifier keys also stand for their generic key.
int GenericKeyOf(int virtualKey)
{
    switch (virtualKey)
    {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return virtualKey;
    }
}

// These keys set bit 24 of the key message's lParam, which tells the right Ctrl from the left, or
// keypad Enter from the main one, although wParam is the same.
bool IsExtendedKey(SDL_Scancode scan)
{
    switch (scan)
    {
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
        return true;
    default:
        return false;
    }
}

void TranslateKey(const SDL_Event& event)
{
    const SDL_KeyboardEvent& key = event.key;
    int sided = VirtualKeyOf(key.keysym);
    if (sided == 0) return;
    bool down = key.type == SDL_KEYDOWN;
    bool repeat = key.repeat != 0;
    int generic = GenericKeyOf(sided);
    // Read before SetKeyDown changes the table; afterwards the previous state, needed for the
    // repeat argument and bit 30, would be lost.
    bool wasDown = (KeyTable()[generic] & 0x80) != 0;
    // The table is updated before the checks for disabled windows and observers, so a key released
    // over a disabled window does not stay down.
    SetKeyDown(sided, down, repeat);
    if (generic != sided)
    {
        // the generic key is down while either side is
        int other = sided == VK_LSHIFT     ? VK_RSHIFT
                    : sided == VK_RSHIFT   ? VK_LSHIFT
                    : sided == VK_LCONTROL ? VK_RCONTROL
                    : sided == VK_RCONTROL ? VK_LCONTROL
                    : sided == VK_LMENU    ? VK_RMENU
                                           : VK_LMENU;
        bool otherDown = (KeyTable()[other] & 0x80) != 0;
        // With both Shifts held, releasing the left keeps VK_SHIFT down because the right still
        // is. Pressing the second Shift counts as a repeat of the generic key.
        SetKeyDown(generic, down || otherDown, repeat || (down && wasDown));
    }

    Window* window = FindWindowOf(key.windowID);
    if (IsDisabled(window)) return;
    // An observer that returns true has consumed the key, and no message is posted.
    if (ObserveEvent(key.windowID, event)) return;
    if (!window) return;

    // Alt, and keys pressed while Alt is held, are system keys, as F10 is
    bool altHeld = (KeyTable()[VK_MENU] & 0x80) != 0 || generic == VK_MENU;
    bool system = altHeld || generic == VK_F10;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Bit 0 is a repeat count of 1 and bits 16 to 23 hold SDL's scan code. A first press of F4,
    // scan code 0x3D, with Alt held gives 0x203D0001.
    LPARAM flags = 1 | ((static_cast<LPARAM>(key.keysym.scancode) & 0xFF) << 16);
    if (IsExtendedKey(key.keysym.scancode)) flags |= LPARAM(1) << 24;
    if (altHeld && generic != VK_MENU) flags |= LPARAM(1) << 29;
    // Bit 30 says the key was down before: set for every release, and for a press only when it
    // repeats.
    if (!down || (down && wasDown)) flags |= LPARAM(1) << 30;
    if (!down) flags |= LPARAM(1) << 31;
    PostMessageA(window->handle, message, static_cast<WPARAM>(generic), flags);
}

// Reads the generic Shift and Control entries, so either side counts. TranslateButton updates the
// table before posting, so a left press carries MK_LBUTTON and its release does not.
WPARAM ButtonFlags()
{
    const BYTE* keys = KeyTable();
    WPARAM flags = 0;
    if (keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
    if (keys[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
    if (keys[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    return flags;
}

// Posts a mouse message at a point of the event's window: to the capturing window, or else to
// the window under the point when the point is in its client area.
void PostMouse(const SDL_Event& event, unsigned windowId, int x, int y, UINT message)
{
    Window* source = FindWindowOf(windowId);
    // The cursor's screen point is recorded even for a disabled window, as the wheel messages and
    // the client coordinates below rely on it.
    if (source && source->sdl)
    {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(source->sdl, &wx, &wy);
        TrackedCursor() = POINT{wx + x, wy + y};
    }
    // outside a drag, the window under the pointer sets the cursor; a disabled one shows the arrow
    if (!FindWindowRecord(CaptureWindow()) && event.type == SDL_MOUSEMOTION)
        SetCursorFor(source && !IsDisabled(source) ? source->handle : nullptr);
    if (IsDisabled(source))
    {
        // Only a press raises the dialog; motion and releases over the disabled window are
        // dropped.
        if (event.type == SDL_MOUSEBUTTONDOWN) RaiseModalDialog(source->handle);
        return;
    }
    if (ObserveEvent(windowId, event)) return;
    Window* target = FindWindowRecord(CaptureWindow());
    bool captured = target != nullptr;
    if (!target) target = source;
    if (!target || !target->sdl || !target->enabled) return;
    int tx = 0, ty = 0;
    SDL_GetWindowPosition(target->sdl, &tx, &ty);
    // Going through screen coordinates lets another window hold the capture. A point (30, 40) in a
    // window at (100, 50) is (130, 90) on screen; for a capturing window at (200, 100) with a menu
    // bar 20 high it becomes (-70, -30).
    int clientX = TrackedCursor().x - tx;
    int clientY = TrackedCursor().y - ty - MenuBarHeight(*target);
    // Without a source window the recorded screen point was not refreshed, so the event's own
    // coordinates are used.
    if (!source)
    {
        clientX = x;
        clientY = y - MenuBarHeight(*target);
    }
    // the menu bar is not part of the client area
    if (!captured && clientY < 0) return;
    // A captured drag can leave the window, so the coordinates may be negative; the casts through
    // SHORT keep the sign in each 16-bit half.
    PostMessageA(target->handle, message, ButtonFlags(),
                 MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(clientX)),
                            static_cast<WORD>(static_cast<SHORT>(clientY))));
}

void TranslateButton(const SDL_MouseButtonEvent& button, const SDL_Event& event)
{
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    int virtualKey = 0;
    UINT message = 0;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        virtualKey = VK_LBUTTON;
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        break;
    case SDL_BUTTON_RIGHT:
        virtualKey = VK_RBUTTON;
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case SDL_BUTTON_MIDDLE:
        virtualKey = VK_MBUTTON;
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    // Other buttons are ignored, before the key table is touched.
    default:
        return;
    }
    // Must come before PostMouse, which reads the table for the button flags and may return early;
    // the button's state is right either way.
    SetKeyDown(virtualKey, down, false);
    PostMouse(event, button.windowID, button.x, button.y, message);
}

// WM_MOUSEWHEEL: 120 per notch, positive away from the user, at the cursor's screen point.
void TranslateWheel(const SDL_MouseWheelEvent& wheel, const SDL_Event& event)
{
    // Observers come first and also see purely horizontal scrolling, for which no message is
    // posted.
    if (ObserveEvent(wheel.windowID, event)) return;
    Window* window = FindWindowOf(wheel.windowID);
    if (!window || !window->enabled || wheel.y == 0) return;
    // SDL reverses the sign when the system scrolls the flipped way, so it is turned back here.
    // One notch towards the user is -1, which makes -120, or 0xFF88 in the high word.
    int notches = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    const POINT cursor = TrackedCursor();
    PostMessageA(window->handle, WM_MOUSEWHEEL,
                 MAKEWPARAM(static_cast<WORD>(ButtonFlags()),
                            static_cast<WORD>(static_cast<SHORT>(notches * WHEEL_DELTA))),
                 MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(cursor.x)),
                            static_cast<WORD>(static_cast<SHORT>(cursor.y))));
}

void TranslateWindowEvent(const SDL_WindowEvent& windowEvent, const SDL_Event& event)
{
    // The result is ignored: an observer may watch window events but cannot hold them back.
    ObserveEvent(windowEvent.windowID, event);
    Window* window = FindWindowOf(windowEvent.windowID);
    if (!window) return;
    switch (windowEvent.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        // Posted as a request; the window's procedure decides whether to close.
        PostMessageA(window->handle, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        ReportCurrentSize(*window, false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        ReportSize(*window, SIZE_MINIMIZED, false);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        ReportSize(*window, SIZE_MAXIMIZED, false);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        ReportSize(*window, SIZE_RESTORED, false);
        break;
    default:
        break;
    }
}

// Counts each event passed to TranslateEvent, including those that yield no message, so two
// readings of EventsSeen tell whether anything arrived in between.
unsigned long eventsSeen = 0;

} // namespace

unsigned long EventsSeen()
{
    return eventsSeen;
}

void WaitForInput(int milliseconds)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
    {
        // Without video there are no events to wait for; a short sleep, whatever the timeout,
        // keeps a polling caller from spinning.
        SDL_Delay(1);
        return;
    }
    SDL_Event event;
    // Translates at most one event; others stay queued for PumpEvents.
    if (SDL_WaitEventTimeout(&event, milliseconds)) TranslateEvent(event);
}

void TranslateEvent(const SDL_Event& event)
{
    ++eventsSeen;
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window, event);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(event.button, event);
        break;
    case SDL_MOUSEMOTION:
        PostMouse(event, event.motion.windowID, event.motion.x, event.motion.y, WM_MOUSEMOVE);
        break;
    case SDL_TEXTINPUT:
        // Text input goes only to observers and is never posted as a message.
        if (!IsDisabled(FindWindowOf(event.text.windowID)))
            ObserveEvent(event.text.windowID, event);
        break;
    case SDL_MOUSEWHEEL:
        // The disabled check sits here because TranslateWheel calls the observers before it looks
        // at the window.
        if (!IsDisabled(FindWindowOf(event.wheel.windowID))) TranslateWheel(event.wheel, event);
        break;
    case SDL_DROPFILE:
        TranslateDrop(event.drop);
        break;
    case SDL_QUIT:
        // an interrupt asks every top-level window to close
        for (HWND handle : TopLevelWindows())
            PostMessageA(handle, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void PumpEvents()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event event;
    // Drains the queue completely, so one call handles everything that has arrived so far.
    while (SDL_PollEvent(&event))
        TranslateEvent(event);
}

} // namespace win32::detail
