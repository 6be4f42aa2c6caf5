// Window classes and top-level windows over SDL windows.
#include "platform/host/text.h"
#include "platform/host/window_registry.h"
#include "platform/win32/internal/menu_model.h"
#include "platform/win32/internal/window_table.h"
#include "platform/win32/win32_resources.h"

#include <SDL.h>

#include <map>
#include <unordered_map>

namespace win32::detail
{
namespace
{

// Keeps a table of windows by handle and of window classes by lower-cased name, both in one
// function-local static, and builds the Win32 window calls on them and on SDL windows. A class
// must be registered before CreateWindowExA can use it; creation makes a hidden SDL window, stores
// its record, then sends WM_CREATE and WM_SIZE and shows the window if asked. Messages enter
// through CallProcedure, which chooses a handler by the record's kind. Handlers may destroy
// windows, so creation and destruction look records up again by handle after sending.
struct Tables
{
    // Records are held by pointer so that a Window keeps its address when the map rehashes; a
    // Window* stays good until RemoveWindow erases its entry.
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    // Map nodes do not move, so pointers from FindClass, and the name pointer that RegisterClassA
    // sets inside each record, survive later registrations.
    std::map<std::string, WindowClass> classes;
    // Advances only when a registration succeeds; 0 is kept for failure.
    ATOM nextAtom = 0xC000;
};

Tables& GetTables()
{
    static Tables tables;
    return tables;
}

// Fixed handles of the things that need only be told apart.
const HMODULE kModule = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x400000));
// An icon handle is this base plus a 16-bit resource id, so icon 102 becomes 0x10066. The range
// ends just below kSystemIcon, which keeps the two kinds apart.
constexpr ULONG_PTR kIconBase = 0x10000;
constexpr ULONG_PTR kSystemIcon = 0x20000;
constexpr ULONG_PTR kArrowCursor = 0x7F00;
constexpr ULONG_PTR kStockBase = 0x30000;

// Makes class lookup independent of letter case; a null name gives the empty key, which
// RegisterClassA refuses to register.
std::string ClassKey(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key)
        c = host::AsciiLower(c);
    return key;
}

// Windows start hidden whatever the style says, so that WM_CREATE and the first WM_SIZE are
// handled before ShowWindow makes anything visible.
Uint32 SdlFlagsFor(DWORD style)
{
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (!(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    return flags;
}

void ApplyStyle(Window& window)
{
    if (!window.sdl) return;
    // a window restyled for windowed use leaves full-screen use first: SDL keeps a full-screen
    // window's frame as it was, and the place the window is given next must hold
    if ((window.style & WS_CAPTION) && (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(window.sdl, 0);
    SDL_SetWindowBordered(window.sdl, (window.style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window.sdl, (window.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

} // namespace

// Null and unknown handles both give nullptr. The pointer must not be kept across a sent message,
// since its handler may destroy the window.
Window* FindWindowRecord(HWND handle)
{
    if (!handle) return nullptr;
    auto& windows = GetTables().windows;
    auto found = windows.find(handle);
    return found == windows.end() ? nullptr : found->second.get();
}

Window* FindWindowOf(unsigned sdlWindowId)
{
    return FindWindowRecord(host::FindHandle(sdlWindowId));
}

WindowClass* FindClass(const char* name)
{
    auto& classes = GetTables().classes;
    auto found = classes.find(ClassKey(name));
    return found == classes.end() ? nullptr : &found->second;
}

// Takes ownership of the record. Registration comes first because the handle it returns is the
// table's key; the reference stays good after the move, as only the owning pointer moves.
Window& AddWindow(std::unique_ptr<Window> window)
{
    HWND handle = host::RegisterWindow(window->sdl);
    window->handle = handle;
    Window& record = *window;
    GetTables().windows[handle] = std::move(window);
    return record;
}

// Frees the record, so every pointer to it dangles afterwards. The SDL window is left to the
// caller, which must have copied its pointer out beforehand.
void RemoveWindow(HWND handle)
{
    host::UnregisterWindow(handle);
    GetTables().windows.erase(handle);
}

// Returns a copy of the handles, so a caller can destroy windows while walking it. The order is
// that of a hash map and means nothing.
std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> handles;
    for (auto& [handle, window] : GetTables().windows)
        if (window->kind == WindowKind::TopLevel) handles.push_back(handle);
    return handles;
}

int MenuBarHeight(const Window& window)
{
    const host::HostWindow* host = host::FindHostWindow(window.handle);
    return host ? host->menuBarHeight : 0;
}

// The menu bar is drawn inside the SDL window, so its height is taken off: 640 by 480 with a bar
// of 20 leaves 640 by 460. Controls have no bar and use their recorded size.
void ClientSize(const Window& window, int& width, int& height)
{
    // Set first so that a window without an SDL window reports 0 by 0.
    width = height = 0;
    if (window.kind == WindowKind::Control)
    {
        width = window.width;
        height = window.height;
        return;
    }
    if (!window.sdl) return;
    SDL_GetWindowSize(window.sdl, &width, &height);
    height -= MenuBarHeight(window);
    // A window shorter than its menu bar would otherwise give a negative height, which turns into
    // a huge one when packed into WM_SIZE.
    if (height < 0) height = 0;
}

// Drops a report equal to the last one, so a resize seen both in SetWindowPos and through an SDL
// event gives one WM_SIZE. A minimized window is reported as 0 by 0.
void ReportSize(Window& window, WPARAM kind, bool send)
{
    int width = 0, height = 0;
    if (kind != SIZE_MINIMIZED) ClientSize(window, width, height);
    if (kind == window.lastSizeKind && width == window.lastClientWidth &&
        height == window.lastClientHeight)
        return;
    // Stored before the message goes out: a handler that asks for the same size again then ends at
    // the test above instead of recursing, and the record may be gone once SendMessageA returns.
    window.lastSizeKind = kind;
    window.lastClientWidth = width;
    window.lastClientHeight = height;
    // Width goes in the low word and height in the high word: 640 by 460 gives 0x01CC0280.
    LPARAM size = MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height));
    if (send)
        SendMessageA(window.handle, WM_SIZE, kind, size);
    else
        PostMessageA(window.handle, WM_SIZE, kind, size);
}

void ReportCurrentSize(Window& window, bool send)
{
    Uint32 flags = window.sdl ? SDL_GetWindowFlags(window.sdl) : 0;
    // Minimized is tested first, so a window with both flags set counts as minimized.
    WPARAM kind = (flags & SDL_WINDOW_MINIMIZED)   ? SIZE_MINIMIZED
                  : (flags & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED
                                                   : SIZE_RESTORED;
    ReportSize(window, kind, send);
}

void ApplyIcon(const Window& window, HICON icon)
{
    if (!window.sdl || !icon) return;
    ULONG_PTR value = reinterpret_cast<ULONG_PTR>(icon);
    // Only handles made from resource ids carry pixels; others, such as kSystemIcon, leave the
    // window's icon as it is.
    if (value < kIconBase || value >= kIconBase + 0x10000) return;
    const IconImage* image = detail::FindIconResource(static_cast<int>(value - kIconBase));
    if (!image) return;
    // The surface borrows the resource's pixels rather than copying them; the cast only satisfies
    // SDL's non-const parameter. The row pitch is width times 4 bytes, and the format has red in
    // the lowest byte, as Pack in the icon resource writes it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(image->pixels), image->width, image->height, 32,
        image->width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (!surface) return;
    // SDL copies the image into the window, so the surface can be freed straight away.
    SDL_SetWindowIcon(window.sdl, surface);
    SDL_FreeSurface(surface);
}

// A message for a window that no longer exists gives 0. Controls and dialogs have built-in
// procedures, so the record's own procedure is used only for top-level windows, with
// DefWindowProcA standing in when it is null.
LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return 0;
    switch (window->kind)
    {
    case WindowKind::Control:
        return ControlProcedure(*window, message, wParam, lParam);
    case WindowKind::Dialog:
        return DialogProcedure(*window, message, wParam, lParam);
    case WindowKind::TopLevel:
        break;
    }
    if (window->procedure) return window->procedure(handle, message, wParam, lParam);
    return DefWindowProcA(handle, message, wParam, lParam);
}

} // namespace win32::detail

using namespace win32::detail;

HMODULE GetModuleHandleA(LPCSTR)
{
    return kModule;
}

// Returns 0 for a null, empty or integer class name and for a name already taken; "Main" and
// "MAIN" count as the same name.
ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName) ||
        !windowClass->lpszClassName[0])
        return 0;
    auto& tables = GetTables();
    std::string key = ClassKey(windowClass->lpszClassName);
    if (tables.classes.count(key)) return 0;
    WindowClass& record = tables.classes[key];
    record.name = windowClass->lpszClassName;
    record.info = *windowClass;
    // The caller's string need not outlive this call, so the stored structure points at the
    // record's own copy.
    record.info.lpszClassName = record.name.c_str();
    // A class menu is not kept; a window gets its menu from the menu argument of CreateWindowExA.
    record.info.lpszMenuName = nullptr;
    record.icon = windowClass->hIcon;
    return tables.nextAtom++;
}

// Returns nullptr when the class is unknown, SDL fails, WM_CREATE answers -1, or a handler
// destroys the window during creation. The parent argument is ignored.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    if (!className || IS_INTRESOURCE(className)) return nullptr;
    WindowClass* windowClass = FindClass(className);
    // closing the last window is reported as WM_CLOSE only; a click on an unfocused window counts
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (!windowClass || !host::EnsureVideo()) return nullptr;

    // the size given is the whole window, menu bar included
    if (width == CW_USEDEFAULT || width <= 0) width = 640;
    if (height == CW_USEDEFAULT || height <= 0) height = 480;
    int sdlX = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    // Testing x here is deliberate: as in Win32, CW_USEDEFAULT in x makes y meaningless, so both
    // coordinates are left to SDL.
    int sdlY = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    SDL_Window* sdl = SDL_CreateWindow(windowName ? windowName : "", sdlX, sdlY, width, height,
                                       SdlFlagsFor(style));
    if (!sdl) return nullptr;

    auto record = std::make_unique<Window>();
    record->kind = WindowKind::TopLevel;
    record->className = windowClass->name;
    record->procedure = windowClass->info.lpfnWndProc;
    // The visible bit records what was really done to the SDL window, so it stays clear until
    // ShowWindow or SetWindowPos sets it.
    record->style = style & ~WS_VISIBLE;
    record->exStyle = exStyle;
    record->text = windowName ? windowName : "";
    record->sdl = sdl;
    HICON classIcon = windowClass->icon;
    Window& window = AddWindow(std::move(record));
    HWND handle = window.handle;
    // The callback captures nothing and works from the handle it is given, so it holds no pointer
    // to the record.
    if (host::HostWindow* host = host::FindHostWindow(handle))
        host->drawOverlay = [](HWND drawn) { DrawMenuBar(drawn); };
    ApplyIcon(window, classIcon);
    if (menu) SetMenu(handle, menu);

    // WM_CREATE with the creation parameter; -1 refuses the window
    CREATESTRUCTA create{};
    create.lpCreateParams = parameter;
    create.hInstance = instance;
    create.hMenu = menu;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // The record, icon and menu are in place by now, so the handler can already use the handle
    // with the other window calls.
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1)
    {
        DestroyWindow(handle);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window while answering something other than -1,
    // so the earlier reference must not be used here.
    if (Window* created = FindWindowRecord(handle))
    {
        ReportSize(*created, SIZE_RESTORED, true);
        if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    }
    return FindWindowRecord(handle) ? handle : nullptr;
}

// Handles only closing, the cursor and Alt key combinations; everything else is answered with 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message)
    {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SETCURSOR:
        // the class's cursor over the client area; a class without one leaves it as it is
        if (Window* record = FindWindowRecord(window))
            if (WindowClass* windowClass = FindClass(record->className.c_str());
                windowClass && windowClass->info.hCursor)
            {
                SetCursor(windowClass->info.hCursor);
                return TRUE;
            }
        return FALSE;
    case WM_SYSKEYDOWN:
        // Alt+F4 is posted, not sent, so the window is not closed in the middle of handling the
        // key. Other keys are tried as menu mnemonics.
        if (wParam == static_cast<WPARAM>(VK_F4))
            PostMessageA(window, WM_CLOSE, 0, 0);
        else
            OpenMenuByMnemonic(window, static_cast<int>(wParam));
        return 0;
    default:
        return 0;
    }
}

// The order matters: WM_DESTROY goes out while the record and children are still whole, then the
// children go, then whatever refers to the window is detached, then the record, and the SDL window
// last.
BOOL DestroyWindow(HWND handle)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return FALSE;
    SendMessageA(handle, WM_DESTROY, 0, 0);
    // The WM_DESTROY handler may itself have destroyed the window; the work is then done, which
    // counts as success.
    window = FindWindowRecord(handle);
    if (!window) return TRUE;
    // A copy is needed because each child's destruction erases that child from this very list.
    std::vector<HWND> children = window->children;
    for (HWND child : children)
        DestroyWindow(child);
    // The children's handlers ran arbitrary code, so the record is looked up once more.
    window = FindWindowRecord(handle);
    if (!window) return TRUE;
    if (CaptureWindow() == handle) CaptureWindow() = nullptr;
    if (Window* parent = FindWindowRecord(window->parent)) std::erase(parent->children, handle);
    ForgetMenuBar(handle);
    // Saved now because RemoveWindow frees the record; the observer's window id must also be read
    // while the SDL window exists.
    SDL_Window* sdl = window->sdl;
    if (sdl) RemoveEventObserver(SDL_GetWindowID(sdl));
    PurgeMessages(handle);
    RemoveWindow(handle);
    if (sdl) SDL_DestroyWindow(sdl);
    return TRUE;
}

// Returns whether the window was visible before, not whether the call worked. Records without an
// SDL window are left unchanged.
BOOL ShowWindow(HWND handle, int command)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return FALSE;
    bool wasVisible = (window->style & WS_VISIBLE) != 0;
    if (!window->sdl) return wasVisible;
    switch (command)
    {
    case SW_HIDE:
        SDL_HideWindow(window->sdl);
        window->style &= ~WS_VISIBLE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        SDL_ShowWindow(window->sdl);
        SDL_MinimizeWindow(window->sdl);
        window->style |= WS_VISIBLE;
        break;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(window->sdl);
        SDL_MaximizeWindow(window->sdl);
        window->style |= WS_VISIBLE;
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        SDL_ShowWindow(window->sdl);
        SDL_RestoreWindow(window->sdl);
        window->style |= WS_VISIBLE;
        break;
    // SW_SHOW and the like make the window visible without asking for a minimized, maximized or
    // restored state.
    default:
        SDL_ShowWindow(window->sdl);
        window->style |= WS_VISIBLE;
        break;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND handle, LPCSTR text)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return FALSE;
    window->text = text ? text : "";
    if (window->sdl) SDL_SetWindowTitle(window->sdl, window->text.c_str());
    return TRUE;
}

// Measures SDL's window area, menu bar included but without the frame the desktop draws. Right and
// bottom are exclusive: x 100 with width 640 gives right 740.
BOOL GetWindowRect(HWND handle, RECT* rect)
{
    Window* window = FindWindowRecord(handle);
    if (!window || !rect || !window->sdl) return FALSE;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &width, &height);
    *rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect)
{
    Window* window = FindWindowRecord(handle);
    if (!window || !rect) return FALSE;
    int width = 0, height = 0;
    ClientSize(*window, width, height);
    *rect = RECT{0, 0, width, height};
    return TRUE;
}

// Applies stacking, size, position and visibility in that order, each skipped by its own flag,
// then reports the size. Width and height include the menu bar.
BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    Window* window = FindWindowRecord(handle);
    if (!window || !window->sdl) return FALSE;
    SDL_Window* sdl = window->sdl;
    if (!(flags & SWP_NOZORDER))
    {
        if (insertAfter == HWND_TOPMOST)
            SDL_SetWindowAlwaysOnTop(sdl, SDL_TRUE);
        else if (insertAfter == HWND_NOTOPMOST)
            SDL_SetWindowAlwaysOnTop(sdl, SDL_FALSE);
        else if (insertAfter == HWND_TOP && !(flags & SWP_NOACTIVATE))
            SDL_RaiseWindow(sdl);
    }
    // A zero or negative size is ignored, while the other changes still go ahead.
    if (!(flags & SWP_NOSIZE) && width > 0 && height > 0)
    {
        // Leaves the maximized state first, so that the size given applies to the normal window.
        if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(sdl);
        SDL_SetWindowSize(sdl, width, height);
    }
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(sdl, x, y);
    if (flags & SWP_SHOWWINDOW)
    {
        SDL_ShowWindow(sdl);
        window->style |= WS_VISIBLE;
    }
    if (flags & SWP_HIDEWINDOW)
    {
        SDL_HideWindow(sdl);
        window->style &= ~WS_VISIBLE;
    }
    // a change of size is reported at once, as Windows sends WM_SIZE from SetWindowPos
    if (!(flags & SWP_NOSIZE)) ReportCurrentSize(*window, true);
    return TRUE;
}

// Returns the old value. A 0 can therefore mean an unknown window, an unknown index or an old
// value of 0.
LONG_PTR SetWindowLongA(HWND handle, int index, LONG_PTR value)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return 0;
    LONG_PTR previous = 0;
    switch (index)
    {
    case GWL_USERDATA:
        previous = window->userData;
        window->userData = value;
        break;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(window->style);
        // visibility follows ShowWindow and SetWindowPos, not the style bit
        window->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (window->style & WS_VISIBLE);
        ApplyStyle(*window);
        break;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(window->exStyle);
        window->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_WNDPROC:
        // The old procedure goes back to the caller, who can forward messages to it when
        // subclassing.
        previous = reinterpret_cast<LONG_PTR>(window->procedure);
        window->procedure = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_ID:
        previous = window->controlId;
        window->controlId = static_cast<int>(value);
        break;
    default:
        break;
    }
    return previous;
}

LONG_PTR GetWindowLongA(HWND handle, int index)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return 0;
    switch (index)
    {
    case GWL_USERDATA:
        return window->userData;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(window->exStyle);
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWL_ID:
        return window->controlId;
    default:
        return 0;
    }
}

// Changes the class record, so windows created later are affected as well; CreateWindowExA reads
// the icon from there.
ULONG_PTR SetClassLongA(HWND handle, int index, LONG_PTR value)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return 0;
    WindowClass* windowClass = FindClass(window->className.c_str());
    if (!windowClass) return 0;
    if (index == GCL_HICON)
    {
        ULONG_PTR previous = reinterpret_cast<ULONG_PTR>(windowClass->icon);
        windowClass->icon = reinterpret_cast<HICON>(value);
        windowClass->info.hIcon = windowClass->icon;
        // every window of the class shows the new icon
        for (auto& [otherHandle, other] : GetTables().windows)
            if (other->className == windowClass->name) ApplyIcon(*other, windowClass->icon);
        return previous;
    }
    if (index == GCL_HCURSOR)
    {
        ULONG_PTR previous = reinterpret_cast<ULONG_PTR>(windowClass->info.hCursor);
        // No window needs updating now: DefWindowProcA reads the class cursor at each
        // WM_SETCURSOR.
        windowClass->info.hCursor = reinterpret_cast<HCURSOR>(value);
        return previous;
    }
    return 0;
}

// The name must be an integer id in pointer form. The id is checked against the resources here, so
// an unknown one gives nullptr rather than a handle without an image.
HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (!IS_INTRESOURCE(name)) return nullptr;
    WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    if (!instance) return id == 32512 ? reinterpret_cast<HICON>(kSystemIcon) : nullptr;
    if (!win32::detail::FindIconResource(id)) return nullptr;
    return reinterpret_cast<HICON>(kIconBase + id);
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    if (name != IDC_ARROW) return nullptr;
    return reinterpret_cast<HCURSOR>(kArrowCursor);
}

// Accepts 0 to 19 and returns the base plus the index, so index 0 still gives a non-null handle.
HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object > 19) return nullptr;
    return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<ULONG_PTR>(object));
}

// Returns whether the window was disabled before: enabling a disabled window gives TRUE, and
// enabling it again gives FALSE.
BOOL EnableWindow(HWND handle, BOOL enable)
{
    Window* window = FindWindowRecord(handle);
    if (!window) return FALSE;
    bool wasDisabled = !window->enabled;
    window->enabled = enable != FALSE;
    if (window->enabled)
        window->style &= ~WS_DISABLED;
    else
    {
        window->style |= WS_DISABLED;
        // a disabled window loses the mouse and its open menu
        if (CaptureWindow() == handle) ReleaseCapture();
        if (window->kind == WindowKind::TopLevel) win32::OpenMenuPopup(handle, -1);
    }
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND handle)
{
    Window* window = FindWindowRecord(handle);
    return window && window->enabled ? TRUE : FALSE;
}

BOOL IsWindow(HWND handle)
{
    return FindWindowRecord(handle) ? TRUE : FALSE;
}

HWND GetActiveWindow()
{
    // Before video is started there can be no focused window, so SDL is not asked.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    SDL_Window* focused = SDL_GetKeyboardFocus();
    return focused ? host::FindHandle(SDL_GetWindowID(focused)) : nullptr;
}
