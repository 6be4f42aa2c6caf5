// Turns display settings into a window and a device: window class and window creation,
// restyling an existing window for windowed or full-screen use, device creation and reset.
#include "display/display_enumeration.h"

namespace
{

constexpr UINT kClassStyle = CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW;
// This style has no WS_VISIBLE, so a new windowed window starts hidden and the caller has to show
// it. The restyling paths below show it through SWP_SHOWWINDOW instead.
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP | WS_VISIBLE;

// Where a reset puts a window going back to windowed use.
constexpr int kResetLeft = 50;
constexpr int kResetTop = 50;
// These are outer sizes, frame and caption included, so the client area is smaller than 400 x 400.
// The window's right and bottom edges land at 450.
constexpr int kResetWidth = 400;
constexpr int kResetHeight = 400;

// Direct3D wants exactly one of the software, mixed and hardware flags when a device is created.
// The pure-device flag is an addition to hardware processing and cannot stand alone, hence the
// pair in the last case.
DWORD VertexProcessingFlags(VertexProcessingType type)
{
    switch (type)
    {
    case SOFTWARE_VP:
        return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    case MIXED_VP:
        return D3DCREATE_MIXED_VERTEXPROCESSING;
    case HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case PURE_HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    }
    return 0;
}

// Full-screen use: no menu, a borderless window covering the display mode.
void RestyleFullscreen(HWND window, const D3DDISPLAYMODE& mode)
{
    SetMenu(window, nullptr);
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(kFullscreenStyle));
    // SWP_NOZORDER makes the call ignore HWND_TOP, so only the position and size change.
    SetWindowPos(window, HWND_TOP, 0, 0, static_cast<int>(mode.Width),
                 static_cast<int>(mode.Height), SWP_NOZORDER);
}

} // namespace

// Gets the window ready first, because the device is created on it, then replaces any device held.
// Width and height count only for a new windowed window; a full-screen one takes its size from the
// display mode, and an existing one keeps its own or is stretched over the mode.
HRESULT DisplayEnumeration::CreateWindowAndDevice(const DisplaySettings& settings,
                                                  DWORD behaviorFlags, HWND existingWindow,
                                                  WNDPROC windowProcedure, LPCSTR className,
                                                  int width, int height, LPVOID creationParameter)
{
    if (!direct3d) return D3DERR_INVALIDCALL;
    const DeviceSettings& half = CurrentDeviceSettings(settings);

    if (!existingWindow)
    {
        // a new window of its own class, titled with the class name
        WNDCLASSA windowClass = {};
        windowClass.style = kClassStyle;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = className;
        // The result is not looked at: registering a name a second time fails, and the window is
        // then made from the class already registered. Any real trouble shows up as a null window
        // below.
        RegisterClassA(&windowClass);

        HWND created = nullptr;
        if (settings.windowed)
            created = CreateWindowExA(0, className, className, kWindowedStyle, CW_USEDEFAULT,
                                      CW_USEDEFAULT, width, height, nullptr, nullptr,
                                      windowClass.hInstance, creationParameter);
        else
            created = CreateWindowExA(0, className, className, kFullscreenStyle, 0, 0,
                                      static_cast<int>(half.displayMode.Width),
                                      static_cast<int>(half.displayMode.Height), nullptr, nullptr,
                                      windowClass.hInstance, creationParameter);
        if (!created) return E_FAIL;
        window = created;
    }
    else
    {
        window = existingWindow;
        if (settings.windowed)
        {
            // the window keeps its place and size
            RECT rect = {};
            // The rectangle is in screen coordinates and holds edges, so width and height come
            // from differences: edges 100 and 740 give a width of 640.
            GetWindowRect(window, &rect);
            SetWindowLongA(window, GWL_STYLE, static_cast<LONG_PTR>(kWindowedStyle));
            SetWindowPos(window, HWND_NOTOPMOST, rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        }
        else
            RestyleFullscreen(window, half.displayMode);
    }

    D3DPRESENT_PARAMETERS parameters = BuildPresentParameters(settings, 0);
    // The vertex processing flag is added to the caller's flags, so the caller should not pass one
    // of its own.
    behaviorFlags |= VertexProcessingFlags(half.vertexProcessingType);

    // The old device goes before the new one is made, so the two don't compete for the window or
    // for full-screen use. If creation then fails, the member stays null and GetDevice returns
    // null.
    if (device)
    {
        device->Release();
        device = nullptr;
    }
    IDirect3DDevice9* created = nullptr;
    const HRESULT hr = direct3d->CreateDevice(half.adapterOrdinal, half.deviceType, window,
                                              behaviorFlags, &parameters, &created);
    if (FAILED(hr))
    {
        if (created) created->Release();
        return hr;
    }
    // The reference that CreateDevice handed over now belongs to this object, which drops it on
    // the next creation or in the destructor.
    device = created;
    return S_OK;
}

IDirect3DDevice9* DisplayEnumeration::GetDevice()
{
    // The caller receives a reference of its own and must release it. With no device the result is
    // null and nothing is counted.
    if (device) device->AddRef();
    return device;
}

// Works on the device and window passed in, not on the members. Direct3D refuses the reset while
// resources in the default pool are still alive, so the caller must release those first and
// recreate them afterwards.
HRESULT DisplayEnumeration::ResetDevice(IDirect3DDevice9* resetDevice,
                                        const DisplaySettings& settings, HWND resetWindow)
{
    if (!resetDevice) return D3DERR_INVALIDCALL;
    const DeviceSettings& half = CurrentDeviceSettings(settings);
    D3DPRESENT_PARAMETERS parameters = BuildPresentParameters(settings, 0);

    if (resetWindow)
    {
        if (settings.windowed)
        {
            SetWindowLongA(resetWindow, GWL_STYLE, static_cast<LONG_PTR>(kWindowedStyle));
            SetWindowPos(resetWindow, HWND_NOTOPMOST, kResetLeft, kResetTop, kResetWidth,
                         kResetHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
        }
        else
            RestyleFullscreen(resetWindow, half.displayMode);
    }

    // The window has already been restyled by now, and a failed reset does not undo that.
    const HRESULT hr = resetDevice->Reset(&parameters);
    return FAILED(hr) ? hr : S_OK;
}
