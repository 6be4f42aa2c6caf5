// File > Change Device: the user picks other display settings in the "Direct3D Settings"
// dialog; a new device is made for the same window and the scene is rebuilt on it.
#include "app/viewer_app.h"

#include "display/display_enumeration.h"
#include "display/settings_dialog.h"

void ViewerApp::ChangeDevice()
{
    ViewerDisplayEnumeration enumeration;
    DisplaySettingsDialog dialog;

    if (FAILED(enumeration.Enumerate(direct3d)))
    {
        MessageBoxA(window, "Device enumeration failed. The application will now exit.",
                    "Fatal Error!", MB_ICONERROR);
        PostQuitMessage(0);
        return;
    }
    // the main window waits while the dialog is open; cancelled: device, settings and scene
    // stay as they were
    if (dialog.Show(&enumeration, settings, window) != IDOK) return;

    UnbindSceneResources();
    scene->Release();
    sceneCounts = {};
    settings = dialog.settings;

    if (device)
    {
        device->Release();
        device = nullptr;
    }

    // the same window serves on, restyled for the new windowed flag
    if (FAILED(enumeration.CreateWindowAndDevice(settings, 0, window, nullptr, nullptr,
                                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr)))
    {
        MessageBoxA(window, "Device creation failed. The application will now exit.",
                    "Fatal Error!", MB_ICONERROR);
        PostQuitMessage(0);
        return;
    }
    device = enumeration.GetDevice();

    UpdateViewportSize();
    UpdateCameraViewport();
    if (settings.windowed) SetMenu(window, menu);

    LoadScene();
    ApplyRenderStates();
}
