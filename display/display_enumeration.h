// What every adapter can do, as a tree built once from the Direct3D object: adapters with their
// accepted display modes and device types, each device type with the device combinations
// (adapter format, back-buffer format, windowed or full-screen) and the depth-stencil formats,
// multisample types, vertex processing types and present intervals that work with each. The
// same object chooses the best settings from the tree and creates and resets the device.
#pragma once

#include "display/display_settings.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win32.h"

#include <memory>
#include <vector>

// One combination of adapter format, back-buffer format and windowed use on a device type.
// Every list keeps the order of acceptance, which is the order of preference.
struct DeviceCombo
{
    UINT adapterOrdinal = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps = {};
    D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    bool windowed = false;
    std::vector<D3DMULTISAMPLE_TYPE> multisampleTypes;
    std::vector<DWORD> multisampleQualities; // quality-level count of the type at the same index
    std::vector<D3DFORMAT> depthStencilFormats;
    std::vector<VertexProcessingType> vertexProcessingTypes;
    std::vector<UINT> presentIntervals;
};

struct DeviceInfo
{
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3DCAPS9 caps = {};
    std::vector<std::unique_ptr<DeviceCombo>> combos;
};

struct AdapterInfo
{
    UINT adapterOrdinal = 0;
    D3DADAPTER_IDENTIFIER9 identifier = {};
    std::vector<D3DDISPLAYMODE> displayModes; // in enumeration order, never sorted
    std::vector<std::unique_ptr<DeviceInfo>> devices;
};

class DisplayEnumeration
{
public:
    DisplayEnumeration() = default;
    DisplayEnumeration(const DisplayEnumeration&) = delete;
    DisplayEnumeration& operator=(const DisplayEnumeration&) = delete;
    // Releases the Direct3D object and the device and deletes the tree.
    virtual ~DisplayEnumeration();

    // Acceptance hooks, one per level of the tree; this class accepts everything.
    virtual bool AcceptDisplayMode(const D3DDISPLAYMODE& mode);
    virtual bool AcceptDevice(D3DDEVTYPE deviceType, const D3DCAPS9& caps);
    virtual bool AcceptBackBufferFormat(D3DFORMAT backBufferFormat, bool windowed);
    virtual bool AcceptDepthStencilFormat(D3DFORMAT depthStencilFormat);
    virtual bool AcceptMultisampleType(D3DMULTISAMPLE_TYPE multisampleType);
    virtual bool AcceptVertexProcessingType(VertexProcessingType vertexProcessingType);
    virtual bool AcceptPresentInterval(UINT presentInterval);

    // Takes a reference on the Direct3D object and builds the tree. 0 also when no adapter was
    // accepted; E_FAIL for no object; E_OUTOFMEMORY or a failure of EnumAdapterModes otherwise.
    HRESULT Enumerate(IDirect3D9* direct3d);

    // The best settings from the tree into the windowed or full-screen half, which becomes
    // current; false, with the settings untouched, when no combination fits.
    bool FindBestWindowedSettings(DisplaySettings& settings, bool requireHal,
                                  bool requireReference);
    bool FindBestFullscreenSettings(DisplaySettings& settings, const D3DDISPLAYMODE* preferredMode,
                                    bool requireHal, bool requireReference);

    // Present parameters for the current half of the settings.
    static D3DPRESENT_PARAMETERS BuildPresentParameters(const DisplaySettings& settings,
                                                        DWORD extraFlags);

    // Creates (or restyles) the window for the current half and a device for it. E_FAIL when
    // no window results; the failure of CreateDevice, with no device kept.
    HRESULT CreateWindowAndDevice(const DisplaySettings& settings, DWORD behaviorFlags,
                                  HWND existingWindow, WNDPROC windowProcedure, LPCSTR className,
                                  int width, int height, LPVOID creationParameter);
    // The device with a reference added for the caller, or none.
    IDirect3DDevice9* GetDevice();
    // Restyles the window (if any) for the current half and resets the device for it.
    HRESULT ResetDevice(IDirect3DDevice9* device, const DisplaySettings& settings, HWND window);

    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    HWND window = nullptr; // the window the device was created for
    std::vector<std::unique_ptr<AdapterInfo>> adapters;

private:
    HRESULT EnumerateAdapter(UINT adapterOrdinal, std::unique_ptr<AdapterInfo>& adapter);
    HRESULT EnumerateDeviceCombos(const AdapterInfo& adapter, DeviceInfo& device);
    HRESULT EnumerateDepthStencilFormats(DeviceCombo& combo);
    HRESULT EnumerateMultisampleTypes(DeviceCombo& combo);
    HRESULT EnumerateVertexProcessingTypes(DeviceCombo& combo);
    HRESULT EnumeratePresentIntervals(DeviceCombo& combo);
};

// The viewer's rules: modes of at least 640 x 480 at 60 Hz, devices that can dither, shade
// Gouraud, cull counter-clockwise and test depth with less-or-equal, and only mixed or software
// vertex processing.
class ViewerDisplayEnumeration : public DisplayEnumeration
{
public:
    bool AcceptDisplayMode(const D3DDISPLAYMODE& mode) override;
    bool AcceptDevice(D3DDEVTYPE deviceType, const D3DCAPS9& caps) override;
    bool AcceptVertexProcessingType(VertexProcessingType vertexProcessingType) override;
};
