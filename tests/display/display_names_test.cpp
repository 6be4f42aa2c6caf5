/*
 * Checks in a single table that the name functions return the exact constant name for known values
 * and a fixed fallback text for others.
 */
#include "display/display_names.h"

#include <gtest/gtest.h>

#include <string>

TEST(DisplayNames, NameEveryOfferedValueAndFallBackForOthers)
{
    struct Case
    {
        // Held as a std::string, so the comparison with the literal looks at the text and not at
        // addresses.
        std::string shown;
        const char* expected;
    };
    // The fallback rows probe each function differently. NULLREF is a real device type that still
    // gets the fallback, and 17 is one past the highest sample count. Intervals are single bits,
    // with THREE being 4, so the value 3 means ONE and TWO together and has no name. The zero
    // vertex processing type shows that a zeroed field does not pass for a real choice.
    const Case cases[] = {
        {FormatName(D3DFMT_X8R8G8B8), "D3DFMT_X8R8G8B8"},
        {FormatName(D3DFMT_A2B10G10R10), "D3DFMT_A2B10G10R10"},
        {FormatName(D3DFMT_D24X4S4), "D3DFMT_D24X4S4"},
        {FormatName(D3DFMT_UNKNOWN), "D3DFMT_UNKNOWN"},
        {FormatName(D3DFMT_DXT5), "D3DFMT_DXT5"},
        {FormatName(static_cast<D3DFORMAT>(117)), "D3DFMT_CxV8U8"},
        {FormatName(static_cast<D3DFORMAT>(12345)), "Unknown format"},
        {DeviceTypeName(D3DDEVTYPE_HAL), "D3DDEVTYPE_HAL"},
        {DeviceTypeName(D3DDEVTYPE_REF), "D3DDEVTYPE_REF"},
        {DeviceTypeName(D3DDEVTYPE_SW), "D3DDEVTYPE_SW"},
        {DeviceTypeName(D3DDEVTYPE_NULLREF), "Unknown D3DDEVTYPE"},
        {MultisampleTypeName(D3DMULTISAMPLE_NONE), "D3DMULTISAMPLE_NONE"},
        {MultisampleTypeName(D3DMULTISAMPLE_NONMASKABLE), "D3DMULTISAMPLE_NONMASKABLE"},
        {MultisampleTypeName(D3DMULTISAMPLE_2_SAMPLES), "D3DMULTISAMPLE_2_SAMPLES"},
        {MultisampleTypeName(D3DMULTISAMPLE_16_SAMPLES), "D3DMULTISAMPLE_16_SAMPLES"},
        {MultisampleTypeName(static_cast<D3DMULTISAMPLE_TYPE>(17)), "Unknown D3DMULTISAMPLE_TYPE"},
        {VertexProcessingTypeName(SOFTWARE_VP), "SOFTWARE_VP"},
        {VertexProcessingTypeName(PURE_HARDWARE_VP), "PURE_HARDWARE_VP"},
        {VertexProcessingTypeName(static_cast<VertexProcessingType>(0)),
         "Unknown VERTEXPROCESSING_TYPE"},
        {PresentIntervalName(D3DPRESENT_INTERVAL_DEFAULT), "D3DPRESENT_INTERVAL_DEFAULT"},
        {PresentIntervalName(D3DPRESENT_INTERVAL_THREE), "D3DPRESENT_INTERVAL_THREE"},
        {PresentIntervalName(D3DPRESENT_INTERVAL_IMMEDIATE), "D3DPRESENT_INTERVAL_IMMEDIATE"},
        {PresentIntervalName(3), "Unknown Present-Interval"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, c.expected);
}
