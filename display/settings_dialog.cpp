// The settings dialog's cascade: each box's selection refills the boxes below it through a
// posted CBN_SELCHANGE, one level per message, and selects in each the entry matching the copy.
#include "display/settings_dialog.h"

#include "display/display_names.h"
#include "resources/resource_ids.h"

#include <cstdio>

namespace
{

// Texts are formatted into buffers of this size, always terminated.
constexpr int kTextSize = 50;
// Texts of this length or longer are never compared for uniqueness.
constexpr LRESULT kCompareLimit = 255;

// Packs a resolution into one item value, width in the low word and height in the high word;
// ResolutionChosen unpacks it with LOWORD and HIWORD. 1280 x 720 becomes 720 * 65536 + 1280 =
// 47187200. Each side must fit in 16 bits.
LPARAM ResolutionValue(UINT width, UINT height)
{
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)));
}

} // namespace

// Runs the dialog modally and returns the id of the button that closed it, or the failure value of
// DialogBoxParamA. The choices go into the settings member while the dialog is open, also when it
// is then cancelled, so the caller has to look at the result before using them. The enumeration is
// borrowed: the boxes hold raw pointers into its tree, which must stay unchanged until this
// returns.
INT_PTR DisplaySettingsDialog::Show(DisplayEnumeration* shownEnumeration,
                                    const DisplaySettings& initialSettings, HWND owner)
{
    enumeration = shownEnumeration;
    settings = initialSettings;
    const INT_PTR result =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DEVICESETTINGS), owner,
                        SettingsDialogProcedure, reinterpret_cast<LPARAM>(this));
    dialogWindow = nullptr;
    return result;
}

INT_PTR CALLBACK SettingsDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Show passes its object as the creation parameter, which arrives only with WM_INITDIALOG; it
    // is stored in the window so that later messages can find it.
    if (message == WM_INITDIALOG) SetWindowLongA(window, GWL_USERDATA, lParam);
    auto* dialog = reinterpret_cast<DisplaySettingsDialog*>(GetWindowLongA(window, GWL_USERDATA));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored
    // yet; 0 leaves them to the default handling.
    if (!dialog) return 0;
    return dialog->HandleMessage(window, message, wParam, lParam);
}

// Sends each selection change to the handler of its box. Handlers read the boxes' present state
// rather than the message, so a repeated or late notification only redoes the same work.
INT_PTR DisplaySettingsDialog::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
    {
        InitDialog(window);
        return 1;
    }
    if (message != WM_COMMAND) return 0;

    const int id = LOWORD(wParam);
    const bool selectionChanged = HIWORD(wParam) == CBN_SELCHANGE;
    switch (id)
    {
    case IDOK:
    case IDCANCEL:
        EndDialog(dialogWindow, id);
        break;
    case IDC_WINDOW:
    case IDC_FULLSCREEN:
        WindowedOrFullscreenChosen();
        break;
    default:
        // Combo boxes also report focus changes and the opening or closing of their lists through
        // WM_COMMAND; those must not refill anything.
        if (!selectionChanged) break;
        switch (id)
        {
        case IDC_ADAPTER_COMBO:
            AdapterChosen();
            break;
        case IDC_DEVICE_COMBO:
            DeviceTypeChosen();
            break;
        case IDC_ADAPTERFORMAT_COMBO:
            AdapterFormatChosen();
            break;
        case IDC_RESOLUTION_COMBO:
            ResolutionChosen();
            break;
        case IDC_REFRESHRATE_COMBO:
            RefreshRateChosen();
            break;
        case IDC_BACKBUFFERFORMAT_COMBO:
            BackBufferFormatChosen();
            break;
        case IDC_DEPTHSTENCILBUFFERFORMAT_COMBO:
            // No box depends on this one, so the value is stored directly and the cascade ends
            // here. The same holds for quality, vertex processing and present interval.
            Current().depthStencilFormat =
                static_cast<D3DFORMAT>(SelectedValue(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO));
            break;
        case IDC_MULTISAMPLE_COMBO:
            MultisampleTypeChosen();
            break;
        case IDC_MULTISAMPLE_QUALITY_COMBO:
            Current().multisampleQuality =
                static_cast<DWORD>(SelectedValue(IDC_MULTISAMPLE_QUALITY_COMBO));
            break;
        case IDC_VERTEXPROCESSING_COMBO:
            Current().vertexProcessingType =
                static_cast<VertexProcessingType>(SelectedValue(IDC_VERTEXPROCESSING_COMBO));
            break;
        case IDC_PRESENTINTERVAL_COMBO:
            Current().presentInterval = static_cast<UINT>(SelectedValue(IDC_PRESENTINTERVAL_COMBO));
            break;
        }
    }
    return 1;
}

void DisplaySettingsDialog::InitDialog(HWND window)
{
    // Must come first, because Box looks up every control through this handle.
    dialogWindow = window;
    // Without an enumeration the adapter box stays empty, nothing is posted and the cascade never
    // starts.
    if (enumeration)
        for (const auto& adapter : enumeration->adapters)
            AddEntry(IDC_ADAPTER_COMBO, adapter->identifier.Description,
                     reinterpret_cast<LPARAM>(adapter.get()),
                     adapter->adapterOrdinal == Current().adapterOrdinal);
    SelectFirst(IDC_ADAPTER_COMBO);
}

// First level of the cascade. A null adapter means that nothing is selected. The enumeration needs
// no check after that, since InitDialog fills the box only when there is one.
void DisplaySettingsDialog::AdapterChosen()
{
    const AdapterInfo* adapter = SelectedAdapter();
    if (!adapter) return;
    Current().adapterOrdinal = adapter->adapterOrdinal;
    // windowed use runs in the chosen adapter's desktop mode
    if (settings.windowed && enumeration->direct3d)
    {
        D3DDISPLAYMODE desktop = {};
        // If the query fails, the previous display mode stays in place.
        if (SUCCEEDED(
                enumeration->direct3d->GetAdapterDisplayMode(adapter->adapterOrdinal, &desktop)))
            Current().displayMode = desktop;
    }

    ClearBox(IDC_DEVICE_COMBO);
    for (const auto& device : adapter->devices)
        AddEntry(IDC_DEVICE_COMBO, DeviceTypeName(device->deviceType),
                 reinterpret_cast<LPARAM>(device.get()),
                 device->deviceType == Current().deviceType);
    SelectFirst(IDC_DEVICE_COMBO);
}

// Stores the device type, offers only the window modes that the device has combinations for, and
// continues the cascade with a direct call instead of a posted message.
void DisplaySettingsDialog::DeviceTypeChosen()
{
    const DeviceInfo* device = SelectedDevice();
    if (!device) return;
    Current().deviceType = device->deviceType;

    bool hasWindowed = false;
    bool hasFullscreen = false;
    // The conditional picks which of the two flags is set to true.
    for (const auto& combo : device->combos)
        (combo->windowed ? hasWindowed : hasFullscreen) = true;
    EnableWindow(GetDlgItem(dialogWindow, IDC_WINDOW), hasWindowed ? TRUE : FALSE);
    EnableWindow(GetDlgItem(dialogWindow, IDC_FULLSCREEN), hasFullscreen ? TRUE : FALSE);
    // Windowed use stays checked only if it was current and this device supports it; otherwise the
    // choice moves to full-screen.
    CheckRadioButton(dialogWindow, IDC_WINDOW, IDC_FULLSCREEN,
                     settings.windowed && hasWindowed ? IDC_WINDOW : IDC_FULLSCREEN);
    WindowedOrFullscreenChosen();
}

// Makes the half that matches the radio buttons current. Adapter and device type are written again
// because the earlier handlers stored them in the half that was current then, which may be the
// other one.
void DisplaySettingsDialog::WindowedOrFullscreenChosen()
{
    const AdapterInfo* adapter = SelectedAdapter();
    const DeviceInfo* device = SelectedDevice();
    if (!adapter || !device) return;

    if (IsDlgButtonChecked(dialogWindow, IDC_WINDOW) == BST_CHECKED)
    {
        // windowed use shows the desktop's format, resolution and rate, and they cannot change
        settings.windowed = true;
        DeviceSettings& half = settings.windowedSettings;
        half.adapterOrdinal = adapter->adapterOrdinal;
        half.deviceType = device->deviceType;
        char text[kTextSize];

        ClearBox(IDC_ADAPTERFORMAT_COMBO);
        // The entry is added as a match, so it is selected and its notification posted; that
        // message makes AdapterFormatChosen fill the back-buffer formats.
        AddEntry(IDC_ADAPTERFORMAT_COMBO, FormatName(half.displayMode.Format),
                 half.displayMode.Format, true);
        EnableWindow(Box(IDC_ADAPTERFORMAT_COMBO), FALSE);

        ClearBox(IDC_RESOLUTION_COMBO);
        std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(half.displayMode.Width),
                      static_cast<int>(half.displayMode.Height));
        // The notifications from this box and the refresh rate box have no effect, because their
        // handlers return at once in windowed use.
        AddEntry(IDC_RESOLUTION_COMBO, text,
                 ResolutionValue(half.displayMode.Width, half.displayMode.Height), true);
        EnableWindow(Box(IDC_RESOLUTION_COMBO), FALSE);

        ClearBox(IDC_REFRESHRATE_COMBO);
        std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(half.displayMode.RefreshRate));
        AddEntry(IDC_REFRESHRATE_COMBO, text, half.displayMode.RefreshRate, true);
        EnableWindow(Box(IDC_REFRESHRATE_COMBO), FALSE);
        return;
    }

    settings.windowed = false;
    DeviceSettings& half = settings.fullscreenSettings;
    half.adapterOrdinal = adapter->adapterOrdinal;
    half.deviceType = device->deviceType;
    ClearBox(IDC_ADAPTERFORMAT_COMBO);
    // Several combinations can share an adapter format and differ in back-buffer format or
    // windowed use, so the entries are added as unique.
    for (const auto& combo : device->combos)
        AddEntry(IDC_ADAPTERFORMAT_COMBO, FormatName(combo->adapterFormat), combo->adapterFormat,
                 combo->adapterFormat == half.displayMode.Format, true);
    SelectFirst(IDC_ADAPTERFORMAT_COMBO);
    // The windowed branch disables these three boxes, so they have to be enabled again here.
    EnableWindow(Box(IDC_ADAPTERFORMAT_COMBO), TRUE);
    EnableWindow(Box(IDC_RESOLUTION_COMBO), TRUE);
    EnableWindow(Box(IDC_REFRESHRATE_COMBO), TRUE);
}

// Full-screen use first stores the format and lists its resolutions. Both modes then list the
// back-buffer formats that the device combines with that adapter format.
void DisplaySettingsDialog::AdapterFormatChosen()
{
    if (!settings.windowed)
    {
        const AdapterInfo* adapter = SelectedAdapter();
        if (!adapter) return;
        DeviceSettings& half = Current();
        half.displayMode.Format = static_cast<D3DFORMAT>(SelectedValue(IDC_ADAPTERFORMAT_COMBO));
        ClearBox(IDC_RESOLUTION_COMBO);
        char text[kTextSize];
        for (const D3DDISPLAYMODE& mode : adapter->displayModes)
        {
            if (mode.Format != half.displayMode.Format) continue;
            std::snprintf(text, sizeof text, "%d x %d", static_cast<int>(mode.Width),
                          static_cast<int>(mode.Height));
            // A resolution occurs once per refresh rate in the mode list: 1024 x 768 at 60 and at
            // 75 Hz gives one entry here and two in the refresh rate box.
            AddEntry(IDC_RESOLUTION_COMBO, text, ResolutionValue(mode.Width, mode.Height),
                     mode.Width == half.displayMode.Width && mode.Height == half.displayMode.Height,
                     true);
        }
        SelectFirst(IDC_RESOLUTION_COMBO);
    }

    const DeviceInfo* device = SelectedDevice();
    if (!device) return;
    const DeviceSettings& half = Current();
    ClearBox(IDC_BACKBUFFERFORMAT_COMBO);
    // The filter uses the current windowed flag and adapter format, the same conditions FindCombo
    // applies later, so an entry listed here can be found again as a combination.
    for (const auto& combo : device->combos)
        if (combo->windowed == settings.windowed && combo->adapterFormat == half.displayMode.Format)
            AddEntry(IDC_BACKBUFFERFORMAT_COMBO, FormatName(combo->backBufferFormat),
                     combo->backBufferFormat, combo->backBufferFormat == half.backBufferFormat,
                     true);
    SelectFirst(IDC_BACKBUFFERFORMAT_COMBO);
}

// Stores the size and lists the refresh rates of the modes with exactly this format, width and
// height. Windowed use returns early to keep the desktop's values.
void DisplaySettingsDialog::ResolutionChosen()
{
    if (settings.windowed) return;
    const AdapterInfo* adapter = SelectedAdapter();
    if (!adapter) return;
    DeviceSettings& half = Current();
    const LPARAM resolution = SelectedValue(IDC_RESOLUTION_COMBO);
    half.displayMode.Width = LOWORD(resolution);
    half.displayMode.Height = HIWORD(resolution);

    const auto adapterFormat = static_cast<D3DFORMAT>(SelectedValue(IDC_ADAPTERFORMAT_COMBO));
    ClearBox(IDC_REFRESHRATE_COMBO);
    char text[kTextSize];
    for (const D3DDISPLAYMODE& mode : adapter->displayModes)
    {
        if (mode.Format != adapterFormat || mode.Width != half.displayMode.Width ||
            mode.Height != half.displayMode.Height)
            continue;
        std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(mode.RefreshRate));
        AddEntry(IDC_REFRESHRATE_COMBO, text, mode.RefreshRate,
                 mode.RefreshRate == half.displayMode.RefreshRate, true);
    }
    SelectFirst(IDC_REFRESHRATE_COMBO);
}

void DisplaySettingsDialog::RefreshRateChosen()
{
    if (settings.windowed) return;
    Current().displayMode.RefreshRate = static_cast<UINT>(SelectedValue(IDC_REFRESHRATE_COMBO));
}

// Looks up the combination that the two selected formats name and refills the four boxes that
// depend on it. Only the back-buffer format is stored here; the other fields are still needed to
// find the matching entries, and each is updated when its own box's notification arrives.
void DisplaySettingsDialog::BackBufferFormatChosen()
{
    const DeviceInfo* device = SelectedDevice();
    if (!device) return;
    const DeviceCombo* combo =
        FindCombo(*device, static_cast<D3DFORMAT>(SelectedValue(IDC_ADAPTERFORMAT_COMBO)),
                  static_cast<D3DFORMAT>(SelectedValue(IDC_BACKBUFFERFORMAT_COMBO)));
    if (!combo) return;
    DeviceSettings& half = Current();
    half.backBufferFormat = combo->backBufferFormat;

    RefillList(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, combo->depthStencilFormats, FormatName,
               half.depthStencilFormat);
    RefillList(IDC_MULTISAMPLE_COMBO, combo->multisampleTypes, MultisampleTypeName,
               half.multisampleType);
    RefillList(IDC_VERTEXPROCESSING_COMBO, combo->vertexProcessingTypes, VertexProcessingTypeName,
               half.vertexProcessingType);
    RefillList(IDC_PRESENTINTERVAL_COMBO, combo->presentIntervals, PresentIntervalName,
               half.presentInterval);
}

// Stores the type, then offers the quality levels that the combination supports for it. The
// formats come from the settings, not the boxes, so the handlers above must have stored them
// already.
void DisplaySettingsDialog::MultisampleTypeChosen()
{
    DeviceSettings& half = Current();
    half.multisampleType = static_cast<D3DMULTISAMPLE_TYPE>(SelectedValue(IDC_MULTISAMPLE_COMBO));
    const DeviceInfo* device = SelectedDevice();
    if (!device) return;
    const DeviceCombo* combo = FindCombo(*device, half.displayMode.Format, half.backBufferFormat);
    if (!combo) return;

    // the quality count belongs to the type at the same position
    DWORD qualities = 0;
    for (size_t i = 0; i < combo->multisampleTypes.size(); ++i)
        if (combo->multisampleTypes[i] == half.multisampleType)
        {
            qualities = combo->multisampleQualities[i];
            break;
        }

    ClearBox(IDC_MULTISAMPLE_QUALITY_COMBO);
    char text[kTextSize];
    // Levels count from 0, so a count of 3 offers 0, 1 and 2. A stored quality of 4 would then
    // match nothing, and SelectFirst would choose 0. If the type was not found the count is 0 and
    // the box stays empty.
    for (DWORD quality = 0; quality < qualities; ++quality)
    {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(quality));
        AddEntry(IDC_MULTISAMPLE_QUALITY_COMBO, text, quality, quality == half.multisampleQuality);
    }
    SelectFirst(IDC_MULTISAMPLE_QUALITY_COMBO);
}

// With no selection SelectedValue gives 0, which becomes a null pointer here and in
// SelectedDevice; callers rely on that.
const AdapterInfo* DisplaySettingsDialog::SelectedAdapter()
{
    return reinterpret_cast<const AdapterInfo*>(SelectedValue(IDC_ADAPTER_COMBO));
}

const DeviceInfo* DisplaySettingsDialog::SelectedDevice()
{
    return reinterpret_cast<const DeviceInfo*>(SelectedValue(IDC_DEVICE_COMBO));
}

// Returns a pointer owned by the device's list, or null if no combination fits the two formats and
// the current windowed flag.
const DeviceCombo* DisplaySettingsDialog::FindCombo(const DeviceInfo& device,
                                                    D3DFORMAT adapterFormat,
                                                    D3DFORMAT backBufferFormat) const
{
    for (const auto& combo : device.combos)
        if (combo->windowed == settings.windowed && combo->adapterFormat == adapterFormat &&
            combo->backBufferFormat == backBufferFormat)
            return combo.get();
    return nullptr;
}

// Refills a box from one list of a combination. The list's order, which is the order of
// preference, decides the fallback: if the current value is not in it, the first entry is chosen.
template <typename T>
void DisplaySettingsDialog::RefillList(int id, const std::vector<T>& values, const char* (*name)(T),
                                       T current)
{
    ClearBox(id);
    for (T value : values)
        AddEntry(id, name(value), static_cast<LPARAM>(value), value == current);
    SelectFirst(id);
}

HWND DisplaySettingsDialog::Box(int id)
{
    return GetDlgItem(dialogWindow, id);
}

void DisplaySettingsDialog::ClearBox(int id)
{
    SendMessageA(Box(id), CB_RESETCONTENT, 0, 0);
}

// Adds a text with its value and selects it if it matches the settings. With unique set, a text
// that is already listed is left out, value and selection included, so equal texts must stand for
// equal values.
void DisplaySettingsDialog::AddEntry(int id, const char* text, LPARAM value, bool matches,
                                     bool unique)
{
    HWND box = Box(id);
    if (unique)
    {
        const LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
        for (LRESULT index = 0; index < count; ++index)
        {
            const LRESULT length = SendMessageA(box, CB_GETLBTEXTLEN, index, 0);
            // A negative length is an error. The longest text that is read has 254 characters,
            // which with its terminator fits the 256-byte buffer.
            if (length < 0 || length >= kCompareLimit) continue;
            char listed[kCompareLimit + 1] = {};
            SendMessageA(box, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(listed));
            if (lstrcmpA(listed, text) == 0) return;
        }
    }
    const LRESULT index = SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index < 0) return;
    // The value goes to the index that CB_ADDSTRING returned, because a sorted box may not insert
    // at the end.
    SendMessageA(box, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
    if (matches) SelectAndNotify(id, static_cast<int>(index));
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so one is posted by hand in the layout that HandleMessage
// unpacks. Posting instead of sending lets the running handler finish filling its boxes before the
// next level reads them.
void DisplaySettingsDialog::SelectAndNotify(int id, int index)
{
    HWND box = Box(id);
    SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    PostMessageA(dialogWindow, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
}

// Call this after filling a box. It acts only if no entry matched, so that a box with entries
// always has a selection and the cascade goes on; an empty box posts nothing.
void DisplaySettingsDialog::SelectFirst(int id)
{
    HWND box = Box(id);
    if (SendMessageA(box, CB_GETCURSEL, 0, 0) == CB_ERR && SendMessageA(box, CB_GETCOUNT, 0, 0) > 0)
        SelectAndNotify(id, 0);
}

// Gives 0 when nothing is selected, which callers receive as a null pointer, D3DFMT_UNKNOWN or a
// zero number, depending on the box.
LPARAM DisplaySettingsDialog::SelectedValue(int id)
{
    HWND box = Box(id);
    const LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return 0;
    return SendMessageA(box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}
