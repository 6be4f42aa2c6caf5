// The Direct3D object: adapters and modes, format and multisample checks, and capabilities,
// on the offscreen video driver the tests run on.
#include "tests/support/device/test_device.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>

namespace
{

// Asks a fresh IDirect3D9 the questions an application puts to it before creating a device, and
// checks both the accepted and the refused answers. The fixture makes the object before each test
// and releases it afterwards, and the tests reach it through one shared pointer. Two tests also
// build a real device: one to take the sample limit from GL itself, the other to see a capability
// override arrive at a device. That override is set through a free function, not on the object, so
// it has to be cleared between tests.
class Direct3D : public ::testing::Test
{
protected:
    void SetUp() override
    {
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!direct3d) MORLITH_MISSING("no OpenGL 3.3 on this machine");
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped early or a test left through a failed ASSERT, so the
        // override is cleared here whatever happened, and the pointer may still be null.
        d3d9::SetCapsOverride({});
        if (direct3d) direct3d->Release();
    }
    IDirect3D9* direct3d = nullptr;
};

TEST(Direct3DCreate, RefusesAnotherSdkVersion)
{
    // A plain TEST, since no object is expected and the fixture would have nothing to offer.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST_F(Direct3D, OffscreenDriverOffersTheFixedModeListInBothFormats)
{
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    ASSERT_GE(direct3d->GetAdapterCount(), 1u);
    const UINT expected[6][2] = {{640, 480},  {800, 600},   {1024, 768},
                                 {1280, 720}, {1280, 1024}, {1920, 1080}};
    // Modes are indexed per format, so both formats must give the same six sizes in the same
    // order.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
    {
        ASSERT_EQ(direct3d->GetAdapterModeCount(0, format), 6u);
        for (UINT i = 0; i < 6; ++i)
        {
            D3DDISPLAYMODE mode = {};
            ASSERT_EQ(direct3d->EnumAdapterModes(0, format, i, &mode), D3D_OK);
            EXPECT_EQ(mode.Width, expected[i][0]);
            EXPECT_EQ(mode.Height, expected[i][1]);
            EXPECT_EQ(mode.RefreshRate, 60u);
            EXPECT_EQ(mode.Format, format);
        }
        D3DDISPLAYMODE mode = {};
        // Valid indices run from 0 to 5, so 6, the count itself, is the first one refused.
        EXPECT_EQ(direct3d->EnumAdapterModes(0, format, 6, &mode), D3DERR_INVALIDCALL);
    }
    // A count has no error code to carry, so a format with alpha, which is no display format here,
    // and an adapter that does not exist both answer zero.
    EXPECT_EQ(direct3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    EXPECT_EQ(direct3d->GetAdapterModeCount(7, D3DFMT_X8R8G8B8), 0u);

    D3DDISPLAYMODE desktop = {};
    ASSERT_EQ(direct3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_GT(desktop.Width, 0u);
    EXPECT_EQ(desktop.RefreshRate, 60u); // the driver reports 0
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
}

TEST_F(Direct3D, IdentifierNamesTheOpenGlRenderer)
{
    D3DADAPTER_IDENTIFIER9 identifier = {};
    ASSERT_EQ(direct3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_GT(std::strlen(identifier.Description), 0u);
    // Searches for the word instead of comparing the whole string, which leaves the rest of the
    // driver name free.
    EXPECT_NE(std::string(identifier.Driver).find("OpenGL"), std::string::npos);
    EXPECT_EQ(direct3d->GetAdapterIdentifier(9, 0, &identifier), D3DERR_INVALIDCALL);
}

TEST_F(Direct3D, FormatChecksAnswerWhatTheDeviceCanDo)
{
    // One query and its expected answer. The loop compares only against D3D_OK, so a false row
    // accepts any failure code.
    struct Case
    {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        bool available;
    };
    const Case cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, true}, // llvmpipe has S3TC
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_P8, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A16B16G16R16F, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, false},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_A8, false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the message tells which row it was
    // by its numeric format and usage.
    for (const Case& c : cases)
        EXPECT_EQ(direct3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type,
                                              c.format) == D3D_OK,
                  c.available)
            << "format " << c.format << " usage " << c.usage;
    // The same query as the first row except for the device type, so only the type can be the
    // cause of the refusal.
    EXPECT_EQ(direct3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                          D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);

    EXPECT_EQ(direct3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE),
              D3D_OK);
    EXPECT_EQ(direct3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE),
              D3D_OK);
    // The last argument is the windowed flag. In a window the back buffer may differ from the
    // display format; the next check asks for the same pair in full screen and must be refused.
    EXPECT_EQ(direct3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE),
              D3D_OK);
    EXPECT_NE(direct3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE),
              D3D_OK);
    // The formats match and the mode is windowed, so these two refusals come from the device type
    // alone.
    EXPECT_NE(direct3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
              D3D_OK);
    EXPECT_NE(direct3d->CheckDeviceType(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE),
              D3D_OK);

    EXPECT_EQ(direct3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                               D3DFMT_D24S8),
              D3D_OK);
    // A colour format offered as the depth format, with everything else as in the accepted call
    // above.
    EXPECT_NE(direct3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                               D3DFMT_A8R8G8B8),
              D3D_OK);
}

TEST_F(Direct3D, MultisampleChecksFollowTheGlSampleLimit)
{
    // The GL the device draws with states the limit the answers must follow.
    auto made = testdevice::MakeDevice(4, 4);
    ASSERT_TRUE(made);
    made->Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); // its context is current
    // glGetIntegerv answers for the context current on this thread, so the device has to be made
    // and used before this query.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Stops the test on a lower limit, because the counts and quality levels below are computed
    // from this value by subtraction.
    ASSERT_GE(maxSamples, 4); // llvmpipe gives 4
    // A starting value that none of the expected answers equals, so the 1 checked below must have
    // been written by the call.
    DWORD levels = 99;
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_NONE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_NONMASKABLE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, DWORD(maxSamples - 1)); // one level per count from 2 to the limit
    // With a limit of 4 this asks for 5 samples. The refusal must also write 0 over the 3 levels
    // left by the previous call.
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_TYPE(maxSamples + 1), &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(levels, 0u);
    // Two samples are within the limit, so it is the device type that is refused.
    EXPECT_EQ(direct3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, TRUE,
                                                   D3DMULTISAMPLE_2_SAMPLES, &levels),
              D3DERR_NOTAVAILABLE);

    // The highest non-maskable quality level makes a device; one past it does not.
    d3d9::OffscreenDeviceOptions options;
    options.multiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    // Quality levels count from 0: a limit of 4 gives 3 levels, 0 to 2, so 2 is the last that
    // works and 3 is the first that fails.
    options.multiSampleQuality = DWORD(maxSamples - 2);
    EXPECT_TRUE(testdevice::MakeDevice(8, 8, options));
    options.multiSampleQuality = DWORD(maxSamples - 1);
    EXPECT_FALSE(testdevice::MakeDevice(8, 8, options));
}

TEST_F(Direct3D, CapsDescribeTheDeviceAndCanBeOverridden)
{
    D3DCAPS9 caps = {};
    ASSERT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_DITHER);
    EXPECT_TRUE(caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY);
    EXPECT_TRUE(caps.ShadeCaps & D3DPSHADECAPS_COLORGOURAUDRGB);
    // Comparing the masked value with the mask demands all three bits; a plain truth test would
    // pass with just one of them set.
    EXPECT_EQ(caps.PrimitiveMiscCaps & 0x70u, 0x70u); // CULLNONE, CULLCW, CULLCCW
    EXPECT_EQ(caps.ZCmpCaps, 0xFFu);
    EXPECT_EQ(caps.TextureFilterCaps & 0x07030700u, 0x07030700u);
    EXPECT_GE(caps.MaxAnisotropy, 2u);
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 4u);
    EXPECT_EQ(caps.MaxVertexBlendMatrixIndex, 255u);
    EXPECT_EQ(direct3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

    // The callback edits the capabilities in place, and fields it leaves alone keep their values.
    // It is installed before MakeDevice, so the device is created with the override already
    // active.
    d3d9::SetCapsOverride(
        [](D3DCAPS9& c)
        {
            // Both values differ from the 4 and 255 checked above, so the override cannot be
            // mistaken for the defaults.
            c.MaxVertexBlendMatrices = 2;
            c.MaxVertexBlendMatrixIndex = 0;
            c.TextureFilterCaps &=
                ~(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC);
        });
    auto made = testdevice::MakeDevice(4, 4);
    ASSERT_TRUE(made);
    D3DCAPS9 overridden = {};
    // Asked of the device, not of the Direct3D object, to show that the override reaches this path
    // too.
    made->Device()->GetDeviceCaps(&overridden);
    EXPECT_EQ(overridden.MaxVertexBlendMatrices, 2u);
    EXPECT_EQ(overridden.MaxVertexBlendMatrixIndex, 0u);
    EXPECT_FALSE(overridden.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC);
    // An empty function removes the override, and the object must report 4 again at once, while
    // the device made under the override still exists.
    d3d9::SetCapsOverride({});
    direct3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 4u);
}

} // namespace
