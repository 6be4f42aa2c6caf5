/*
 * Checks the settings record, whose flag selects the full-screen or windowed half through
 * CurrentDeviceSettings while both halves keep their values.
 */
#include "display/display_settings.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DisplaySettings, ZeroedRecordIsFullscreenWithEveryFieldZero)
{
    const DisplaySettings settings = {};
    EXPECT_FALSE(settings.windowed);
    // Comparing addresses proves that the function returns a reference to the half inside the
    // record and not a copy.
    EXPECT_EQ(&CurrentDeviceSettings(settings), &settings.fullscreenSettings);
    const DeviceSettings zero = {};
    EXPECT_EQ(std::memcmp(&settings.fullscreenSettings, &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&settings.windowedSettings, &zero, sizeof zero), 0);
}

TEST(DisplaySettings, SwitchingTheFlagKeepsBothHalvesAndCopiesAreIndependent)
{
    DisplaySettings settings = {};
    settings.windowed = true;
    settings.windowedSettings.backBufferFormat = D3DFMT_X8R8G8B8;
    settings.fullscreenSettings.backBufferFormat = D3DFMT_R5G6B5;

    // The flag is the only thing that changes; nothing moves between the halves, so switching back
    // finds the old values.
    settings.windowed = !settings.windowed;
    EXPECT_EQ(CurrentDeviceSettings(settings).backBufferFormat, D3DFMT_R5G6B5);
    settings.windowed = !settings.windowed;
    EXPECT_EQ(CurrentDeviceSettings(settings).backBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(settings.fullscreenSettings.backBufferFormat, D3DFMT_R5G6B5);

    DisplaySettings copy = settings;
    // Writes through the returned reference into the windowed half of the copy. The original must
    // keep its zero interval, which equals D3DPRESENT_INTERVAL_DEFAULT.
    CurrentDeviceSettings(copy).presentInterval = D3DPRESENT_INTERVAL_ONE;
    copy.fullscreenSettings.deviceType = D3DDEVTYPE_REF;
    copy.windowed = false;
    EXPECT_TRUE(settings.windowed);
    EXPECT_EQ(settings.windowedSettings.presentInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_NE(settings.fullscreenSettings.deviceType, D3DDEVTYPE_REF);
}
