/*
 * Runs the device settings dialog modally and drives it from a hook instead of a user. Run
 * installs the hook and opens the dialog; the dialog's loop calls the hook on each pass, and the
 * hook sends messages, picks items or clicks buttons. TestDialogProcedure records each command in
 * the fixture's log, which it reaches through a global pointer. Run returns only when the dialog
 * has ended, so hooks can capture a test's locals by reference, and most checks on the log follow
 * the call.
 */
#include "platform/win32/internal/dialog_model.h"
#include "resources/resource_ids.h"
#include "test_window.h"

#include <gtest/gtest.h>

#include <string>

using namespace win32_test;

namespace
{

// What the test dialog procedure saw.
struct DialogLog
{
    // The value passed as the last argument of DialogBoxParamA, which arrives as the lParam of
    // WM_INITDIALOG.
    LPARAM initParameter = 0;
    std::vector<std::pair<int, int>> commands; // (id, notification)
    // Hook calls since the latest Run began. A hook that must act only once tests it for 1.
    int passes = 0;
};

// The dialog procedure is a plain callback with no fixture to refer to, so it finds the log here.
// Set from SetUp to TearDown; a dialog run outside that span would dereference null.
DialogLog* current = nullptr;

INT_PTR CALLBACK TestDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        current->initParameter = lParam;
        HWND adapters = GetDlgItem(dialog, IDC_ADAPTER_COMBO);
        for (const char* name : {"First adapter", "Second adapter"})
        {
            LRESULT index = SendMessageA(adapters, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            // The data differs from the index, 100 for the first item and 101 for the second, so a
            // mix-up of the two would show.
            SendMessageA(adapters, CB_SETITEMDATA, static_cast<WPARAM>(index), 100 + index);
        }
        // select-and-notify: the selection is set, the notification posted
        SendMessageA(adapters, CB_SETCURSEL, 1, 0);
        // Posted and not sent, so it is handled by the dialog's loop after WM_INITDIALOG has
        // returned.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ADAPTER_COMBO, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(adapters));
        CheckRadioButton(dialog, IDC_WINDOW, IDC_FULLSCREEN, IDC_WINDOW);
        return TRUE;
    }
    if (message == WM_COMMAND)
    {
        current->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        // The id of the button becomes the return value of DialogBoxParamA.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

std::string ItemText(HWND combo, int index)
{
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    // CB_ERR is negative, so a bad index ends here and never becomes a huge string size.
    if (length < 0) return "<error>";
    // CB_GETLBTEXT writes a terminator that the length does not count: "Bee" needs 4 bytes, and
    // the resize below drops the last one.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        current = &log;
        Flush();
    }
    void TearDown() override
    {
        // The hook holds this fixture's address, so it must be gone before the fixture is.
        win32::SetDialogHook(nullptr);
        current = nullptr;
        Flush();
    }
    // Opens the dialog and blocks until it ends. The hook has to bring that about, by EndDialog, a
    // click, a key or a quit message. Only the pass count is reset, so commands from an earlier
    // Run in the same test stay in the log.
    INT_PTR Run(std::function<void(HWND)> hook)
    {
        log.passes = 0;
        win32::SetDialogHook(
            [this, hook](HWND dialog)
            {
                ++log.passes;
                hook(dialog);
            });
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_DEVICESETTINGS),
                               nullptr, TestDialogProcedure, 1234);
    }
    DialogLog log;
};

TEST_F(DialogTest, TemplateHoldsEveryControl)
{
    std::vector<int> missing;
    Run(
        [&](HWND dialog)
        {
            for (int id : {IDC_ADAPTER_COMBO, IDC_DEVICE_COMBO, IDC_ADAPTERFORMAT_COMBO,
                           IDC_RESOLUTION_COMBO, IDC_REFRESHRATE_COMBO, IDC_BACKBUFFERFORMAT_COMBO,
                           IDC_MULTISAMPLE_QUALITY_COMBO, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO,
                           IDC_MULTISAMPLE_COMBO, IDC_VERTEXPROCESSING_COMBO,
                           IDC_PRESENTINTERVAL_COMBO, IDC_WINDOW, IDC_FULLSCREEN, IDOK, IDCANCEL})
                if (!GetDlgItem(dialog, id) || GetDlgCtrlID(GetDlgItem(dialog, id)) != id)
                    missing.push_back(id);
            // An id that the template does not hold gives null, so the loop above cannot pass by
            // finding just anything.
            EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
            EndDialog(dialog, IDCANCEL);
        });
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(log.initParameter, 1234);
}

TEST_F(DialogTest, InitialSelectionNotifiesThroughTheQueueOnly)
{
    Run(
        [&](HWND dialog)
        {
            HWND adapters = GetDlgItem(dialog, IDC_ADAPTER_COMBO);
            EXPECT_EQ(SendMessageA(adapters, CB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(SendMessageA(adapters, CB_GETCURSEL, 0, 0), 1);
            EXPECT_EQ(SendMessageA(adapters, CB_GETITEMDATA, 1, 0), 101);
            EXPECT_EQ(ItemText(adapters, 0), "First adapter");
            EndDialog(dialog, IDCANCEL);
        });
    // the posted CBN_SELCHANGE ran in the dialog's loop before the first hook pass
    ASSERT_EQ(log.commands.size(), 1u);
    EXPECT_EQ(log.commands[0], std::make_pair(IDC_ADAPTER_COMBO, int(CBN_SELCHANGE)));
}

TEST_F(DialogTest, ComboBoxMessagesFollowWin32)
{
    Run(
        [&](HWND dialog)
        {
            HWND box = GetDlgItem(dialog, IDC_PRESENTINTERVAL_COMBO);
            // The log already holds the notification posted by WM_INITDIALOG, so the check below
            // compares with this count and not with zero.
            std::size_t commandsBefore = log.commands.size();
            EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), CB_ERR);
            EXPECT_EQ(SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("A")), 0);
            EXPECT_EQ(SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Bee")), 1);
            // The value needs bit 31. Kept in a signed 32-bit field it would come back negative
            // and no longer equal 0x80000000.
            EXPECT_EQ(SendMessageA(box, CB_SETITEMDATA, 1, 0x80000000LL), TRUE);
            EXPECT_EQ(SendMessageA(box, CB_GETITEMDATA, 1, 0), 0x80000000LL);
            EXPECT_EQ(SendMessageA(box, CB_GETLBTEXTLEN, 1, 0), 3);
            EXPECT_EQ(SendMessageA(box, CB_SETCURSEL, 1, 0), 1);
            EXPECT_EQ(log.commands.size(), commandsBefore) << "CB_SETCURSEL does not notify";
            // out of range: errors, and the selection is cleared
            EXPECT_EQ(SendMessageA(box, CB_GETITEMDATA, 5, 0), CB_ERR);
            EXPECT_EQ(SendMessageA(box, CB_GETLBTEXTLEN, 2, 0), CB_ERR);
            EXPECT_EQ(SendMessageA(box, CB_SETCURSEL, 7, 0), CB_ERR);
            EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), CB_ERR);
            EXPECT_EQ(SendMessageA(box, CB_RESETCONTENT, 0, 0), CB_OKAY);
            EXPECT_EQ(SendMessageA(box, CB_GETCOUNT, 0, 0), 0);
            EndDialog(dialog, IDCANCEL);
        });
}

TEST_F(DialogTest, UserPicksAndClicksNotifyAndDisabledControlsRefuse)
{
    INT_PTR result = Run(
        [&](HWND dialog)
        {
            // The hook can be called again before the dialog closes, and a second round would
            // start from changed controls and add commands.
            if (log.passes != 1) return;
            HWND adapters = GetDlgItem(dialog, IDC_ADAPTER_COMBO);
            // Drops the initial selection's notification, so that only the actions below are
            // counted.
            log.commands.clear();
            EXPECT_TRUE(win32::PickComboItem(adapters, 0));
            EXPECT_EQ(SendMessageA(adapters, CB_GETCURSEL, 0, 0), 0);
            // There are two items, so index 2 is out of range; the pick is refused and adds no
            // command.
            EXPECT_FALSE(win32::PickComboItem(adapters, 2));

            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_WINDOW), BST_CHECKED);
            // The two radio buttons form a group, so checking one has to clear the other.
            EXPECT_TRUE(win32::ClickButton(GetDlgItem(dialog, IDC_FULLSCREEN)));
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_FULLSCREEN), BST_CHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_WINDOW), BST_UNCHECKED);

            // EnableWindow returns whether the window was disabled before the call: FALSE here,
            // and TRUE when it is enabled again below.
            EXPECT_FALSE(EnableWindow(GetDlgItem(dialog, IDC_WINDOW), FALSE));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_WINDOW)));
            EXPECT_FALSE(win32::ClickButton(GetDlgItem(dialog, IDC_WINDOW)));
            EXPECT_TRUE(EnableWindow(GetDlgItem(dialog, IDC_WINDOW), TRUE));
            EnableWindow(adapters, FALSE);
            EXPECT_FALSE(win32::PickComboItem(adapters, 1));

            // Just the accepted pick and the accepted click notify. The three refused actions and
            // the EnableWindow calls leave nothing in the log.
            ASSERT_EQ(log.commands.size(), 2u);
            EXPECT_EQ(log.commands[0], std::make_pair(IDC_ADAPTER_COMBO, int(CBN_SELCHANGE)));
            EXPECT_EQ(log.commands[1], std::make_pair(IDC_FULLSCREEN, int(BN_CLICKED)));
            win32::ClickButton(GetDlgItem(dialog, IDOK));
        });
    EXPECT_EQ(result, IDOK);
}

TEST_F(DialogTest, EnterIsOkAndEscapeIsCancel)
{
    struct Case
    {
        int key;
        INT_PTR result;
    } cases[] = {{VK_RETURN, IDOK}, {VK_ESCAPE, IDCANCEL}};
    for (const Case& c : cases)
    {
        // the key arrives as a message for the dialog, as from its window
        INT_PTR result = Run(
            [&](HWND dialog)
            {
                // Posted on the first pass only. The hook does not end the dialog itself, so the
                // result shows that the dialog's loop turned the key into the command for that
                // button.
                if (log.passes == 1)
                    PostMessageA(dialog, WM_KEYDOWN, static_cast<WPARAM>(c.key), 0);
            });
        EXPECT_EQ(result, c.result) << c.key;
    }
}

TEST_F(DialogTest, OtherWindowsKeepTheirMessagesWhileTheDialogRuns)
{
    HWND window = MakeWindow();
    Flush();
    Log().clear();
    // Posted before the dialog opens and not dispatched here, so only the dialog's own loop can
    // deliver it to the other window.
    PostMessageA(window, WM_USER + 7, 0, 0);
    bool seen = false;
    Run(
        [&](HWND dialog)
        {
            seen = !LoggedOf(WM_USER + 7).empty();
            EndDialog(dialog, IDCANCEL);
        });
    EXPECT_TRUE(seen);
    DestroyWindow(window);
}

TEST_F(DialogTest, QuitEndsTheDialogAndIsKeptForTheCaller)
{
    // The dialog's loop takes WM_QUIT to end itself, but the program's outer loop needs it too, so
    // it must be in the queue again with its exit code of 5.
    INT_PTR result = Run([&](HWND) { PostQuitMessage(5); });
    EXPECT_EQ(result, IDCANCEL);
    MSG msg;
    // Removing the message also keeps it from ending a dialog in a later test.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(DialogTest, UnknownTemplateFails)
{
    // -1 tells a dialog that could not be created from one that ended with a button id.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, TestDialogProcedure, 0), -1);
    EXPECT_EQ(lstrcmpA("Abc", "Abc"), 0);
    EXPECT_LT(lstrcmpA("Abc", "Abd"), 0);
    EXPECT_GT(lstrcmpA("b", "a"), 0);
}

} // namespace
