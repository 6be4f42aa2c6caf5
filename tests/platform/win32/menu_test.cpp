/*
 * Exercises menu calls on a tree loaded afresh for each test: reading it, marking and greying
 * items, picking commands, opening popups by mnemonic, and adding or deleting entries. Lookups by
 * command search down through nested popups, while positions count only the direct entries of the
 * menu that is passed. Tests that need a menu bar attach a menu to a window from MakeWindow, and
 * its log shows which commands arrived once the queue is drained. The fixture flushes the queue
 * before and after each test because the tests share it.
 */
#include "platform/win32/internal/menu_model.h"
#include "resources/resource_ids.h"
#include "test_window.h"

#include <gtest/gtest.h>

using namespace win32_test;

namespace
{

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Flush();
        menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        DestroyMenu(menu);
        Flush();
    }
    // By default the item is a command ID, found at any depth below the given menu; with
    // MF_BYPOSITION it is a zero-based index in that menu alone. Text is cut to fit 64 bytes
    // including the terminator.
    std::string Text(HMENU from, UINT item, UINT flags = MF_BYCOMMAND)
    {
        char buffer[64];
        GetMenuStringA(from, item, buffer, sizeof buffer, flags);
        return buffer;
    }
    HMENU menu = nullptr;
};

TEST_F(MenuTest, LoadsTheMenuResource)
{
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(Text(menu, 0, MF_BYPOSITION), "&File");
    EXPECT_EQ(Text(menu, 1, MF_BYPOSITION), "&Camera");
    EXPECT_EQ(Text(menu, 2, MF_BYPOSITION), "&Render States");

    HMENU file = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(file), 7);
    EXPECT_EQ(GetMenuItemID(file, 0), ID_FILE_OPEN);
    // A separator takes up a position although it has no command, which is why the next command is
    // at index 2.
    EXPECT_NE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(GetMenuItemID(file, 2), ID_FILE_CHANGEDEVICE);
    EXPECT_EQ(GetMenuItemID(file, 4), ID_FILE_EXIT);
    EXPECT_EQ(GetMenuItemID(file, 6), ID_FILE_EXPORTGLTF);
    EXPECT_EQ(Text(menu, ID_FILE_EXIT), "E&xit");

    // nested popups: Render States > Filter > Set Max Anisotropy
    HMENU states = GetSubMenu(menu, 2);
    ASSERT_EQ(GetMenuItemCount(states), 4);
    EXPECT_EQ(Text(states, 2, MF_BYPOSITION), "F&ilter");
    HMENU filter = GetSubMenu(states, 2);
    ASSERT_EQ(GetMenuItemCount(filter), 4);
    HMENU anisotropy = GetSubMenu(filter, 3);
    ASSERT_EQ(GetMenuItemCount(anisotropy), 7);
    EXPECT_EQ(GetMenuItemID(anisotropy, 6), ID_ANISOTROPY_64);
    EXPECT_EQ(Text(menu, ID_ANISOTROPY_16), "&16");
    EXPECT_EQ(Text(menu, ID_MIPFILTER_LINEAR), "&Linear");
    EXPECT_EQ(Text(menu, ID_FILLMODE_WIREFRAME), "&Wireframe");
    // A missing item gives a value with all bits set. Code that masks the state without checking
    // for this would see every flag as set.
    EXPECT_EQ(GetMenuState(menu, 12345, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(MenuTest, RadioChecksOneItemOfItsRange)
{
    // The first two IDs bound the range, both ends included, and the third is the item to check.
    // Checking one item clears the others in the range, so the second call moves the mark from
    // orbit back to first person.
    ASSERT_TRUE(CheckMenuRadioItem(menu, ID_CAMERA_FIRSTPERSON, ID_CAMERA_ORBIT, ID_CAMERA_ORBIT,
                                   MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(menu, ID_CAMERA_ORBIT, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, ID_CAMERA_FIRSTPERSON, MF_BYCOMMAND) & MF_CHECKED, 0u);
    CheckMenuRadioItem(menu, ID_CAMERA_FIRSTPERSON, ID_CAMERA_ORBIT, ID_CAMERA_FIRSTPERSON,
                       MF_BYCOMMAND);
    EXPECT_EQ(GetMenuState(menu, ID_CAMERA_ORBIT, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(menu, ID_CAMERA_FIRSTPERSON, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // deep in nested popups, leaving other groups alone
    CheckMenuRadioItem(menu, ID_MINFILTER_NONE, ID_MINFILTER_ANISOTROPIC, ID_MINFILTER_LINEAR,
                       MF_BYCOMMAND);
    EXPECT_EQ(GetMenuState(menu, ID_MINFILTER_LINEAR, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, ID_CAMERA_FIRSTPERSON, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    // With no item to check between 1 and 5, the call reports failure.
    EXPECT_FALSE(CheckMenuRadioItem(menu, 1, 5, 3, MF_BYCOMMAND));
}

TEST_F(MenuTest, CheckAndEnableReturnThePreviousState)
{
    // The return value is the state before the call: setting the mark returns MF_UNCHECKED, and
    // removing it then returns MF_CHECKED.
    EXPECT_EQ(CheckMenuItem(menu, ID_FILLMODE_SOLID, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(menu, ID_FILLMODE_SOLID, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    // MF_BYCOMMAND is zero, so leaving it out still makes 999 a command ID. The result of -1 tells
    // a missing item from an unchecked one, which gives 0.
    EXPECT_EQ(CheckMenuItem(menu, 999, MF_CHECKED), static_cast<DWORD>(-1));

    EXPECT_EQ(
        EnableMenuItem(menu, ID_MINFILTER_ANISOTROPIC, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED),
        static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(menu, ID_MINFILTER_ANISOTROPIC, MF_BYCOMMAND) &
                  (MF_GRAYED | MF_DISABLED),
              MF_GRAYED | MF_DISABLED);
    // Enabling returns both flags set by the previous call, not just one of them.
    EXPECT_EQ(EnableMenuItem(menu, ID_MINFILTER_ANISOTROPIC, MF_BYCOMMAND | MF_ENABLED),
              static_cast<BOOL>(MF_DISABLED | MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(menu, 999, MF_ENABLED), -1);
}

TEST_F(MenuTest, PickingAnItemPostsItsCommandUnlessGreyed)
{
    HWND window = MakeWindow();
    SetMenu(window, menu);
    Flush();
    Log().clear();
    // The command reaches the log only when Drain dispatches it. Of the three picks, the greyed
    // item and the unknown ID are refused and post nothing, which leaves one WM_COMMAND.
    EXPECT_TRUE(win32::ChooseMenuItem(window, ID_FILE_EXIT));
    EnableMenuItem(menu, ID_MAGFILTER_POINT, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_FALSE(win32::ChooseMenuItem(window, ID_MAGFILTER_POINT));
    EXPECT_FALSE(win32::ChooseMenuItem(window, 4242));
    Drain();
    auto commands = LoggedOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), ID_FILE_EXIT);
    // A zero high word marks a command from a menu; an accelerator would put 1 there.
    EXPECT_EQ(HIWORD(commands[0].wParam), 0);
    DestroyWindow(window);
}

TEST_F(MenuTest, AltWithAMnemonicOpensItsPopup)
{
    HWND window = MakeWindow();
    SetMenu(window, menu);
    EXPECT_EQ(win32::OpenMenuPopupPosition(window), -1);
    // The letter is matched with the one after the ampersand: R finds "&Render States" at position
    // 2, and C then finds "&Camera" at 1, replacing the open popup. Calling DefWindowProcA
    // directly needs no real key input.
    DefWindowProcA(window, WM_SYSKEYDOWN, 'R', 0);
    EXPECT_EQ(win32::OpenMenuPopupPosition(window), 2);
    DefWindowProcA(window, WM_SYSKEYDOWN, 'C', 0);
    EXPECT_EQ(win32::OpenMenuPopupPosition(window), 1);
    DestroyWindow(window);
}

TEST_F(MenuTest, DestroyingTheMenuRemovesTheBar)
{
    HWND window = MakeWindow();
    // A second menu is used so that the fixture's own handle is still valid for TearDown.
    HMENU own = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    SetMenu(window, own);
    RECT client;
    GetClientRect(window, &client);
    // The bar takes its height out of the client area. MakeWindow's default height is 240, and the
    // client gets all of it back once the menu is gone.
    EXPECT_EQ(client.bottom, 240 - win32::kMenuBarHeight);
    EXPECT_TRUE(DestroyMenu(own));
    EXPECT_EQ(GetMenu(window), nullptr);
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, 240);
    // The handle is dead after the first call, so destroying it again fails.
    EXPECT_FALSE(DestroyMenu(own));
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(555)), nullptr);
    DestroyWindow(window);
}

} // namespace

TEST_F(MenuTest, MenusGrowAndShrinkAtRunTime)
{
    HMENU popup = CreatePopupMenu();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(AppendMenuA(popup, MF_STRING, 50001, "&First\tF"));
    EXPECT_TRUE(AppendMenuA(popup, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(popup, MF_STRING | MF_CHECKED | MF_GRAYED, 50003, "Third"));
    // By command, the new item goes in front of 50003, after the separator. The next insertion, by
    // position 0, puts 50000 ahead of everything.
    EXPECT_TRUE(InsertMenuA(popup, 50003, MF_BYCOMMAND | MF_STRING, 50002, "Second"));
    EXPECT_TRUE(InsertMenuA(popup, 0, MF_BYPOSITION | MF_STRING, 50000, "Zeroth"));
    // With MF_POPUP the ID argument carries the popup's handle, and the popup then belongs to the
    // menu. A value that is no live menu is refused, as the next call shows.
    EXPECT_TRUE(AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&Extra"));
    EXPECT_FALSE(AppendMenuA(menu, MF_POPUP, 0x12345, "no such popup"));
    EXPECT_FALSE(InsertMenuA(popup, 59999, MF_BYCOMMAND, 50004, "before nothing"));

    ASSERT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetSubMenu(menu, 3), popup);
    ASSERT_EQ(GetMenuItemCount(popup), 5);
    // The -1 only fills the separator's slot; index 2 is checked by its MF_SEPARATOR flag instead
    // of an ID.
    const UINT ids[] = {50000, 50001, static_cast<UINT>(-1), 50002, 50003};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i == 2 ? GetMenuState(popup, 2, MF_BYPOSITION) & MF_SEPARATOR
                         : GetMenuItemID(popup, i),
                  i == 2 ? MF_SEPARATOR : ids[i]);
    EXPECT_EQ(Text(menu, 50001), "&First\tF");
    EXPECT_EQ(GetMenuState(menu, 50003, MF_BYCOMMAND), MF_CHECKED | MF_GRAYED);

    // a deleted popup goes with its menu
    EXPECT_TRUE(DeleteMenu(popup, 50002, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(popup), 4);
    // Deleting the entry destroys the popup too: its old handle now gives a count of -1, and 50001
    // can no longer be found from the menu.
    EXPECT_TRUE(DeleteMenu(menu, 3, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    EXPECT_EQ(GetMenuItemCount(popup), -1);
    EXPECT_FALSE(DeleteMenu(menu, 50001, MF_BYCOMMAND));
}
