/*
 * Tests the path from an image file on disk to a Direct3D 9 texture, using a recording device in
 * place of a real one. A test writes files into a temporary folder, loads them with Load, then
 * reads levels back through Level, which locks the texture and decodes its bytes to RGBA for
 * ExpectPixel. The fixture holds one texture at a time, and each Load releases the one before.
 * Further tests compare the DXT3 encoder with stb_dxt, batch loading with single loads, and
 * texture sizes with a memory budget and the device limits.
 */
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/pixel_formats.h"
#include "tests/support/recording_device/recording_device.h"
#include "tests/support/temp_path.h"

#include <gtest/gtest.h>
#include <stb/stb_dxt.h>
#include <stb/stb_image_write.h>

#include <cmath>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using d3dx::RgbaImage;

// Owns the folder, the device and the texture under test. Colours are written as 0xRRGGBBAA
// throughout its helpers, unlike D3DCOLOR, which puts alpha first.
class TextureFromFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = test_support::TempPath("texture");
        fs::create_directories(folder);
    }
    // The texture must be released before the count is taken, or it would itself be reported as a
    // leak. A test that receives textures in other variables has to release them before it ends.
    void TearDown() override
    {
        if (texture) texture->Release();
        EXPECT_EQ(device.LiveResources(), 0);
        fs::remove_all(folder);
    }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    // A width x height image of one colour (red, green, blue, alpha).
    static std::vector<uint8_t> Solid(int width, int height, uint32_t rgba)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        // The top byte comes first: 0x20A0E0FF is stored as 0x20, 0xA0, 0xE0, 0xFF.
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int c = 0; c < 4; ++c)
                pixels[i + c] = uint8_t(rgba >> (24 - 8 * c));
        return pixels;
    }

    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete when a test loads it.
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Loads through the public function with the default size. levels = 0 asks for the full mip
    // chain, and key = 0 turns colour keying off.
    HRESULT Load(const std::string& path, UINT levels, D3DFORMAT format,
                 D3DXIMAGE_INFO* info = nullptr, D3DCOLOR key = 0)
    {
        if (texture) texture->Release();
        // Cleared so that a failed load leaves a null pointer, which tests check, and so that
        // TearDown does not release the old texture twice.
        texture = nullptr;
        return D3DXCreateTextureFromFileExA(&device, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                            levels, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                            D3DX_DEFAULT, key, info, nullptr, &texture);
    }

    // Level `level` of the loaded texture, decoded back to RGBA.
    RgbaImage Level(UINT level)
    {
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // In a DXT format a row is a row of 4 x 4 blocks: 8 x 8 pixels in DXT3 are 2 rows of 32
        // bytes.
        const size_t rowBytes = d3dx::RowBytes(desc.Format, desc.Width);
        const uint32_t rows = d3dx::RowCount(desc.Format, desc.Height);
        std::vector<uint8_t> packed(rowBytes * rows);
        // Copied row by row because Pitch may be larger than the row's own bytes, while the
        // decoder is given tightly packed data.
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(&packed[r * rowBytes],
                        static_cast<uint8_t*>(locked.pBits) + r * locked.Pitch, rowBytes);
        texture->UnlockRect(level);
        RgbaImage image;
        EXPECT_TRUE(d3dx::DecodeLevel(packed.data(), packed.size(), desc.Format, desc.Width,
                                      desc.Height, image));
        return image;
    }

    static void ExpectPixel(const RgbaImage& image, uint32_t x, uint32_t y, uint32_t rgba,
                            int tolerance = 0)
    {
        const uint8_t* p = image.At(x, y);
        // The inner cast cuts the shifted value down to one channel, and the outer one makes it a
        // signed number for the comparison. The tolerance applies to alpha as well.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(p[c], int(uint8_t(rgba >> (24 - 8 * c))), tolerance)
                << "channel " << c << " at " << x << "," << y;
    }

    fs::path folder;
    // Must outlive each texture created from it; TearDown releases the fixture's texture while
    // this member still exists.
    test_support::RecordingDevice device;
    // Holds one reference owned by the fixture, or null before the first load and after a failed
    // one.
    IDirect3DTexture9* texture = nullptr;
};

// A DDS header for a width x height image with the given pixel format record.
std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height, uint32_t mipCount,
                               uint32_t pixelFlags, uint32_t fourCC, uint32_t bits, uint32_t red,
                               uint32_t green, uint32_t blue, uint32_t alpha)
{
    // The size is 4 bytes of magic plus the 124-byte header, and pixel data follows directly.
    // Fields not set below stay zero.
    std::vector<uint8_t> out(128, 0);
    // Writes the value with its lowest byte first, as DDS requires, whatever the byte order of the
    // machine.
    auto put = [&](size_t at, uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
            out[at + k] = uint8_t(v >> (8 * k));
    };
    std::memcpy(out.data(), "DDS ", 4);
    put(4, 124);
    // The 0x20000 bit is added only for more than one level, so that a file with a single level
    // does not announce a mip chain.
    put(8, 0x1007 | (mipCount > 1 ? 0x20000 : 0));
    put(12, height);
    put(16, width);
    put(28, mipCount);
    put(76, 32);
    // The record describes either a compressed format, through fourCC with bits and masks at 0, or
    // plain pixels, through the bit count and the four channel masks with fourCC at 0.
    put(80, pixelFlags);
    put(84, fourCC);
    put(88, bits);
    put(92, red);
    put(96, green);
    put(100, blue);
    put(104, alpha);
    return out;
}

TEST_F(TextureFromFileTest, RoundsSizesUpToPowersOfTwoAndMakesTheAskedLevels)
{
    const std::vector<uint8_t> pixels = Solid(3, 5, 0x20A0E0FF);
    ASSERT_TRUE(stbi_write_png(PathOf("odd.png").c_str(), 3, 5, 4, pixels.data(), 3 * 4));
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(PathOf("odd.png"), 3, D3DFMT_A8R8G8B8, &info), D3D_OK);
    // The info describes the file, so it keeps 3 x 5 although the texture becomes 4 x 8.
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 5u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    // 3 rounds up to 4 and 5 to 8; each further level halves both sides. The full chain would have
    // a fourth level of 1 x 1, so three levels show that the count asked for is respected.
    const uint32_t sizes[3][2] = {{4, 8}, {2, 4}, {1, 2}};
    for (UINT level = 0; level < 3; ++level)
    {
        const RgbaImage image = Level(level);
        EXPECT_EQ(image.width, sizes[level][0]);
        EXPECT_EQ(image.height, sizes[level][1]);
        ExpectPixel(image, 0, 0, 0x20A0E0FF);
        // The far corner catches a resize that mixes in something from beyond the edge: a solid
        // image must stay solid.
        ExpectPixel(image, image.width - 1, image.height - 1, 0x20A0E0FF);
    }
}

TEST_F(TextureFromFileTest, ReadsEveryStbFormatIntoTheRequestedFormat)
{
    const std::vector<uint8_t> rgba = Solid(4, 4, 0xC04020FF);
    std::vector<uint8_t> rgb;
    // Drops each fourth byte, since the BMP, JPEG and PPM files are written from three channels.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
    ASSERT_TRUE(stbi_write_bmp(PathOf("a.bmp").c_str(), 4, 4, 3, rgb.data()));
    ASSERT_TRUE(stbi_write_tga(PathOf("a.tga").c_str(), 4, 4, 4, rgba.data()));
    ASSERT_TRUE(stbi_write_jpg(PathOf("a.jpg").c_str(), 4, 4, 3, rgb.data(), 100));
    std::string ppm = "P6\n4 4\n255\n";
    ppm.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    WriteBytes("a.ppm", std::vector<uint8_t>(ppm.begin(), ppm.end()));

    struct Case
    {
        const char* file;
        D3DFORMAT format;
        // Allows for the loss of each format. Values in a 4-bit channel lie 255 / 15 = 17 apart,
        // so the nearest is at most 8.5 away, hence 9; in a 5-bit channel they lie about 8.2
        // apart, hence 5. The BMP and TGA files read into 8-bit channels must match exactly.
        int tolerance;
    } cases[] = {
        {"a.bmp", D3DFMT_X8R8G8B8, 0}, {"a.tga", D3DFMT_A8R8G8B8, 0}, {"a.jpg", D3DFMT_X8R8G8B8, 6},
        {"a.ppm", D3DFMT_R5G6B5, 5},   {"a.tga", D3DFMT_A4R4G4B4, 9}, {"a.bmp", D3DFMT_DXT1, 5},
        {"a.tga", D3DFMT_DXT5, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " format " + std::to_string(c.format));
        ASSERT_EQ(Load(PathOf(c.file), 1, c.format), D3D_OK);
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.format);
        ExpectPixel(Level(0), 1, 2, 0xC04020FF, c.tolerance);
    }
}

TEST_F(TextureFromFileTest, CompressesToDxt3KeepingFourBitAlpha)
{
    std::vector<uint8_t> pixels = Solid(8, 8, 0x3366CC88);
    // Row 7 starts at pixel 56 and alpha is the last of its four bytes, so the first one changed
    // is pixels[227].
    for (int x = 0; x < 8; ++x)
        pixels[(7 * 8 + x) * 4 + 3] = 0; // bottom row fully transparent
    ASSERT_TRUE(stbi_write_png(PathOf("alpha.png").c_str(), 8, 8, 4, pixels.data(), 8 * 4));
    ASSERT_EQ(Load(PathOf("alpha.png"), 1, D3DFMT_DXT3), D3D_OK);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A DXT3 block has 16 bytes: 8 of alpha with 4 bits per pixel, then two 16-bit colours and 4
    // bytes of indices. The colours therefore start at byte 8, lowest byte first.
    const auto* block = static_cast<const uint8_t*>(locked.pBits);
    EXPECT_EQ(block[0], 0x88); // alpha 0x88 is nibble 8 in both pixels of the byte
    const uint16_t c0 = uint16_t(block[8] | block[9] << 8),
                   c1 = uint16_t(block[10] | block[11] << 8);
    EXPECT_GE(c0, c1); // the four-colour ordering
    texture->UnlockRect(0);

    const RgbaImage image = Level(0);
    // Alpha 0x88 is 8 * 17 and survives 4 bits exactly; the tolerance is there for the colour,
    // which goes through 5 and 6-bit channels.
    ExpectPixel(image, 3, 3, 0x3366CC88, 4);
    // This pixel shares its block with three rows of alpha 0x88, so it shows that alpha is kept
    // per pixel. Its colour is not compared.
    EXPECT_EQ(image.At(5, 7)[3], 0);
}

TEST_F(TextureFromFileTest, ReadsDdsFilesWithAndWithoutMipLevels)
{
    // DXT1 red 4x4 with its 2x2 and 1x1 levels in blue and green; copied block for block
    std::vector<uint8_t> dxt1 = DdsHeader(4, 4, 3, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0);
    // Both end colours are 0xF800, pure red in 5-6-5 bits, and all indices are 0, so the whole
    // block has one colour. The blue (0x001F) and green (0x07E0) blocks are made the same way.
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    const uint8_t green[8] = {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
    for (const uint8_t* b : {red, blue, green})
        dxt1.insert(dxt1.end(), b, b + 8);
    WriteBytes("mips.dds", dxt1);
    ASSERT_EQ(Load(PathOf("mips.dds"), 0, D3DFMT_DXT1), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    const uint32_t colours[3] = {0xFF0000FF, 0x0000FFFF, 0x00FF00FF};
    // Filtering the red top level could give neither blue nor green, so these colours prove that
    // the levels stored in the file are used.
    for (UINT level = 0; level < 3; ++level)
        ExpectPixel(Level(level), 0, 0, colours[level]);

    // A8R8G8B8 2x2 without levels: the lower level is made with the box filter
    std::vector<uint8_t> argb =
        DdsHeader(2, 2, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    // Each value is alpha, red, green, blue from the top byte down and is written lowest byte
    // first: black and white in the first row, white and black in the second.
    for (uint32_t v : {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u})
        for (int k = 0; k < 4; ++k)
            argb.push_back(uint8_t(v >> (8 * k)));
    WriteBytes("checker.dds", argb);
    ASSERT_EQ(Load(PathOf("checker.dds"), 2, D3DFMT_A8R8G8B8), D3D_OK);
    ExpectPixel(Level(0), 1, 0, 0xFFFFFFFF);
    // Two black and two white pixels average 255 * 2 / 4 = 127.5, which rounds up to 0x80. Alpha
    // is 255 in all four and stays so.
    ExpectPixel(Level(1), 0, 0, 0x808080FF);

    // 16-bit and 32-bit pixels; DXT3 and DXT5 blocks, all read into A8R8G8B8
    std::vector<uint8_t> rgb565 = DdsHeader(1, 1, 1, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0);
    rgb565.insert(rgb565.end(), {0x1F, 0x00}); // blue
    std::vector<uint8_t> argb1555 = DdsHeader(1, 1, 1, 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    argb1555.insert(argb1555.end(), {0x00, 0xFC}); // opaque red
    std::vector<uint8_t> xrgb1555 = DdsHeader(1, 1, 1, 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0);
    xrgb1555.insert(xrgb1555.end(), {0xE0, 0x03}); // green, its top bit unused
    std::vector<uint8_t> argb4444 = DdsHeader(1, 1, 1, 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000);
    // The two bytes read as 0x800F. Alpha 8 widens to 8 * 17 = 136, the 0x88 expected below.
    argb4444.insert(argb4444.end(), {0x0F, 0x80}); // blue, alpha 8 of 15
    std::vector<uint8_t> xrgb = DdsHeader(1, 1, 1, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    // The unused byte is 0 on purpose: with no alpha mask the pixel must still come out opaque.
    xrgb.insert(xrgb.end(), {0x30, 0x20, 0x10, 0x00});
    std::vector<uint8_t> abgr =
        DdsHeader(1, 1, 1, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    // The red mask covers the lowest byte, so the bytes already lie in red, green, blue, alpha
    // order and are expected back unchanged.
    abgr.insert(abgr.end(), {0x10, 0x20, 0x30, 0x40});
    std::vector<uint8_t> dxt3 = DdsHeader(4, 4, 1, 0x4, D3DFMT_DXT3, 0, 0, 0, 0, 0);
    dxt3.insert(dxt3.end(), 8, 0x77); // alpha 7 of 15
    dxt3.insert(dxt3.end(), red, red + 8);
    std::vector<uint8_t> dxt5 = DdsHeader(4, 4, 1, 0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0);
    // Both alpha end values are 0x40 and the indices are 0, so each pixel gets alpha 0x40.
    dxt5.insert(dxt5.end(), {0x40, 0x40, 0, 0, 0, 0, 0, 0});
    dxt5.insert(dxt5.end(), green, green + 8);
    const struct
    {
        const char* name;
        // Points at the vectors above rather than copying them, so they have to live as long as
        // the table.
        std::vector<uint8_t>* bytes;
        uint32_t rgba;
    } cases[] = {{"565.dds", &rgb565, 0x0000FFFF},     {"1555.dds", &argb1555, 0xFF0000FF},
                 {"x1555.dds", &xrgb1555, 0x00FF00FF}, {"4444.dds", &argb4444, 0x0000FF88},
                 {"xrgb.dds", &xrgb, 0x102030FF},      {"abgr.dds", &abgr, 0x10203040},
                 {"dxt3.dds", &dxt3, 0xFF000077},      {"dxt5.dds", &dxt5, 0x00FF0040}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, *c.bytes);
        ASSERT_EQ(Load(PathOf(c.name), 1, D3DFMT_A8R8G8B8), D3D_OK);
        ExpectPixel(Level(0), 0, 0, c.rgba);
    }
}

TEST_F(TextureFromFileTest, FindsFilesByWindowsNamesAndInTheDeepestFolderThatExists)
{
    fs::create_directories(folder / "Models");
    const std::vector<uint8_t> pixels = Solid(2, 2, 0x112233FF);
    ASSERT_TRUE(stbi_write_png((folder / "Models" / "Bottom.png").string().c_str(), 2, 2, 4,
                               pixels.data(), 8));
    const std::string base = folder.string();
    // The first name differs from the stored one in its slashes and letter case. The second has a
    // whole Windows path appended to the folder; none of its middle folders exist, so the file has
    // to be found by its last part in Models.
    for (const std::string& name :
         {base + "\\models\\BOTTOM.PNG", base + "/Models/C:\\art\\textures\\bottom.png"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Load(name, 1, D3DFMT_X8R8G8B8), D3D_OK);
    }
    // The folder exists here but has no file of that name, so the search must not settle for a
    // different file.
    EXPECT_EQ(Load(base + "/Models/elsewhere.png", 1, D3DFMT_X8R8G8B8), D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
}

TEST_F(TextureFromFileTest, FailsCleanlyOnMissingTruncatedAndCorruptFiles)
{
    const std::vector<uint8_t> pixels = Solid(16, 16, 0x808080FF);
    ASSERT_TRUE(stbi_write_png(PathOf("whole.png").c_str(), 16, 16, 4, pixels.data(), 16 * 4));
    std::ifstream in(PathOf("whole.png"), std::ios::binary);
    // The parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const long size = long(whole.size());

    std::vector<uint8_t> truncatedPng(whole.begin(), whole.begin() + size / 2);
    std::vector<uint8_t> noise(200, 0x5A);
    // At 8 bytes per 4 x 4 block this claims 25000 * 25000 * 8 = 5000000000 bytes, more than 32
    // bits can count, and the file holds none of them.
    std::vector<uint8_t> hugeDds = DdsHeader(100000, 100000, 1, 0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0);
    std::vector<uint8_t> shortDds = DdsHeader(64, 64, 1, 0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0);
    // A 64 x 64 DXT5 level needs 16 * 16 blocks of 16 bytes, 4096 in all; only 100 follow the
    // header.
    shortDds.resize(shortDds.size() + 100);
    // Ends inside the first chunk: 8 bytes of signature, 8 of chunk length and type, and only 4 of
    // the 13 header bytes.
    std::vector<uint8_t> headerOnly(whole.begin(), whole.begin() + 20);
    // a chunk claiming far more bytes than the file has (found by fuzzing: memory for the claim
    // was reserved before the data was found missing)
    std::vector<uint8_t> hugeChunk = whole;
    const size_t idat = std::string(whole.begin(), whole.end()).find("IDAT") - 4;
    hugeChunk[idat] = 0x3F, hugeChunk[idat + 1] = 0xFF, hugeChunk[idat + 2] = 0xFF;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"truncated.png", truncatedPng}, {"noise.bmp", noise},       {"huge.dds", hugeDds},
                 {"short.dds", shortDds},         {"header.png", headerOnly}, {"empty.tga", {}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, c.bytes);
        // A failing HRESULT is negative. Which code a damaged file gives is left open here, while
        // the missing file below must give D3DXERR_INVALIDDATA.
        EXPECT_LT(Load(PathOf(c.name), 3, D3DFMT_A8R8G8B8), 0);
        EXPECT_EQ(texture, nullptr);
    }
    EXPECT_EQ(Load(PathOf("missing.png"), 3, D3DFMT_A8R8G8B8), D3DXERR_INVALIDDATA);
    // No load in this test may get as far as the device, so a bad file is found out before a
    // texture is created for it.
    EXPECT_EQ(device.CountOf(test_support::Call::CreateTexture), 0u);
}

TEST_F(TextureFromFileTest, ColourKeyMakesMatchingPixelsTransparentBlack)
{
    std::vector<uint8_t> pixels = Solid(2, 1, 0xFF00FFFF);
    pixels[4] = 0x10; // second pixel differs
    ASSERT_TRUE(stbi_write_png(PathOf("key.png").c_str(), 2, 1, 4, pixels.data(), 8));
    // The key is in D3DCOLOR order, alpha first, so 0xFFFF00FF is the same opaque magenta as
    // 0xFF00FFFF in the helpers' order.
    ASSERT_EQ(Load(PathOf("key.png"), 1, D3DFMT_A8R8G8B8, nullptr, 0xFFFF00FF), D3D_OK);
    const RgbaImage image = Level(0);
    ExpectPixel(image, 0, 0, 0x00000000);
    // Only red differs from the key, and that is enough to keep the pixel as it was.
    ExpectPixel(image, 1, 0, 0x1000FFFF);
}

TEST_F(TextureFromFileTest, RefusesMissingArguments)
{
    EXPECT_EQ(D3DXCreateTextureFromFileExA(nullptr, "x.png", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                           D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(&device, nullptr, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                           D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DERR_INVALIDCALL);
    // The pointer was null before the calls, so this shows that a refused call stores nothing in
    // it.
    EXPECT_EQ(texture, nullptr);
}

} // namespace

namespace
{

// A picture with smooth gradients, hard edges and fine noise: what DXT encoders find hard.
std::vector<uint8_t> DetailedPicture(int size, int seed)
{
    // The size must be at least 2, because the gradients divide by size - 1. The same size and
    // seed give the same picture on each run, which the error bounds and batch comparison rely on.
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    uint32_t noise = 977u + uint32_t(seed);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // A linear congruential generator; the unsigned product is meant to wrap around at 32
            // bits.
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(x * 255 / (size - 1));
            // Squares of 8 pixels. The seed shifts the pattern by one square, so pictures with
            // neighbouring seeds have these two values swapped.
            p[1] = uint8_t(((x / 8 + y / 8 + seed) % 2) ? 200 : 40);
            // The top three bits of the noise add 0 to 7 to a wave between 28 and 228, so the sum
            // stays below 256 and does not wrap in the cast.
            p[2] = uint8_t(128 + 100 * std::sin(0.2 * (x + 2 * y)) + (noise >> 29));
            p[3] = uint8_t(y * 255 / (size - 1));
        }
    return pixels;
}

// Both vectors must have the same length, and it must not be zero. Differences of 3 and 4 over two
// bytes give the root of 25 / 2, about 3.5.
double RootMeanSquareError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return std::sqrt(sum / double(a.size()));
}

} // namespace

// The colour blocks stay as close to the source as stb_dxt's high-quality mode (the reference
// encoder), and 4-bit alpha within half a step.
TEST_F(TextureFromFileTest, Dxt3ErrorAgainstTheSourceStaysWithinTheReferenceEncodersBound)
{
    const int size = 64;
    const std::vector<uint8_t> source = DetailedPicture(size, 0);
    RgbaImage image(size, size);
    image.pixels = source;
    // DXT3 takes one byte per pixel, so size * size bytes hold the level. The pitch passed below
    // is 64 / 4 blocks of 16 bytes, which is size * 4 = 256.
    std::vector<uint8_t> ours(size_t(size) * size), reference(size_t(size) * size);
    d3dx::EncodeLevel(image, D3DFMT_DXT3, ours.data(), size * 4);
    for (int by = 0; by < size / 4; ++by)
        for (int bx = 0; bx < size / 4; ++bx)
        {
            uint8_t block[64];
            // Gathers the 4 x 4 pixels of the block, 16 bytes per row, because stb_dxt wants them
            // contiguous.
            for (int y = 0; y < 4; ++y)
                std::memcpy(block + 16 * y, &source[((by * 4 + y) * size + bx * 4) * 4], 16);
            uint8_t* out = &reference[(by * (size / 4) + bx) * 16];
            // Sharing the alpha half leaves the colour blocks as the only difference between the
            // two encodings.
            std::memcpy(out, &ours[(by * (size / 4) + bx) * 16], 8); // same alpha half
            // The 0 asks for the 8-byte colour block without alpha, which is the second half of a
            // DXT3 block.
            stb_compress_dxt_block(out + 8, block, 0, STB_DXT_HIGHQUAL);
        }
    RgbaImage back, referenceBack;
    ASSERT_TRUE(d3dx::DecodeLevel(ours.data(), ours.size(), D3DFMT_DXT3, size, size, back));
    ASSERT_TRUE(d3dx::DecodeLevel(reference.data(), reference.size(), D3DFMT_DXT3, size, size,
                                  referenceBack));
    // Picks out either the alpha bytes (each fourth one) or the three colour bytes of each pixel,
    // so that the 4-bit alpha does not affect the colour error.
    auto channels = [](const std::vector<uint8_t>& rgba, bool alpha)
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < rgba.size(); ++i)
            if ((i % 4 == 3) == alpha) out.push_back(rgba[i]);
        return out;
    };
    const double colourError =
        RootMeanSquareError(channels(source, false), channels(back.pixels, false));
    const double referenceError =
        RootMeanSquareError(channels(source, false), channels(referenceBack.pixels, false));
    // Allows 5 percent above the reference. The fixed bound after it holds whatever the reference
    // gives.
    EXPECT_LE(colourError, referenceError * 1.05) << "reference " << referenceError;
    EXPECT_LT(colourError, 8.0);
    // The 4-bit steps are 17 apart, so rounding to the nearest one is off by at most 8.5.
    for (size_t i = 3; i < source.size(); i += 4)
        ASSERT_LE(std::abs(int(source[i]) - int(back.pixels[i])), 9) << "alpha at " << i / 4;
}

// Many files through one batch: each texture equals the one loaded alone, failures keep their
// reasons, and the order of the results is the order of the files.
TEST_F(TextureFromFileTest, BatchLoadsEqualLoadsOneByOne)
{
    // more files than one window of the batch on most machines
    std::vector<std::string> files;
    for (int k = 0; k < 40; ++k)
    {
        // The seed makes each picture different, so a result stored under the wrong file would
        // fail the comparison.
        const std::vector<uint8_t> pixels = DetailedPicture(32, k);
        files.push_back(PathOf("t" + std::to_string(k) + ".png"));
        ASSERT_TRUE(stbi_write_png(files.back().c_str(), 32, 32, 4, pixels.data(), 32 * 4));
    }
    // Inserted between good files, so that the later results would be out of step if the failure
    // were left out of them. Picture t2 moves to index 3.
    files.insert(files.begin() + 2, PathOf("missing.png"));
    std::vector<d3dx::TextureFileLoad> loads;
    for (const std::string& file : files)
    {
        loads.emplace_back();
        loads.back().file = file;
    }
    d3dx::CreateTexturesFromFiles(&device, loads, D3DX_DEFAULT, D3DX_DEFAULT, 3, 0, D3DFMT_DXT3,
                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0);
    ASSERT_EQ(loads.size(), files.size());
    EXPECT_EQ(loads[2].texture, nullptr);
    EXPECT_EQ(loads[2].result, D3DXERR_INVALIDDATA);
    EXPECT_NE(loads[2].reason.find("missing.png"), std::string::npos) << loads[2].reason;
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (i == 2) continue;
        ASSERT_NE(loads[i].texture, nullptr) << loads[i].reason;
        ASSERT_EQ(Load(files[i], 3, D3DFMT_DXT3), D3D_OK);
        for (UINT level = 0; level < 3; ++level)
        {
            const RgbaImage alone = Level(level);
            // Level reads only the fixture's texture, so the batch texture is swapped in for one
            // call. The second swap gives each pointer back to its owner; without it the releases
            // would hit the wrong textures.
            std::swap(texture, loads[i].texture);
            const RgbaImage batched = Level(level);
            std::swap(texture, loads[i].texture);
            // Compared exactly although DXT3 loses detail: both ways must produce the same decoded
            // pixels, not merely similar ones.
            EXPECT_EQ(batched.pixels, alone.pixels) << files[i] << " level " << level;
        }
        // The caller owns the textures of a batch, and TearDown expects no live resource apart
        // from the fixture's own.
        loads[i].texture->Release();
    }
}

// Beyond the load's budget a texture is made a level smaller at a time until it fits; an image
// larger than the device's largest texture is refused with the reason, before decoding.
TEST_F(TextureFromFileTest, BudgetShrinksTexturesAndDeviceSizeCapsImages)
{
    const std::vector<uint8_t> pixels = DetailedPicture(64, 1);
    ASSERT_TRUE(stbi_write_png(PathOf("big.png").c_str(), 64, 64, 4, pixels.data(), 64 * 4));
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < pixels.size(); i += 4)
        rgb.insert(rgb.end(), {pixels[i], pixels[i + 1], pixels[i + 2]});
    ASSERT_TRUE(stbi_write_jpg(PathOf("big.jpg").c_str(), 64, 64, 3, rgb.data(), 95));
    // 5461 pixels of 4 bytes, 21844 bytes in all.
    const uint64_t fullChain64 = (64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4;
    {
        // The first PNG uses up the full chain and leaves 1400 bytes. The JPEG would need 5460
        // bytes at 32 x 32, so it drops to 16 x 16 with 1364 and leaves 36. For the last file 8 x
        // 8 (340) and 4 x 4 (84) are still too much, and 2 x 2 takes 20. Load releases the earlier
        // textures, yet their bytes are not given back. The braces end the budget before the next
        // load.
        d3dx::TextureBudget budget(fullChain64 + 1400);
        D3DSURFACE_DESC desc{};
        for (const char* file : {"big.png", "big.jpg", "big.png"})
        {
            ASSERT_EQ(Load(PathOf(file), 0, D3DFMT_A8R8G8B8), D3D_OK) << file;
            texture->GetLevelDesc(0, &desc);
            if (std::strcmp(file, "big.jpg") == 0)
            {
                // what is left holds a 16 x 16 chain; the JPEG is decoded at a quarter size
                EXPECT_EQ(desc.Width, 16u);
                // Pixel 8 at a quarter size covers source columns 32 to 35, where the gradient is
                // near 34 * 255 / 63 = 137. The wide tolerance covers JPEG loss and filtering.
                EXPECT_NEAR(Level(0).At(8, 8)[0], 34 * 255 / 63, 20); // the red gradient
            }
        }
        EXPECT_EQ(desc.Width, 2u); // the 36 bytes left hold a 2 x 2 chain
    }
    // without a budget the texture keeps its size
    ASSERT_EQ(Load(PathOf("big.png"), 0, D3DFMT_A8R8G8B8), D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 64u);

    // Both sides of the 64 x 64 image now exceed the device, and unlike the budget this limit
    // refuses the image instead of shrinking it.
    device.caps.MaxTextureWidth = device.caps.MaxTextureHeight = 32;
    EXPECT_EQ(Load(PathOf("big.png"), 0, D3DFMT_A8R8G8B8), D3DXERR_INVALIDDATA);
    EXPECT_EQ(d3dx::LastFailureReason(),
              "image is 64 x 64 pixels, larger than the largest texture of 32");
}
