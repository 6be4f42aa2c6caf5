/*
 * Runs the whole path on a real Direct3D 9 implementation: enumerate, pick settings for both
 * modes, create a window with a device, reset it and present, then create a full-screen device for
 * the same window. References and the window are released in a fixed order at the end.
 */
#include "display/display_enumeration.h"

#include <gtest/gtest.h>

namespace
{

LRESULT CALLBACK PlainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

TEST(DisplayOnGlDevice, BestSettingsCreateWindowedAndFullscreenDevices)
{
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr) << "no OpenGL 3.3 device on the offscreen driver";
    // Declared outside the scope below, because the handle has to outlive the enumeration.
    HWND window = nullptr;
    {
        ViewerDisplayEnumeration enumeration;
        ASSERT_EQ(enumeration.Enumerate(direct3d), S_OK);
        ASSERT_FALSE(enumeration.adapters.empty());
        for (const auto& adapter : enumeration.adapters)
        {
            EXPECT_FALSE(adapter->displayModes.empty());
            ASSERT_FALSE(adapter->devices.empty());
            for (const auto& device : adapter->devices)
                EXPECT_FALSE(device->combos.empty());
        }

        DisplaySettings settings = {};
        const D3DDISPLAYMODE preferred = {640, 480, 0, D3DFMT_UNKNOWN};
        EXPECT_TRUE(enumeration.FindBestFullscreenSettings(settings, &preferred, false, false));
        // Runs after the full-screen search so that the windowed half is current for the first
        // device.
        ASSERT_TRUE(enumeration.FindBestWindowedSettings(settings, false, false));
        EXPECT_TRUE(settings.windowed);

        // The null window argument makes the call create one from the procedure, title and size
        // given here.
        ASSERT_EQ(enumeration.CreateWindowAndDevice(settings, 0, nullptr, PlainWindowProcedure,
                                                    "MorlithGlDisplayTest", 320, 240, nullptr),
                  S_OK);
        IDirect3DDevice9* device = enumeration.GetDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204080, 1.0f, 0),
            S_OK);
        EXPECT_EQ(enumeration.ResetDevice(device, settings, enumeration.window), S_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
        // GetDevice hands out a reference of its own, which is returned here before the next
        // device is created.
        device->Release();

        // the full-screen half creates a device for the same window
        settings.windowed = false;
        ASSERT_EQ(enumeration.CreateWindowAndDevice(settings, 0, enumeration.window, nullptr,
                                                    nullptr, CW_USEDEFAULT, CW_USEDEFAULT, nullptr),
                  S_OK);
        device = enumeration.GetDevice();
        ASSERT_NE(device, nullptr);
        D3DVIEWPORT9 viewport = {};
        EXPECT_EQ(device->GetViewport(&viewport), S_OK);
        // A new device starts with a viewport that covers its back buffer, so this reveals the
        // size it was really created with.
        EXPECT_EQ(viewport.Width, settings.fullscreenSettings.displayMode.Width);
        EXPECT_EQ(viewport.Height, settings.fullscreenSettings.displayMode.Height);
        device->Release();
        // Saves the handle before the enumeration, and its window member with it, is destroyed.
        window = enumeration.window;
    }
    // the enumeration released its device; the window goes after it
    DestroyWindow(window);
    direct3d->Release();
}
