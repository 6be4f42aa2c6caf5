// Builds the tree of adapters, device types and device combinations from the Direct3D object.
#include "display/display_enumeration.h"

#include <algorithm>
#include <new>

namespace
{

// The order here carries through the mode list into the order of the combinations, and so decides
// ties when the best settings are chosen.
constexpr D3DFORMAT kDisplayModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};

constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8,   D3DFMT_X8R8G8B8,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5,   D3DFMT_X1R5G5B5,
                                            D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2,   D3DFMT_X4R4G4B4,
                                            D3DFMT_A4R4G4B4, D3DFMT_A2B10G10R10};

// The first supported format ends up at the front of a combination's list, which is the one the
// best settings use: D32 if available, otherwise D24X8, and so on.
constexpr D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D32,   D3DFMT_D24X8,   D3DFMT_D16,
                                              D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1};

// Immediate presentation comes first, so the best settings don't wait for the retrace on a device
// that reports it; otherwise the default interval is in front.
constexpr UINT kPresentIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                      D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                      D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};

constexpr DWORD kLastMultisampleType = D3DMULTISAMPLE_16_SAMPLES;

} // namespace

// The device is released before the Direct3D object that made it. The tree needs no code here, as
// its unique pointers free it.
DisplayEnumeration::~DisplayEnumeration()
{
    if (device) device->Release();
    if (direct3d) direct3d->Release();
}

// Asked about each display mode the driver reports. A false keeps the mode out, and an adapter
// left without modes is dropped whole.
bool DisplayEnumeration::AcceptDisplayMode(const D3DDISPLAYMODE&)
{
    return true;
}
// Asked once the capabilities have been read and before any combination is tried, so a false skips
// all the work for that device type.
bool DisplayEnumeration::AcceptDevice(D3DDEVTYPE, const D3DCAPS9&)
{
    return true;
}
// Asked separately for full-screen and windowed use of the same format, so one can be refused and
// the other kept.
bool DisplayEnumeration::AcceptBackBufferFormat(D3DFORMAT, bool)
{
    return true;
}
// Asked only about formats that already work with the combination; if all are refused, the
// combination is dropped.
bool DisplayEnumeration::AcceptDepthStencilFormat(D3DFORMAT)
{
    return true;
}
bool DisplayEnumeration::AcceptMultisampleType(D3DMULTISAMPLE_TYPE)
{
    return true;
}
bool DisplayEnumeration::AcceptVertexProcessingType(VertexProcessingType)
{
    return true;
}
// Not asked about the default interval, which is listed regardless.
bool DisplayEnumeration::AcceptPresentInterval(UINT)
{
    return true;
}

// Builds the tree from the top down: each level fills its own list and returns E_ABORT when
// nothing usable is left, which the level above takes as "skip this one". Other failures end the
// whole enumeration and leave the adapters gathered so far. An empty tree still counts as success.
HRESULT DisplayEnumeration::Enumerate(IDirect3D9* newDirect3d)
{
    if (!newDirect3d) return E_FAIL;

    // A second enumeration starts from an empty tree on the new object.
    newDirect3d->AddRef();
    // The new object's reference is taken before the old one is dropped, so passing the object
    // already held cannot destroy it in between.
    if (direct3d) direct3d->Release();
    direct3d = newDirect3d;
    // This frees every combination, so pointers into the old tree must not be used after it.
    adapters.clear();

    try
    {
        const UINT adapterCount = direct3d->GetAdapterCount();
        for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal)
        {
            std::unique_ptr<AdapterInfo> adapter;
            const HRESULT hr = EnumerateAdapter(ordinal, adapter);
            // A skipped adapter leaves no gap: if ordinal 0 is skipped, ordinal 1 sits at index 0.
            // Use adapterOrdinal, not the index, when talking to Direct3D.
            if (hr == E_ABORT) continue;
            if (FAILED(hr)) return hr;
            adapters.push_back(std::move(adapter));
        }
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT DisplayEnumeration::EnumerateAdapter(UINT ordinal, std::unique_ptr<AdapterInfo>& adapter)
{
    adapter = std::make_unique<AdapterInfo>();
    adapter->adapterOrdinal = ordinal;
    direct3d->GetAdapterIdentifier(ordinal, 0, &adapter->identifier);
    // The description is shown as text: keep it terminated whatever the driver wrote.
    adapter->identifier.Description[sizeof(adapter->identifier.Description) - 1] = '\0';

    // accepted display modes of every display-mode format
    for (D3DFORMAT format : kDisplayModeFormats)
    {
        const UINT modeCount = direct3d->GetAdapterModeCount(ordinal, format);
        for (UINT index = 0; index < modeCount; ++index)
        {
            D3DDISPLAYMODE mode = {};
            const HRESULT hr = direct3d->EnumAdapterModes(ordinal, format, index, &mode);
            if (FAILED(hr)) return hr;
            if (AcceptDisplayMode(mode)) adapter->displayModes.push_back(mode);
        }
    }
    // Without a display mode there is no adapter format to combine, so the device types aren't
    // tried at all.
    if (adapter->displayModes.empty()) return E_ABORT;

    // device types with their combinations
    for (D3DDEVTYPE type : kDeviceTypes)
    {
        D3DCAPS9 caps = {};
        // Failing capabilities mean that this type is not available on the adapter, which is
        // normal and not an error.
        if (FAILED(direct3d->GetDeviceCaps(ordinal, type, &caps)) || !AcceptDevice(type, caps))
            continue;
        auto device = std::make_unique<DeviceInfo>();
        device->deviceType = type;
        device->caps = caps;
        const HRESULT hr = EnumerateDeviceCombos(*adapter, *device);
        if (hr == E_ABORT) continue;
        if (FAILED(hr)) return hr;
        adapter->devices.push_back(std::move(device));
    }
    return adapter->devices.empty() ? E_ABORT : S_OK;
}

// Tries each adapter format with each back buffer format, full-screen and then windowed. Two
// adapter formats give 2 x 11 x 2 = 44 checks, and only the pairs that the device supports become
// combinations.
HRESULT DisplayEnumeration::EnumerateDeviceCombos(const AdapterInfo& adapter, DeviceInfo& device)
{
    // distinct adapter formats in order of first occurrence
    std::vector<D3DFORMAT> adapterFormats;
    for (const D3DDISPLAYMODE& mode : adapter.displayModes)
        if (std::find(adapterFormats.begin(), adapterFormats.end(), mode.Format) ==
            adapterFormats.end())
            adapterFormats.push_back(mode.Format);

    for (D3DFORMAT adapterFormat : adapterFormats)
        for (D3DFORMAT backBufferFormat : kBackBufferFormats)
            for (bool windowed : {false, true})
            {
                if (FAILED(direct3d->CheckDeviceType(adapter.adapterOrdinal, device.deviceType,
                                                     adapterFormat, backBufferFormat,
                                                     windowed ? TRUE : FALSE)))
                    continue;
                if (!AcceptBackBufferFormat(backBufferFormat, windowed)) continue;
                auto combo = std::make_unique<DeviceCombo>();
                combo->adapterOrdinal = adapter.adapterOrdinal;
                combo->deviceType = device.deviceType;
                // The capabilities must be copied before the lists are filled, because the vertex
                // processing and present interval steps read them from the combination.
                combo->caps = device.caps;
                combo->adapterFormat = adapterFormat;
                combo->backBufferFormat = backBufferFormat;
                combo->windowed = windowed;

                // Each step runs only if the one before succeeded. One empty list is enough to
                // discard the combination, so whatever reaches the tree has at least one entry in
                // every list.
                HRESULT hr = EnumerateDepthStencilFormats(*combo);
                if (SUCCEEDED(hr)) hr = EnumerateMultisampleTypes(*combo);
                if (SUCCEEDED(hr)) hr = EnumerateVertexProcessingTypes(*combo);
                if (SUCCEEDED(hr)) hr = EnumeratePresentIntervals(*combo);
                if (hr == E_ABORT) continue;
                if (FAILED(hr)) return hr;
                device.combos.push_back(std::move(combo));
            }
    return device.combos.empty() ? E_ABORT : S_OK;
}

HRESULT DisplayEnumeration::EnumerateDepthStencilFormats(DeviceCombo& combo)
{
    // A format must work as a depth surface under the adapter format and also match the back
    // buffer format. The checks run in this order, so the accept method sees only usable formats.
    for (D3DFORMAT format : kDepthStencilFormats)
        if (SUCCEEDED(direct3d->CheckDeviceFormat(combo.adapterOrdinal, combo.deviceType,
                                                  combo.adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                                  D3DRTYPE_SURFACE, format)) &&
            SUCCEEDED(direct3d->CheckDepthStencilMatch(combo.adapterOrdinal, combo.deviceType,
                                                       combo.adapterFormat, combo.backBufferFormat,
                                                       format)) &&
            AcceptDepthStencilFormat(format))
            combo.depthStencilFormats.push_back(format);
    return combo.depthStencilFormats.empty() ? E_ABORT : S_OK;
}

HRESULT DisplayEnumeration::EnumerateMultisampleTypes(DeviceCombo& combo)
{
    // Counts in a DWORD because an enum cannot be incremented. The values run from 0 (none) to 16
    // samples, so none comes first in the list when it is accepted.
    for (DWORD value = D3DMULTISAMPLE_NONE; value <= kLastMultisampleType; ++value)
    {
        const auto type = static_cast<D3DMULTISAMPLE_TYPE>(value);
        DWORD qualityLevels = 0;
        if (SUCCEEDED(direct3d->CheckDeviceMultiSampleType(
                combo.adapterOrdinal, combo.deviceType, combo.backBufferFormat,
                combo.windowed ? TRUE : FALSE, type, &qualityLevels)) &&
            AcceptMultisampleType(type))
        {
            // The two lists run in parallel: the entry at an index in one belongs to the same
            // index in the other. The second holds the number of levels, so a count of 4 allows
            // qualities 0 to 3.
            combo.multisampleTypes.push_back(type);
            combo.multisampleQualities.push_back(qualityLevels);
        }
    }
    return combo.multisampleTypes.empty() ? E_ABORT : S_OK;
}

HRESULT DisplayEnumeration::EnumerateVertexProcessingTypes(DeviceCombo& combo)
{
    // offered in order of preference: pure hardware, hardware, mixed, software
    std::vector<VertexProcessingType> offered;
    // A device with hardware transform but without pure-device support offers hardware, mixed and
    // software, so hardware is in front. One without hardware transform offers software only.
    if (combo.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
    {
        if (combo.caps.DevCaps & D3DDEVCAPS_PUREDEVICE) offered.push_back(PURE_HARDWARE_VP);
        offered.push_back(HARDWARE_VP);
        offered.push_back(MIXED_VP);
    }
    offered.push_back(SOFTWARE_VP);

    for (VertexProcessingType type : offered)
        if (AcceptVertexProcessingType(type)) combo.vertexProcessingTypes.push_back(type);
    return combo.vertexProcessingTypes.empty() ? E_ABORT : S_OK;
}

HRESULT DisplayEnumeration::EnumeratePresentIntervals(DeviceCombo& combo)
{
    for (UINT interval : kPresentIntervals)
    {
        // a windowed swap chain cannot wait for more than one retrace
        if (combo.windowed &&
            (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
             interval == D3DPRESENT_INTERVAL_FOUR))
            continue;
        // The default interval is the value 0, so the bit test below could never find it. It is
        // added without a test, which also means this list is never empty.
        if (interval == D3DPRESENT_INTERVAL_DEFAULT)
        {
            combo.presentIntervals.push_back(interval);
            continue;
        }
        if ((combo.caps.PresentationIntervals & interval) && AcceptPresentInterval(interval))
            combo.presentIntervals.push_back(interval);
    }
    return combo.presentIntervals.empty() ? E_ABORT : S_OK;
}
