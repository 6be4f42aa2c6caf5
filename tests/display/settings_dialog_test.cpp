/*
 * Drives the real settings dialog through its own controls and checks what it lists, selects,
 * greys and returns. The fixture enumerates a scripted Direct3D object, builds a set of running
 * settings from it and opens the dialog on them. Each test is a list of steps that the dialog runs
 * from posted messages: a step reads the boxes, makes a pick or a click, and the next one starts
 * when the messages this caused have been handled. The last step has to close the dialog, after
 * which the test compares the result code and the settings the dialog holds.
 */
#include "display/settings_dialog.h"
#include "resources/resource_ids.h"
#include "tests/display/scripted_direct3d.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace
{

constexpr UINT kStepMessage = WM_USER + 1;

// A dialog that runs test steps inside its own modal loop, each once the cascade of posted
// selections before it has run out.
class ScriptedDialog : public DisplaySettingsDialog
{
public:
    // Must be filled before the dialog is shown. Steps get the dialog as their argument, so the
    // lambdas need no captures.
    std::vector<std::function<void(ScriptedDialog&)>> steps;

    INT_PTR HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // wParam carries how often this step has already been put off. The message is kept from
        // the base class and reported as handled.
        if (message == kStepMessage)
        {
            RunStepWhenSettled(static_cast<int>(wParam));
            return 1;
        }
        // The base class goes first so that the dialog is initialised, and its first selections
        // are posted, before the first step message joins the queue behind them.
        const INT_PTR result =
            DisplaySettingsDialog::HandleMessage(window, message, wParam, lParam);
        if (message == WM_INITDIALOG) PostMessageA(window, kStepMessage, 0, 0);
        return result;
    }

    // The texts of a box's entries, and of its selected one.
    std::vector<std::string> Entries(int id)
    {
        // The list is read from the control itself, in display order, so the tests check what a
        // user would see and not the dialog's data.
        std::vector<std::string> texts;
        HWND box = GetDlgItem(dialogWindow, id);
        const LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i)
            texts.push_back(Text(box, i));
        return texts;
    }
    std::string Selected(int id)
    {
        HWND box = GetDlgItem(dialogWindow, id);
        const LRESULT index = SendMessageA(box, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected. The placeholder makes
        // a failed comparison readable.
        return index < 0 ? std::string("(none)") : Text(box, index);
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialogWindow, id)) != FALSE; }
    bool Checked(int id) { return IsDlgButtonChecked(dialogWindow, id) == BST_CHECKED; }

    // What a user's pick does: the selection changes and the box notifies the dialog.
    void Pick(int id, const std::string& text)
    {
        HWND box = GetDlgItem(dialogWindow, id);
        const std::vector<std::string> texts = Entries(id);
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == text)
            {
                // CB_SETCURSEL does not send CBN_SELCHANGE, so without the message below the
                // dialog would never learn of the pick.
                SendMessageA(box, CB_SETCURSEL, i, 0);
                // Posted, not sent: the dialog reacts after the current step has returned, and the
                // effects are visible only from the next step on.
                PostMessageA(dialogWindow, WM_COMMAND,
                             MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(box));
                return;
            }
        // A missing entry fails the test but posts nothing, so the remaining steps still run and
        // can close the dialog.
        ADD_FAILURE() << "no entry " << text << " in box " << id;
    }
    // BM_CLICK is sent, so the button's notification has been handled when this returns.
    // Selections that the handler posts still wait for the next step.
    void Click(int id) { SendMessageA(GetDlgItem(dialogWindow, id), BM_CLICK, 0, 0); }

private:
    static std::string Text(HWND box, LRESULT index)
    {
        // CB_GETLBTEXT takes no buffer size, so entries must stay below 256 characters. The zero
        // fill gives an empty string if the call fails.
        char text[256] = {};
        SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }

    // Runs the next step only when the thread's queue is empty. A cascade of posted selections can
    // post further ones, so one pass through the queue is not enough: the step message goes to the
    // back again until nothing is found before it.
    void RunStepWhenSettled(int waited)
    {
        MSG pending;
        // The null window covers messages for every window of the thread, and PM_NOREMOVE leaves
        // them to the modal loop. After 1000 rounds the step runs regardless, so a queue that
        // never empties cannot hang the test.
        if (waited < 1000 && PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE))
        {
            PostMessageA(dialogWindow, kStepMessage, static_cast<WPARAM>(waited + 1), 0);
            return;
        }
        if (next >= steps.size())
        {
            // a script that forgot to close the dialog still ends it
            ADD_FAILURE() << "the steps did not end the dialog";
            // The value -2 differs from both IDOK and IDCANCEL, so the test's check of the result
            // fails as well instead of the dialog staying open forever.
            EndDialog(dialogWindow, -2);
            return;
        }
        steps[next++](*this);
        // Restarts the wait at 0 for the following step. A step that has closed the dialog gets
        // here too, since EndDialog takes effect only once the message handler has returned; the
        // loop then ends before this message is acted on.
        PostMessageA(dialogWindow, kStepMessage, 0, 0);
    }
    size_t next = 0;
};

// One adapter, a HAL device offering windowed and full-screen use and a reference device
// offering full-screen use only.
class SettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptedAdapter& adapter = direct3d.adapters[0];
        adapter.description = "Scripted GL adapter";
        adapter.desktop = Mode(1024, 768, 60);
        // The rates are chosen to tell lists apart: 75 Hz exists only at 640 x 480, 85 Hz only at
        // 1024 x 768, and 72 Hz only in R5G6B5, which also has no 1024 x 768 mode.
        adapter.modes = {Mode(640, 480, 60),
                         Mode(640, 480, 75),
                         Mode(800, 600, 60),
                         Mode(1024, 768, 60),
                         Mode(1024, 768, 85),
                         Mode(640, 480, 72, D3DFMT_R5G6B5),
                         Mode(800, 600, 60, D3DFMT_R5G6B5)};
        adapter.caps[D3DDEVTYPE_REF] = FullCaps(D3DDEVTYPE_REF);
        direct3d.deviceTypeRule = [](UINT, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                     D3DFORMAT backBufferFormat, bool windowed)
        {
            // Refusing the reference device every windowed combination is what lets a test watch
            // the dialog switch to full-screen by itself.
            if (type == D3DDEVTYPE_REF && windowed) return false;
            return backBufferFormat == adapterFormat ||
                   (adapterFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8);
        };
        // Replaces the default map. Four samples have three quality levels, 0 to 2, and two
        // samples have one, so changing the type makes a chosen quality of 2 invalid.
        direct3d.multisampleQualities = {
            {D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_4_SAMPLES, 3}};
        // Has to come after all the scripting above, because the enumeration asks the scripted
        // object here. A fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);

        // the running settings: not the first entry of any list
        const D3DDISPLAYMODE preferred = {640, 480, 75, D3DFMT_UNKNOWN};
        // The preferred mode differs from the 1024 x 768 desktop at 60 Hz, so a mix-up of the
        // full-screen and windowed halves shows in the resolution and the rate.
        ASSERT_TRUE(enumeration.FindBestFullscreenSettings(running, &preferred, false, false));
        ASSERT_TRUE(enumeration.FindBestWindowedSettings(running, false, false));
        // Both halves get the same device choices, so tests can expect, for example, quality 2 in
        // either mode. The tests find the windowed flag set after this and clear it themselves to
        // start in full-screen.
        for (DeviceSettings* half : {&running.windowedSettings, &running.fullscreenSettings})
        {
            half->depthStencilFormat = D3DFMT_D24S8;
            half->multisampleType = D3DMULTISAMPLE_4_SAMPLES;
            half->multisampleQuality = 2;
            half->vertexProcessingType = SOFTWARE_VP;
            half->presentInterval = D3DPRESENT_INTERVAL_DEFAULT;
        }
    }

    // The start settings are passed by value, so the running ones stay as the reference for the
    // comparison afterwards. The result is the code the dialog ended with.
    INT_PTR Run(DisplaySettings start) { return dialog.Show(&enumeration, start, nullptr); }

    // Members are destroyed in reverse order: the dialog goes before the enumeration it was given,
    // and the enumeration before the Direct3D object it queried.
    ScriptedDirect3D direct3d;
    ViewerDisplayEnumeration enumeration;
    DisplaySettings running = {};
    ScriptedDialog dialog;
};

bool SameSettings(const DisplaySettings& a, const DisplaySettings& b)
{
    // Comparing whole halves as bytes also covers fields added to DeviceSettings later, and it
    // includes any padding between them.
    return a.windowed == b.windowed &&
           std::memcmp(&a.windowedSettings, &b.windowedSettings, sizeof(DeviceSettings)) == 0 &&
           std::memcmp(&a.fullscreenSettings, &b.fullscreenSettings, sizeof(DeviceSettings)) == 0;
}

} // namespace

TEST_F(SettingsDialog, OpensOnTheRunningWindowedSettingsAndCancelReturnsIdCancel)
{
    dialog.steps = {
        [](ScriptedDialog& d)
        {
            EXPECT_EQ(d.Selected(IDC_ADAPTER_COMBO), "Scripted GL adapter");
            // The reference device is listed although it has no windowed combination; being
            // windowed does not filter the device types.
            EXPECT_THAT(d.Entries(IDC_DEVICE_COMBO),
                        ElementsAre("D3DDEVTYPE_HAL", "D3DDEVTYPE_REF"));
            EXPECT_EQ(d.Selected(IDC_DEVICE_COMBO), "D3DDEVTYPE_HAL");
            EXPECT_TRUE(d.Checked(IDC_WINDOW));
            EXPECT_FALSE(d.Checked(IDC_FULLSCREEN));
            EXPECT_EQ(d.Selected(IDC_ADAPTERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
            EXPECT_EQ(d.Selected(IDC_RESOLUTION_COMBO), "1024 x 768");
            EXPECT_EQ(d.Selected(IDC_REFRESHRATE_COMBO), "60 Hz");
            // Both formats come from the fixture's rule for an X8R8G8B8 display. The running one
            // is the second entry, so a dialog that just took the first would fail here.
            EXPECT_THAT(d.Entries(IDC_BACKBUFFERFORMAT_COMBO),
                        ElementsAre("D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"));
            EXPECT_EQ(d.Selected(IDC_BACKBUFFERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
            EXPECT_EQ(d.Selected(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), "D3DFMT_D24S8");
            EXPECT_EQ(d.Selected(IDC_MULTISAMPLE_COMBO), "D3DMULTISAMPLE_4_SAMPLES");
            EXPECT_EQ(d.Selected(IDC_MULTISAMPLE_QUALITY_COMBO), "2");
            EXPECT_EQ(d.Selected(IDC_VERTEXPROCESSING_COMBO), "SOFTWARE_VP");
            // DEFAULT stays selected although IMMEDIATE is offered first
            EXPECT_THAT(d.Entries(IDC_PRESENTINTERVAL_COMBO),
                        ElementsAre("D3DPRESENT_INTERVAL_IMMEDIATE", "D3DPRESENT_INTERVAL_DEFAULT",
                                    "D3DPRESENT_INTERVAL_ONE"));
            EXPECT_EQ(d.Selected(IDC_PRESENTINTERVAL_COMBO), "D3DPRESENT_INTERVAL_DEFAULT");
            d.Click(IDCANCEL);
        }};
    EXPECT_EQ(Run(running), IDCANCEL);
    // the cascade re-selected exactly the running settings
    EXPECT_TRUE(SameSettings(dialog.settings, running));
}

TEST_F(SettingsDialog, OpensOnTheRunningFullscreenSettings)
{
    running.windowed = false;
    dialog.steps = {[](ScriptedDialog& d)
                    {
                        EXPECT_TRUE(d.Checked(IDC_FULLSCREEN));
                        EXPECT_THAT(d.Entries(IDC_ADAPTERFORMAT_COMBO),
                                    ElementsAre("D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"));
                        EXPECT_EQ(d.Selected(IDC_ADAPTERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
                        EXPECT_TRUE(d.Enabled(IDC_ADAPTERFORMAT_COMBO));
                        EXPECT_THAT(d.Entries(IDC_RESOLUTION_COMBO),
                                    ElementsAre("640 x 480", "800 x 600", "1024 x 768"));
                        EXPECT_EQ(d.Selected(IDC_RESOLUTION_COMBO), "640 x 480");
                        EXPECT_EQ(d.Selected(IDC_REFRESHRATE_COMBO), "75 Hz");
                        EXPECT_EQ(d.Selected(IDC_MULTISAMPLE_QUALITY_COMBO), "2");
                        // Five intervals from FullCaps plus D3DPRESENT_INTERVAL_DEFAULT; windowed
                        // mode offered three of them.
                        EXPECT_EQ(d.Entries(IDC_PRESENTINTERVAL_COMBO).size(), 6u);
                        EXPECT_EQ(d.Selected(IDC_PRESENTINTERVAL_COMBO),
                                  "D3DPRESENT_INTERVAL_DEFAULT");
                        d.Click(IDOK);
                    }};
    EXPECT_EQ(Run(running), IDOK);
    EXPECT_TRUE(SameSettings(dialog.settings, running));
}

TEST_F(SettingsDialog, WindowedShowsTheDesktopGreyedAndFullscreenRestoresItsHalf)
{
    running.windowed = false;
    // The first step only switches. Its effects are checked one step later, when the refilled
    // boxes have settled.
    dialog.steps = {
        [](ScriptedDialog& d) { d.Click(IDC_WINDOW); },
        [](ScriptedDialog& d)
        {
            EXPECT_TRUE(d.settings.windowed);
            EXPECT_THAT(d.Entries(IDC_ADAPTERFORMAT_COMBO), ElementsAre("D3DFMT_X8R8G8B8"));
            EXPECT_THAT(d.Entries(IDC_RESOLUTION_COMBO), ElementsAre("1024 x 768"));
            EXPECT_THAT(d.Entries(IDC_REFRESHRATE_COMBO), ElementsAre("60 Hz"));
            EXPECT_EQ(d.Selected(IDC_RESOLUTION_COMBO), "1024 x 768");
            for (int id : {IDC_ADAPTERFORMAT_COMBO, IDC_RESOLUTION_COMBO, IDC_REFRESHRATE_COMBO})
                EXPECT_FALSE(d.Enabled(id)) << id;
            d.Click(IDC_FULLSCREEN);
        },
        [](ScriptedDialog& d)
        {
            EXPECT_FALSE(d.settings.windowed);
            // The full-screen choices come back, not the desktop values shown a moment ago: 640 x
            // 480 at 75 Hz instead of 1024 x 768 at 60 Hz.
            EXPECT_EQ(d.Selected(IDC_ADAPTERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
            EXPECT_EQ(d.Selected(IDC_RESOLUTION_COMBO), "640 x 480");
            EXPECT_EQ(d.Selected(IDC_REFRESHRATE_COMBO), "75 Hz");
            for (int id : {IDC_ADAPTERFORMAT_COMBO, IDC_RESOLUTION_COMBO, IDC_REFRESHRATE_COMBO})
                EXPECT_TRUE(d.Enabled(id)) << id;
            d.Click(IDOK);
        }};
    EXPECT_EQ(Run(running), IDOK);
    // Equality with the start settings shows that going to windowed and back has changed neither
    // half.
    EXPECT_TRUE(SameSettings(dialog.settings, running));
}

TEST_F(SettingsDialog, DeviceTypeWithOnlyFullscreenCombinationsGreysWindowed)
{
    // Starts windowed on the HAL device, so the pick leaves the current mode without a valid
    // combination.
    dialog.steps = {[](ScriptedDialog& d) { d.Pick(IDC_DEVICE_COMBO, "D3DDEVTYPE_REF"); },
                    [](ScriptedDialog& d)
                    {
                        EXPECT_FALSE(d.Enabled(IDC_WINDOW));
                        EXPECT_TRUE(d.Enabled(IDC_FULLSCREEN));
                        EXPECT_TRUE(d.Checked(IDC_FULLSCREEN));
                        EXPECT_FALSE(d.Checked(IDC_WINDOW));
                        EXPECT_TRUE(d.Enabled(IDC_RESOLUTION_COMBO));
                        d.Click(IDOK);
                    }};
    EXPECT_EQ(Run(running), IDOK);
    EXPECT_FALSE(dialog.settings.windowed);
    EXPECT_EQ(dialog.settings.fullscreenSettings.deviceType, D3DDEVTYPE_REF);
    // the type was first recorded in the half that was current when it was chosen
    EXPECT_EQ(dialog.settings.windowedSettings.deviceType, D3DDEVTYPE_REF);
}

TEST_F(SettingsDialog, ResolutionListsOnlyItsRefreshRatesInTheChosenFormat)
{
    running.windowed = false;
    dialog.steps = {
        [](ScriptedDialog& d)
        {
            EXPECT_THAT(d.Entries(IDC_REFRESHRATE_COMBO), ElementsAre("60 Hz", "75 Hz"));
            d.Pick(IDC_RESOLUTION_COMBO, "1024 x 768");
        },
        [](ScriptedDialog& d)
        {
            EXPECT_THAT(d.Entries(IDC_REFRESHRATE_COMBO), ElementsAre("60 Hz", "85 Hz"));
            // The 75 Hz chosen before does not exist at 1024 x 768, so the selection falls to the
            // first entry of the new list.
            EXPECT_EQ(d.Selected(IDC_REFRESHRATE_COMBO), "60 Hz");
            d.Pick(IDC_REFRESHRATE_COMBO, "85 Hz");
        },
        [](ScriptedDialog& d)
        {
            EXPECT_EQ(d.settings.fullscreenSettings.displayMode.RefreshRate, 85u);
            d.Pick(IDC_ADAPTERFORMAT_COMBO, "D3DFMT_R5G6B5");
        },
        [](ScriptedDialog& d)
        {
            // 1024 x 768 disappears because the adapter has no such mode in R5G6B5, and the
            // back-buffer list shrinks to the one format the rule allows there.
            EXPECT_THAT(d.Entries(IDC_RESOLUTION_COMBO), ElementsAre("640 x 480", "800 x 600"));
            EXPECT_THAT(d.Entries(IDC_BACKBUFFERFORMAT_COMBO), ElementsAre("D3DFMT_R5G6B5"));
            d.Pick(IDC_RESOLUTION_COMBO, "640 x 480");
        },
        [](ScriptedDialog& d)
        {
            // Only 72 Hz remains; the 60 and 75 Hz modes of the same size belong to X8R8G8B8.
            EXPECT_THAT(d.Entries(IDC_REFRESHRATE_COMBO), ElementsAre("72 Hz"));
            d.Click(IDOK);
        }};
    EXPECT_EQ(Run(running), IDOK);
    // The picks were made in full-screen mode, so the results are looked up in that half.
    const DeviceSettings& half = dialog.settings.fullscreenSettings;
    EXPECT_EQ(half.displayMode.Width, 640u);
    EXPECT_EQ(half.displayMode.Height, 480u);
    EXPECT_EQ(half.displayMode.RefreshRate, 72u);
    EXPECT_EQ(half.displayMode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(half.backBufferFormat, D3DFMT_R5G6B5);
}

TEST_F(SettingsDialog, MultisampleTypeOffersOneEntryPerQualityLevel)
{
    dialog.steps = {[](ScriptedDialog& d)
                    {
                        EXPECT_THAT(d.Entries(IDC_MULTISAMPLE_QUALITY_COMBO),
                                    ElementsAre("0", "1", "2"));
                        d.Pick(IDC_MULTISAMPLE_COMBO, "D3DMULTISAMPLE_2_SAMPLES");
                    },
                    [](ScriptedDialog& d)
                    {
                        EXPECT_THAT(d.Entries(IDC_MULTISAMPLE_QUALITY_COMBO), ElementsAre("0"));
                        // The earlier quality 2 is out of range for a type with one level and
                        // gives way to 0.
                        EXPECT_EQ(d.Selected(IDC_MULTISAMPLE_QUALITY_COMBO), "0");
                        // All three boxes change before the dialog handles the first notification,
                        // as Pick only posts them. The checks after the run show that no cascade
                        // undoes a later pick.
                        d.Pick(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, "D3DFMT_D16");
                        d.Pick(IDC_VERTEXPROCESSING_COMBO, "MIXED_VP");
                        d.Pick(IDC_PRESENTINTERVAL_COMBO, "D3DPRESENT_INTERVAL_ONE");
                    },
                    [](ScriptedDialog& d) { d.Click(IDOK); }};
    EXPECT_EQ(Run(running), IDOK);
    const DeviceSettings& half = dialog.settings.windowedSettings;
    EXPECT_EQ(half.multisampleType, D3DMULTISAMPLE_2_SAMPLES);
    EXPECT_EQ(half.multisampleQuality, 0u);
    EXPECT_EQ(half.depthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(half.vertexProcessingType, MIXED_VP);
    EXPECT_EQ(half.presentInterval, D3DPRESENT_INTERVAL_ONE);
    // the full-screen half is not touched
    EXPECT_EQ(std::memcmp(&dialog.settings.fullscreenSettings, &running.fullscreenSettings,
                          sizeof(DeviceSettings)),
              0);
}
