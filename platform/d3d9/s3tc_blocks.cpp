/*
 * Turns DXT1 to DXT5 blocks into RGBA bytes. DecodeS3tcLevel walks a level block by block and
 * DecodeS3tcBlock takes a single block; both go through DecodeBlockRows, which reads the alpha
 * half if the format has one, has DecodeColours build a palette of four colours and looks each
 * pixel up in it. The tables that widen 4, 5 and 6-bit channels are built at compile time and are
 * the only shared data, so calls with separate outputs do not affect each other.
 */
#include "platform/d3d9/s3tc_blocks.h"

#include <algorithm>
#include <cstring>

namespace d3d9
{
namespace
{

// value * 255 / (2^bits - 1), rounded, for every value of 4, 5 and 6 bits.
template <std::uint32_t Bits> struct ExpandTable
{
    std::uint8_t value[1u << Bits];
    constexpr ExpandTable() : value()
    {
        constexpr std::uint32_t top = (1u << Bits) - 1;
        // Adding top / 2 before dividing rounds to nearest: the 5-bit value 16 gives (4080 + 15) /
        // 31 = 132, and the top value gives exactly 255.
        for (std::uint32_t v = 0; v <= top; ++v)
            value[v] = static_cast<std::uint8_t>((v * 255 + top / 2) / top);
    }
};
constexpr ExpandTable<4> kExpand4;
constexpr ExpandTable<5> kExpand5;
constexpr ExpandTable<6> kExpand6;

std::uint32_t Load16(const std::uint8_t* in)
{
    return in[0] | (std::uint32_t(in[1]) << 8);
}

std::uint32_t Load32(const std::uint8_t* in)
{
    return in[0] | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) |
           (std::uint32_t(in[3]) << 24);
}

std::size_t BlockBytes(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 ? 8 : 16;
}

// The four colours of a colour block; three colours and transparent black when DXT1 orders its
// end points so. The formats with alpha blocks always take four colours.
void DecodeColours(const std::uint8_t* in, bool allowThreeColour, std::uint8_t colours[4][4])
{
    const std::uint32_t c0 = Load16(in), c1 = Load16(in + 2);
    auto unpack = [](std::uint32_t c, std::uint8_t* p)
    {
        p[0] = kExpand5.value[c >> 11], p[1] = kExpand6.value[(c >> 5) & 63];
        p[2] = kExpand5.value[c & 31];
        p[3] = 255;
    };
    unpack(c0, colours[0]);
    unpack(c1, colours[1]);
    // Equal end points also select three colours in DXT1. With white first and black second the
    // mixed colours are 170 and 85; with black first DXT1 gives 127 and transparent black.
    const bool fourColours = c0 > c1 || !allowThreeColour;
    for (int k = 0; k < 3; ++k)
    {
        if (fourColours)
        {
            colours[2][k] = std::uint8_t((2 * colours[0][k] + colours[1][k] + 1) / 3);
            colours[3][k] = std::uint8_t((colours[0][k] + 2 * colours[1][k] + 1) / 3);
        }
        else
        {
            colours[2][k] = std::uint8_t((colours[0][k] + colours[1][k]) / 2);
            colours[3][k] = 0;
        }
    }
    colours[2][3] = 255;
    colours[3][3] = fourColours ? 255 : 0;
}

// Decodes one block into `rows` rows of `columns` RGBA pixels, rowBytes apart.
void DecodeBlockRows(const std::uint8_t* in, D3DFORMAT format, std::uint8_t* out,
                     std::size_t rowBytes, std::uint32_t columns, std::uint32_t rows)
{
    std::uint8_t alpha[16];
    std::memset(alpha, 255, sizeof(alpha));
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
    {
        // explicit 4-bit alpha, two pixels per byte, low nibble first
        for (int k = 0; k < 16; ++k)
            alpha[k] = kExpand4.value[(in[k / 2] >> (4 * (k & 1))) & 15];
        in += 8;
    }
    else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5)
    {
        // two end points and six or four values between them, 3-bit indices
        std::uint32_t a[8] = {in[0], in[1]};
        // The weights sum to 7 or 5. End points 255 and 0 give a[2] = 6 * 255 / 7 = 218 down to
        // a[7] = 36; swapped, a[2] = 255 / 5 = 51 and the last two entries are 0 and 255.
        for (int k = 2; k < 8; ++k)
            a[k] = a[0] > a[1] ? ((8 - k) * a[0] + (k - 1) * a[1]) / 7
                   : k < 6     ? ((6 - k) * a[0] + (k - 1) * a[1]) / 5
                   : k == 6    ? 0
                               : 255;
        // The 16 indices fill 48 bits and can cross bytes, as pixel 5 does with bits 15 to 17, so
        // the six bytes are joined first.
        std::uint64_t bits = 0;
        for (int k = 0; k < 6; ++k)
            bits |= std::uint64_t(in[2 + k]) << (8 * k);
        for (int k = 0; k < 16; ++k)
            alpha[k] = static_cast<std::uint8_t>(a[(bits >> (3 * k)) & 7]);
        in += 8;
    }
    const bool dxt1 = format == D3DFMT_DXT1;
    std::uint8_t colours[4][4];
    DecodeColours(in, dxt1, colours);
    const std::uint32_t indices = Load32(in + 4);
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < columns; ++x)
        {
            const std::uint32_t k = y * 4 + x;
            std::uint8_t pixel[4];
            std::memcpy(pixel, colours[(indices >> (2 * k)) & 3], 4);
            // DXT1 keeps the alpha of its palette entry, which is 0 for transparent black.
            if (!dxt1) pixel[3] = alpha[k];
            std::memcpy(out + y * rowBytes + x * 4, pixel, 4);
        }
}

} // namespace

bool IsS3tcFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

void DecodeS3tcBlock(const std::uint8_t* in, D3DFORMAT format, std::uint8_t block[64])
{
    DecodeBlockRows(in, format, block, 16, 4, 4);
}

void DecodeS3tcLevel(const std::uint8_t* blocks, std::size_t pitch, D3DFORMAT format,
                     std::uint32_t width, std::uint32_t height, std::uint8_t* rgba)
{
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (std::uint32_t by = 0; by * 4 < height; ++by)
    {
        // A 6 x 5 level has two block columns and two block rows; the last ones write only 2
        // columns and 1 row, so nothing lands outside the level.
        const std::uint32_t rows = std::min<std::uint32_t>(4, height - by * 4);
        std::uint8_t* out = rgba + std::size_t(by) * 4 * rowBytes;
        for (std::uint32_t bx = 0; bx * 4 < width; ++bx)
            DecodeBlockRows(blocks + by * pitch + bx * BlockBytes(format), format, out + bx * 16,
                            rowBytes, std::min<std::uint32_t>(4, width - bx * 4), rows);
    }
}

} // namespace d3d9
