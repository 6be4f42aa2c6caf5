#include "platform/d3d9/s3tc_blocks.h"

#include <cstring>

namespace d3d9
{
namespace
{

std::uint8_t Expand(std::uint32_t value, std::uint32_t bits)
{
    const std::uint32_t top = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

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
        p[0] = Expand(c >> 11, 5), p[1] = Expand((c >> 5) & 63, 6), p[2] = Expand(c & 31, 5);
        p[3] = 255;
    };
    unpack(c0, colours[0]);
    unpack(c1, colours[1]);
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

} // namespace

bool IsS3tcFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

void DecodeS3tcBlock(const std::uint8_t* in, D3DFORMAT format, std::uint8_t block[64])
{
    std::uint8_t alpha[16];
    for (std::uint8_t& a : alpha)
        a = 255;
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3)
    {
        // explicit 4-bit alpha, two pixels per byte, low nibble first
        for (int k = 0; k < 16; ++k)
            alpha[k] = Expand((in[k / 2] >> (4 * (k & 1))) & 15, 4);
        in += 8;
    }
    else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5)
    {
        // two end points and six or four values between them, 3-bit indices
        std::uint32_t a[8] = {in[0], in[1]};
        for (int k = 2; k < 8; ++k)
            a[k] = a[0] > a[1] ? ((8 - k) * a[0] + (k - 1) * a[1]) / 7
                   : k < 6     ? ((6 - k) * a[0] + (k - 1) * a[1]) / 5
                   : k == 6    ? 0
                               : 255;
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
    for (int k = 0; k < 16; ++k)
    {
        const std::uint8_t* c = colours[(indices >> (2 * k)) & 3];
        std::memcpy(block + k * 4, c, 3);
        block[k * 4 + 3] = dxt1 ? c[3] : alpha[k];
    }
}

void DecodeS3tcLevel(const std::uint8_t* blocks, std::size_t pitch, D3DFORMAT format,
                     std::uint32_t width, std::uint32_t height, std::uint8_t* rgba)
{
    std::uint8_t block[64];
    for (std::uint32_t by = 0; by * 4 < height; ++by)
        for (std::uint32_t bx = 0; bx * 4 < width; ++bx)
        {
            DecodeS3tcBlock(blocks + by * pitch + bx * BlockBytes(format), format, block);
            for (std::uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
            {
                const std::uint32_t columns = width - bx * 4 < 4 ? width - bx * 4 : 4;
                std::memcpy(rgba + (std::size_t(by * 4 + y) * width + bx * 4) * 4, block + y * 16,
                            columns * 4);
            }
        }
}

} // namespace d3d9
