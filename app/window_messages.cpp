// The main window's procedure and message handler: closing and quitting, resizing and
// minimising, the Shift+Enter switch between windowed and full-screen use, mouse drags and the
// commands of the menu.
#include "app/viewer_app.h"

#include "display/display_enumeration.h"
#include "resources/resource_ids.h"

// Carries the main window's messages to the application object and turns them into changes of its
// state, its device or the message loop. The procedure finds the object in the window's user data,
// which must be filled during WM_CREATE before a message can be forwarded. Closing only posts
// WM_QUIT, which ends Run. A change of size or of display use runs through viewport, camera,
// device reset and render states, while menu commands store a setting and put it on the device.
LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongA(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* app = reinterpret_cast<ViewerApp*>(GetWindowLongA(hwnd, GWL_USERDATA));
    // Windows sends some messages, WM_NCCREATE among them, before WM_CREATE; the user data is
    // still zero then, so they get the default handling.
    if (!app) return DefWindowProcA(hwnd, message, wParam, lParam);
    return app->HandleMessage(hwnd, message, wParam, lParam);
}

LRESULT ViewerApp::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CREATE:
        return 0;

    case WM_DESTROY:
    case WM_CLOSE:
        // the window itself lives until shutdown
        PostQuitMessage(0);
        // WM_CLOSE must not reach DefWindowProcA, whose default handling destroys the window.
        return 0;

    case WM_SIZE:
        Resize(wParam);
        return 0;

    case WM_KEYDOWN:
        // The high byte of the key state tells whether Shift is down; the low bit is only its
        // toggle state and is masked out.
        if (wParam == VK_RETURN && (GetKeyState(VK_SHIFT) & 0xFF00) != 0)
            ToggleFullscreen();
        else if (wParam == VK_ESCAPE)
            PostQuitMessage(0);
        else
            HandleShortcut(wParam, lParam);
        return 0;

    case WM_MOUSEWHEEL:
        ZoomByWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;

    case WM_DROPFILES:
        OpenDroppedFiles(reinterpret_cast<HDROP>(wParam));
        return 0;

    case WM_COMMAND:
        if (LOWORD(wParam) == ID_FILE_EXIT)
        {
            SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        HandleCommand(LOWORD(wParam));
        return DefWindowProcA(hwnd, message, wParam, lParam);

    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // a drag starts: the cursor is held at this point while it lasts
        SetCapture(window);
        // Screen coordinates, unlike the client coordinates in lParam.
        GetCursorPos(&mouseAnchor);
        return 0;

    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        ReleaseCapture();
        return 0;

    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

// Minimising returns before the client area is read, so the viewport and back buffer keep their
// last size, and Run waits for messages while active is false.
void ViewerApp::Resize(WPARAM sizeKind)
{
    if (sizeKind == SIZE_MINIMIZED)
    {
        active = false;
        return;
    }
    active = true;

    RECT client = {};
    GetClientRect(window, &client);
    viewportWidth = client.right - client.left;
    viewportHeight = client.bottom - client.top;

    // Until CreateDisplay has stored the device there is nothing to reset; it measures the client
    // area again itself.
    if (!device) return;
    UpdateCameraViewport();
    // the window keeps its style and place; the back buffer follows the client size
    ViewerDisplayEnumeration enumeration;
    enumeration.ResetDevice(device, settings, nullptr);
    // Resetting a Direct3D 9 device returns its states to their defaults, so all are set again.
    ApplyRenderStates();
}

void ViewerApp::ToggleFullscreen()
{
    if (!device) return;
    settings.windowed = !settings.windowed;

    // the window is restyled for the new use before the device is reset
    ViewerDisplayEnumeration enumeration;
    enumeration.ResetDevice(device, settings, window);

    // Measured only after the reset, because in windowed use the size comes from the client area
    // of the restyled window.
    UpdateViewportSize();
    UpdateCameraViewport();
    ApplyRenderStates();

    if (settings.windowed) SetMenu(window, menu);
}

void ViewerApp::HandleCommand(UINT command)
{
    switch (command)
    {
    case ID_FILE_CHANGEDEVICE:
        ChangeDevice();
        break;
    case ID_FILE_OPEN:
        OpenFile();
        break;
    case ID_FILE_EXPORTGLTF:
        ExportGltf();
        break;

    case ID_FILLMODE_SOLID:
        // solid needs no capability and is set at once
        fillMode = D3DFILL_SOLID;
        if (device) device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        UpdateMenuChecks();
        break;
    case ID_FILLMODE_WIREFRAME:
        fillMode = D3DFILL_WIREFRAME;
        ApplyRenderStates();
        break;

    case ID_MIPFILTER_NONE:
    case ID_MIPFILTER_POINT:
    case ID_MIPFILTER_LINEAR:
        // The filter ids must stay consecutive and in the order of the D3DTEXF values: none 0,
        // point 1, linear 2, anisotropic 3.
        mipFilter = command - ID_MIPFILTER_NONE;
        ApplyRenderStates();
        break;

    case ID_MINFILTER_NONE:
    case ID_MINFILTER_POINT:
    case ID_MINFILTER_LINEAR:
    case ID_MINFILTER_ANISOTROPIC:
        minFilter = command - ID_MINFILTER_NONE;
        ApplyRenderStates();
        break;

    case ID_MAGFILTER_NONE:
    case ID_MAGFILTER_POINT:
    case ID_MAGFILTER_LINEAR:
    case ID_MAGFILTER_ANISOTROPIC:
        magFilter = command - ID_MAGFILTER_NONE;
        ApplyRenderStates();
        break;

    case ID_ANISOTROPY_1:
    case ID_ANISOTROPY_2:
    case ID_ANISOTROPY_4:
    case ID_ANISOTROPY_8:
    case ID_ANISOTROPY_16:
    case ID_ANISOTROPY_32:
    case ID_ANISOTROPY_64:
        // Consecutive ids become powers of two: ID_ANISOTROPY_8 is 3 past the first, and 1 << 3
        // gives 8.
        maxAnisotropy = 1u << (command - ID_ANISOTROPY_1);
        ApplyRenderStates();
        break;

    case ID_CAMERA_FIRSTPERSON:
        SelectFirstPersonMode();
        break;
    case ID_CAMERA_ORBIT:
        SelectOrbitMode();
        break;

    default:
        HandleExtraCommand(command);
        break;
    }
}
