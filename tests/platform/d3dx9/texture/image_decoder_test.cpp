/*
 * Checks that DecodeImage turns image files in many formats into the expected RGBA pixels, or
 * refuses them with a reason. Most inputs are stored fixtures that hold one 5 x 3 picture; a table
 * pairs each of them with a function that computes the pixel expected at (x, y), after any loss
 * its pixel format brings. Other tests damage those bytes, patch sizes into their headers, or
 * build JPEG and HDR files in memory. ImageLimits steers the decoder in these tests: the largest
 * side, header only, or decoding at a reduced size.
 */
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/texture_image.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using d3dx::DecodeImage;
using d3dx::ImageLimits;
using d3dx::RgbaImage;
using d3dx::SourceImage;
using Rgba = std::array<uint8_t, 4>;

// The path is relative, so the tests find the fixtures only when they run from the folder that
// holds tests/.
const std::string images = "tests/platform/d3dx9/texture/images/";

// A file that cannot be opened gives an empty vector rather than an error, because the stream
// iterator then starts at its end. That is why the pixel test asserts that the bytes are not empty
// before it decodes them.
std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(images + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 5 x 3 picture the fixtures store, top row first; (2, 2) repeats palette entry 0 so that
// an RLE delta may skip it.
constexpr uint8_t picture[3][5][3] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {50, 60, 70}},
    {{0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {0, 255, 255}, {80, 90, 100}},
    {{255, 0, 255}, {10, 20, 30}, {255, 0, 0}, {200, 100, 50}, {1, 2, 3}},
};

// Over the 5 x 3 picture this runs from 10 at (0, 0) to 250 at (4, 2). It fits a byte, gives each
// pixel its own value and never reaches 255, so a swapped pixel or an alpha forced to opaque shows
// up.
uint8_t PictureAlpha(uint32_t x, uint32_t y)
{
    return uint8_t(10 + 50 * x + 20 * y);
}

// Windows widens 5 and 6-bit channels by repeating their top bits.
uint8_t Widened(uint8_t value, int bits)
{
    // With 5 bits, 200 becomes 25; 25 << 3 is 200 and 25 >> 2 is 6, which gives 206. With 6 bits,
    // 100 becomes 25, then 100 | 1 = 101. bits must be from 4 to 8, or one of the shift counts
    // turns negative.
    const uint32_t v = value >> (8 - bits);
    return uint8_t((v << (8 - bits)) | (v >> (2 * bits - 8)));
}

using Expected = std::function<Rgba(uint32_t x, uint32_t y)>;

Rgba Exact(uint32_t x, uint32_t y)
{
    // The table is indexed row first, so y comes before x.
    const uint8_t* c = picture[y][x];
    return {c[0], c[1], c[2], 255};
}

Rgba WithAlpha(uint32_t x, uint32_t y)
{
    Rgba p = Exact(x, y);
    p[3] = PictureAlpha(x, y);
    return p;
}

Rgba Rgb555(uint32_t x, uint32_t y)
{
    const uint8_t* c = picture[y][x];
    return {Widened(c[0], 5), Widened(c[1], 5), Widened(c[2], 5), 255};
}

Rgba Rgb565(uint32_t x, uint32_t y)
{
    const uint8_t* c = picture[y][x];
    return {Widened(c[0], 5), Widened(c[1], 6), Widened(c[2], 5), 255};
}

// The grey fixtures hold the red channel of the picture, not a weighted brightness: the pure green
// pixel at (1, 0) is expected as 0.
Rgba Grey(uint32_t x, uint32_t y)
{
    const uint8_t g = picture[y][x][0];
    return {g, g, g, 255};
}

// One-bit images cannot hold the picture, so their fixtures use a checker pattern instead; here
// the even squares, (0, 0) among them, are red.
Rgba RedBlueChecker(uint32_t x, uint32_t y)
{
    return (x + y) % 2 ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255};
}

Rgba BlackWhiteChecker(uint32_t x, uint32_t y)
{
    return (x + y) % 2 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
}

// One row of the fixture table: the file, the pixel format and file type the decoder must report
// for it, and the function that gives its pixels.
struct FixtureCase
{
    const char* file;
    D3DFORMAT format;
    uint32_t fileFormat;
    Expected expected;
};

class DecodesFixtures : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P(DecodesFixtures, PixelsAsTheReferenceDecodersReadThem)
{
    const FixtureCase& c = GetParam();
    const std::vector<uint8_t> bytes = ReadFixture(c.file);
    // The fatal assertions in this test guard what follows them: without bytes, a single level or
    // the right size, the pixel loop would read data that is not there.
    ASSERT_FALSE(bytes.empty()) << c.file;
    SourceImage image;
    std::string reason;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), ImageLimits{}, image, reason)) << reason;
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.fileFormat, c.fileFormat);
    ASSERT_EQ(image.levels.size(), 1u);
    const RgbaImage& top = image.levels[0];
    ASSERT_EQ(top.width, 5u);
    ASSERT_EQ(top.height, 3u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
        {
            const uint8_t* p = top.At(x, y);
            // The extra parentheses keep the commas of the braced list from being taken as
            // separate macro arguments.
            EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), c.expected(x, y))
                << "pixel (" << x << ", " << y << ")";
        }
}

// The reported format follows what the file stores: 16-bit files keep their 16-bit format, palette
// and grey files report X8R8G8B8, and those with alpha an A format. PGM and PBM count as PPM.
// D3DXIMAGE_FILEFORMAT has no value for PSD or GIF, so these are expected to report D3DXIFF_TGA.
INSTANTIATE_TEST_SUITE_P(
    EveryVariant, DecodesFixtures,
    ::testing::Values(FixtureCase{"rgb24.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"rgb24_top_down.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"rgb32.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"argb32_v5.bmp", D3DFMT_A8R8G8B8, D3DXIFF_BMP, WithAlpha},
                      FixtureCase{"rgb555.bmp", D3DFMT_X1R5G5B5, D3DXIFF_BMP, Rgb555},
                      FixtureCase{"rgb565_bit_fields.bmp", D3DFMT_R5G6B5, D3DXIFF_BMP, Rgb565},
                      FixtureCase{"palette8.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"palette4.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"palette1.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, RedBlueChecker},
                      FixtureCase{"os2_core.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"os2_v2.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"rle8.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"rle4.bmp", D3DFMT_X8R8G8B8, D3DXIFF_BMP, Exact},
                      FixtureCase{"true24.tga", D3DFMT_X8R8G8B8, D3DXIFF_TGA, Exact},
                      FixtureCase{"true32_top_left.tga", D3DFMT_A8R8G8B8, D3DXIFF_TGA, WithAlpha},
                      FixtureCase{"rle24_top_right.tga", D3DFMT_X8R8G8B8, D3DXIFF_TGA, Exact},
                      FixtureCase{"mapped.tga", D3DFMT_X8R8G8B8, D3DXIFF_TGA, Exact},
                      FixtureCase{"rle_mapped.tga", D3DFMT_X8R8G8B8, D3DXIFF_TGA, Exact},
                      FixtureCase{"grey.tga", D3DFMT_X8R8G8B8, D3DXIFF_TGA, Grey},
                      FixtureCase{"argb1555.tga", D3DFMT_A1R5G5B5, D3DXIFF_TGA,
                                  [](uint32_t x, uint32_t y)
                                  {
                                      // The format has a single alpha bit, so alpha can only be 0
                                      // or 255; this fixture is opaque in the even columns.
                                      Rgba p = Rgb555(x, y);
                                      p[3] = x % 2 ? 0 : 255;
                                      return p;
                                  }},
                      FixtureCase{"plain.ppm", D3DFMT_X8R8G8B8, D3DXIFF_PPM, Exact},
                      FixtureCase{"raw.ppm", D3DFMT_X8R8G8B8, D3DXIFF_PPM, Exact},
                      FixtureCase{"raw16.ppm", D3DFMT_X8R8G8B8, D3DXIFF_PPM, Exact},
                      FixtureCase{"raw.pgm", D3DFMT_X8R8G8B8, D3DXIFF_PPM, Grey},
                      FixtureCase{"plain.pbm", D3DFMT_X8R8G8B8, D3DXIFF_PPM, BlackWhiteChecker},
                      FixtureCase{"raw.pbm", D3DFMT_X8R8G8B8, D3DXIFF_PPM, BlackWhiteChecker},
                      FixtureCase{"rgba.psd", D3DFMT_A8R8G8B8, D3DXIFF_TGA, WithAlpha},
                      FixtureCase{"rgba_packbits.psd", D3DFMT_A8R8G8B8, D3DXIFF_TGA, WithAlpha},
                      FixtureCase{"palette.gif", D3DFMT_X8R8G8B8, D3DXIFF_TGA, Exact},
                      FixtureCase{"interlaced_transparent.gif", D3DFMT_A8R8G8B8, D3DXIFF_TGA,
                                  [](uint32_t x, uint32_t y) {
                                      // The transparent pixel is expected with its colour cleared
                                      // too, not just its alpha.
                                      return x == 4 && y == 2 ? Rgba{0, 0, 0, 0} : Exact(x, y);
                                  }}),
    [](const ::testing::TestParamInfo<FixtureCase>& info)
    {
        // GoogleTest accepts only letters, digits and underscores here, and names must be unique.
        // The extension stays in the name, so raw.ppm, raw.pgm and raw.pbm remain distinct. The
        // cast is needed because std::isalnum is undefined for negative char values.
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Every prefix of every fixture, and each with one byte flipped, is refused with a reason or
// decoded; nothing is read out of bounds (the sanitizer build checks).
TEST(ImageDecoder, TruncatedAndDamagedFilesFailWithAReason)
{
    for (const char* file : {"rgb24.bmp", "argb32_v5.bmp", "rle8.bmp", "rle4.bmp", "os2_core.bmp",
                             "rle24_top_right.tga", "rle_mapped.tga", "plain.ppm", "raw16.ppm",
                             "raw.pbm", "interlaced_transparent.gif", "rgba_packbits.psd"})
    {
        const std::vector<uint8_t> whole = ReadFixture(file);
        // Starts at 1 because the empty input has its own message, checked at the end of this
        // test.
        for (size_t length = 1; length < whole.size(); ++length)
        {
            // The prefix is copied into a vector of its own, so a read beyond the cut leaves the
            // allocation, where the sanitizer can see it; a shorter length passed with the whole
            // buffer would hide it.
            const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(length));
            SourceImage image;
            std::string reason;
            if (!DecodeImage(part.data(), part.size(), ImageLimits{}, image, reason))
            {
                EXPECT_FALSE(reason.empty()) << file << " cut to " << length;
            }
            else
            {
                // A cut file may still decode, for instance when only trailing bytes are lost, but
                // then the pixel buffer must have its full size: 5 x 3 x 4 = 60 bytes for the
                // picture.
                EXPECT_EQ(image.levels.at(0).pixels.size(), size_t(image.width) * image.height * 4);
            }
        }
        for (size_t at = 0; at < whole.size(); ++at)
        {
            std::vector<uint8_t> damaged = whole;
            // XOR with a value other than zero changes the byte whatever it was, so each pass
            // really tests a damaged file.
            damaged[at] ^= 0xA5;
            SourceImage image;
            // Declared inside the loop so that a message left by an earlier pass cannot satisfy
            // the check.
            std::string reason;
            const bool decoded =
                DecodeImage(damaged.data(), damaged.size(), ImageLimits{}, image, reason);
            EXPECT_TRUE(decoded || !reason.empty()) << file << " damaged at " << at;
        }
    }
    SourceImage image;
    std::string reason;
    // found by the fuzzer: 41 bytes that claim 2049 x 10557 PackBits rows
    const std::vector<uint8_t> claim = ReadFixture("huge_packbits_claim.psd");
    ASSERT_FALSE(claim.empty());
    EXPECT_FALSE(DecodeImage(claim.data(), claim.size(), ImageLimits{}, image, reason));
    EXPECT_EQ(reason, "PSD image data is truncated");
    const uint8_t junk[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a',
                            'g', 'e', 0,   0,   0,   0,   0,   0,   0,   0};
    EXPECT_FALSE(DecodeImage(junk, sizeof junk, ImageLimits{}, image, reason));
    EXPECT_NE(reason.find("not an image"), std::string::npos) << reason;
    // The pointer is valid here, so it is the length of 0 that is refused.
    EXPECT_FALSE(DecodeImage(junk, 0, ImageLimits{}, image, reason));
    EXPECT_EQ(reason, "image file is empty");
}

// A header that declares more than the limits is refused before any pixel is decoded: a file
// of a few bytes cannot make the decoder reserve memory for the size it claims.
TEST(ImageDecoder, SizeBeyondTheLimitsIsRefusedFromTheHeader)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> bmp = ReadFixture("rgb24.bmp");
    // The width is little-endian: 0x20 + 0x4E * 256 = 20000. Two bytes are enough because the
    // upper bytes of a width of 5 are already zero.
    bmp[18] = 0x20, bmp[19] = 0x4E; // width 20000
    std::vector<uint8_t> tga = ReadFixture("true24.tga");
    tga[12] = 0x20, tga[13] = 0x4E;
    // This one ends after its header, so only the declared size can lead to the expected message.
    const std::string pnm = "P6 20000 3 255\n";
    std::vector<uint8_t> gif = ReadFixture("palette.gif");
    // GIF keeps the width of its logical screen at offset 6, right after the six signature bytes.
    gif[6] = 0x20, gif[7] = 0x4E;
    const std::vector<Case> cases = {
        {"bmp", bmp}, {"tga", tga}, {"pnm", {pnm.begin(), pnm.end()}}, {"gif", gif}};
    for (const Case& c : cases)
    {
        SourceImage image;
        std::string reason;
        ImageLimits limits;
        limits.maxSide = 16384;
        EXPECT_FALSE(DecodeImage(c.bytes.data(), c.bytes.size(), limits, image, reason)) << c.name;
        EXPECT_NE(reason.find("20000 x 3 pixels, larger than the largest texture of 16384"),
                  std::string::npos)
            << c.name << ": " << reason;
    }

    // the header alone: the size and format, no pixels
    const std::vector<uint8_t> rle = ReadFixture("rle4.bmp");
    ImageLimits headerOnly;
    headerOnly.headerOnly = true;
    SourceImage header;
    std::string reason;
    ASSERT_TRUE(DecodeImage(rle.data(), rle.size(), headerOnly, header, reason)) << reason;
    EXPECT_EQ(header.width, 5u);
    EXPECT_EQ(header.height, 3u);
    EXPECT_TRUE(header.levels.empty());
    ImageLimits small;
    // Only the width of 5 exceeds this limit, as the height is 3; one side that is too long is
    // enough to refuse the file.
    small.maxSide = 4;
    EXPECT_FALSE(DecodeImage(rle.data(), rle.size(), small, header, reason));
}

std::vector<uint8_t> JpegOf(int width, int height, const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> out;
    // stb_image_write hands over the file in pieces, so the callback appends each one to the
    // vector passed as its context. The 3 is the number of channels and 100 the quality, which
    // keeps the loss small enough for the tolerances below.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size)
        {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data),
                          static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 3, rgb.data(), 100);
    return out;
}

// libjpeg's warnings (junk before a marker, a file cut short) do not refuse the file: it loads
// as libjpeg decodes it. A fatal error gives libjpeg's message.
TEST(ImageDecoder, JpegWithSmallDefectsLoadsAsLibjpegDecodesIt)
{
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 200, rgb[i + 1] = 40, rgb[i + 2] = 90;
    const std::vector<uint8_t> clean = JpegOf(16, 16, rgb);
    ASSERT_GT(clean.size(), 4u);
    std::vector<uint8_t> junkBeforeEnd = clean;
    // A JPEG ends with the two-byte end marker. The junk goes right before it, and the cut file
    // below lacks exactly that marker, so the picture data is whole in both.
    junkBeforeEnd.insert(junkBeforeEnd.end() - 2, {0x12, 0x34, 0x56});
    std::vector<uint8_t> cut(clean.begin(), clean.end() - 2);

    for (const std::vector<uint8_t>* file :
         std::vector<const std::vector<uint8_t>*>{&clean, &junkBeforeEnd, &cut})
    {
        SourceImage image;
        std::string reason;
        ASSERT_TRUE(DecodeImage(file->data(), file->size(), ImageLimits{}, image, reason))
            << reason;
        EXPECT_EQ(image.fileFormat, uint32_t(D3DXIFF_JPG));
        // The image has one colour, so any pixel would do; a tolerance of 3 allows for the
        // rounding of the JPEG colour conversion.
        const uint8_t* p = image.levels.at(0).At(8, 8);
        EXPECT_NEAR(p[0], 200, 3);
        EXPECT_NEAR(p[1], 40, 3);
        EXPECT_NEAR(p[2], 90, 3);
        EXPECT_EQ(p[3], 255);
    }

    // decoding at half size for a texture made smaller
    ImageLimits halved;
    halved.halvings = 1;
    SourceImage small;
    std::string reason;
    ASSERT_TRUE(DecodeImage(clean.data(), clean.size(), halved, small, reason)) << reason;
    // halved tells how many halvings were done. width still gives the size in the file, while the
    // decoded level is 16 / 2 = 8 pixels wide.
    EXPECT_EQ(small.halved, 1u);
    EXPECT_EQ(small.width, 16u);
    EXPECT_EQ(small.levels.at(0).width, 8u);

    // Twenty bytes cover the start marker (2) and the JFIF segment (18), so no frame header
    // follows and libjpeg cannot go on.
    std::vector<uint8_t> noFrame(clean.begin(), clean.begin() + 20);
    EXPECT_FALSE(DecodeImage(noFrame.data(), noFrame.size(), ImageLimits{}, small, reason));
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(reason.rfind("JPEG: ", 0), 0u) << reason;
}

// Radiance HDR stays with stb_image, behind the same header check.
TEST(ImageDecoder, HdrThroughStbBehindTheSizeCheck)
{
    // Builds an HDR file from its size line, always with just two pixels. Rows under 8 pixels wide
    // are stored without run lengths in this format, so four bytes per pixel make a valid 2 x 1
    // image.
    auto hdr = [](const std::string& size)
    {
        std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + size + "\n";
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // The fourth byte is a shared exponent biased by 128: 129 gives a factor of 2, so 128 /
        // 256 * 2 = 1, and 64 and 32 give 0.5 and 0.25.
        for (int k = 0; k < 2; ++k)
            bytes.insert(bytes.end(), {128, 64, 32, 129}); // (1, 0.5, 0.25)
        return bytes;
    };
    const std::vector<uint8_t> two = hdr("-Y 1 +X 2");
    SourceImage image;
    std::string reason;
    ASSERT_TRUE(DecodeImage(two.data(), two.size(), ImageLimits{}, image, reason)) << reason;
    EXPECT_EQ(image.fileFormat, uint32_t(D3DXIFF_HDR));
    EXPECT_EQ(image.levels.at(0).width, 2u);
    // Checks only that red stays above blue, which leaves the exact mapping from float to byte
    // open.
    EXPECT_GT(image.levels[0].At(0, 0)[0], image.levels[0].At(0, 0)[2]);
    const std::vector<uint8_t> huge = hdr("-Y 30000 +X 30000");
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size(), ImageLimits{}, image, reason));
    EXPECT_NE(reason.find("larger than the largest texture"), std::string::npos) << reason;
}

} // namespace
