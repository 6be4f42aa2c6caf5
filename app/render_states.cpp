// The render-state settings against what the device can do: which filters and anisotropy
// levels the menu offers, the fallbacks for unsupported choices, the texture formats, the fixed
// render states every frame relies on, and the radio marks of the menu.
#include "app/viewer_app.h"

#include "app/startup_view.h"
#include "resources/resource_ids.h"

#include <cstddef>
#include <iterator>
#include <span>

namespace
{

// Selects which of the three support tables a row of kFilterCapabilities fills in.
enum class FilterKind
{
    Minification,
    Magnification,
    Mip
};

// Ties a D3DTEXF value to the bit in TextureFilterCaps that announces it and to the menu item that
// offers it.
struct FilterCapability
{
    FilterKind kind;
    DWORD value;
    DWORD capability;
    UINT menuItem;
};
// There is no row for D3DTEXF_NONE, which CheckDeviceCapabilities marks supported by itself, and
// none for anisotropic mip filtering, so that slot stays false and such a choice falls back.
constexpr FilterCapability kFilterCapabilities[] = {
    {FilterKind::Minification, D3DTEXF_POINT, D3DPTFILTERCAPS_MINFPOINT, ID_MINFILTER_POINT},
    {FilterKind::Minification, D3DTEXF_LINEAR, D3DPTFILTERCAPS_MINFLINEAR, ID_MINFILTER_LINEAR},
    {FilterKind::Minification, D3DTEXF_ANISOTROPIC, D3DPTFILTERCAPS_MINFANISOTROPIC,
     ID_MINFILTER_ANISOTROPIC},
    {FilterKind::Magnification, D3DTEXF_POINT, D3DPTFILTERCAPS_MAGFPOINT, ID_MAGFILTER_POINT},
    {FilterKind::Magnification, D3DTEXF_LINEAR, D3DPTFILTERCAPS_MAGFLINEAR, ID_MAGFILTER_LINEAR},
    {FilterKind::Magnification, D3DTEXF_ANISOTROPIC, D3DPTFILTERCAPS_MAGFANISOTROPIC,
     ID_MAGFILTER_ANISOTROPIC},
    {FilterKind::Mip, D3DTEXF_POINT, D3DPTFILTERCAPS_MIPFPOINT, ID_MIPFILTER_POINT},
    {FilterKind::Mip, D3DTEXF_LINEAR, D3DPTFILTERCAPS_MIPFLINEAR, ID_MIPFILTER_LINEAR},
};

// The anisotropy levels of the menu, in item order from ID_ANISOTROPY_1.
constexpr UINT kAnisotropyLevels[] = {1, 2, 4, 8, 16, 32, 64};

// An unsupported filter becomes the best supported one: anisotropic, linear, point, none.
void FallBack(DWORD& filter, const bool (&supported)[10])
{
    // The range test comes first because the filter value is the index into the ten slots.
    if (filter < 10 && supported[filter]) return;
    // Counts down through the D3DTEXF values 3, 2 and 1. An anisotropic mip filter, for example,
    // finds slot 3 false and becomes linear (2) if the device has it, else point (1).
    for (DWORD best = D3DTEXF_ANISOTROPIC; best > D3DTEXF_NONE; --best)
        if (supported[best])
        {
            filter = best;
            return;
        }
    filter = D3DTEXF_NONE;
}

// The first candidate the device can make textures of, or D3DFMT_UNKNOWN.
D3DFORMAT FirstTextureFormat(IDirect3D9* direct3d, const DeviceSettings& half,
                             std::span<const D3DFORMAT> candidates)
{
    // The order of the candidates is the order of preference. Support is asked for against the
    // display format of the current settings, so the answer can differ between display modes.
    for (D3DFORMAT candidate : candidates)
        if (SUCCEEDED(direct3d->CheckDeviceFormat(half.adapterOrdinal, half.deviceType,
                                                  half.displayMode.Format, 0, D3DRTYPE_TEXTURE,
                                                  candidate)))
            return candidate;
    return D3DFMT_UNKNOWN;
}

} // namespace

// Refreshes the support tables, the menu items and the texture formats from the current device
// settings, and changes the chosen filters and anisotropy where the device lacks them. False means
// that the capabilities or a usable texture format could not be had.
bool ViewerApp::CheckDeviceCapabilities()
{
    if (!direct3d) return false;
    const DeviceSettings& half = CurrentDeviceSettings(settings);
    D3DCAPS9 caps = {};
    if (FAILED(direct3d->GetDeviceCaps(half.adapterOrdinal, half.deviceType, &caps))) return false;

    // The answers of an earlier check are wiped, since the rows below only ever set a slot to
    // true. No filtering counts as supported at all times, which gives FallBack its last resort.
    for (bool* supported : {minFilterSupported, magFilterSupported, mipFilterSupported})
    {
        for (int i = 0; i < 10; ++i)
            supported[i] = false;
        supported[D3DTEXF_NONE] = true;
    }
    maxSupportedAnisotropy = 0;

    // each filter the device offers is enabled in the menu and marked supported
    for (const FilterCapability& filter : kFilterCapabilities)
    {
        // Both outcomes are written to the menu, so an item greyed by an earlier check comes back
        // when the device now offers it.
        const bool offered = (caps.TextureFilterCaps & filter.capability) != 0;
        EnableMenuItem(menu, filter.menuItem,
                       MF_BYCOMMAND | (offered ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
        if (!offered) continue;
        bool* supported = filter.kind == FilterKind::Minification    ? minFilterSupported
                          : filter.kind == FilterKind::Magnification ? magFilterSupported
                                                                     : mipFilterSupported;
        supported[filter.value] = true;
    }

    for (UINT i = 0; i < std::size(kAnisotropyLevels); ++i)
    {
        // The levels rise, so the last one offered is the highest: a device limit of 16 enables 1,
        // 2, 4, 8 and 16 and leaves 16 as the maximum. The menu ids must be consecutive from
        // ID_ANISOTROPY_1 in the same order as the table.
        const bool offered = caps.MaxAnisotropy >= kAnisotropyLevels[i];
        EnableMenuItem(menu, ID_ANISOTROPY_1 + i,
                       MF_BYCOMMAND | (offered ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
        if (offered) maxSupportedAnisotropy = kAnisotropyLevels[i];
    }

    // This must follow the loops above, which fill the tables and the maximum. Supported choices
    // pass through unchanged, and the anisotropy is only ever lowered.
    FallBack(minFilter, minFilterSupported);
    FallBack(magFilter, magFilterSupported);
    FallBack(mipFilter, mipFilterSupported);
    if (maxAnisotropy > maxSupportedAnisotropy) maxAnisotropy = maxSupportedAnisotropy;

    // Both are cleared before the search, so a failure on the first does not leave an alpha format
    // from an earlier check behind.
    textureFormat = D3DFMT_UNKNOWN;
    alphaTextureFormat = D3DFMT_UNKNOWN;
    textureFormat = FirstTextureFormat(direct3d, half, ViewerTextureFormats(false));
    if (textureFormat == D3DFMT_UNKNOWN)
    {
        ShowStartupFailure(nullptr, "No valid texture formats could be found.", "Error.");
        return false;
    }
    alphaTextureFormat = FirstTextureFormat(direct3d, half, ViewerTextureFormats(true));
    if (alphaTextureFormat == D3DFMT_UNKNOWN)
    {
        ShowStartupFailure(nullptr, "No valid alpha texture formats could be found.", "Error.");
        return false;
    }
    return true;
}

// Brings the device, the camera transforms, the scene's texture format and the menu marks in line
// with the current settings. Without a device or a camera it does nothing.
void ViewerApp::ApplyRenderStates()
{
    if (!device || !camera) return;
    // The check runs before any state is set because it may replace the filters and the anisotropy
    // that are sent to the device below.
    if (!CheckDeviceCapabilities())
    {
        // the program ends; the check has shown its message
        PostQuitMessage(0);
        return;
    }

    ApplyFixedRenderStates(device);
    // The filters are set for sampler 0 alone; a further texture stage would need its own calls.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, maxAnisotropy);
    device->SetRenderState(D3DRS_FILLMODE, fillMode);

    camera->ApplyViewTransform(device);
    camera->ApplyProjectionTransform(device);
    scene->SetTextureFormat(textureFormat);
    // Marking comes last so that the menu shows the values left after the fallbacks, not the ones
    // first asked for.
    UpdateMenuChecks();
}

void ViewerApp::UpdateMenuChecks()
{
    // a value outside a group's range leaves that group's mark as it was
    if (minFilter <= D3DTEXF_ANISOTROPIC)
        CheckMenuRadioItem(menu, ID_MINFILTER_NONE, ID_MINFILTER_ANISOTROPIC,
                           ID_MINFILTER_NONE + minFilter, MF_BYCOMMAND);
    // The item is found by adding the filter value to the id of the "none" item, so the ids of a
    // group must stay consecutive and in the order of the D3DTEXF values.
    if (magFilter <= D3DTEXF_ANISOTROPIC)
        CheckMenuRadioItem(menu, ID_MAGFILTER_NONE, ID_MAGFILTER_ANISOTROPIC,
                           ID_MAGFILTER_NONE + magFilter, MF_BYCOMMAND);
    // This group ends at linear, one item earlier than the other two.
    if (mipFilter <= D3DTEXF_LINEAR)
        CheckMenuRadioItem(menu, ID_MIPFILTER_NONE, ID_MIPFILTER_LINEAR,
                           ID_MIPFILTER_NONE + mipFilter, MF_BYCOMMAND);
    // The two fill modes are matched by name, as their menu order is solid first while
    // D3DFILL_WIREFRAME has the lower value. Point fill has no item and leaves the mark alone.
    if (fillMode == D3DFILL_WIREFRAME || fillMode == D3DFILL_SOLID)
        CheckMenuRadioItem(menu, ID_FILLMODE_SOLID, ID_FILLMODE_WIREFRAME,
                           fillMode == D3DFILL_WIREFRAME ? ID_FILLMODE_WIREFRAME
                                                         : ID_FILLMODE_SOLID,
                           MF_BYCOMMAND);
    // A mark needs an exact match: 8 marks the fourth item, while a value between two levels moves
    // nothing.
    for (UINT i = 0; i < std::size(kAnisotropyLevels); ++i)
        if (maxAnisotropy == kAnisotropyLevels[i])
            CheckMenuRadioItem(menu, ID_ANISOTROPY_1, ID_ANISOTROPY_64, ID_ANISOTROPY_1 + i,
                               MF_BYCOMMAND);
}
