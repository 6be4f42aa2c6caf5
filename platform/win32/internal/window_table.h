// The records behind window handles: top-level windows, dialogs and the controls of dialogs,
// the registered classes, and the bits of state the message, window and input code share.
// Internal to the window layer.
#pragma once

#include "platform/win32/win32.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;
struct SDL_DropEvent;

namespace win32::detail
{

enum class WindowKind
{
    TopLevel,
    Dialog,
    Control
};

enum class ControlKind
{
    GroupBox,
    Label,
    DropDownList,
    RadioButton,
    PushButton,
    DefaultPushButton
};

struct ComboItem
{
    std::string text;
    LRESULT data = 0;
};

struct Window
{
    HWND handle = nullptr;
    WindowKind kind = WindowKind::TopLevel;
    std::string className;
    WNDPROC procedure = nullptr;
    DLGPROC dialogProcedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    std::string text;
    HMENU menu = nullptr;
    HWND parent = nullptr;
    std::vector<HWND> children;
    bool enabled = true;
    SDL_Window* sdl = nullptr;

    // The last WM_SIZE reported, so SDL's echo of a resize is not reported twice.
    WPARAM lastSizeKind = ~WPARAM(0);
    int lastClientWidth = -1;
    int lastClientHeight = -1;

    // Controls: id, place in dialog units, combo-box entries, button check; a dialog keeps its
    // template size in width and height.
    int controlId = 0;
    ControlKind controlKind = ControlKind::Label;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<ComboItem> items;
    int selection = -1;
    bool checked = false;

    // Dialogs: set by EndDialog.
    bool dialogEnded = false;
    INT_PTR dialogResult = 0;
};

struct WindowClass
{
    std::string name;
    WNDCLASSA info{};
    HICON icon = nullptr;
};

Window* FindWindowRecord(HWND handle);
Window* FindWindowOf(unsigned sdlWindowId);
WindowClass* FindClass(const char* name);
// Takes the record, gives it a handle and registers its SDL window (or none) with the host.
Window& AddWindow(std::unique_ptr<Window> window);
void RemoveWindow(HWND handle);
std::vector<HWND> TopLevelWindows();

// Pixels the menu bar takes from the top of the window; 0 without a menu.
int MenuBarHeight(const Window& window);
// Client size in pixels.
void ClientSize(const Window& window, int& width, int& height);
// Reports the window's size with WM_SIZE (sent, or posted) unless it was reported already.
void ReportSize(Window& window, WPARAM kind, bool send);
void ReportCurrentSize(Window& window, bool send);

// Calls the window's procedure: its WNDPROC, the dialog's default handling around its DLGPROC,
// or the built-in behaviour of a control. The record may be gone when it returns.
LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ControlProcedure(Window& control, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DialogProcedure(Window& dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The queue.
void PostToQueue(const MSG& message);
void PurgeMessages(HWND handle);
// Moves SDL's pending events into the queue.
void PumpEvents();
// Turns one SDL event into messages and input state.
void TranslateEvent(const SDL_Event& event);
// How many SDL events have been turned into messages so far: a loop tells from it whether
// input came.
unsigned long EventsSeen();
// Waits up to the time for SDL's next event and turns it into messages.
void WaitForInput(int milliseconds);
// A dropped file becomes WM_DROPFILES for its window, when that window accepts drops.
void TranslateDrop(const SDL_DropEvent& drop);

// A view drawn in an SDL window sees that window's events first; when it returns true the
// event was its own (a click on an open menu) and no mouse or key message is made.
void SetEventObserver(unsigned sdlWindowId, std::function<bool(const SDL_Event&)> observer);
void RemoveEventObserver(unsigned sdlWindowId);
bool ObserveEvent(unsigned sdlWindowId, const SDL_Event& event);

// Input state shared by the event translation and the input calls.
BYTE* KeyTable();
void SetKeyDown(int virtualKey, bool down, bool repeat);
POINT& TrackedCursor();
HWND& CaptureWindow();
// The pointer is over the window and no window has the mouse: the window is sent
// WM_SETCURSOR, as Windows does on every mouse message; a window of its own (an Open dialog,
// no handle) shows the arrow.
void SetCursorFor(HWND window);

// Applies an icon handle to an SDL window.
void ApplyIcon(const Window& window, HICON icon);
// Draws the menu bar of a window (the overlay the device calls after each frame).
void DrawMenuBar(HWND handle);
// Forgets the drawing state of a window about to be destroyed.
void ForgetMenuBar(HWND handle);

// The menu mnemonic handling of DefWindowProcA: opens the popup whose mnemonic is the key.
bool OpenMenuByMnemonic(HWND window, int virtualKey);

// Removes '&' mnemonic marks from a label ("&&" stays as "&").
std::string StripMnemonic(const std::string& text);
// The mnemonic letter of a label, upper case, or 0.
int MnemonicOf(const std::string& text);

} // namespace win32::detail
