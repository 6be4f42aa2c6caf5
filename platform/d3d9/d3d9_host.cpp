/*
 * Builds a hidden window with a device on it in one call, and gives tests access to device
 * functions that IDirect3DDevice9 does not have. Creation acquires the Direct3D object, the
 * window, its handle and the device in that order, and an early return destroys the half-built
 * holder, whose destructor releases only what was acquired. The free functions share one pattern:
 * they cast the interface to this implementation's device, answer D3DERR_INVALIDCALL when that
 * fails, and otherwise forward the call.
 */
#include "platform/d3d9/d3d9_host.h"

#include "platform/d3d9/internal/gl_device.h"
#include "platform/d3d9/internal/gl_probe.h"
#include "platform/host/window_registry.h"

#include <SDL.h>

namespace d3d9
{
namespace
{

d3d9::Device* OwnDevice(IDirect3DDevice9* device)
{
    return device ? dynamic_cast<d3d9::Device*>(device) : nullptr;
}

} // namespace

std::unique_ptr<OffscreenDevice> OffscreenDevice::Create(UINT width, UINT height,
                                                         const OffscreenDeviceOptions& options)
{
    // Direct3D takes a zero back-buffer size on a windowed device to mean the window's own size,
    // so zero is turned away here and never reaches CreateDevice.
    if (width == 0 || height == 0 || !host::EnsureVideo()) return nullptr;
    std::unique_ptr<OffscreenDevice> made(new OffscreenDevice());
    made->direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!made->direct3d) return nullptr;
    // SDL applies GL attributes when it creates an OpenGL window, so they have to be set before
    // SDL_CreateWindow.
    d3d9::SetContextAttributes();
    made->sdlWindow =
        SDL_CreateWindow("Morlith offscreen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!made->sdlWindow) return nullptr;
    made->window = host::RegisterWindow(made->sdlWindow);

    D3DPRESENT_PARAMETERS& parameters = made->parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = options.backBufferFormat;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = options.multiSampleType;
    parameters.MultiSampleQuality = options.multiSampleQuality;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = made->window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = options.enableAutoDepthStencil;
    parameters.AutoDepthStencilFormat = options.depthStencilFormat;
    parameters.PresentationInterval = options.presentationInterval;
    if (FAILED(made->direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, made->window,
                                            options.behaviorFlags, &parameters, &made->device)))
        return nullptr;
    return made;
}

// The device goes first because it draws to the window, and the handle is unregistered while the
// SDL window behind it still exists. The null checks let this run on an object whose creation
// stopped halfway.
OffscreenDevice::~OffscreenDevice()
{
    if (device) device->Release();
    if (direct3d) direct3d->Release();
    if (window) host::UnregisterWindow(window);
    if (sdlWindow) SDL_DestroyWindow(sdlWindow);
}

HRESULT ReadBackBuffer(IDirect3DDevice9* device, std::vector<std::uint8_t>* rgba, UINT* width,
                       UINT* height)
{
    d3d9::Device* own = OwnDevice(device);
    return own ? own->ReadBackBuffer(rgba, width, height) : D3DERR_INVALIDCALL;
}

HRESULT SimulateDeviceLoss(IDirect3DDevice9* device)
{
    d3d9::Device* own = OwnDevice(device);
    if (!own) return D3DERR_INVALIDCALL;
    own->SimulateLoss();
    return D3D_OK;
}

HRESULT AllowDeviceReset(IDirect3DDevice9* device)
{
    d3d9::Device* own = OwnDevice(device);
    if (!own) return D3DERR_INVALIDCALL;
    own->AllowReset();
    return D3D_OK;
}

HRESULT GetDeviceStatistics(IDirect3DDevice9* device, DeviceStatistics* statistics)
{
    d3d9::Device* own = OwnDevice(device);
    if (!own || !statistics) return D3DERR_INVALIDCALL;
    *statistics = own->Statistics();
    return D3D_OK;
}

} // namespace d3d9
