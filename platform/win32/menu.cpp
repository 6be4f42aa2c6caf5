// Menus as a model: popups, items with ids, check marks and enabled state, built from the
// menu resource. The menu bar view reads this model and reports picks through ChooseMenuItem.
#include "platform/host/window_registry.h"
#include "platform/win32/internal/menu_model.h"
#include "platform/win32/internal/window_table.h"
#include "platform/win32/win32_resources.h"

#include <unordered_map>

namespace win32
{
namespace
{

// Keeps each menu in one table keyed by handle, and runs the lookups and edits of the menu calls
// on it. A popup is a menu of its own that its parent item names by handle, so a tree is walked by
// going back through FindMenu at each level. Calls that address an item go through FindItem, by
// position in one menu or by command id through the popups below it. SetMenu and DestroyMenu also
// change window records, and UpdateMenuBar then tells the window when its client area changes.
struct MenuTables
{
    std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    ULONG_PTR nextHandle = 0x50000;
};

MenuTables& GetMenus()
{
    static MenuTables tables;
    return tables;
}

// Handles go up by 4 and are not handed out again, so the handle of a destroyed menu fails in
// FindMenu instead of reaching a newer menu.
HMENU NewMenu()
{
    MenuTables& tables = GetMenus();
    HMENU handle = reinterpret_cast<HMENU>(tables.nextHandle);
    tables.nextHandle += 4;
    auto menu = std::make_unique<Menu>();
    menu->handle = handle;
    // The table owns the menu through a pointer, so a Menu* stays valid while other menus are
    // added; LoadMenuA relies on this when it makes a popup while holding the parent.
    tables.menus[handle] = std::move(menu);
    return handle;
}

// The menu holding the item, and the item, by command (searching popups too) or by position.
MenuItem* FindItem(HMENU handle, UINT item, UINT flags, Menu** holder = nullptr, int depth = 0)
{
    Menu* menu = FindMenu(handle);
    // The depth limit ends the search even when popups contain each other in a circle.
    if (!menu || depth > 16) return nullptr;
    // A position counts in this menu alone; popups are not entered.
    if (flags & MF_BYPOSITION)
    {
        if (item >= menu->items.size()) return nullptr;
        if (holder) *holder = menu;
        return &menu->items[item];
    }
    for (MenuItem& entry : menu->items)
    {
        // Only plain items match a command id. Separators and popups can be reached by position
        // only, so a separator's id of 0 is not mistaken for a command.
        if (entry.kind == MenuItem::Kind::Item && entry.id == item)
        {
            if (holder) *holder = menu;
            return &entry;
        }
        if (entry.kind == MenuItem::Kind::Popup)
            if (MenuItem* found = FindItem(entry.submenu, item, flags, holder, depth + 1))
                return found;
    }
    return nullptr;
}

void UpdateMenuBar(HWND window)
{
    detail::Window* record = detail::FindWindowRecord(window);
    host::HostWindow* host = host::FindHostWindow(window);
    if (!record || !host) return;
    int height = FindMenu(record->menu) ? kMenuBarHeight : 0;
    // Swapping one menu for another leaves the height as it was, so no size is reported.
    if (host->menuBarHeight == height) return;
    // Stored before the report, because the window's procedure may run during it and should find
    // the new height.
    host->menuBarHeight = height;
    // the client area changed: the window hears of it as after a frame change
    detail::ReportCurrentSize(*record, true);
}

} // namespace

Menu* FindMenu(HMENU handle)
{
    if (!handle) return nullptr;
    auto& menus = GetMenus().menus;
    auto found = menus.find(handle);
    return found == menus.end() ? nullptr : found->second.get();
}

// The command is posted, not sent, so its handler runs later from the message loop. The search
// uses the whole id, but the message carries its low 16 bits; the zero high word marks a menu as
// the source.
bool ChooseMenuItem(HWND window, UINT id)
{
    detail::Window* record = detail::FindWindowRecord(window);
    if (!record) return false;
    MenuItem* item = FindItem(record->menu, id, MF_BYCOMMAND);
    if (!item || item->grayed || item->disabled) return false;
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return true;
}

namespace detail
{

// "&Save && E&xit" becomes "Save & Exit"; a lone '&' at the end is dropped.
std::string StripMnemonic(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '&')
            plain += text[i];
        else if (i + 1 < text.size() && text[i + 1] == '&')
            plain += text[++i];
    }
    return plain;
}

// Takes the first single '&': "A && &b" gives 'B', since the doubled mark is skipped as a pair. A
// trailing '&' has no letter after it and gives 0. Only a to z are raised to upper case.
int MnemonicOf(const std::string& text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&')
        {
            if (text[i + 1] == '&')
            {
                ++i;
                continue;
            }
            char c = text[i + 1];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            return static_cast<unsigned char>(c);
        }
    return 0;
}

} // namespace detail
} // namespace win32

using namespace win32;

HMENU LoadMenuA(HINSTANCE, LPCSTR name)
{
    // Only numeric resource ids are looked up; a name given as a string loads nothing.
    if (!IS_INTRESOURCE(name)) return nullptr;
    auto entries = detail::FindMenuResource(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    if (entries.empty()) return nullptr;

    // build the tree: a stack of the menus open at each depth
    HMENU root = NewMenu();
    std::vector<HMENU> open{root};
    for (const MenuEntry& entry : entries)
    {
        std::size_t depth = static_cast<std::size_t>(entry.depth) + 1;
        // An entry deeper than the popups now open has no parent and is left out.
        if (depth > open.size()) continue;
        // Closes the popups below this entry's level. For depths 0 (popup), 1 (item), 0 (popup),
        // the stack is root, then root and the first popup, then cut back to root, so the second
        // popup lands beside the first.
        open.resize(depth);
        Menu* parent = FindMenu(open.back());
        MenuItem item;
        item.text = entry.text;
        item.id = entry.id;
        switch (entry.kind)
        {
        case MenuEntry::Kind::Item:
            item.kind = MenuItem::Kind::Item;
            break;
        case MenuEntry::Kind::Separator:
            item.kind = MenuItem::Kind::Separator;
            break;
        case MenuEntry::Kind::Popup:
            item.kind = MenuItem::Kind::Popup;
            item.submenu = NewMenu();
            open.push_back(item.submenu);
            break;
        }
        parent->items.push_back(std::move(item));
    }
    return root;
}

// A null menu takes the bar away. The menu set before is not destroyed and stays the caller's to
// destroy or reuse.
BOOL SetMenu(HWND window, HMENU menu)
{
    detail::Window* record = detail::FindWindowRecord(window);
    if (!record || record->kind != detail::WindowKind::TopLevel) return FALSE;
    if (menu && !FindMenu(menu)) return FALSE;
    record->menu = menu;
    UpdateMenuBar(window);
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    detail::Window* record = detail::FindWindowRecord(window);
    return record ? record->menu : nullptr;
}

BOOL DestroyMenu(HMENU handle)
{
    Menu* menu = FindMenu(handle);
    if (!menu) return FALSE;
    // The popup handles are copied first, because erasing the table entry frees the items.
    std::vector<HMENU> submenus;
    for (const MenuItem& item : menu->items)
        if (item.submenu) submenus.push_back(item.submenu);
    // Erased before its popups are destroyed, so a circle of popups ends at a handle that is no
    // longer found.
    GetMenus().menus.erase(handle);
    for (HMENU submenu : submenus)
        DestroyMenu(submenu);
    // windows that showed it lose their menu bar
    for (HWND window : detail::TopLevelWindows())
        if (detail::Window* record = detail::FindWindowRecord(window);
            record && record->menu == handle)
        {
            // The record is looked up afresh for each window, since the size message sent here
            // runs window code that may remove other windows.
            record->menu = nullptr;
            UpdateMenuBar(window);
        }
    return TRUE;
}

// Works only in the menu that directly holds the checked item. With ids 10 to 12 and check 11,
// item 11 is checked and 10 and 12 are cleared; separators and popups in between are untouched.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    Menu* holder = nullptr;
    if (!FindItem(menu, check, flags, &holder) || !holder) return FALSE;
    for (std::size_t position = 0; position < holder->items.size(); ++position)
    {
        MenuItem& item = holder->items[position];
        UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(position) : item.id;
        if (item.kind != MenuItem::Kind::Item || key < first || key > last) continue;
        item.checked = key == check;
        // An item that loses its check keeps its radio mark style until CheckMenuItem resets it.
        item.radio = item.checked || item.radio;
    }
    return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    MenuItem* found = FindItem(menu, item, check & MF_BYPOSITION);
    if (!found) return static_cast<DWORD>(-1);
    DWORD previous = found->checked ? MF_CHECKED : MF_UNCHECKED;
    found->checked = (check & MF_CHECKED) != 0;
    found->radio = false;
    return previous;
}

// Returns the former grey and disabled bits, or -1 for no such item. Flags with neither bit enable
// the item again.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable)
{
    MenuItem* found = FindItem(menu, item, enable & MF_BYPOSITION);
    if (!found) return -1;
    BOOL previous = (found->grayed ? MF_GRAYED : 0) | (found->disabled ? MF_DISABLED : 0);
    found->grayed = (enable & MF_GRAYED) != 0;
    found->disabled = (enable & MF_DISABLED) != 0;
    return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    MenuItem* found = FindItem(menu, item, flags & MF_BYPOSITION);
    if (!found) return static_cast<UINT>(-1);
    UINT state = 0;
    if (found->checked) state |= MF_CHECKED;
    if (found->grayed) state |= MF_GRAYED;
    if (found->disabled) state |= MF_DISABLED;
    if (found->kind == MenuItem::Kind::Separator) state |= MF_SEPARATOR;
    if (found->kind == MenuItem::Kind::Popup)
    {
        state |= MF_POPUP;
        // A popup's item count goes above the low byte: 5 items add 0x500.
        if (Menu* submenu = FindMenu(found->submenu))
            state |= static_cast<UINT>(submenu->items.size()) << 8;
    }
    return state;
}

int GetMenuItemCount(HMENU menu)
{
    Menu* found = FindMenu(menu);
    return found ? static_cast<int>(found->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    Menu* found = FindMenu(menu);
    if (!found || position < 0 || position >= static_cast<int>(found->items.size())) return nullptr;
    return found->items[static_cast<std::size_t>(position)].submenu;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    Menu* found = FindMenu(menu);
    if (!found || position < 0 || position >= static_cast<int>(found->items.size()))
        return static_cast<UINT>(-1);
    const MenuItem& item = found->items[static_cast<std::size_t>(position)];
    return item.kind == MenuItem::Kind::Popup ? static_cast<UINT>(-1) : item.id;
}

// The text keeps its '&' marks. Without a buffer the full length is returned; otherwise the
// terminator takes one place, so "&File" with maxCount 5 copies "&Fil" and returns 4.
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int maxCount, UINT flags)
{
    MenuItem* found = FindItem(menu, item, flags & MF_BYPOSITION);
    if (!found) return 0;
    int length = static_cast<int>(found->text.size());
    if (!text || maxCount <= 0) return length;
    int copied = length < maxCount - 1 ? length : maxCount - 1;
    found->text.copy(text, static_cast<std::size_t>(copied));
    text[copied] = '\0';
    return copied;
}

HMENU CreatePopupMenu()
{
    return NewMenu();
}

namespace
{

// The item an append or insert describes; false for a popup that does not exist.
bool MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text, MenuItem& item)
{
    item.text = text ? text : "";
    item.checked = (flags & MF_CHECKED) != 0;
    item.grayed = (flags & MF_GRAYED) != 0;
    item.disabled = (flags & MF_DISABLED) != 0;
    // The separator flag wins over the popup flag, and any text is dropped.
    if (flags & MF_SEPARATOR)
    {
        item.kind = MenuItem::Kind::Separator;
        item.text.clear();
    }
    else if (flags & MF_POPUP)
    {
        item.kind = MenuItem::Kind::Popup;
        // The handle is stored, not a copy of the popup: deleting this item or destroying its menu
        // destroys the popup too.
        item.submenu = reinterpret_cast<HMENU>(idOrPopup);
        if (!FindMenu(item.submenu)) return false;
    }
    else
        item.id = static_cast<UINT>(idOrPopup);
    return true;
}

} // namespace

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    Menu* found = FindMenu(menu);
    MenuItem item;
    if (!found || !MakeItem(flags, idOrPopup, text, item)) return FALSE;
    found->items.push_back(std::move(item));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    Menu* holder = FindMenu(menu);
    // Starts at the end, so a position past the last item appends: with 3 items, position 1
    // inserts before the second and position 7 adds a fourth.
    std::size_t at = holder ? holder->items.size() : 0;
    if (!(flags & MF_BYPOSITION))
    {
        // The holder may change to a nested popup here, and the new item then goes into that
        // popup.
        MenuItem* before = FindItem(menu, position, MF_BYCOMMAND, &holder);
        if (!before) return FALSE;
        at = static_cast<std::size_t>(before - holder->items.data());
    }
    else if (position < at)
        at = position;
    MenuItem item;
    if (!holder || !MakeItem(flags, idOrPopup, text, item)) return FALSE;
    holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags)
{
    Menu* holder = nullptr;
    MenuItem* found = FindItem(menu, item, flags & MF_BYPOSITION, &holder);
    if (!found || !holder) return FALSE;
    // Read before the erase, which invalidates the found pointer.
    HMENU submenu = found->submenu;
    holder->items.erase(holder->items.begin() + (found - holder->items.data()));
    if (submenu) DestroyMenu(submenu);
    return TRUE;
}
