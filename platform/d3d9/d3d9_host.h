// Platform-only services of the Direct3D device for tests and tools: a one-call off-screen
// device, back-buffer read-back, a capability override, simulated device loss and device
// statistics. The program itself never calls these.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SDL_Window;

namespace d3d9
{

// What an off-screen device is made with; the defaults suit most pixel tests.
struct OffscreenDeviceOptions
{
    D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8;
    BOOL enableAutoDepthStencil = TRUE;
    D3DFORMAT depthStencilFormat = D3DFMT_D24S8;
    D3DMULTISAMPLE_TYPE multiSampleType = D3DMULTISAMPLE_NONE;
    DWORD multiSampleQuality = 0;
    UINT presentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    DWORD behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
};

// A hidden SDL window registered as an HWND, the Direct3D object and a windowed device whose
// back buffer is width x height. Destroying it releases the device and the object, unregisters
// and destroys the window. Usage:
//   auto device = d3d9::OffscreenDevice::Create(64, 64);
//   if (!device) GTEST_SKIP();
//   device->Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
class OffscreenDevice
{
public:
    // None when SDL video, OpenGL 3.3 or the device cannot be had.
    static std::unique_ptr<OffscreenDevice> Create(UINT width, UINT height,
                                                   const OffscreenDeviceOptions& options = {});
    ~OffscreenDevice();
    OffscreenDevice(const OffscreenDevice&) = delete;
    OffscreenDevice& operator=(const OffscreenDevice&) = delete;

    IDirect3D9* Direct3D() const { return direct3d; }
    IDirect3DDevice9* Device() const { return device; }
    HWND Window() const { return window; }
    SDL_Window* SdlWindow() const { return sdlWindow; }
    // The parameters the device was made with, as the device filled them in.
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return parameters; }

private:
    OffscreenDevice() = default;
    SDL_Window* sdlWindow = nullptr;
    HWND window = nullptr;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters = {};
};

// The device's back buffer as it stands (multisampling resolved): top-down rows of RGBA bytes,
// width * height * 4 of them. Fails with D3DERR_INVALIDCALL for a device not made here.
HRESULT ReadBackBuffer(IDirect3DDevice9* device, std::vector<std::uint8_t>* rgba, UINT* width,
                       UINT* height);

// Edits every D3DCAPS9 the Direct3D object and its devices report from now on (e.g. to set
// MaxVertexBlendMatrices to 2); an empty function restores the true capabilities.
void SetCapsOverride(std::function<void(D3DCAPS9&)> edit);

// Makes the device lost, as if another application had taken the display: Present fails with
// D3DERR_DEVICELOST and TestCooperativeLevel answers D3DERR_DEVICELOST...
HRESULT SimulateDeviceLoss(IDirect3DDevice9* device);
// ...until the loss is over: TestCooperativeLevel then answers D3DERR_DEVICENOTRESET and Reset
// brings the device back.
HRESULT AllowDeviceReset(IDirect3DDevice9* device);

// What the device has done with OpenGL since it was made.
struct DeviceStatistics
{
    std::uint64_t glStateChanges = 0; // GL state, binding and uniform calls made while flushing
    std::uint64_t programsBuilt = 0;  // fixed-function programs generated and compiled
    std::uint64_t draws = 0;
};
HRESULT GetDeviceStatistics(IDirect3DDevice9* device, DeviceStatistics* statistics);

} // namespace d3d9
