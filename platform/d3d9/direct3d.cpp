// IDirect3D9 over SDL's displays and the machine's OpenGL: adapters, modes, format checks and
// capabilities answered from what the device can really do.
#include "platform/d3d9/com_object.h"
#include "platform/d3d9/d3d9_host.h"
#include "platform/d3d9/internal/gl_device.h"
#include "platform/d3d9/internal/gl_format.h"
#include "platform/d3d9/internal/gl_probe.h"
#include "platform/host/load_report.h"
#include "platform/host/window_registry.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace d3d9
{
namespace
{

// The one override shared by SetCapsOverride, which assigns it, and ReportedCaps, which applies
// it. As a function-local static it is constructed on first use, so static initialisers elsewhere
// can call it at any time. It starts empty, which means no override.
std::function<void(D3DCAPS9&)>& CapsOverride()
{
    static std::function<void(D3DCAPS9&)> edit;
    return edit;
}

// The modes offered when the video driver reports none that can be used (the offscreen driver).
const D3DDISPLAYMODE kFixedModes[] = {
    {640, 480, 60, D3DFMT_X8R8G8B8},   {800, 600, 60, D3DFMT_X8R8G8B8},
    {1024, 768, 60, D3DFMT_X8R8G8B8},  {1280, 720, 60, D3DFMT_X8R8G8B8},
    {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
};

// A8R8G8B8 is absent because alpha belongs to back buffers; a display mode has none.
bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool IsDepthFormat(D3DFORMAT format)
{
    return DepthStencilStorage(format) != 0;
}

// Every usable mode of a display, in ascending order, without repeats.
std::vector<D3DDISPLAYMODE> DisplayModes(int display, D3DFORMAT format)
{
    std::vector<D3DDISPLAYMODE> modes;
    // A format that can't be displayed gives an empty list, which GetAdapterModeCount reports as
    // zero modes.
    if (!IsDisplayFormat(format)) return modes;
    // SDL answers a negative number on failure; the loop then does not run and the fixed modes
    // below are used.
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i)
    {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) continue;
        // SDL reports a refresh rate of 0 when it is unknown, and 60 takes its place. The mode's
        // own pixel format is dropped in favour of the requested one, so entries that differed
        // only in pixel format become equal here.
        modes.push_back({UINT(mode.w), UINT(mode.h),
                         mode.refresh_rate > 0 ? UINT(mode.refresh_rate) : 60u, format});
    }
    if (modes.empty())
        for (D3DDISPLAYMODE mode : kFixedModes)
        {
            mode.Format = format;
            modes.push_back(mode);
        }
    auto order = [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
    {
        if (a.Width != b.Width) return a.Width < b.Width;
        if (a.Height != b.Height) return a.Height < b.Height;
        return a.RefreshRate < b.RefreshRate;
    };
    auto same = [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
    { return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate; };
    // std::unique removes only neighbouring repeats, so the sort has to come first, and both
    // lambdas must compare the same three fields. For example, 800x600 at 60 Hz listed in two
    // pixel formats ends up as two adjacent equal entries, and one is kept.
    std::sort(modes.begin(), modes.end(), order);
    modes.erase(std::unique(modes.begin(), modes.end(), same), modes.end());
    return modes;
}

// Adds no data members of its own: answers are worked out afresh from SDL, the GL probe and the
// format tables. The checks follow one convention: a bad adapter or a missing output pointer gives
// D3DERR_INVALIDCALL, while a valid question about something unsupported gives
// D3DERR_NOTAVAILABLE.
class Direct3D final : public ComObject<IDirect3D9>
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, object, {&IID_IUnknown, &IID_IDirect3D9});
    }

    // SDL returns a negative number on error. Cast straight to UINT it would become a huge count
    // and let every adapter index through; clamped to zero, it makes the range checks in the other
    // methods refuse them all.
    UINT GetAdapterCount() override { return UINT(std::max(SDL_GetNumVideoDisplays(), 0)); }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (!identifier || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        const GlProbe& probe = ProbeGl();
        // Fields not written below stay zero, and snprintf cuts long driver strings to the field
        // size and still terminates them.
        std::memset(identifier, 0, sizeof(*identifier));
        std::snprintf(identifier->Description, sizeof(identifier->Description), "%s",
                      probe.renderer.c_str());
        std::snprintf(identifier->Driver, sizeof(identifier->Driver), "OpenGL %s (%s)",
                      probe.version.c_str(), probe.vendor.c_str());
        const char* name = SDL_GetDisplayName(int(adapter));
        std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "%s",
                      name ? name : "");
        // The adapter index is the only nonzero part of the GUID, which is enough to tell adapters
        // apart within one machine.
        identifier->DeviceIdentifier.Data1 = adapter;
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        if (adapter >= GetAdapterCount()) return 0;
        return UINT(DisplayModes(int(adapter), format).size());
    }

    // The list is rebuilt on each call, so an index means a position in the sorted, deduplicated
    // order of DisplayModes. It matches GetAdapterModeCount as long as the display's modes do not
    // change between the calls.
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                             D3DDISPLAYMODE* mode) override
    {
        if (!mode || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (!IsDisplayFormat(format)) return D3DERR_NOTAVAILABLE;
        std::vector<D3DDISPLAYMODE> modes = DisplayModes(int(adapter), format);
        if (index >= modes.size()) return D3DERR_INVALIDCALL;
        *mode = modes[index];
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (!mode || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        SDL_DisplayMode desktop;
        // When SDL can't tell the desktop mode, a fixed 1024x768 at 60 Hz is reported, so a valid
        // adapter always gets an answer.
        if (SDL_GetDesktopDisplayMode(int(adapter), &desktop) != 0 || desktop.w <= 0 ||
            desktop.h <= 0)
        {
            desktop.w = 1024;
            desktop.h = 768;
            desktop.refresh_rate = 60;
        }
        mode->Width = UINT(desktop.w);
        mode->Height = UINT(desktop.h);
        mode->RefreshRate = desktop.refresh_rate > 0 ? UINT(desktop.refresh_rate) : 60u;
        // Reported whatever the desktop's real pixel format is; it is one of the two formats
        // IsDisplayFormat accepts.
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // For a windowed device D3DFMT_UNKNOWN means "use the display's format". It has to be
        // accepted before the storage lookup, which is about concrete formats.
        if (backBufferFormat == D3DFMT_UNKNOWN && windowed) return D3D_OK;
        if (!BackBufferStorage(backBufferFormat)) return D3DERR_NOTAVAILABLE;
        // Windowed, any back buffer is blitted; full-screen, its depth must match the mode's.
        if (!windowed && FormatBits(backBufferFormat) != FormatBits(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // Usage is tested before resource type, and depth before render target, so a query with
        // both flags is answered as a depth query. Both usages are granted for plain surfaces
        // only, so a render-target or depth texture is refused.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return resourceType == D3DRTYPE_SURFACE && IsDepthFormat(checkFormat)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_RENDERTARGET)
            return resourceType == D3DRTYPE_SURFACE && BackBufferStorage(checkFormat)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        if (resourceType == D3DRTYPE_TEXTURE)
        {
            const TextureFormat* format = FindTextureFormat(checkFormat, ProbeGl());
            // A texture format with a nonzero bytesPerBlock is usable by itself but not together
            // with automatic mipmap generation.
            if (!format || ((usage & D3DUSAGE_AUTOGENMIPMAP) && format->bytesPerBlock))
                return D3DERR_NOTAVAILABLE;
            return D3D_OK;
        }
        if (resourceType == D3DRTYPE_SURFACE)
            return BackBufferStorage(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        // Resource types not handled above, such as cube and volume textures and buffers, end here
        // as unavailable.
        return D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat,
                                       BOOL, D3DMULTISAMPLE_TYPE type,
                                       DWORD* qualityLevels) override
    {
        // Cleared before the checks, so a caller that ignores the return value still reads zero
        // levels after a failure.
        if (qualityLevels) *qualityLevels = 0;
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL ||
            (!BackBufferStorage(surfaceFormat) && !IsDepthFormat(surfaceFormat)))
            return D3DERR_NOTAVAILABLE;
        // The values of the D3DMULTISAMPLE_n_SAMPLES constants equal their sample counts, so they
        // compare directly with the GL limit. With a limit of 8, the 4-sample type has 1 level,
        // the non-maskable type has 7 (for 2 to 8 samples) and the 16-sample type is refused. With
        // a limit of 1 only D3DMULTISAMPLE_NONE remains.
        int maxSamples = ProbeGl().maxSamples;
        DWORD levels = 0;
        if (type == D3DMULTISAMPLE_NONE)
            levels = 1;
        else if (type == D3DMULTISAMPLE_NONMASKABLE)
            levels = maxSamples >= 2 ? DWORD(maxSamples - 1) : 0; // one per count 2..max
        else if (type >= D3DMULTISAMPLE_2_SAMPLES && type <= D3DMULTISAMPLE_16_SAMPLES &&
                 int(type) <= maxSamples)
            levels = 1;
        if (levels == 0) return D3DERR_NOTAVAILABLE;
        if (qualityLevels) *qualityLevels = levels;
        return D3D_OK;
    }

    // Colour and depth formats are checked one by one and never against each other: any supported
    // back-buffer format goes with any supported depth format.
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthStencilFormat) override
    {
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat) ||
            !BackBufferStorage(renderTargetFormat) || !IsDepthFormat(depthStencilFormat))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override
    {
        if (!caps || adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        *caps = ReportedCaps(adapter);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentParameters,
                         IDirect3DDevice9** device) override
    {
        // Cleared before anything can fail, so the early returns leave the caller with null and
        // not a stale pointer.
        if (device) *device = nullptr;
        if (adapter >= GetAdapterCount()) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        return Device::Create(this, adapter, focusWindow, behaviorFlags, presentParameters, device);
    }
};

} // namespace

// Builds the capabilities from the GL probe, starting from an all-zero structure: a feature not
// named below is reported as absent, shader versions included. A capability added here is a
// promise to the program, so the device and the generated shaders have to support it first.
D3DCAPS9 ReportedCaps(UINT adapter)
{
    const GlProbe& probe = ProbeGl();
    D3DCAPS9 caps = {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = adapter;
    // One interval is always offered; immediate and double intervals depend on what the probe
    // found the swap control to accept.
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
    if (probe.swapImmediate) caps.PresentationIntervals |= D3DPRESENT_INTERVAL_IMMEDIATE;
    if (probe.swapTwo) caps.PresentationIntervals |= D3DPRESENT_INTERVAL_TWO;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                             D3DPMISCCAPS_BLENDOP;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS;
    if (probe.anisotropy) caps.RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
    DWORD compare = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL |
                    D3DPCMPCAPS_LESSEQUAL | D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL |
                    D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    caps.ZCmpCaps = compare;
    caps.AlphaCmpCaps = compare;
    // Each blend factor has one bit in enum order, so 13 low bits cover all the source factors and
    // 10 low bits the destination ones. D3DPBLENDCAPS_SRCALPHASAT is bit 10, which makes it a
    // source factor only.
    caps.SrcBlendCaps = 0x1FFF;  // ZERO through BOTHINVSRCALPHA
    caps.DestBlendCaps = 0x03FF; // ZERO through INVDESTCOLOR
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                             D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR |
                             D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR;
    if (probe.anisotropy)
        caps.TextureFilterCaps |= D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                              D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER;
    if (probe.mirrorClampToEdge) caps.TextureAddressCaps |= D3DPTADDRESSCAPS_MIRRORONCE;
    caps.MaxTextureWidth = DWORD(probe.maxTextureSize);
    caps.MaxTextureHeight = DWORD(probe.maxTextureSize);
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = DWORD(probe.maxTextureSize);
    // A value of 1 means no anisotropic filtering, in step with the raster and filter bits that
    // are left out above when the probe lacks it.
    caps.MaxAnisotropy = probe.anisotropy ? DWORD(probe.maxAnisotropy) : 1;
    caps.MaxVertexW = 1e10f;
    caps.FVFCaps = 8; // texture coordinate sets
    // The generated fragment shader evaluates one texture stage with one sampler, so a second
    // stage can't be promised.
    caps.MaxTextureBlendStages = 1;
    caps.MaxSimultaneousTextures = 1;
    caps.VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = kMaxLights;
    // Matches the four-element matrix arrays and the four weights the generated vertex shader
    // declares.
    caps.MaxVertexBlendMatrices = 4;
    // This is the highest usable index, not the number of matrices, hence the subtraction.
    caps.MaxVertexBlendMatrixIndex = kPaletteSize - 1;
    caps.MaxPointSize = 1.0f;
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    // Runs last, so the edit sees the finished structure and can change any field. The test is
    // needed because calling an empty std::function throws. The edit works on this call's own
    // copy, so removing the override brings the probed values back.
    if (CapsOverride()) CapsOverride()(caps);
    return caps;
}

} // namespace d3d9

// The order of the steps matters: SDL video has to be up before GL can be probed, and the context
// attributes are set before the probe. A wrong SDK version returns null without a failure reason;
// the two later failures record one. On success the caller owns the new object and gives it up
// with Release.
IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (!host::EnsureVideo())
    {
        host::SetFailureReason("the display could not be opened (" + std::string(SDL_GetError()) +
                               ")");
        return nullptr;
    }
    d3d9::SetContextAttributes();
    if (!d3d9::ProbeGl().available)
    {
        host::SetFailureReason(d3d9::ProbeGl().failure);
        return nullptr;
    }
    return new d3d9::Direct3D();
}

// Works from the next ReportedCaps call on; D3DCAPS9 structures already handed out are copies and
// keep their values.
void d3d9::SetCapsOverride(std::function<void(D3DCAPS9&)> edit)
{
    d3d9::CapsOverride() = std::move(edit);
}
