// Menus built from the program's menu resource: loading, attaching to a window, check marks
// and enabled state. Dear ImGui draws the attached menu as the window's menu bar.
#pragma once

#include "platform/types/win32_types.h"

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_STRING = 0x0000;

// Builds a new menu from a menu resource; none for an unknown resource.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
// Attaches the menu to the window as its menu bar (none: removes it); the client area shrinks
// by the menu bar's height.
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
// Frees the menu; a window showing it loses its menu bar.
BOOL DestroyMenu(HMENU menu);
// Radio-checks one item of the range first..last and clears the others of that range, which
// must lie in one popup. FALSE when the item is not found.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// Sets or clears the check mark; returns the previous state (MF_CHECKED or MF_UNCHECKED), or
// -1 (as DWORD) when the item does not exist.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// MF_ENABLED, or MF_GRAYED / MF_DISABLED: returns the previous state, or -1 when not found.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
// State of an item by command or position: MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_SEPARATOR,
// MF_POPUP bits; -1 (as UINT) when not found.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);

// Queries of the menu model.
int GetMenuItemCount(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
// Command id of the item at the position; -1 (as UINT) for popups and missing items.
UINT GetMenuItemID(HMENU menu, int position);
// Copies the item's text (with its '&'); returns the characters copied, or the length when
// text is null.
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int maxCount, UINT flags);

// Building menus at run time. A new, empty popup menu.
HMENU CreatePopupMenu();
// Appends an item: MF_STRING with its command id, MF_SEPARATOR, or MF_POPUP with the popup's
// handle in place of the id; MF_CHECKED and MF_GRAYED set its state. FALSE for an unknown menu
// or popup.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
// As AppendMenuA, before the item at the position (MF_BYPOSITION) or with the command id; a
// position past the end appends.
BOOL InsertMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
// Removes the item; a popup goes with its menu. FALSE when not found.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
