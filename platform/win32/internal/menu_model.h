// The model behind a menu handle, for the menu bar view and for tests: the items of each popup
// with their state, and the pick of an item as the user makes it.
// Internal to the window layer (platform/win32).
#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <vector>

namespace win32
{

// Height of the menu bar in pixels; the client area starts below it.
inline constexpr int kMenuBarHeight = 19;

struct MenuItem
{
    enum class Kind
    {
        Item,
        Separator,
        Popup
    };
    Kind kind = Kind::Item;
    UINT id = 0;
    std::string text; // with its '&' mnemonic
    bool checked = false;
    bool radio = false; // checked by CheckMenuRadioItem: shown as a radio mark
    bool grayed = false;
    bool disabled = false;
    HMENU submenu = nullptr;
};

struct Menu
{
    HMENU handle = nullptr;
    std::vector<MenuItem> items;
};

Menu* FindMenu(HMENU handle);

// The user picks the item with the command id in the window's menu bar: WM_COMMAND is posted
// unless the item is greyed or disabled. False when nothing was posted.
bool ChooseMenuItem(HWND window, UINT id);

// Opens (or, with -1, closes) a popup of the window's menu bar as a click or a mnemonic would;
// the menu bar shows it on its next frame.
void OpenMenuPopup(HWND window, int position);
// The position of the bar's popup that is open, or -1.
int OpenMenuPopupPosition(HWND window);

} // namespace win32
