/*
 * Checks how the enumeration creates, recreates and resets a window and its device, using real
 * windows and a scripted Direct3D object. The fixture enumerates that object and chooses windowed
 * and full-screen settings, and a test selects between them with the windowed flag. The results
 * are read from three sides: the style and rectangle of the window, the parameters recorded by the
 * scripted objects, and the device's reference count. Windows made during a test are collected and
 * destroyed at its end.
 */
#include "display/display_enumeration.h"
#include "resources/resource_ids.h"
#include "tests/display/scripted_direct3d.h"

#include <gtest/gtest.h>

namespace
{

// Filled by the window procedure during WM_CREATE. It has to be global because the creation
// parameter, the usual way to hand a procedure its context, is itself under test.
struct CreationSeen
{
    bool created = false;
    LPVOID parameter = nullptr;
};
CreationSeen g_creation;

LRESULT CALLBACK TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        g_creation.created = true;
        // The CREATESTRUCT is valid only while this message is handled, so the pointer is taken
        // out now. It is compared later but never followed.
        g_creation.parameter = reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    EXPECT_TRUE(GetWindowRect(window, &rect));
    return rect;
}

DWORD Style(HWND window)
{
    return static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
}

// An enumeration of the scripted object with both halves of the settings chosen.
class WindowCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
        // Smaller than the 1024 x 768 desktop, so a full-screen window at the mode's size cannot
        // be confused with one at the desktop's size.
        const D3DDISPLAYMODE preferred = {640, 480, 0, D3DFMT_UNKNOWN};
        ASSERT_TRUE(enumeration.FindBestFullscreenSettings(settings, &preferred, false, false));
        ASSERT_TRUE(enumeration.FindBestWindowedSettings(settings, false, false));
        // The record outlives each test, so without this reset a window from an earlier test would
        // count as created.
        g_creation = {};
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the enumeration and the scripted
        // device still exist while the windows go.
        for (HWND window : windows)
            DestroyWindow(window);
    }
    // Creates a window with its device and registers it for TearDown. The address of a local
    // serves as a unique creation parameter, which shows that the caller's pointer reaches
    // WM_CREATE unchanged. The checks here are not fatal, so callers must test the returned handle
    // for null.
    HWND CreateNew(const DisplaySettings& chosen)
    {
        int marker = 0;
        const HRESULT hr = enumeration.CreateWindowAndDevice(
            chosen, 0, nullptr, TestWindowProcedure, "MorlithDisplayTest", 800, 620, &marker);
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(g_creation.created);
        EXPECT_EQ(g_creation.parameter, &marker);
        if (enumeration.window) windows.push_back(enumeration.window);
        return enumeration.window;
    }

    // Declared before the enumeration and so destroyed after it; references the enumeration still
    // holds are released on a living object.
    ScriptedDirect3D direct3d;
    ViewerDisplayEnumeration enumeration;
    DisplaySettings settings = {};
    std::vector<HWND> windows;
};

} // namespace

TEST_F(WindowCreation, NewWindowedWindowIsOverlappedWithTheGivenSizeAndNotShown)
{
    HWND window = CreateNew(settings);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Style(window) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    // The window stays hidden here, while the full-screen case below expects it to be visible at
    // once.
    EXPECT_EQ(Style(window) & (WS_VISIBLE | WS_POPUP), 0u);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 620);

    ASSERT_EQ(direct3d.creations.size(), 1u);
    const DeviceCreation& creation = direct3d.creations[0];
    EXPECT_EQ(creation.focusWindow, window);
    EXPECT_EQ(creation.adapter, 0u);
    EXPECT_EQ(creation.deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(creation.behaviorFlags, D3DCREATE_MIXED_VERTEXPROCESSING);
    EXPECT_EQ(creation.parameters.Windowed, TRUE);
    // Zero leaves the size to Direct3D, which then takes it from the client area of the window.
    EXPECT_EQ(creation.parameters.BackBufferWidth, 0u);

    // the device is handed out with a reference for the caller, and the object keeps its own
    IDirect3DDevice9* device = enumeration.GetDevice();
    EXPECT_EQ(device, &direct3d.createdDevice);
    EXPECT_EQ(direct3d.createdDevice.references, 3u);
    // Gives back the reference GetDevice added. The 3 above is the test's own 1, the enumeration's
    // 1 and this one.
    device->Release();
}

TEST_F(WindowCreation, NewFullscreenWindowIsABorderlessVisiblePopupAtTheModeSize)
{
    settings.windowed = false;
    HWND window = CreateNew(settings);
    ASSERT_NE(window, nullptr);
    // Comparing the masked bits with the whole mask requires both styles; a test for nonzero would
    // pass with one of them.
    EXPECT_EQ(Style(window) & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(Style(window) & WS_CAPTION, 0u);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    ASSERT_EQ(direct3d.creations.size(), 1u);
    EXPECT_EQ(direct3d.creations[0].parameters.Windowed, FALSE);
    EXPECT_EQ(direct3d.creations[0].parameters.BackBufferWidth, 640u);
}

TEST_F(WindowCreation, BehaviourFlagsCarryTheVertexProcessingType)
{
    HWND window = CreateNew(settings);
    ASSERT_NE(window, nullptr);
    struct Case
    {
        VertexProcessingType type;
        DWORD flags;
    };
    // These are the D3DCREATE values, and the pure case combines 0x40 for hardware processing with
    // 0x10 for a pure device. With D3DCREATE_FPU_PRESERVE, which is 0x2, the software case must
    // arrive as 0x22.
    const Case cases[] = {
        {SOFTWARE_VP, 0x20}, {MIXED_VP, 0x80}, {HARDWARE_VP, 0x40}, {PURE_HARDWARE_VP, 0x50}};
    for (const Case& c : cases)
    {
        settings.windowedSettings.vertexProcessingType = c.type;
        // Drops the record of the previous creation, so that entry 0 below belongs to this case.
        direct3d.creations.clear();
        // Passing the existing window means none is created, so the procedure, the name and the
        // creation parameter can be null.
        ASSERT_EQ(enumeration.CreateWindowAndDevice(settings, D3DCREATE_FPU_PRESERVE, window,
                                                    nullptr, nullptr, CW_USEDEFAULT, CW_USEDEFAULT,
                                                    nullptr),
                  S_OK);
        ASSERT_EQ(direct3d.creations.size(), 1u);
        EXPECT_EQ(direct3d.creations[0].behaviorFlags, c.flags | D3DCREATE_FPU_PRESERVE) << c.type;
    }
    // each creation replaced the previous device without leaking a reference
    EXPECT_EQ(direct3d.createdDevice.references, 2u);
}

TEST_F(WindowCreation, RecreationForAnExistingWindowKeepsItsRectangle)
{
    HWND window = CreateNew(settings);
    ASSERT_NE(window, nullptr);
    // Moves the window away from its creation size of 800 x 620, so a recreation that applied
    // creation values again would be noticed.
    SetWindowPos(window, nullptr, 120, 90, 500, 300, SWP_NOZORDER);
    const RECT before = WindowRect(window);

    // CW_USEDEFAULT is passed for both sizes, yet the rectangle must survive: the size arguments
    // do not apply to an existing window.
    ASSERT_EQ(enumeration.CreateWindowAndDevice(settings, 0, window, nullptr, nullptr,
                                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr),
              S_OK);
    const RECT after = WindowRect(window);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right - after.left, 500);
    EXPECT_EQ(after.bottom - after.top, 300);
    EXPECT_EQ(Style(window) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    // The window was created hidden, so it is the recreation that makes it visible.
    EXPECT_NE(Style(window) & WS_VISIBLE, 0u);
    EXPECT_EQ(enumeration.window, window);

    // to full-screen: the menu goes and the window covers the mode
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    ASSERT_NE(menu, nullptr);
    SetMenu(window, menu);
    settings.windowed = false;
    ASSERT_EQ(enumeration.CreateWindowAndDevice(settings, 0, window, nullptr, nullptr,
                                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr),
              S_OK);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_EQ(Style(window) & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE);
    const RECT fullscreen = WindowRect(window);
    EXPECT_EQ(fullscreen.left, 0);
    EXPECT_EQ(fullscreen.top, 0);
    EXPECT_EQ(fullscreen.right, 640);
    EXPECT_EQ(fullscreen.bottom, 480);
    // A menu that is no longer attached is not destroyed along with the window, so the test has to
    // free it.
    DestroyMenu(menu);
}

TEST_F(WindowCreation, FailedDeviceCreationIsReportedAndKeepsNoDevice)
{
    direct3d.createResult = D3DERR_NOTAVAILABLE;
    int marker = 0;
    EXPECT_EQ(enumeration.CreateWindowAndDevice(settings, 0, nullptr, TestWindowProcedure,
                                                "MorlithDisplayTest", 800, 620, &marker),
              D3DERR_NOTAVAILABLE);
    // The window may exist although the device failed, and then it still has to be destroyed in
    // TearDown.
    if (enumeration.window) windows.push_back(enumeration.window);
    EXPECT_EQ(enumeration.GetDevice(), nullptr);
    // Only the test's own reference is left, as a failed CreateDevice hands out none.
    EXPECT_EQ(direct3d.createdDevice.references, 1u);

    // without an enumerated Direct3D object nothing can be created
    ViewerDisplayEnumeration empty;
    EXPECT_EQ(empty.CreateWindowAndDevice(settings, 0, nullptr, TestWindowProcedure,
                                          "MorlithDisplayTest", 800, 620, nullptr),
              D3DERR_INVALIDCALL);
}

TEST_F(WindowCreation, ResetPlacesAWindowedWindowAt50By50WithSize400)
{
    HWND window = CreateNew(settings);
    ASSERT_NE(window, nullptr);
    // the application shows its window once created; resets happen on a shown window
    ShowWindow(window, SW_SHOW);
    // A separate device, because ResetDevice works on the one it is given. Its resets are counted
    // apart from the device created above.
    ScriptedDevice device;

    // full-screen reset: borderless at the mode's size, without menu
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    SetMenu(window, menu);
    settings.windowed = false;
    EXPECT_EQ(enumeration.ResetDevice(&device, settings, window), S_OK);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_EQ(Style(window) & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE);
    EXPECT_EQ(Style(window) & WS_CAPTION, 0u);
    RECT rect = WindowRect(window);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(rect.bottom - rect.top, 480);
    ASSERT_EQ(device.resets.size(), 1u);
    EXPECT_EQ(device.resets[0].Windowed, FALSE);
    EXPECT_EQ(device.resets[0].BackBufferWidth, 640u);

    // windowed reset
    settings.windowed = true;
    EXPECT_EQ(enumeration.ResetDevice(&device, settings, window), S_OK);
    EXPECT_EQ(Style(window) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
    EXPECT_NE(Style(window) & WS_VISIBLE, 0u);
    rect = WindowRect(window);
    // Position 50, 50 plus a size of 400 gives 450 for the right and bottom edges. The size is
    // that of the whole window, frame included.
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right, 450);
    EXPECT_EQ(rect.bottom, 450);
    ASSERT_EQ(device.resets.size(), 2u);
    EXPECT_EQ(device.resets[1].Windowed, TRUE);

    // without a window the window is left alone; success codes read as 0, failures pass
    SetWindowPos(window, nullptr, 70, 80, 300, 200, SWP_NOZORDER);
    // S_FALSE is a success code with the value 1, so a result passed straight through would not
    // equal S_OK.
    device.resetResult = S_FALSE;
    EXPECT_EQ(enumeration.ResetDevice(&device, settings, nullptr), S_OK);
    rect = WindowRect(window);
    EXPECT_EQ(rect.left, 70);
    EXPECT_EQ(rect.right - rect.left, 300);
    device.resetResult = D3DERR_DEVICELOST;
    EXPECT_EQ(enumeration.ResetDevice(&device, settings, nullptr), D3DERR_DEVICELOST);
    // One full-screen, one windowed and two resets without a window; the one that lost the device
    // counts too.
    EXPECT_EQ(device.resets.size(), 4u);
    EXPECT_EQ(enumeration.ResetDevice(nullptr, settings, nullptr), D3DERR_INVALIDCALL);
    DestroyMenu(menu);
}
