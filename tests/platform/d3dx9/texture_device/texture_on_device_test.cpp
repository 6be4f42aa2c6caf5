// Textures loaded from files onto the real device: the levels the device keeps (decoded by the
// loader's workers when the device keeps DXT3 decoded) read back and draw as their blocks decode.
#include "platform/d3d9/s3tc_blocks.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "tests/support/device/test_device.h"
#include "tests/support/recording_device/recording_device.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using testdevice::ColorNear;
using testdevice::MakeDevice;
using testdevice::Picture;
using testdevice::ReadPicture;

// The fields follow the order kTexturedScreenFvf declares: four position floats, then one pair of
// texture coordinates. That makes 24 bytes, the stride the draw call passes with sizeof.
struct TexturedScreenVertex
{
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD kTexturedScreenFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// A picture with detail at every scale and alpha, different for each seed.
std::vector<uint8_t> DetailedPicture(int size, int seed)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            // The division by size - 1 needs a size of at least 2. At 256 the ramp runs from 0 at
            // x = 0 to exactly 255 at x = 255.
            p[0] = uint8_t(x * 255 / (size - 1));
            // A checker of cells four pixels wide. Seeds 0 and 2 give the same checker, so only
            // the sine in the next channel tells those two pictures apart.
            p[1] = uint8_t(((x / 4 + y / 4 + seed) % 2) ? 200 : 40);
            p[2] = uint8_t(128 + 100 * std::sin(0.3 * (x + 2 * y + seed)));
            p[3] = uint8_t(y * 255 / (size - 1));
        }
    return pixels;
}

// The blocks of one level as a read-only lock gives them, tightly packed.
std::vector<uint8_t> LevelBlocks(IDirect3DTexture9* texture, UINT level)
{
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // DXT3 packs 4 by 4 texels into 16 bytes, and the + 3 rounds a partial block up: 256 texels
    // make 64 blocks, or 1024 bytes a row.
    const size_t rowBytes = size_t((desc.Width + 3) / 4) * 16;
    std::vector<uint8_t> blocks(rowBytes * ((desc.Height + 3) / 4));
    // Rows are copied one at a time because the locked pitch may be wider than the blocks. Without
    // the padding, levels from two devices can be compared byte for byte.
    for (size_t row = 0; row * rowBytes < blocks.size(); ++row)
        std::memcpy(&blocks[row * rowBytes],
                    static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch, rowBytes);
    texture->UnlockRect(level);
    return blocks;
}

TEST(TextureOnDevice, LoadedDxtThreeLevelsDrawAsTheirBlocksDecode)
{
    const int size = 256; // several bands of block rows per level
    d3d9::OffscreenDeviceOptions options;
    // The back buffer needs an alpha channel for the picture read back to carry the texture's
    // alpha.
    options.backBufferFormat = D3DFMT_A8R8G8B8;
    auto made = MakeDevice(size, size, options);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    const fs::path folder = test_support::TempPath("texture-on-device");
    fs::create_directories(folder);

    // several files, so that they are built side by side
    std::vector<d3dx::TextureFileLoad> onDevice(3), elsewhere(3);
    for (int k = 0; k < 3; ++k)
    {
        const std::string file = (folder / ("t" + std::to_string(k) + ".png")).string();
        const std::vector<uint8_t> pixels = DetailedPicture(size, k);
        ASSERT_TRUE(stbi_write_png(file.c_str(), size, size, 4, pixels.data(), size * 4));
        // Both lists name the same files, so any difference between their blocks comes from the
        // device and not from the source.
        onDevice[k].file = elsewhere[k].file = file;
    }
    // Three levels are asked for, 256, 128 and 64 texels a side; the loop below checks the first
    // two.
    d3dx::CreateTexturesFromFiles(device, onDevice, D3DX_DEFAULT, D3DX_DEFAULT, 3, 0, D3DFMT_DXT3,
                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0);
    test_support::RecordingDevice recording;
    d3dx::CreateTexturesFromFiles(&recording, elsewhere, D3DX_DEFAULT, D3DX_DEFAULT, 3, 0,
                                  D3DFMT_DXT3, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0);

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Point filtering gives each pixel one unblended texel of one level, which is what makes a
    // comparison with decoded texels possible.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetFVF(kTexturedScreenFvf);
    for (int k = 0; k < 3; ++k)
    {
        ASSERT_NE(onDevice[k].texture, nullptr) << onDevice[k].reason;
        ASSERT_NE(elsewhere[k].texture, nullptr) << elsewhere[k].reason;
        for (UINT level = 0; level < 2; ++level)
        {
            // the same blocks as on a device that keeps them as they are
            const std::vector<uint8_t> blocks = LevelBlocks(onDevice[k].texture, level);
            EXPECT_EQ(blocks, LevelBlocks(elsewhere[k].texture, level)) << k << ", " << level;
            // a quad of the level's size samples that level texel for texel
            const UINT side = UINT(size) >> level;
            std::vector<uint8_t> expected(size_t(side) * side * 4);
            d3d9::DecodeS3tcLevel(blocks.data(), (side / 4) * 16, D3DFMT_DXT3, side, side,
                                  expected.data());
            // Direct3D 9 puts pixel centres on whole coordinates, so the quad runs from -0.5 to
            // side - 0.5. Pixel x then samples u = (x + 0.5) / side, the middle of texel x. At
            // side 128 one pixel spans two texels of level 0, which selects level 1.
            const float edge = float(side) - 0.5f;
            const TexturedScreenVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                                                  {edge, -0.5f, 0.5f, 1, 1, 0},
                                                  {-0.5f, edge, 0.5f, 1, 0, 1},
                                                  {edge, edge, 0.5f, 1, 1, 1}};
            device->SetTexture(0, onDevice[k].texture);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            ASSERT_EQ(
                device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)),
                D3D_OK);
            // A bound texture is referenced by the device, so it is unbound before the test gives
            // up its own reference.
            device->SetTexture(0, nullptr);
            const Picture picture = ReadPicture(device);
            // Mismatches are counted so that a bad level gives one message and not one for each of
            // up to 65536 pixels.
            int wrong = 0;
            for (UINT y = 0; y < side; ++y)
                for (UINT x = 0; x < side; ++x)
                {
                    const uint8_t* p = &expected[(size_t(y) * side + x) * 4];
                    wrong += !ColorNear(picture.At(x, y), {p[0], p[1], p[2], p[3]}, 1, true);
                }
            EXPECT_EQ(wrong, 0) << "texture " << k << ", level " << level;
        }
        onDevice[k].texture->Release();
        elsewhere[k].texture->Release();
    }
    // The loop has released the textures made on this device, so a count above zero means
    // something else still holds a resource.
    EXPECT_EQ(recording.LiveResources(), 0);
    fs::remove_all(folder);
}

} // namespace
