// Chooses the best windowed and full-screen settings from the enumerated tree: a HAL device is
// preferred, then a back buffer in the adapter's own format, then (full-screen) the desired
// adapter format.
#include "display/display_enumeration.h"

namespace
{

using AdapterList = std::vector<std::unique_ptr<AdapterInfo>>;

// Tells whether a device type passes the caller's two demands. With neither set, software devices
// pass as well as HAL and reference ones; with both set nothing passes, since no type is HAL and
// REF at once.
bool DeviceTypeAllowed(D3DDEVTYPE type, bool requireHal, bool requireReference)
{
    if (requireHal && type != D3DDEVTYPE_HAL) return false;
    if (requireReference && type != D3DDEVTYPE_REF) return false;
    return true;
}

// The first entry of each preference list of the combination, with the given mode.
void FillFromCombo(DeviceSettings& half, const DeviceCombo& combo, const D3DDISPLAYMODE& mode)
{
    half.adapterOrdinal = combo.adapterOrdinal;
    half.displayMode = mode;
    half.deviceType = combo.deviceType;
    half.backBufferFormat = combo.backBufferFormat;
    // The front() calls need non-empty lists. The enumeration guarantees that by dropping a
    // combination as soon as one of its lists ends up empty.
    half.depthStencilFormat = combo.depthStencilFormats.front();
    half.multisampleType = combo.multisampleTypes.front();
    // Quality levels count from 0, so 0 is valid for whichever multisample type was chosen.
    half.multisampleQuality = 0;
    half.vertexProcessingType = combo.vertexProcessingTypes.front();
    half.presentInterval = combo.presentIntervals.front();
}

// Scans the whole tree once and returns a pointer into it, or null when nothing fits. The tree
// owns the combination, so the pointer is good only until the next Enumerate clears the adapters.
const DeviceCombo* FindWindowedCombo(const AdapterList& adapters, D3DFORMAT desktopFormat,
                                     bool requireHal, bool requireReference)
{
    const DeviceCombo* best = nullptr;
    for (const auto& adapter : adapters)
        for (const auto& device : adapter->devices)
        {
            if (!DeviceTypeAllowed(device->deviceType, requireHal, requireReference)) continue;
            for (const auto& combo : device->combos)
            {
                // A windowed device shares the desktop's display mode, so only combinations for
                // the desktop's format can be used.
                if (!combo->windowed || combo->adapterFormat != desktopFormat) continue;
                const bool hal = combo->deviceType == D3DDEVTYPE_HAL;
                const bool nativeBackBuffer = combo->backBufferFormat == combo->adapterFormat;
                // a HAL device drawing in the desktop's own format cannot be bettered
                if (hal && nativeBackBuffer) return combo.get();
                // The first match is kept until a HAL one replaces a non-HAL one; a later HAL
                // match without the native back buffer changes nothing. On an X8R8G8B8 desktop, a
                // HAL A8R8G8B8 entry is held as best until the HAL X8R8G8B8 entry returns above.
                if (!best || (best->deviceType != D3DDEVTYPE_HAL && hal)) best = combo.get();
            }
        }
    return best;
}

// The winning combination with the adapter it belongs to and the mode wanted there. The mode is
// kept because it is worked out anew for each adapter; a null combo means that nothing was found.
struct FullscreenChoice
{
    const DeviceCombo* combo = nullptr;
    const AdapterInfo* adapter = nullptr;
    D3DDISPLAYMODE desired = {};
};

FullscreenChoice FindFullscreenCombo(IDirect3D9* direct3d, const AdapterList& adapters,
                                     const D3DDISPLAYMODE* preferredMode, bool requireHal,
                                     bool requireReference)
{
    FullscreenChoice best;
    for (const auto& adapter : adapters)
    {
        // the adapter's desktop mode with the preferred mode's non-zero fields in their place
        D3DDISPLAYMODE desired = {};
        if (FAILED(direct3d->GetAdapterDisplayMode(adapter->adapterOrdinal, &desired))) continue;
        if (preferredMode)
        {
            // A preference of 1024 x 768 with format and rate 0, on a 1280 x 1024 desktop at 60
            // Hz, becomes 1024 x 768 at 60 Hz in the desktop's format.
            if (preferredMode->Width) desired.Width = preferredMode->Width;
            if (preferredMode->Height) desired.Height = preferredMode->Height;
            if (preferredMode->Format) desired.Format = preferredMode->Format;
            if (preferredMode->RefreshRate) desired.RefreshRate = preferredMode->RefreshRate;
        }

        for (const auto& device : adapter->devices)
        {
            if (!DeviceTypeAllowed(device->deviceType, requireHal, requireReference)) continue;
            for (const auto& combo : device->combos)
            {
                if (combo->windowed) continue;
                const bool hal = combo->deviceType == D3DDEVTYPE_HAL;
                const bool desiredFormat = combo->adapterFormat == desired.Format;
                const bool nativeBackBuffer = combo->backBufferFormat == combo->adapterFormat;
                const DeviceCombo* current = best.combo;
                // A candidate takes over when there is none yet, when it is the first HAL one,
                // when it is HAL and brings the desired format the current one lacks, or when it
                // meets all three wishes. Otherwise the earlier find stays, so enumeration order
                // settles ties.
                if (!current || (current->deviceType != D3DDEVTYPE_HAL && hal) ||
                    (hal && current->adapterFormat != desired.Format && desiredFormat) ||
                    (hal && desiredFormat && nativeBackBuffer))
                    best = {combo.get(), adapter.get(), desired};
                // a HAL device in the desired format with a native back buffer ends the search
                if (hal && desiredFormat && nativeBackBuffer) return best;
            }
        }
    }
    return best;
}

// The exact desired mode, else the last of the desired width, else the first of the format.
const D3DDISPLAYMODE* PickDisplayMode(const AdapterInfo& adapter, D3DFORMAT adapterFormat,
                                      const D3DDISPLAYMODE& desired)
{
    const D3DDISPLAYMODE* sameWidth = nullptr;
    const D3DDISPLAYMODE* first = nullptr;
    for (const D3DDISPLAYMODE& mode : adapter.displayModes)
    {
        if (mode.Format != adapterFormat) continue;
        if (!first) first = &mode;
        if (mode.Width == desired.Width && mode.Height == desired.Height &&
            mode.RefreshRate == desired.RefreshRate)
            return &mode;
        // Later modes overwrite earlier ones here. If 1024 x 768 at 75 Hz is desired and the list
        // holds that size at 60 and then 70 Hz, the 70 Hz mode is returned.
        if (mode.Width == desired.Width) sameWidth = &mode;
    }
    // Null when the adapter has no mode of this format; the caller then reports failure.
    return sameWidth ? sameWidth : first;
}

} // namespace

bool DisplayEnumeration::FindBestWindowedSettings(DisplaySettings& settings, bool requireHal,
                                                  bool requireReference)
{
    if (!direct3d) return false;
    D3DDISPLAYMODE desktop = {};
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop))) return false;

    const DeviceCombo* best =
        FindWindowedCombo(adapters, desktop.Format, requireHal, requireReference);
    if (!best) return false;

    // The settings are written only after every check has passed, so a false return leaves them as
    // they were.
    settings.windowed = true;
    FillFromCombo(settings.windowedSettings, *best, desktop);
    return true;
}

bool DisplayEnumeration::FindBestFullscreenSettings(DisplaySettings& settings,
                                                    const D3DDISPLAYMODE* preferredMode,
                                                    bool requireHal, bool requireReference)
{
    if (!direct3d) return false;

    const FullscreenChoice best =
        FindFullscreenCombo(direct3d, adapters, preferredMode, requireHal, requireReference);
    if (!best.combo) return false;
    // The mode is looked up in the combination's own format, which differs from the desired one
    // when no better combination was found.
    const D3DDISPLAYMODE* mode =
        PickDisplayMode(*best.adapter, best.combo->adapterFormat, best.desired);
    if (!mode) return false;

    // Only the full-screen half is filled and the windowed half is kept. After calls to both
    // finders, the windowed flag follows the last one that succeeded.
    settings.windowed = false;
    FillFromCombo(settings.fullscreenSettings, *best.combo, *mode);
    return true;
}
