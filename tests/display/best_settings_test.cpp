/*
 * Checks how the best display settings are picked from an enumeration and how a settings record
 * becomes present parameters. Most tests script a fake Direct3D object, hand it to Enumerate and
 * then call FindBestFullscreenSettings or FindBestWindowedSettings. On success each search fills
 * its own half of DisplaySettings and sets the windowed flag to match; on failure the record stays
 * as it was. Enumerate has to come first, because the searches only choose among what it stored.
 * The present parameter test needs no enumeration: it fills both halves by hand and flips the flag
 * between two calls.
 */
#include "display/display_enumeration.h"
#include "tests/display/scripted_direct3d.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// The zero rate and unknown format leave both open: searches with this mode end at 60, 75 or 85
// Hz, and in X8R8G8B8 or R5G6B5.
const D3DDISPLAYMODE kPreferred640 = {640, 480, 0, D3DFMT_UNKNOWN};

// D3DDISPLAYMODE is a plain C struct without an equality operator, so the four fields are compared
// one by one.
bool SameMode(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate &&
           a.Format == b.Format;
}

} // namespace

// Each case takes away what the rule before it needs. With 640x480 at 75 Hz present, that mode
// wins. Without it, the last 640-wide mode of the chosen format wins, here 85 Hz; the R5G6B5 mode
// listed later does not count. With no 640-wide mode at all, the first mode in X8R8G8B8 wins,
// 800x600, even though the desktop's own 1024x768 is also listed.
TEST(BestFullscreenSettings, Picks640By480ByRateThenLastOfWidthThenFirstOfFormat)
{
    struct Case
    {
        const char* name;
        // The order matters, since two of the three rules depend on which mode comes first or
        // last.
        std::vector<D3DDISPLAYMODE> modes;
        D3DDISPLAYMODE expected;
    };
    // the desktop runs at 75 Hz
    const Case cases[] = {
        {"exact rate",
         {Mode(640, 480, 60), Mode(640, 480, 75), Mode(640, 480, 85), Mode(1024, 768, 75)},
         Mode(640, 480, 75)},
        {"last 640-wide mode",
         {Mode(640, 480, 60), Mode(640, 480, 85), Mode(640, 480, 60, D3DFMT_R5G6B5),
          Mode(800, 600, 75), Mode(1024, 768, 75)},
         Mode(640, 480, 85)},
        {"first mode of the format",
         {Mode(800, 600, 60, D3DFMT_R5G6B5), Mode(800, 600, 75), Mode(1024, 768, 75)},
         Mode(800, 600, 75)},
    };
    for (const Case& c : cases)
    {
        ScriptedDirect3D direct3d;
        // The preferred mode names no rate, so the desktop supplies it: 75 Hz selects the middle
        // one of the three 640x480 modes in the first case.
        direct3d.adapters[0].desktop = Mode(1024, 768, 75);
        direct3d.adapters[0].modes = c.modes;
        ViewerDisplayEnumeration enumeration;
        ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
        DisplaySettings settings = {};
        // Starts at the opposite value, so the later check proves that the search cleared the
        // flag.
        settings.windowed = true;
        ASSERT_TRUE(enumeration.FindBestFullscreenSettings(settings, &kPreferred640, false, false))
            << c.name;
        EXPECT_FALSE(settings.windowed) << c.name;
        EXPECT_TRUE(SameMode(settings.fullscreenSettings.displayMode, c.expected)) << c.name;
    }
}

// The search takes the front entry of each option list in the winning combination, so the order in
// which the enumeration builds those lists decides the defaults.
TEST(BestFullscreenSettings, FillsTheFirstEntryOfEachListOfTheBestCombination)
{
    ScriptedDirect3D direct3d;
    // Adds a software device beside the HAL device, which still has to win.
    direct3d.adapters[0].caps[D3DDEVTYPE_SW] = FullCaps(D3DDEVTYPE_SW);
    // D16 is scripted first, yet D24X8 is expected: the order comes from the enumeration's own
    // candidates, not from this list.
    direct3d.depthStencilFormats = {D3DFMT_D16, D3DFMT_D24X8};
    direct3d.multisampleQualities = {{D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_4_SAMPLES, 3}};
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    DisplaySettings settings = {};
    ASSERT_TRUE(enumeration.FindBestFullscreenSettings(settings, &kPreferred640, false, false));
    const DeviceSettings& half = settings.fullscreenSettings;
    EXPECT_EQ(half.adapterOrdinal, 0u);
    EXPECT_EQ(half.deviceType, D3DDEVTYPE_HAL);
    // A8R8G8B8 comes first in the list, but the adapter's own format wins
    EXPECT_EQ(half.backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(half.depthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(half.multisampleType, D3DMULTISAMPLE_NONE);
    // Qualities are counted from zero, so a type with one quality level only has quality 0.
    EXPECT_EQ(half.multisampleQuality, 0u);
    // The viewer's enumeration offers no pure or plain hardware processing, which leaves mixed at
    // the front for a device with hardware transform and lighting.
    EXPECT_EQ(half.vertexProcessingType, MIXED_VP);
    EXPECT_EQ(half.presentInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_TRUE(SameMode(half.displayMode, Mode(640, 480, 60)));
}

TEST(BestFullscreenSettings, PrefersHalAndTheDesktopFormatAcrossAdapters)
{
    // adapter 0 only has a software device; adapter 1 has a HAL device whose desktop runs in
    // R5G6B5, listed after X8R8G8B8 modes
    ScriptedDirect3D direct3d;
    // The second adapter must exist before it is indexed below.
    direct3d.adapters.resize(2);
    // Assigning the whole map removes the default HAL device; indexing with a new key would only
    // add to it.
    direct3d.adapters[0].caps = {{D3DDEVTYPE_SW, FullCaps(D3DDEVTYPE_SW)}};
    direct3d.adapters[1].desktop = Mode(1024, 768, 60, D3DFMT_R5G6B5);
    // X8R8G8B8 comes first, so a search that simply took the first combination would fail here;
    // R5G6B5 can only win by matching the desktop.
    direct3d.adapters[1].modes = {Mode(640, 480, 60), Mode(640, 480, 60, D3DFMT_R5G6B5)};
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);

    DisplaySettings settings = {};
    ASSERT_TRUE(enumeration.FindBestFullscreenSettings(settings, &kPreferred640, false, false));
    EXPECT_EQ(settings.fullscreenSettings.adapterOrdinal, 1u);
    EXPECT_EQ(settings.fullscreenSettings.deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(settings.fullscreenSettings.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_TRUE(
        SameMode(settings.fullscreenSettings.displayMode, Mode(640, 480, 60, D3DFMT_R5G6B5)));

    // a reference device is required: there is none, and the settings stay as they were
    DisplaySettings untouched = {};
    // Marker values that no adapter here could produce, so a partial write by the failing search
    // would show.
    untouched.fullscreenSettings.adapterOrdinal = 7;
    untouched.windowed = true;
    EXPECT_FALSE(enumeration.FindBestFullscreenSettings(untouched, &kPreferred640, false, true));
    EXPECT_EQ(untouched.fullscreenSettings.adapterOrdinal, 7u);
    EXPECT_TRUE(untouched.windowed);

    // a HAL device is required: adapter 0 is left out
    ASSERT_TRUE(enumeration.FindBestFullscreenSettings(settings, nullptr, true, false));
    EXPECT_EQ(settings.fullscreenSettings.adapterOrdinal, 1u);
    // without a preferred mode the desktop mode is wanted; 1024 wide is missing, so the first
    // mode of the format is taken
    EXPECT_EQ(settings.fullscreenSettings.displayMode.Width, 640u);
}

// The display mode of the windowed half is the desktop's, and the last flag of the search switches
// from HAL to the reference device.
TEST(BestWindowedSettings, TakesTheDesktopModeAndPrefersHalWithANativeBackBuffer)
{
    ScriptedDirect3D direct3d;
    direct3d.adapters[0].caps[D3DDEVTYPE_REF] = FullCaps(D3DDEVTYPE_REF);
    direct3d.adapters[0].desktop = Mode(1280, 1024, 60);
    // Without the transform and lighting bit only software vertex processing is left, which the
    // check on vertexProcessingType relies on.
    direct3d.adapters[0].caps[D3DDEVTYPE_HAL].DevCaps = 0;
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);

    DisplaySettings settings = {};
    // Marks the other half, to show that a windowed search leaves it alone.
    settings.fullscreenSettings.adapterOrdinal = 9;
    ASSERT_TRUE(enumeration.FindBestWindowedSettings(settings, false, false));
    EXPECT_TRUE(settings.windowed);
    const DeviceSettings& half = settings.windowedSettings;
    EXPECT_EQ(half.deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(half.backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_TRUE(SameMode(half.displayMode, Mode(1280, 1024, 60)));
    EXPECT_EQ(half.vertexProcessingType, SOFTWARE_VP);
    // D16 comes before D24S8 in the list of candidates
    EXPECT_EQ(half.depthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(half.presentInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    // the full-screen half is not touched
    EXPECT_EQ(settings.fullscreenSettings.adapterOrdinal, 9u);

    ASSERT_TRUE(enumeration.FindBestWindowedSettings(settings, false, true));
    EXPECT_EQ(settings.windowedSettings.deviceType, D3DDEVTYPE_REF);
}

TEST(BestWindowedSettings, OnlyConsidersCombinationsInTheDesktopFormat)
{
    // windowed use is only offered in R5G6B5, full-screen in X8R8G8B8 too
    ScriptedDirect3D direct3d;
    // Both formats need a mode, otherwise the enumeration would not look at R5G6B5 as an adapter
    // format.
    direct3d.adapters[0].modes = {Mode(640, 480, 60), Mode(640, 480, 60, D3DFMT_R5G6B5)};
    // X8R8G8B8 on X8R8G8B8 passes full-screen but fails windowed, while R5G6B5 on R5G6B5 passes
    // both ways. A8R8G8B8 back buffers fail everywhere, as they never equal the adapter format.
    direct3d.deviceTypeRule =
        [](UINT, D3DDEVTYPE, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, bool windowed)
    { return backBufferFormat == adapterFormat && (!windowed || adapterFormat == D3DFMT_R5G6B5); };
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);

    // desktop in X8R8G8B8: no windowed combination offers it
    DisplaySettings settings = {};
    settings.windowedSettings.backBufferFormat = D3DFMT_A2B10G10R10;
    EXPECT_FALSE(enumeration.FindBestWindowedSettings(settings, false, false));
    EXPECT_FALSE(settings.windowed);
    EXPECT_EQ(settings.windowedSettings.backBufferFormat, D3DFMT_A2B10G10R10);

    // The desktop changes without a new Enumerate call. The search reads the desktop mode when it
    // runs, so the stored R5G6B5 combinations now match.
    direct3d.adapters[0].desktop = Mode(1024, 768, 60, D3DFMT_R5G6B5);
    ASSERT_TRUE(enumeration.FindBestWindowedSettings(settings, false, false));
    EXPECT_EQ(settings.windowedSettings.backBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(settings.windowedSettings.displayMode.Format, D3DFMT_R5G6B5);
}

// Each search sets the flag to its own mode, so the later call decides which half is current.
// Swapping the two calls would leave full-screen current.
TEST(BestSettings, StartUpOrderLeavesWindowedCurrentWithBothHalvesFilled)
{
    ScriptedDirect3D direct3d;
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    DisplaySettings settings = {};
    EXPECT_TRUE(enumeration.FindBestFullscreenSettings(settings, &kPreferred640, false, false));
    EXPECT_TRUE(enumeration.FindBestWindowedSettings(settings, false, false));
    EXPECT_TRUE(settings.windowed);
    EXPECT_EQ(settings.fullscreenSettings.displayMode.Width, 640u);
    EXPECT_EQ(settings.windowedSettings.displayMode.Width, 1024u);

    // without an enumeration there is nothing to choose from
    ViewerDisplayEnumeration notEnumerated;
    EXPECT_FALSE(notEnumerated.FindBestWindowedSettings(settings, false, false));
    EXPECT_FALSE(notEnumerated.FindBestFullscreenSettings(settings, nullptr, false, false));
}

TEST(PresentParameters, FollowTheCurrentHalf)
{
    DisplaySettings settings = {};
    // The values follow the field order of DeviceSettings: adapter, mode, device type, back
    // buffer, depth, multisample type and quality, vertex processing, interval.
    settings.windowedSettings = {0,
                                 Mode(1024, 768, 60),
                                 D3DDEVTYPE_HAL,
                                 D3DFMT_X8R8G8B8,
                                 D3DFMT_D24S8,
                                 D3DMULTISAMPLE_4_SAMPLES,
                                 2,
                                 MIXED_VP,
                                 D3DPRESENT_INTERVAL_IMMEDIATE};
    settings.fullscreenSettings = {0,
                                   Mode(800, 600, 75, D3DFMT_R5G6B5),
                                   D3DDEVTYPE_HAL,
                                   D3DFMT_R5G6B5,
                                   D3DFMT_D16,
                                   D3DMULTISAMPLE_NONE,
                                   0,
                                   SOFTWARE_VP,
                                   D3DPRESENT_INTERVAL_ONE};

    settings.windowed = true;
    const D3DPRESENT_PARAMETERS windowed = DisplayEnumeration::BuildPresentParameters(settings, 0);
    // In windowed mode a zero size tells Direct3D to use the client area of the window, so the
    // 1024x768 of the record must not appear.
    EXPECT_EQ(windowed.BackBufferWidth, 0u);
    EXPECT_EQ(windowed.BackBufferHeight, 0u);
    // Direct3D 9 requires a zero refresh rate for windowed devices.
    EXPECT_EQ(windowed.FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(windowed.Windowed, TRUE);
    EXPECT_EQ(windowed.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(windowed.BackBufferCount, 1u);
    EXPECT_EQ(windowed.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(windowed.MultiSampleQuality, 2u);
    // Direct3D 9 allows multisampling only with the discard swap effect.
    EXPECT_EQ(windowed.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(windowed.hDeviceWindow, nullptr);
    EXPECT_EQ(windowed.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(windowed.AutoDepthStencilFormat, D3DFMT_D24S8);
    // The caller passed 0, so this flag is added by the builder itself.
    EXPECT_EQ(windowed.Flags, D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    EXPECT_EQ(windowed.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);

    // Only the flag changes; every difference below comes from reading the other half.
    settings.windowed = false;
    const D3DPRESENT_PARAMETERS fullscreen =
        DisplayEnumeration::BuildPresentParameters(settings, D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
    EXPECT_EQ(fullscreen.BackBufferWidth, 800u);
    EXPECT_EQ(fullscreen.BackBufferHeight, 600u);
    EXPECT_EQ(fullscreen.FullScreen_RefreshRateInHz, 75u);
    EXPECT_EQ(fullscreen.Windowed, FALSE);
    EXPECT_EQ(fullscreen.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(fullscreen.AutoDepthStencilFormat, D3DFMT_D16);
    // The caller's flags are combined with the depth discard flag rather than replaced by it.
    EXPECT_EQ(fullscreen.Flags,
              D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL);
    EXPECT_EQ(fullscreen.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
}
