/*
 * Checks the tree that Enumerate builds from a scripted Direct3D object: adapters hold display
 * modes and devices, and devices hold combinations of adapter format, back buffer format and
 * windowed flag, each with its own option lists. Accept hooks filter candidates at the various
 * levels, and a level left empty is dropped. ViewerDisplayEnumeration is the stricter filter used
 * in most tests; the plain DisplayEnumeration and a local subclass show the unfiltered and custom
 * cases. Each test changes the script first, enumerates and then reads the tree, often through
 * index 0, which relies on the script's defaults yielding at least one entry.
 */
#include "display/display_enumeration.h"
#include "tests/display/scripted_direct3d.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

// Returns the combination matching all three keys, or null if there is none. The pointer is
// borrowed: the device's list keeps ownership, so it must not be used after the enumeration is
// gone.
const DeviceCombo* FindCombo(const DeviceInfo& device, D3DFORMAT adapterFormat,
                             D3DFORMAT backBufferFormat, bool windowed)
{
    for (const auto& combo : device.combos)
        if (combo->adapterFormat == adapterFormat && combo->backBufferFormat == backBufferFormat &&
            combo->windowed == windowed)
            return combo.get();
    return nullptr;
}

} // namespace

// The scripted object starts with one reference of its own. A successful Enumerate raises the
// count to 2, a repeated one leaves it at 2, and destroying the enumeration brings it back to 1.
TEST(DisplayEnumeration, RefusesNullObjectAndHoldsOneReferenceOnAGivenOne)
{
    ScriptedDirect3D direct3d;
    {
        ViewerDisplayEnumeration enumeration;
        // The null call comes first, so it also shows that a failed attempt does not spoil the
        // object for later use.
        EXPECT_EQ(enumeration.Enumerate(nullptr), E_FAIL);
        EXPECT_EQ(enumeration.Enumerate(&direct3d), S_OK);
        EXPECT_EQ(direct3d.references, 2u);
        // enumerating again does not leak the first reference
        EXPECT_EQ(enumeration.Enumerate(&direct3d), S_OK);
        EXPECT_EQ(direct3d.references, 2u);
        // The second run replaces the adapter list instead of appending to it; appending would
        // give 2.
        EXPECT_EQ(enumeration.adapters.size(), 1u);
    }
    // The inner scope has ended, so the destructor must have given its reference back.
    EXPECT_EQ(direct3d.references, 1u);
}

TEST(DisplayEnumeration, ViewerKeepsModesOfAtLeast640By480At60Hz)
{
    struct Case
    {
        D3DDISPLAYMODE mode;
        bool kept;
    };
    // The limits are inclusive: 640x480 at 60 passes. 639 fails on width, 800x400 on height, and 0
    // and 59 on rate.
    const Case cases[] = {
        {Mode(640, 480, 60), true},  {Mode(640, 480, 0), false},  {Mode(800, 400, 60), false},
        {Mode(639, 480, 60), false}, {Mode(1024, 768, 75), true}, {Mode(640, 480, 59), false},
    };
    ScriptedDirect3D direct3d;
    // Drops the default modes, so the counts below depend on the table alone.
    direct3d.adapters[0].modes.clear();
    for (const Case& c : cases)
        direct3d.adapters[0].modes.push_back(c.mode);

    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    ASSERT_EQ(enumeration.adapters.size(), 1u);
    const auto& kept = enumeration.adapters[0]->displayModes;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Width, 640u);
    EXPECT_EQ(kept[0].RefreshRate, 60u);
    EXPECT_EQ(kept[1].Width, 1024u);
    // Asks the hook directly as well, which tells a wrong predicate apart from a fault in how the
    // enumeration applies it.
    for (const Case& c : cases)
        EXPECT_EQ(enumeration.AcceptDisplayMode(c.mode), c.kept)
            << c.mode.Width << "x" << c.mode.Height << "@" << c.mode.RefreshRate;
}

// Modes are grouped by the order in which formats are asked for, and inside one format they keep
// the driver's order, so 1024 stays ahead of 640.
TEST(DisplayEnumeration, ModesKeepEnumerationOrderAcrossFormats)
{
    ScriptedDirect3D direct3d;
    // listed out of order: the enumeration asks X8R8G8B8, X1R5G5B5, R5G6B5 in turn
    direct3d.adapters[0].modes = {Mode(800, 600, 60, D3DFMT_R5G6B5), Mode(1024, 768, 60),
                                  Mode(640, 480, 60), Mode(640, 480, 60, D3DFMT_X1R5G5B5),
                                  Mode(640, 480, 60, D3DFMT_A8R8G8B8)};
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    const auto& modes = enumeration.adapters[0]->displayModes;
    // Five modes are scripted but four are stored: A8R8G8B8 is not one of the adapter formats
    // asked for.
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_EQ(modes[0].Width, 1024u);
    EXPECT_EQ(modes[1].Width, 640u);
    EXPECT_EQ(modes[2].Format, D3DFMT_X1R5G5B5);
    EXPECT_EQ(modes[3].Format, D3DFMT_R5G6B5);
    EXPECT_EQ(std::string(enumeration.adapters[0]->identifier.Description), "Scripted adapter");
}

TEST(DisplayEnumeration, ViewerOffersOnlyDevicesWithTheFixedRenderStateCaps)
{
    struct Case
    {
        const char* missing;
        // A pointer to member lets each row name the caps field it weakens, so one loop body
        // serves all of them.
        DWORD D3DCAPS9::*field;
        DWORD bit;
    };
    const Case cases[] = {
        {"dithering", &D3DCAPS9::RasterCaps, D3DPRASTERCAPS_DITHER},
        {"Gouraud shading", &D3DCAPS9::ShadeCaps, D3DPSHADECAPS_COLORGOURAUDRGB},
        {"CCW culling", &D3DCAPS9::PrimitiveMiscCaps, D3DPMISCCAPS_CULLCCW},
        {"less-equal depth test", &D3DCAPS9::ZCmpCaps, D3DPCMPCAPS_LESSEQUAL},
    };
    for (const Case& c : cases)
    {
        ScriptedDirect3D direct3d;
        D3DCAPS9 lacking = FullCaps(D3DDEVTYPE_HAL);
        // Clears a single bit and leaves all other caps full, so a refusal can only be due to that
        // bit.
        lacking.*c.field &= ~c.bit;
        // The reference device keeps full caps. Without it the adapter would have no device left
        // and would be dropped, leaving nothing to inspect.
        direct3d.adapters[0].caps = {{D3DDEVTYPE_HAL, lacking},
                                     {D3DDEVTYPE_REF, FullCaps(D3DDEVTYPE_REF)}};
        ViewerDisplayEnumeration enumeration;
        ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
        ASSERT_EQ(enumeration.adapters.size(), 1u) << c.missing;
        const auto& devices = enumeration.adapters[0]->devices;
        ASSERT_EQ(devices.size(), 1u) << c.missing;
        EXPECT_EQ(devices[0]->deviceType, D3DDEVTYPE_REF) << c.missing;
    }
}

// The expected order matches neither the initializer below nor the numeric values of the types,
// where REF is 2 and SW is 3.
TEST(DisplayEnumeration, DeviceTypesInOrderHalSoftwareReference)
{
    ScriptedDirect3D direct3d;
    direct3d.adapters[0].caps = {{D3DDEVTYPE_REF, FullCaps(D3DDEVTYPE_REF)},
                                 {D3DDEVTYPE_SW, FullCaps(D3DDEVTYPE_SW)},
                                 {D3DDEVTYPE_HAL, FullCaps(D3DDEVTYPE_HAL)}};
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    const auto& devices = enumeration.adapters[0]->devices;
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]->deviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(devices[1]->deviceType, D3DDEVTYPE_SW);
    EXPECT_EQ(devices[2]->deviceType, D3DDEVTYPE_REF);
}

// Pure processing depends on hardware transform and lighting: the pure bit alone gives just
// software. The viewer also refuses both hardware types, so its list starts with mixed at best.
TEST(DisplayEnumeration, VertexProcessingFollowsTransformAndLightingCaps)
{
    struct Case
    {
        DWORD devCaps;
        bool viewer;
        std::vector<VertexProcessingType> expected;
    };
    const DWORD tnl = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    const DWORD pure = D3DDEVCAPS_PUREDEVICE;
    const Case cases[] = {
        {tnl | pure, true, {MIXED_VP, SOFTWARE_VP}},
        {tnl, true, {MIXED_VP, SOFTWARE_VP}},
        {0, true, {SOFTWARE_VP}},
        {pure, true, {SOFTWARE_VP}},
        {tnl | pure, false, {PURE_HARDWARE_VP, HARDWARE_VP, MIXED_VP, SOFTWARE_VP}},
        {tnl, false, {HARDWARE_VP, MIXED_VP, SOFTWARE_VP}},
    };
    for (const Case& c : cases)
    {
        ScriptedDirect3D direct3d;
        direct3d.adapters[0].caps[D3DDEVTYPE_HAL].DevCaps = c.devCaps;
        ViewerDisplayEnumeration viewer;
        DisplayEnumeration plain;
        // Both operands are lvalues, so this binds to the chosen object as its base without
        // copying it, and the viewer's overridden hooks still apply.
        DisplayEnumeration& enumeration = c.viewer ? viewer : plain;
        ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
        // Vertex processing depends on the device's caps and not on formats, so every combination
        // of the device must carry the same list.
        for (const auto& combo : enumeration.adapters[0]->devices[0]->combos)
            EXPECT_EQ(combo->vertexProcessingTypes, c.expected)
                << "DevCaps " << c.devCaps << " viewer " << c.viewer;
    }
}

TEST(DisplayEnumeration, CombinationsInOrderOfAdapterFormatBackBufferAndWindowedFlag)
{
    ScriptedDirect3D direct3d;
    direct3d.adapters[0].modes = {Mode(640, 480, 60, D3DFMT_R5G6B5), Mode(640, 480, 60)};
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    const auto& combos = enumeration.adapters[0]->devices[0]->combos;
    struct Expected
    {
        D3DFORMAT adapterFormat;
        D3DFORMAT backBufferFormat;
        bool windowed;
    };
    // X8R8G8B8 modes are enumerated first, so that adapter format comes first
    const Expected expected[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false}, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true},
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false}, {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true},
        {D3DFMT_R5G6B5, D3DFMT_R5G6B5, false},     {D3DFMT_R5G6B5, D3DFMT_R5G6B5, true},
    };
    // X8R8G8B8 pairs with two back buffer formats and R5G6B5 with one; with two windowed states
    // each that makes 6. The assertion also guards the indexing of expected below.
    ASSERT_EQ(combos.size(), std::size(expected));
    for (size_t i = 0; i < combos.size(); ++i)
    {
        EXPECT_EQ(combos[i]->adapterFormat, expected[i].adapterFormat) << i;
        EXPECT_EQ(combos[i]->backBufferFormat, expected[i].backBufferFormat) << i;
        EXPECT_EQ(combos[i]->windowed, expected[i].windowed) << i;
        EXPECT_EQ(combos[i]->adapterOrdinal, 0u);
        EXPECT_EQ(combos[i]->deviceType, D3DDEVTYPE_HAL);
    }
}

// Windowed combinations lose the intervals of two and more even when the caps report them. The
// default interval has the value 0 and thus no caps bit to test, so it is listed even when the
// caps are 0.
TEST(DisplayEnumeration, PresentIntervalsOfWindowedCombinationsStopAtOne)
{
    struct Case
    {
        DWORD intervals;
        bool windowed;
        std::vector<UINT> expected;
    };
    const DWORD all = FullCaps(D3DDEVTYPE_HAL).PresentationIntervals;
    const Case cases[] = {
        {all,
         false,
         {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE,
          D3DPRESENT_INTERVAL_TWO, D3DPRESENT_INTERVAL_THREE, D3DPRESENT_INTERVAL_FOUR}},
        {all,
         true,
         {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}},
        {0, false, {D3DPRESENT_INTERVAL_DEFAULT}},
        {0, true, {D3DPRESENT_INTERVAL_DEFAULT}},
        {D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_FOUR,
         false,
         {D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_FOUR}},
    };
    for (const Case& c : cases)
    {
        ScriptedDirect3D direct3d;
        direct3d.adapters[0].caps[D3DDEVTYPE_HAL].PresentationIntervals = c.intervals;
        ViewerDisplayEnumeration enumeration;
        ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
        // Both windowed states exist for this format pair, so the flag must be part of the lookup.
        const DeviceCombo* combo = FindCombo(*enumeration.adapters[0]->devices[0], D3DFMT_X8R8G8B8,
                                             D3DFMT_X8R8G8B8, c.windowed);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->presentIntervals, c.expected)
            << "intervals " << c.intervals << " windowed " << c.windowed;
    }
}

// Types and qualities are two parallel lists, where index i of one belongs to index i of the
// other. The script is shuffled and the quality counts differ, so sorting or filtering only one
// list would show: 4 samples land at index 3 and must meet the 3 there.
TEST(DisplayEnumeration, MultisampleQualitiesStayAlignedWithTheirTypes)
{
    ScriptedDirect3D direct3d;
    direct3d.multisampleQualities = {{D3DMULTISAMPLE_16_SAMPLES, 1},
                                     {D3DMULTISAMPLE_NONE, 1},
                                     {D3DMULTISAMPLE_4_SAMPLES, 3},
                                     {D3DMULTISAMPLE_NONMASKABLE, 4},
                                     {D3DMULTISAMPLE_2_SAMPLES, 2}};
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    const DeviceCombo* combo = enumeration.adapters[0]->devices[0]->combos[0].get();
    EXPECT_THAT(combo->multisampleTypes,
                ElementsAre(D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_NONMASKABLE,
                            D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
                            D3DMULTISAMPLE_16_SAMPLES));
    EXPECT_THAT(combo->multisampleQualities, ElementsAre(1u, 4u, 2u, 3u, 1u));
}

TEST(DisplayEnumeration, DepthStencilFormatsNeedFormatSupportAndAMatch)
{
    ScriptedDirect3D direct3d;
    direct3d.depthStencilFormats = {D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D16, D3DFMT_D32};
    // D32 is supported as a format but fails the match with the render target, so it must
    // disappear although it is listed above.
    direct3d.unmatchedDepthStencilFormats = {D3DFMT_D32};
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    EXPECT_THAT(enumeration.adapters[0]->devices[0]->combos[0]->depthStencilFormats,
                ElementsAre(D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D15S1));
}

TEST(DisplayEnumeration, EmptyLevelsAreDroppedWhileTheEnumerationSucceeds)
{
    // adapter 0 has only modes the viewer refuses, adapter 1 has a device without depth
    // buffers, adapter 2 is fine
    ScriptedDirect3D direct3d;
    direct3d.adapters.resize(3);
    // One mode fails on its zero rate and the other on its height of 400, which leaves adapter 0
    // without modes.
    direct3d.adapters[0].modes = {Mode(640, 480, 0), Mode(800, 400, 60)};
    direct3d.adapters[1].caps = {{D3DDEVTYPE_HAL, FullCaps(D3DDEVTYPE_HAL)},
                                 {D3DDEVTYPE_REF, FullCaps(D3DDEVTYPE_REF)}};
    // Refuses every back buffer for the HAL device of adapter 1. That device ends up without
    // combinations and is dropped, while the reference device of the same adapter stays.
    direct3d.deviceTypeRule =
        [](UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, bool)
    { return !(adapter == 1 && type == D3DDEVTYPE_HAL) && backBufferFormat == adapterFormat; };
    ViewerDisplayEnumeration enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    ASSERT_EQ(enumeration.adapters.size(), 2u);
    // After a drop, the list index and the adapter ordinal differ: index 0 holds ordinal 1. Calls
    // into Direct3D need the ordinal.
    EXPECT_EQ(enumeration.adapters[0]->adapterOrdinal, 1u);
    ASSERT_EQ(enumeration.adapters[0]->devices.size(), 1u);
    EXPECT_EQ(enumeration.adapters[0]->devices[0]->deviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(enumeration.adapters[1]->adapterOrdinal, 2u);

    // nothing acceptable anywhere: still a success, with no adapter
    ScriptedDirect3D empty;
    // Without a depth format no combination survives, so the device goes, and then the adapter
    // with it.
    empty.depthStencilFormats.clear();
    ViewerDisplayEnumeration none;
    EXPECT_EQ(none.Enumerate(&empty), S_OK);
    EXPECT_THAT(none.adapters, IsEmpty());
}

TEST(DisplayEnumeration, FailingModeEnumerationEndsEverythingWithItsCode)
{
    ScriptedDirect3D direct3d;
    direct3d.adapters.resize(2);
    // Adapter 0 enumerates normally first, so this shows that a later failure is returned rather
    // than treated like an empty adapter.
    direct3d.failingModeAdapter = 1;
    direct3d.enumModesResult = D3DERR_DRIVERINTERNALERROR;
    ViewerDisplayEnumeration enumeration;
    EXPECT_EQ(enumeration.Enumerate(&direct3d), D3DERR_DRIVERINTERNALERROR);
}

TEST(DisplayEnumeration, RefusingHooksLeaveTheirCandidatesOut)
{
    // a subclass refusing back buffers with alpha, 16-bit depth and immediate presentation
    class Picky : public DisplayEnumeration
    {
    public:
        // The hook gets a format and a flag; ignoring the flag refuses A8R8G8B8 in both windowed
        // states.
        bool AcceptBackBufferFormat(D3DFORMAT format, bool) override
        {
            return format != D3DFMT_A8R8G8B8;
        }
        bool AcceptDepthStencilFormat(D3DFORMAT format) override { return format != D3DFMT_D16; }
        bool AcceptMultisampleType(D3DMULTISAMPLE_TYPE type) override
        {
            return type != D3DMULTISAMPLE_NONE;
        }
        bool AcceptPresentInterval(UINT interval) override
        {
            return interval != D3DPRESENT_INTERVAL_IMMEDIATE;
        }
    };
    ScriptedDirect3D direct3d;
    // Two types are scripted so that one remains after the hook refuses D3DMULTISAMPLE_NONE.
    direct3d.multisampleQualities = {{D3DMULTISAMPLE_NONE, 1}, {D3DMULTISAMPLE_2_SAMPLES, 1}};
    Picky enumeration;
    ASSERT_EQ(enumeration.Enumerate(&direct3d), S_OK);
    const DeviceInfo& device = *enumeration.adapters[0]->devices[0];
    // Refusing a back buffer format removes the whole combination, while the other three hooks
    // only shorten its lists.
    EXPECT_EQ(FindCombo(device, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, false), nullptr);
    const DeviceCombo* combo = FindCombo(device, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false);
    ASSERT_NE(combo, nullptr);
    EXPECT_THAT(combo->depthStencilFormats, ElementsAre(D3DFMT_D24S8));
    EXPECT_THAT(combo->multisampleTypes, ElementsAre(D3DMULTISAMPLE_2_SAMPLES));
    // the default interval is listed even for a hook that would refuse everything
    EXPECT_EQ(combo->presentIntervals.front(), D3DPRESENT_INTERVAL_DEFAULT);
}
