// A Direct3D object with answers chosen by the test: adapters with desktop and display modes,
// caps per device type, and rules for device types, depth-stencil formats and multisampling.
// CreateDevice hands out a scripted device that records its present parameters.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Caps that pass every rule of the viewer, with hardware T&L, a pure device and every interval.
inline D3DCAPS9 FullCaps(D3DDEVTYPE type)
{
    // Zero-filling first means every capability bit not set below reads as absent and every
    // numeric limit reads as 0. A test that needs another one sets it on the returned copy.
    D3DCAPS9 caps = {};
    caps.DeviceType = type;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLCCW;
    caps.ZCmpCaps = D3DPCMPCAPS_LESSEQUAL;
    // Direct3D creates a pure device only together with hardware vertex processing, so caps that
    // drop the T&L bit should normally drop the pure-device bit too.
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    // D3DPRESENT_INTERVAL_DEFAULT is 0 and cannot show up in a bit mask. That is why the dialog
    // tests see six full-screen entries from these five bits.
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                                 D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                                 D3DPRESENT_INTERVAL_FOUR;
    return caps;
}

// The arguments follow the field order of D3DDISPLAYMODE, which the braces rely on. Pass the
// format for modes of another depth, because ModesOf compares formats exactly.
inline D3DDISPLAYMODE Mode(UINT width, UINT height, UINT rate, D3DFORMAT format = D3DFMT_X8R8G8B8)
{
    return {width, height, rate, format};
}

// Usable as it stands; a test overwrites what it cares about before enumerating. The desktop mode
// is not added to the mode list by anything here, so both have to be kept consistent by hand. A
// device type exists on the adapter only if it has an entry in the caps map.
struct ScriptedAdapter
{
    std::string description = "Scripted adapter";
    D3DDISPLAYMODE desktop = Mode(1024, 768, 60);
    std::vector<D3DDISPLAYMODE> modes = {Mode(640, 480, 60), Mode(800, 600, 60),
                                         Mode(1024, 768, 60)};
    std::map<D3DDEVTYPE, D3DCAPS9> caps = {{D3DDEVTYPE_HAL, FullCaps(D3DDEVTYPE_HAL)}};
};

// Only reference counting, Reset and TestCooperativeLevel have useful answers. The drawing, state
// and resource calls return E_NOTIMPL and leave their out-parameters untouched, so a caller that
// ignores the failure keeps whatever it had in them.
class ScriptedDevice : public IDirect3DDevice9
{
public:
    // The initial 1 stands for the test's own hold, so anything above it is held by the code under
    // test: 2 after one CreateDevice, 3 after a further AddRef.
    ULONG references = 1;
    std::vector<D3DPRESENT_PARAMETERS> resets;
    // Returned unchanged, so a test can also script success codes other than S_OK, such as
    // S_FALSE.
    HRESULT resetResult = S_OK;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        // the test owns the object; the count only shows what the code under test did
        return --references;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        // Recorded before the result is returned, so the vector counts attempts, including failed
        // ones. The copy keeps the values as they were at the time of the call; the pointer must
        // not be null.
        resets.push_back(*parameters);
        return resetResult;
    }

    HRESULT TestCooperativeLevel() override { return S_OK; }
    HRESULT GetDirect3D(IDirect3D9**) override { return E_NOTIMPL; }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return E_NOTIMPL; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return E_NOTIMPL; }
    HRESULT GetBackBuffer(UINT, UINT, DWORD, IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**,
                                        HANDLE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT BeginScene() override { return E_NOTIMPL; }
    HRESULT EndScene() override { return E_NOTIMPL; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**,
                          HANDLE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**,
                               HANDLE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**,
                              HANDLE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return E_NOTIMPL; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return E_NOTIMPL; }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return E_NOTIMPL; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return E_NOTIMPL; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return E_NOTIMPL; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return E_NOTIMPL; }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return E_NOTIMPL; }
    HRESULT LightEnable(DWORD, BOOL) override { return E_NOTIMPL; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return E_NOTIMPL; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return E_NOTIMPL; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetSoftwareVertexProcessing(BOOL) override { return E_NOTIMPL; }
    // This call returns a plain BOOL and has no way to report an error, hence FALSE where its
    // neighbours fail.
    BOOL GetSoftwareVertexProcessing() override { return FALSE; }
    HRESULT SetFVF(DWORD) override { return E_NOTIMPL; }
    HRESULT GetFVF(DWORD*) override { return E_NOTIMPL; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return E_NOTIMPL; }
    HRESULT GetIndices(IDirect3DIndexBuffer9**) override { return E_NOTIMPL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override
    {
        return E_NOTIMPL;
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT,
                                   const void*, UINT) override
    {
        return E_NOTIMPL;
    }
};

// What one CreateDevice call received.
struct DeviceCreation
{
    // CreateDevice fills this struct by position, so a change in the order of the fields must be
    // repeated there.
    UINT adapter;
    D3DDEVTYPE deviceType;
    HWND focusWindow;
    DWORD behaviorFlags;
    D3DPRESENT_PARAMETERS parameters;
};

// The answers are public members read at the time of each call, so a test may change them between
// calls. The adapter list drives identifiers, modes and caps, while the depth-stencil and
// multisample rules hold for every adapter and device type alike.
class ScriptedDirect3D : public IDirect3D9
{
public:
    ULONG references = 1;
    std::vector<ScriptedAdapter> adapters = {ScriptedAdapter{}};

    // Which (adapter format, back-buffer format, windowed) triples a device type supports; by
    // default the adapter's own format and A8R8G8B8 on X8R8G8B8, windowed and full-screen.
    std::function<bool(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, bool)> deviceTypeRule =
        [](UINT, D3DDEVTYPE, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, bool)
    {
        // On an X8R8G8B8 display this accepts X8R8G8B8 and A8R8G8B8 back buffers; on R5G6B5 it
        // accepts R5G6B5 alone. A replacement must be callable, since CheckDeviceType invokes it
        // without a test for an empty function.
        return backBufferFormat == adapterFormat ||
               (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
    };
    std::set<D3DFORMAT> depthStencilFormats = {D3DFMT_D24S8, D3DFMT_D16};
    // Depth-stencil formats that pass CheckDeviceFormat but not CheckDepthStencilMatch.
    std::set<D3DFORMAT> unmatchedDepthStencilFormats;
    // Multisample type -> quality-level count; types not listed fail.
    std::map<D3DMULTISAMPLE_TYPE, DWORD> multisampleQualities = {{D3DMULTISAMPLE_NONE, 1}};
    // A failure for EnumAdapterModes of one adapter, or S_OK.
    UINT failingModeAdapter = 0;
    HRESULT enumModesResult = S_OK;

    HRESULT createResult = S_OK;
    // Every successful CreateDevice hands out this same object, so its count adds up over repeated
    // creations and shows whether earlier devices were released.
    ScriptedDevice createdDevice;
    std::vector<DeviceCreation> creations;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    // Nothing is deleted at 0, since the object is a plain member of the test fixture.
    ULONG Release() override { return --references; }

    UINT GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override
    {
        if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        *id = {};
        // The struct was zeroed and the last byte is left out of the copy, so a description that
        // is too long is cut but stays terminated.
        std::strncpy(id->Description, adapters[adapter].description.c_str(),
                     sizeof(id->Description) - 1);
        return S_OK;
    }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        // An unknown adapter yields 0 modes instead of an error.
        return static_cast<UINT>(ModesOf(adapter, format).size());
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                             D3DDISPLAYMODE* mode) override
    {
        // The scripted failure comes before the index check, while GetAdapterModeCount still
        // reports the modes. A caller therefore sees a count of, say, 3 and then fails at index 0.
        if (adapter == failingModeAdapter && FAILED(enumModesResult)) return enumModesResult;
        const auto modes = ModesOf(adapter, format);
        // The index counts within the requested format only. With the default adapter, indices 0
        // to 2 are valid for X8R8G8B8 and none is for R5G6B5.
        if (index >= modes.size()) return D3DERR_INVALIDCALL;
        *mode = modes[index];
        return S_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        *mode = adapters[adapter].desktop;
        return S_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override
    {
        return deviceTypeRule(adapter, type, adapterFormat, backBufferFormat, windowed != 0)
                   ? S_OK
                   : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE,
                              D3DFORMAT format) override
    {
        // The usage must be exactly D3DUSAGE_DEPTHSTENCIL; a query for any other usage is refused
        // even for a listed format.
        return usage == D3DUSAGE_DEPTHSTENCIL && depthStencilFormats.count(format)
                   ? S_OK
                   : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE type,
                                       DWORD* qualityLevels) override
    {
        const auto found = multisampleQualities.find(type);
        if (found == multisampleQualities.end()) return D3DERR_NOTAVAILABLE;
        // The value is a count, so 3 means that qualities 0, 1 and 2 may be used. The pointer may
        // be null.
        if (qualityLevels) *qualityLevels = found->second;
        return S_OK;
    }
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT,
                                   D3DFORMAT format) override
    {
        // A format in neither set passes here, so this answer means something only after
        // CheckDeviceFormat has accepted the format.
        return unmatchedDepthStencilFormats.count(format) ? D3DERR_NOTAVAILABLE : S_OK;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
        const auto found = adapters[adapter].caps.find(type);
        // Leaving a type out of the map is how a test scripts an adapter without that device type.
        if (found == adapters[adapter].caps.end()) return D3DERR_NOTAVAILABLE;
        *caps = found->second;
        return S_OK;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        // Recorded ahead of the failure check, so a test can inspect refused attempts too.
        creations.push_back({adapter, type, focusWindow, behaviorFlags, *parameters});
        if (FAILED(createResult))
        {
            *device = nullptr;
            return createResult;
        }
        // The new reference belongs to the caller. The failure path above takes none, so the count
        // stays at 1 there.
        createdDevice.AddRef();
        *device = &createdDevice;
        return S_OK;
    }

private:
    std::vector<D3DDISPLAYMODE> ModesOf(UINT adapter, D3DFORMAT format) const
    {
        std::vector<D3DDISPLAYMODE> result;
        // An adapter out of range gives an empty list, which the two callers turn into a count of
        // 0 and D3DERR_INVALIDCALL.
        if (adapter < adapters.size())
            for (const D3DDISPLAYMODE& mode : adapters[adapter].modes)
                if (mode.Format == format) result.push_back(mode);
        return result;
    }
};
