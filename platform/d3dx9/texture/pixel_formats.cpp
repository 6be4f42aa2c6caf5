/*
 * Packs 8-bit RGBA pixels into texture memory and unpacks them again, as little-endian 16-bit and
 * 32-bit values or as DXT 4x4 blocks. EncodeLevel goes pixel by pixel through EncodePixel, or
 * shares out bands of block rows with ParallelFor, each band gathering and encoding its blocks one
 * at a time. DecodeLevel checks the data size first, then hands block formats to the S3TC decoder
 * and the others to DecodePixel. RowBytes and RowCount give the tightly packed layout, and a size
 * of 0 from PixelBytes marks a format as unsupported.
 */
#include "platform/d3dx9/texture/pixel_formats.h"
#include "platform/d3d9/s3tc_blocks.h"
#include "platform/d3dx9/texture/dxt_colour_encoder.h"
#include "platform/d3dx9/texture/parallel_for.h"

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstring>

namespace d3dx
{
namespace
{

// Scales 0..255 to 0..top with rounding to nearest, so 0 and 255 land exactly on the ends. For 128
// in 5 bits: (128 * 31 + 127) / 255 = 16.
uint32_t Quantize(uint8_t value, uint32_t bits)
{
    const uint32_t top = (1u << bits) - 1;
    return (value * top + 127) / 255;
}

// The reverse of Quantize, also rounded to nearest: 16 in 5 bits gives (16 * 255 + 15) / 31 = 132,
// and the top value gives 255. The value must already be masked to its bits, or the result is cut
// off by the cast.
uint8_t Expand(uint32_t value, uint32_t bits)
{
    const uint32_t top = (1u << bits) - 1;
    return static_cast<uint8_t>((value * 255 + top / 2) / top);
}

// Writes byte by byte, so the order is little-endian on any host and `out` needs no alignment.
void Store16(uint8_t* out, uint32_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}

void Store32(uint8_t* out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t Load16(const uint8_t* in)
{
    return in[0] | (uint32_t(in[1]) << 8);
}

uint32_t Load32(const uint8_t* in)
{
    return in[0] | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

// One pixel of a non-block format.
void EncodePixel(const uint8_t* p, D3DFORMAT format, uint8_t* out)
{
    const uint8_t r = p[0], g = p[1], b = p[2], a = p[3];
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        Store32(out, (uint32_t(a) << 24) | (r << 16) | (g << 8) | b);
        break;
    case D3DFMT_X8R8G8B8:
        // The unused byte is filled with ones, so the pixel also reads as opaque when taken as
        // A8R8G8B8.
        Store32(out, 0xFF000000u | (r << 16) | (g << 8) | b);
        break;
    case D3DFMT_A8B8G8R8:
        Store32(out, (uint32_t(a) << 24) | (b << 16) | (g << 8) | r);
        break;
    case D3DFMT_X8B8G8R8:
        Store32(out, 0xFF000000u | (b << 16) | (g << 8) | r);
        break;
    case D3DFMT_R5G6B5:
        Store16(out, (Quantize(r, 5) << 11) | (Quantize(g, 6) << 5) | Quantize(b, 5));
        break;
    case D3DFMT_X1R5G5B5:
        Store16(out, 0x8000u | (Quantize(r, 5) << 10) | (Quantize(g, 5) << 5) | Quantize(b, 5));
        break;
    case D3DFMT_A1R5G5B5:
        // One bit of alpha: 128 and above becomes opaque, anything lower transparent.
        Store16(out, (a >= 128 ? 0x8000u : 0u) | (Quantize(r, 5) << 10) | (Quantize(g, 5) << 5) |
                         Quantize(b, 5));
        break;
    case D3DFMT_A4R4G4B4:
        Store16(out, (Quantize(a, 4) << 12) | (Quantize(r, 4) << 8) | (Quantize(g, 4) << 4) |
                         Quantize(b, 4));
        break;
    // An unknown format leaves `out` untouched; callers are expected to have asked CanEncode.
    default:
        break;
    }
}

bool DecodePixel(const uint8_t* in, D3DFORMAT format, uint8_t* p)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    {
        const uint32_t v = Load32(in);
        p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v);
        // The X formats give full alpha whatever their spare byte holds.
        p[3] = format == D3DFMT_A8R8G8B8 ? uint8_t(v >> 24) : 255;
        return true;
    }
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    {
        const uint32_t v = Load32(in);
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        p[3] = format == D3DFMT_A8B8G8R8 ? uint8_t(v >> 24) : 255;
        return true;
    }
    case D3DFMT_R5G6B5:
    {
        const uint32_t v = Load16(in);
        // Red needs no mask, since Load16 returns nothing above bit 15.
        p[0] = Expand(v >> 11, 5), p[1] = Expand((v >> 5) & 63, 6), p[2] = Expand(v & 31, 5);
        p[3] = 255;
        return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    {
        const uint32_t v = Load16(in);
        p[0] = Expand((v >> 10) & 31, 5), p[1] = Expand((v >> 5) & 31, 5);
        p[2] = Expand(v & 31, 5);
        p[3] = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
        return true;
    }
    case D3DFMT_A4R4G4B4:
    {
        const uint32_t v = Load16(in);
        p[0] = Expand((v >> 8) & 15, 4), p[1] = Expand((v >> 4) & 15, 4);
        p[2] = Expand(v & 15, 4), p[3] = Expand(v >> 12, 4);
        return true;
    }
    default:
        return false;
    }
}

// Has to list the same formats as EncodePixel and DecodePixel: CanEncode and DecodeLevel take a
// non-zero size to mean that the pixel can be converted.
size_t PixelBytes(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

// The 4x4 block at (bx, by), edge pixels repeated where the image is smaller.
void GatherBlock(const RgbaImage& image, uint32_t bx, uint32_t by, uint8_t block[64])
{
    // The image must not be empty, or width - 1 and height - 1 wrap around. In an image 5 pixels
    // wide, block 1 covers columns 4 to 7 and reads column 4 for all of them.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
        {
            const uint32_t sx = std::min(bx * 4 + x, image.width - 1);
            const uint32_t sy = std::min(by * 4 + y, image.height - 1);
            std::memcpy(block + (y * 4 + x) * 4, image.At(sx, sy), 4);
        }
}

void EncodeBlock(const uint8_t block[64], D3DFORMAT format, uint8_t* out)
{
    if (format == D3DFMT_DXT5)
    {
        // interpolated alpha, then the colours
        uint8_t alpha[16];
        // Alpha is the fourth byte of each pixel; the BC4 encoder wants the 16 values packed
        // together.
        for (int k = 0; k < 16; ++k)
            alpha[k] = block[4 * k + 3];
        stb_compress_bc4_block(out, alpha);
        out += 8;
    }
    else if (format == D3DFMT_DXT3)
    {
        // explicit 4-bit alpha, two pixels per byte, low nibble first
        for (int k = 0; k < 8; ++k)
            out[k] = static_cast<uint8_t>(Quantize(block[(2 * k) * 4 + 3], 4) |
                                          (Quantize(block[(2 * k + 1) * 4 + 3], 4) << 4));
        out += 8;
    }
    // DXT3 and DXT5 have moved `out` past their 8 alpha bytes by now; DXT1 starts with the
    // colours.
    EncodeColourBlock(block, out);
}

size_t BlockBytes(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 ? 8 : 16;
}

} // namespace

bool IsBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

bool CanEncode(D3DFORMAT format)
{
    return IsBlockFormat(format) || PixelBytes(format) != 0;
}

size_t RowBytes(D3DFORMAT format, uint32_t width)
{
    // A partly covered block is stored whole: a DXT1 row 10 pixels wide takes 3 blocks, 24 bytes.
    if (IsBlockFormat(format)) return size_t((width + 3) / 4) * BlockBytes(format);
    return size_t(width) * PixelBytes(format);
}

uint32_t RowCount(D3DFORMAT format, uint32_t height)
{
    return IsBlockFormat(format) ? (height + 3) / 4 : height;
}

// The width must not be 0, which would divide by zero. A width of 256 has 64 blocks a row and
// gives 16 rows; from 512 up the minimum of 8 rows applies.
uint32_t BlockRowsPerBand(uint32_t width)
{
    // at least 1,024 blocks: a smaller band is not worth a thread
    return std::max(8u, 1024u / ((width + 3) / 4));
}

void EncodeBlockRows(const RgbaImage& image, D3DFORMAT format, uint32_t firstRow, uint32_t rows,
                     uint8_t* out, size_t pitch)
{
    uint8_t block[64];
    // The last band may reach past the image, so its end is cut to the rows that exist.
    const uint32_t end = std::min(RowCount(format, image.height), firstRow + rows);
    for (uint32_t by = firstRow; by < end; ++by)
        for (uint32_t bx = 0; bx < (image.width + 3) / 4; ++bx)
        {
            GatherBlock(image, bx, by, block);
            // The offset counts from the start of the level, not of the band, so bands can share
            // one `out` and never write the same bytes as long as the pitch holds a full row.
            EncodeBlock(block, format, out + by * pitch + bx * BlockBytes(format));
        }
}

void EncodeLevel(const RgbaImage& image, D3DFORMAT format, uint8_t* out, size_t pitch)
{
    // Also protects the division in BlockRowsPerBand and the edge clamping in GatherBlock, neither
    // of which can take a zero size.
    if (image.width == 0 || image.height == 0) return;
    if (IsBlockFormat(format))
    {
        // bands of block rows side by side; each block is encoded alone, so the result is the
        // same however the bands are shared out
        const uint32_t bandRows = BlockRowsPerBand(image.width);
        // The band count is rounded up. A 1024 x 1000 level has 250 block rows in bands of 8, so
        // 32 bands, the last with 2 rows.
        ParallelFor(
            (RowCount(format, image.height) + bandRows - 1) / bandRows, [&](size_t band)
            { EncodeBlockRows(image, format, uint32_t(band) * bandRows, bandRows, out, pitch); });
        return;
    }
    const size_t bytes = PixelBytes(format);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            EncodePixel(image.At(x, y), format, out + y * pitch + x * bytes);
}

bool DecodeLevel(const uint8_t* data, size_t size, D3DFORMAT format, uint32_t width,
                 uint32_t height, RgbaImage& image)
{
    const size_t pitch = RowBytes(format, width);
    // A pitch of 0 means the format is unsupported, and must be caught before the division below.
    if (pitch == 0 || width == 0 || height == 0) return false;
    // Dividing avoids a product that could overflow. A 10 x 10 DXT1 level needs 3 rows of 24
    // bytes; with 71 bytes, 71 / 24 = 2 and the data is refused. `image` is replaced only after
    // this check.
    if (size / pitch < RowCount(format, height)) return false;
    image = RgbaImage(width, height);
    if (IsBlockFormat(format))
    {
        d3d9::DecodeS3tcLevel(data, pitch, format, width, height, image.pixels.data());
        return true;
    }
    const size_t bytes = PixelBytes(format);
    // The result of DecodePixel can be ignored, as the non-zero pitch has already shown the format
    // to be one it reads.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            DecodePixel(data + y * pitch + x * bytes, format, image.At(x, y));
    return true;
}

} // namespace d3dx
