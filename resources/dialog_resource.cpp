// Dialog 103: the device settings dialog, laid out in dialog units.
#include "resources/resources.h"

namespace resources
{
namespace
{

using Kind = DialogControl::Kind;

// Describes the dialog as a constant table, each row giving kind, id, text, x, y, width and
// height, which FindDialog hands out by id. Ids of -1 mark captions and frames that no code needs
// to find, while 1 and 2 are Win32's usual OK and Cancel. A drop-down's height of 100 runs past
// the rows below it (19 + 100 against the next at 37) because, by Win32 custom, it counts the
// opened list.
constexpr DialogControl kSettingsControls[] = {
    {Kind::GroupBox, -1, "Adapter and device", 7, 7, 230, 52},
    {Kind::Label, -1, "Display &Adapter:", 16, 21, 80, 8},
    {Kind::DropDownList, IDC_ADAPTER_COMBO, "", 100, 19, 128, 100},
    {Kind::Label, -1, "Render &Device:", 16, 39, 80, 8},
    {Kind::DropDownList, IDC_DEVICE_COMBO, "", 100, 37, 128, 100},

    {Kind::GroupBox, -1, "Display mode settings", 7, 64, 230, 83},
    {Kind::RadioButton, IDC_WINDOW, "&Windowed", 16, 77, 80, 10},
    {Kind::RadioButton, IDC_FULLSCREEN, "&Fullscreen", 100, 77, 80, 10},
    {Kind::Label, -1, "Adapter F&ormat:", 16, 96, 80, 8},
    {Kind::DropDownList, IDC_ADAPTERFORMAT_COMBO, "", 100, 94, 128, 100},
    {Kind::Label, -1, "&Resolution:", 16, 114, 80, 8},
    {Kind::DropDownList, IDC_RESOLUTION_COMBO, "", 100, 112, 128, 100},
    {Kind::Label, -1, "R&efresh Rate:", 16, 132, 80, 8},
    {Kind::DropDownList, IDC_REFRESHRATE_COMBO, "", 100, 130, 128, 100},

    {Kind::GroupBox, -1, "Device settings", 244, 7, 226, 120},
    {Kind::Label, -1, "&Back Buffer Format:", 253, 21, 96, 8},
    {Kind::DropDownList, IDC_BACKBUFFERFORMAT_COMBO, "", 352, 19, 110, 100},
    {Kind::Label, -1, "De&pth-Stencil Buffer Format:", 253, 39, 96, 8},
    {Kind::DropDownList, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, "", 352, 37, 110, 100},
    {Kind::Label, -1, "&Multisample Type:", 253, 57, 96, 8},
    {Kind::DropDownList, IDC_MULTISAMPLE_COMBO, "", 352, 55, 110, 100},
    {Kind::Label, -1, "Multisample &Quality:", 253, 75, 96, 8},
    {Kind::DropDownList, IDC_MULTISAMPLE_QUALITY_COMBO, "", 352, 73, 110, 100},
    {Kind::Label, -1, "&Vertex Processing:", 253, 93, 96, 8},
    {Kind::DropDownList, IDC_VERTEXPROCESSING_COMBO, "", 352, 91, 110, 100},
    {Kind::Label, -1, "Present &Interval:", 253, 111, 96, 8},
    {Kind::DropDownList, IDC_PRESENTINTERVAL_COMBO, "", 352, 109, 110, 100},

    {Kind::DefaultPushButton, 1, "OK", 364, 133, 50, 14},
    {Kind::PushButton, 2, "Cancel", 420, 133, 50, 14},
};

// The size leaves a margin of 7 units: the right-hand group ends at 244 + 226 = 470 of 477, and
// the buttons end at 133 + 14 = 147 of 154.
constexpr DialogTemplate kSettingsDialog = {
    "Direct3D Settings", "Tahoma", 8, 477, 154, kSettingsControls,
};

} // namespace

// The template has static storage, so the caller must not free it; other ids give nullptr.
const DialogTemplate* FindDialog(int id)
{
    return id == IDD_DEVICESETTINGS ? &kSettingsDialog : nullptr;
}

} // namespace resources
