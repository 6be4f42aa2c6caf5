// The display settings record: how the viewer draws, as one windowed and one full-screen way of
// running a device, and which of the two is current.
#pragma once

#include "platform/d3d9/d3d9_types.h"

enum VertexProcessingType : DWORD
{
    SOFTWARE_VP = 1,
    MIXED_VP = 2,
    HARDWARE_VP = 3,
    PURE_HARDWARE_VP = 4,
};

// One complete way of running a device.
struct DeviceSettings
{
    UINT adapterOrdinal;
    // The full-screen mode; in the windowed half a desktop mode whose Format is the adapter format.
    D3DDISPLAYMODE displayMode;
    D3DDEVTYPE deviceType;
    D3DFORMAT backBufferFormat;
    D3DFORMAT depthStencilFormat;
    D3DMULTISAMPLE_TYPE multisampleType;
    DWORD multisampleQuality;
    VertexProcessingType vertexProcessingType;
    UINT presentInterval;
};

// Both halves are always kept, so switching `windowed` loses neither configuration.
struct DisplaySettings
{
    bool windowed;
    DeviceSettings windowedSettings;
    DeviceSettings fullscreenSettings;
};

// The half that is current: the windowed one while `windowed` is set, else the full-screen one.
inline DeviceSettings& CurrentDeviceSettings(DisplaySettings& settings)
{
    return settings.windowed ? settings.windowedSettings : settings.fullscreenSettings;
}
inline const DeviceSettings& CurrentDeviceSettings(const DisplaySettings& settings)
{
    return settings.windowed ? settings.windowedSettings : settings.fullscreenSettings;
}
