// The present parameters of the current half of the display settings.
#include "display/display_enumeration.h"

// Translates the current half of the settings into the structure that device creation and reset
// take. It starts zeroed, so windowed use leaves the refresh rate at 0, as Direct3D requires
// there.
D3DPRESENT_PARAMETERS DisplayEnumeration::BuildPresentParameters(const DisplaySettings& settings,
                                                                 DWORD extraFlags)
{
    const DeviceSettings& half = CurrentDeviceSettings(settings);
    D3DPRESENT_PARAMETERS parameters = {};
    if (!settings.windowed)
    {
        parameters.BackBufferWidth = half.displayMode.Width;
        parameters.BackBufferHeight = half.displayMode.Height;
        parameters.FullScreen_RefreshRateInHz = half.displayMode.RefreshRate;
    }
    // windowed: width and height 0 follow the client area
    parameters.BackBufferFormat = half.backBufferFormat;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = half.multisampleType;
    parameters.MultiSampleQuality = half.multisampleQuality;
    // Direct3D accepts multisampling only with the discard swap effect.
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = nullptr;
    parameters.Windowed = settings.windowed ? TRUE : FALSE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = half.depthStencilFormat;
    // The caller's flags are extended, not replaced. With the added flag, depth contents must not
    // be relied on after a present.
    parameters.Flags = extraFlags | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    parameters.PresentationInterval = half.presentInterval;
    return parameters;
}
