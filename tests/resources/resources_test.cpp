/*
 * Checks the built-in resource tables against fixed expectations: the main menu, the settings
 * dialog, the strings and the icon. Each is looked up by its id, and an id that is not there
 * yields an empty menu or a null string. Changing a resource means changing the matching numbers
 * here.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

TEST(ResourcesTest, MenuHoldsEveryCommandOnce)
{
    auto menu = resources::FindMenu(IDR_MAINMENU);
    ASSERT_FALSE(menu.empty());
    // A multiset keeps duplicates, so a command listed twice makes the comparison fail, where a
    // plain set would hide it.
    std::multiset<unsigned> ids;
    int popups = 0, separators = 0;
    for (const auto& entry : menu)
    {
        if (entry.kind == resources::MenuEntry::Kind::Item) ids.insert(entry.id);
        popups += entry.kind == resources::MenuEntry::Kind::Popup;
        separators += entry.kind == resources::MenuEntry::Kind::Separator;
    }
    // Six ids listed singly and the twenty from 40013 to 40032 make 26 items.
    std::multiset<unsigned> expected = {40006, 40009, 40035, 40036, 40037, ID_FILE_EXPORTGLTF};
    for (unsigned id = 40013; id <= 40032; ++id)
        expected.insert(id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(popups, 9); // File, Camera, Render States, Fill Mode, Filter, Min, Mag, Aniso, Mip
    EXPECT_EQ(separators, 5);
    EXPECT_TRUE(resources::FindMenu(999).empty());
}

TEST(ResourcesTest, DialogIsTheSettingsDialog)
{
    const resources::DialogTemplate* dialog = resources::FindDialog(IDD_DEVICESETTINGS);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->caption, "Direct3D Settings");
    EXPECT_STREQ(dialog->fontName, "Tahoma");
    EXPECT_EQ(dialog->fontSize, 8);
    EXPECT_EQ(dialog->width, 477);
    EXPECT_EQ(dialog->height, 154);
    int combos = 0, radios = 0, groups = 0;
    for (const auto& control : dialog->controls)
    {
        combos += control.kind == resources::DialogControl::Kind::DropDownList;
        radios += control.kind == resources::DialogControl::Kind::RadioButton;
        groups += control.kind == resources::DialogControl::Kind::GroupBox;
        // every control lies inside the dialog
        EXPECT_GE(control.x, 0);
        EXPECT_LE(control.x + control.width, dialog->width) << control.text;
        // The height of a drop-down list in a dialog template includes its opened list, which may
        // reach below the dialog, so the lower edge is checked for the other kinds only.
        if (control.kind != resources::DialogControl::Kind::DropDownList)
        {
            EXPECT_LE(control.y + control.height, dialog->height) << control.text;
        }
        if (control.kind == resources::DialogControl::Kind::DefaultPushButton)
        {
            EXPECT_EQ(control.id, 1);
        }
    }
    EXPECT_EQ(combos, 11); // 1001-1005 and 1009-1014
    EXPECT_EQ(radios, 2);
    EXPECT_EQ(groups, 3);
}

TEST(ResourcesTest, StringTableAndIcon)
{
    EXPECT_STREQ(resources::FindString(57601), "Open a mesh file for viewing.");
    EXPECT_STREQ(resources::FindString(40022), "Disable Filtering.");
    // 40006 is a menu command without a string, so a lookup for a valid command can still give
    // null.
    EXPECT_EQ(resources::FindString(40006), nullptr);
    EXPECT_EQ(resources::StringTable().size(), 20u);

    const resources::IconImage* icon = resources::FindIcon(IDI_MAINICON);
    ASSERT_NE(icon, nullptr);
    // The size is asserted before the pixels are read, because the code below walks 32 * 32 values
    // from the pointer.
    ASSERT_EQ(icon->width, 32);
    ASSERT_EQ(icon->height, 32);
    std::set<std::uint32_t> colours(icon->pixels, icon->pixels + 32 * 32);
    EXPECT_GE(colours.size(), 5u) << "a drawn image, not a flat square";
    // Alpha is the top byte of a pixel. The centre is row 16, column 16, at index 16 * 32 + 16 =
    // 528.
    EXPECT_EQ(icon->pixels[0] >> 24, 0u) << "transparent corner";
    EXPECT_EQ(icon->pixels[16 * 32 + 16] >> 24, 255u) << "opaque centre";
}

} // namespace
