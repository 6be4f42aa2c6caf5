// The resource records the window layer builds menus, dialogs and icons from, and the table
// through which it finds a program's resources by id. A program installs its table before it
// makes windows (SetResourceTable), as Windows finds the resources linked into a module; without
// one, LoadMenuA, DialogBoxParamA and LoadIconA find nothing.
#pragma once

#include <cstdint>
#include <span>

namespace win32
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

// Where the window layer looks resources up; each function answers an empty span or null for
// an id it does not have.
struct ResourceTable
{
    std::span<const MenuEntry> (*findMenu)(int id);
    const DialogTemplate* (*findDialog)(int id);
    const IconImage* (*findIcon)(int id);
};

void SetResourceTable(const ResourceTable& table);

namespace detail
{
// The installed table's answers (empty or null before a table is installed).
std::span<const MenuEntry> FindMenuResource(int id);
const DialogTemplate* FindDialogResource(int id);
const IconImage* FindIconResource(int id);
} // namespace detail

} // namespace win32
