/*
 * Exercises the two ways the viewer changes its display, the settings dialog and Shift+Enter, and
 * checks what survives the change: settings, scene, menu, render states and viewport size. A
 * dialog test first calls Answer, which installs a hook, and then ChangeDevice, which sends the
 * command and pumps frames while the hook plays the user. The hook leaves its pass count and a
 * copy of the settings shown in the fixture for the test to read afterwards. Reference counts
 * taken on the device and on Direct3D tell whether the viewer let go of them.
 */
#include "tests/app/viewer_fixture.h"

#include "display/settings_dialog.h"
#include "resources/resource_ids.h"

#include <cstring>
#include <filesystem>
#include <functional>

using viewer_test::ViewerTest;

namespace
{

class ChangeDeviceTest : public ViewerTest
{
protected:
    // Answers the settings dialog: `edit` runs on its first pass, when the cascade has filled
    // every box, and may click or change the dialog's copy; OK or Cancel follows a pass later.
    void Answer(int button, std::function<void(HWND, DisplaySettingsDialog&)> edit = {})
    {
        // Starting from zero again lets one test answer the dialog several times, as the full
        // screen test does.
        passes = 0;
        // The hook runs after Answer has returned, so it holds its own copies of the button and of
        // edit.
        win32::SetDialogHook(
            [this, button, edit](HWND dialog)
            {
                auto* settingsDialog =
                    reinterpret_cast<DisplaySettingsDialog*>(GetWindowLongA(dialog, GWL_USERDATA));
                if (passes++ == 0)
                {
                    // Copied before edit runs, so it shows what the dialog opened with and not
                    // what the test made of it.
                    shownSettings = settingsDialog->settings;
                    if (edit) edit(dialog, *settingsDialog);
                    return;
                }
                EXPECT_TRUE(win32::ClickButton(GetDlgItem(dialog, button)));
            });
    }
    void ChangeDevice()
    {
        Command(ID_FILE_CHANGEDEVICE);
        Pump(2);
    }
    static bool SameSettings(const DisplaySettings& a, const DisplaySettings& b)
    {
        // Both sets of settings are compared whichever mode is active, so a change to the inactive
        // one counts as a difference too.
        return a.windowed == b.windowed &&
               std::memcmp(&a.windowedSettings, &b.windowedSettings, sizeof(DeviceSettings)) == 0 &&
               std::memcmp(&a.fullscreenSettings, &b.fullscreenSettings, sizeof(DeviceSettings)) ==
                   0;
    }

    int passes = 0;
    DisplaySettings shownSettings = {};
};

} // namespace

TEST_F(ChangeDeviceTest, CancelKeepsDeviceSettingsAndScene)
{
    ASSERT_TRUE(Start());
    IDirect3DDevice9* device = app->device;
    const DisplaySettings settings = app->settings;
    Answer(IDCANCEL);
    ChangeDevice();
    // One pass records the settings and a later one clicks the button; a smaller count would mean
    // the dialog never got its answer.
    EXPECT_GE(passes, 2);
    EXPECT_TRUE(SameSettings(shownSettings, settings));
    // The same pointer shows that cancelling did not replace the device.
    EXPECT_EQ(app->device, device);
    EXPECT_TRUE(SameSettings(app->settings, settings));
    EXPECT_EQ(app->scene->modelCount, 1u);
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), 200);
}

TEST_F(ChangeDeviceTest, OkMakesANewDeviceAndReloadsWithItsLightLimit)
{
    ASSERT_TRUE(Start());
    // a scene with lights is the current file
    const std::string scene =
        (std::filesystem::current_path() / "Data" / "Sample Scene.iwf").string();
    win32::SetOpenFileHook([&](win32::FileChooser& chooser) { chooser.Submit(scene); });
    Command(ID_FILE_OPEN);
    ASSERT_TRUE(Pump(1));
    win32::SetOpenFileHook({});
    ASSERT_STREQ(app->filePath, scene.c_str());
    // Kept to show further down that the limit really changed, and was not 1 from the start.
    const UINT firstLimit = app->scene->lightLimit;

    IDirect3DDevice9* oldDevice = app->device;
    // The test's own reference keeps the old device alive through the change, so the count
    // returned by the final Release can be read. It also keeps the new device from being created
    // at the same address.
    oldDevice->AddRef();
    const DisplaySettings settings = app->settings;
    // Set before the dialog is answered, so that the new device reports a single active light and
    // the reloaded scene has to fit it.
    d3d9::SetCapsOverride([](D3DCAPS9& caps) { caps.MaxActiveLights = 1; });
    // Wireframe is chosen on the old device to see that the choice is carried over to the new one.
    Command(ID_FILLMODE_WIREFRAME);
    Answer(IDOK);
    ChangeDevice();

    // the old device was let go entirely, by the viewer and the scene
    EXPECT_EQ(oldDevice->Release(), 0u);
    ASSERT_NE(app->device, nullptr);
    // Nothing was edited in the dialog, so the settings stay equal although OK still replaces the
    // device.
    EXPECT_TRUE(SameSettings(app->settings, settings));
    EXPECT_NE(firstLimit, 1u);
    EXPECT_EQ(app->scene->lightLimit, 1u);
    EXPECT_LE(app->scene->lightCount, 1u);
    EXPECT_GT(app->scene->staticMeshCount, 0u);
    // the render states are on the new device
    EXPECT_EQ(RenderState(D3DRS_FILLMODE), DWORD(D3DFILL_WIREFRAME));
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0x000D0D0Du);
    ASSERT_TRUE(Pump(1));
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), 0);
}

TEST_F(ChangeDeviceTest, FullScreenDropsTheMenuAndWindowedRestoresIt)
{
    ASSERT_TRUE(Start());
    Answer(IDOK, [](HWND dialog, DisplaySettingsDialog&)
           { EXPECT_TRUE(win32::ClickButton(GetDlgItem(dialog, IDC_FULLSCREEN))); });
    ChangeDevice();
    ASSERT_FALSE(app->settings.windowed);
    const D3DDISPLAYMODE mode = app->settings.fullscreenSettings.displayMode;
    EXPECT_EQ(GetMenu(app->window), nullptr);
    // The size has to agree in the application, in the camera's viewport and in the picture read
    // back below.
    EXPECT_EQ(app->viewportWidth, LONG(mode.Width));
    EXPECT_EQ(app->viewportHeight, LONG(mode.Height));
    EXPECT_EQ(app->camera->viewport.Width, mode.Width);
    ASSERT_TRUE(Pump(1));
    const viewer_test::Pixels fullscreen = ReadPixels();
    EXPECT_EQ(fullscreen.width, mode.Width);
    EXPECT_EQ(fullscreen.height, mode.Height);
    EXPECT_GT(fullscreen.ForegroundInMiddle(), 200);

    // Replaces the first answer and its pass count, so the windowed box is clicked on the first
    // pass of the second dialog.
    Answer(IDOK, [](HWND dialog, DisplaySettingsDialog&)
           { EXPECT_TRUE(win32::ClickButton(GetDlgItem(dialog, IDC_WINDOW))); });
    ChangeDevice();
    ASSERT_TRUE(app->settings.windowed);
    EXPECT_EQ(GetMenu(app->window), app->menu);
    // In a window the viewport follows the client area, which leaves out the menu bar and the
    // borders.
    RECT client = {};
    GetClientRect(app->window, &client);
    EXPECT_EQ(app->viewportWidth, client.right);
    EXPECT_EQ(app->viewportHeight, client.bottom);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(ReadPixels().height, UINT(client.bottom));
}

TEST_F(ChangeDeviceTest, AFailingDeviceCreationQuitsThroughTheNormalShutdown)
{
    ASSERT_TRUE(Start());
    // an adapter that does not exist
    Answer(IDOK, [](HWND, DisplaySettingsDialog& dialog)
           { CurrentDeviceSettings(dialog.settings).adapterOrdinal = 99; });
    // Sent without ChangeDevice because the result of the pump matters here: false means that the
    // loop was told to quit.
    Command(ID_FILE_CHANGEDEVICE);
    EXPECT_FALSE(Pump(1));
    EXPECT_TRUE(quit);
    EXPECT_EQ(app->device, nullptr);
    const auto boxes = win32::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Device creation failed. The application will now exit.");
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");

    // The extra reference outlives Shutdown, so a count of zero from the last Release shows that
    // the viewer gave back all of its own.
    IDirect3D9* direct3d = app->direct3d;
    direct3d->AddRef();
    EXPECT_TRUE(app->Shutdown());
    EXPECT_EQ(direct3d->Release(), 0u);
}

TEST_F(ViewerTest, ShiftEnterSwitchesToFullScreenAndBackToASmallWindow)
{
    ASSERT_TRUE(Start());
    // Shift stays down over both Enter presses and is released only after the switch back, so each
    // Enter is read together with it.
    PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    ASSERT_TRUE(Pump(1));
    ASSERT_FALSE(app->settings.windowed);
    const D3DDISPLAYMODE mode = app->settings.fullscreenSettings.displayMode;
    EXPECT_EQ(GetMenu(app->window), nullptr);
    EXPECT_EQ(app->viewportWidth, LONG(mode.Width));
    EXPECT_EQ(app->viewportHeight, LONG(mode.Height));
    EXPECT_EQ(DWORD(GetWindowLongA(app->window, GWL_STYLE)) & WS_POPUP, WS_POPUP);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(ReadPixels().width, mode.Width);

    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    ASSERT_TRUE(Pump(1));
    PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
    ASSERT_TRUE(Pump(1));
    ASSERT_TRUE(app->settings.windowed);
    EXPECT_EQ(GetMenu(app->window), app->menu);
    // WS_OVERLAPPEDWINDOW is made of several bits, so the masked value is compared with the whole;
    // a non-zero result would accept a part of them.
    EXPECT_EQ(DWORD(GetWindowLongA(app->window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
              WS_OVERLAPPEDWINDOW);
    RECT place = {};
    GetWindowRect(app->window, &place);
    EXPECT_EQ(place.left, 50);
    EXPECT_EQ(place.top, 50);
    // The outer window is 400 by 400, so the client area checked next is what remains inside its
    // frame and menu.
    EXPECT_EQ(place.right - place.left, 400);
    EXPECT_EQ(place.bottom - place.top, 400);
    RECT client = {};
    GetClientRect(app->window, &client);
    EXPECT_EQ(app->viewportWidth, client.right);
    EXPECT_EQ(app->viewportHeight, client.bottom);
    ASSERT_TRUE(Pump(1));
    const viewer_test::Pixels pixels = ReadPixels();
    EXPECT_EQ(pixels.height, UINT(client.bottom));
    EXPECT_GT(pixels.ForegroundInMiddle(), 100);
}
