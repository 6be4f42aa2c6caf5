// The program's resources as data: menu 101, icon 102, dialog 103 and the string table. The
// window layer builds its menus, dialogs and icons from these.
#pragma once

#include "resources/resource_ids.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace resources
{

// A menu is a flat list in reading order; depth 0 entries are the bar's popups, and every
// popup's children follow it one level deeper.
struct MenuEntry
{
    enum class Kind
    {
        Item,
        Separator,
        Popup
    };
    int depth;
    Kind kind;
    unsigned id; // command of an item; 0 for separators and popups
    const char* text;
};

// Controls of a dialog, placed in dialog units.
struct DialogControl
{
    enum class Kind
    {
        GroupBox,
        Label,
        DropDownList,
        RadioButton,
        PushButton,
        DefaultPushButton
    };
    Kind kind;
    int id; // -1 for labels and group boxes
    const char* text;
    int x, y, width, height;
};

struct DialogTemplate
{
    const char* caption;
    const char* fontName;
    int fontSize;
    int width, height; // dialog units
    std::span<const DialogControl> controls;
};

// A square image, 32-bit pixels with red in the lowest byte (R, G, B, A in memory order).
struct IconImage
{
    int width;
    int height;
    const std::uint32_t* pixels;
};

struct StringEntry
{
    unsigned id;
    const char* text;
};

// The resource with the id, or an empty span / null when there is none.
std::span<const MenuEntry> FindMenu(int id);
const DialogTemplate* FindDialog(int id);
const IconImage* FindIcon(int id);
// The string table's text for the id, or null.
const char* FindString(unsigned id);
std::span<const StringEntry> StringTable();

} // namespace resources
