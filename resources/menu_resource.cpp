// Menu 101: the main window's menu bar.
#include "resources/resources.h"

namespace resources
{
namespace
{

using Kind = MenuEntry::Kind;

// Holds the menu tree as a flat list in display order, which FindMenu returns by id. The first
// number is the nesting depth: a popup owns the entries after it that are one level deeper, until
// the depth falls back, so "Mi&nification" at depth 2 owns the four filter items at depth 3.
// Moving a row can therefore change its parent. Popups and separators carry command 0, and & marks
// the mnemonic letter.
constexpr MenuEntry kMainMenu[] = {
    {0, Kind::Popup, 0, "&File"},
    {1, Kind::Item, ID_FILE_OPEN, "&Open"},
    {1, Kind::Separator, 0, ""},
    {1, Kind::Item, ID_FILE_CHANGEDEVICE, "&Change Device"},
    {1, Kind::Separator, 0, ""},
    {1, Kind::Item, ID_FILE_EXIT, "E&xit"},
    {1, Kind::Separator, 0, ""},
    {1, Kind::Item, ID_FILE_EXPORTGLTF, "&Export glTF..."},
    {0, Kind::Popup, 0, "&Camera"},
    {1, Kind::Item, ID_CAMERA_FIRSTPERSON, "&First Person Mode"},
    {1, Kind::Item, ID_CAMERA_ORBIT, "&Orbit Mode"},
    {0, Kind::Popup, 0, "&Render States"},
    {1, Kind::Popup, 0, "&Fill Mode"},
    {2, Kind::Item, ID_FILLMODE_SOLID, "&Solid"},
    {2, Kind::Item, ID_FILLMODE_WIREFRAME, "&Wireframe"},
    {1, Kind::Separator, 0, ""},
    {1, Kind::Popup, 0, "F&ilter"},
    {2, Kind::Popup, 0, "Mi&nification"},
    {3, Kind::Item, ID_MINFILTER_NONE, "&None"},
    {3, Kind::Item, ID_MINFILTER_POINT, "&Point"},
    {3, Kind::Item, ID_MINFILTER_LINEAR, "&Linear"},
    {3, Kind::Item, ID_MINFILTER_ANISOTROPIC, "&Anisotropic"},
    {2, Kind::Popup, 0, "&Magnification"},
    {3, Kind::Item, ID_MAGFILTER_NONE, "&None"},
    {3, Kind::Item, ID_MAGFILTER_POINT, "&Point"},
    {3, Kind::Item, ID_MAGFILTER_LINEAR, "&Linear"},
    {3, Kind::Item, ID_MAGFILTER_ANISOTROPIC, "&Anisotropic"},
    {2, Kind::Separator, 0, ""},
    {2, Kind::Popup, 0, "&Set Max Anisotropy"},
    {3, Kind::Item, ID_ANISOTROPY_1, "&1"},
    {3, Kind::Item, ID_ANISOTROPY_2, "&2"},
    {3, Kind::Item, ID_ANISOTROPY_4, "&4"},
    {3, Kind::Item, ID_ANISOTROPY_8, "&8"},
    {3, Kind::Item, ID_ANISOTROPY_16, "&16"},
    {3, Kind::Item, ID_ANISOTROPY_32, "&32"},
    {3, Kind::Item, ID_ANISOTROPY_64, "&64"},
    {1, Kind::Popup, 0, "&Mip Filter"},
    {2, Kind::Item, ID_MIPFILTER_NONE, "&None"},
    {2, Kind::Item, ID_MIPFILTER_POINT, "&Point"},
    {2, Kind::Item, ID_MIPFILTER_LINEAR, "&Linear"},
};

} // namespace

// The span points at static data and stays good for the whole run. An unknown id gives an empty
// span, so callers test for emptiness rather than null.
std::span<const MenuEntry> FindMenu(int id)
{
    if (id == IDR_MAINMENU) return kMainMenu;
    return {};
}

} // namespace resources
