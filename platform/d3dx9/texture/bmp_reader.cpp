// BMP files as Windows reads them: Windows 3 to 5 and OS/2 1.x and 2.x headers; 1, 2, 4 and 8-bit
// palettes; 16, 24 and 32-bit pixels with the default or stored bit fields; RLE8 and RLE4; rows
// bottom-up or top-down. 32-bit pixels without an alpha mask are opaque.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <algorithm>
#include <vector>

namespace d3dx
{
namespace
{

constexpr size_t fileHeaderSize = 14;
constexpr uint32_t os2CoreHeaderSize = 12;
constexpr uint32_t os2HeaderSize = 64;
// Values of the header's compression field. In a 64-byte OS/2 header the value 3 means something
// else, so ReadHeader turns it away there before these names apply.
enum Compression : uint32_t
{
    uncompressed = 0,
    rle8 = 1,
    rle4 = 2,
    bitFields = 3,
    alphaBitFields = 6,
};

// One channel of a bit-field pixel, widened to 8 bits by repeating its bits (as Windows does:
// 5 bits v become v << 3 | v >> 2), or cut to its top 8 bits.
struct Mask
{
    uint32_t mask = 0, shift = 0, bits = 0;

    explicit Mask(uint32_t m = 0) : mask(m)
    {
        // shift ends as the position of the lowest set bit and bits as the width from there to the
        // highest: 0x7E0 gives 5 and 6. A mask of 0 leaves both at 0.
        while (m && !(m & 1))
            m >>= 1, ++shift;
        while (m)
            m >>= 1, ++bits;
    }
    uint8_t Of(uint32_t pixel, uint8_t none) const
    {
        if (!mask) return none;
        const uint32_t value = (pixel & mask) >> shift;
        if (bits >= 8) return uint8_t(value >> (bits - 8));
        // The value moves to the top of the byte and copies of it fill the rest. The 3-bit value 5
        // gives 160, then 160 | 20 | 2 = 182, and a value with all its bits set comes out as 255.
        const uint32_t top = value << (8 - bits);
        uint32_t out = top;
        for (uint32_t filled = bits; filled < 8; filled += bits)
            out |= top >> filled;
        return uint8_t(out);
    }
};

struct Header
{
    uint32_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bits = 0, compression = uncompressed;
    uint32_t masks[4] = {}; // red, green, blue, alpha
    size_t paletteOffset = 0, paletteEntryBytes = 4;
    uint32_t colours = 0; // palette entries the header declares (0: all the bit depth allows)
    size_t pixelOffset = 0;
};

bool ReadHeader(const uint8_t* data, size_t size, Header& header, std::string& reason)
{
    // The file header and the 4-byte size after it must be present before infoSize can be read.
    // The next test keeps the whole info header inside the file, so the field reads below need
    // only look at infoSize.
    if (size < fileHeaderSize + 4) return Refuse(reason, "BMP header is truncated");
    const uint32_t infoSize = Read32(data + 14);
    if (infoSize < os2CoreHeaderSize || infoSize > size - fileHeaderSize)
        return Refuse(reason, "BMP header is truncated");
    const uint8_t* info = data + fileHeaderSize;
    int64_t height = 0;
    // The core header stores unsigned 16-bit sizes, so such a file cannot be top-down, and its
    // palette entries have 3 bytes.
    if (infoSize == os2CoreHeaderSize)
    {
        header.width = Read16(info + 4);
        height = Read16(info + 6);
        header.bits = Read16(info + 10);
        header.paletteEntryBytes = 3;
    }
    else
    {
        if (infoSize < 16) return Refuse(reason, "BMP header is truncated");
        const int32_t width = int32_t(Read32(info + 4));
        if (width < 0) return Refuse(reason, "BMP width is negative");
        header.width = uint32_t(width);
        height = int32_t(Read32(info + 8));
        header.bits = Read16(info + 14);
        // Fields that a short header does not reach keep their defaults: uncompressed, and as many
        // colours as the depth allows.
        if (infoSize >= 20) header.compression = Read32(info + 16);
        if (infoSize >= 36) header.colours = Read32(info + 32);
    }
    // A negative height marks rows stored from the top. Holding it in 64 bits lets even
    // -2147483648 be negated.
    if (height < 0) header.topDown = true, height = -height;
    header.height = uint32_t(std::min<int64_t>(height, UINT32_MAX));
    header.paletteOffset = fileHeaderSize + infoSize;

    // what the compression allows
    const uint32_t bits = header.bits, compression = header.compression;
    if (infoSize == os2HeaderSize && (compression == 3 || compression == 4))
        return Refuse(reason, "OS/2 Huffman and RLE24 BMP files are not read");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Refuse(reason, "BMP bit depth " + std::to_string(bits) + " is not read");
    if (compression == rle8 && bits != 8) return Refuse(reason, "RLE8 BMP is not 8-bit");
    if (compression == rle4 && bits != 4) return Refuse(reason, "RLE4 BMP is not 4-bit");
    if ((compression == bitFields || compression == alphaBitFields) && bits != 16 && bits != 32)
        return Refuse(reason, "BMP bit fields need 16 or 32-bit pixels");
    if (compression != uncompressed && compression != rle8 && compression != rle4 &&
        compression != bitFields && compression != alphaBitFields)
        return Refuse(reason, "BMP compression " + std::to_string(compression) + " is not read");

    // channel masks: stored in the header (version 2 on) or after it, else the defaults
    if (compression == bitFields || compression == alphaBitFields)
    {
        const uint32_t count = compression == alphaBitFields ? 4 : 3;
        // The masks stand at byte 40 of an info header of at least 52 bytes. A shorter header has
        // them right behind it, and the palette then starts 12 or 16 bytes later.
        size_t at = fileHeaderSize + 40;
        if (infoSize < 52)
        {
            at = header.paletteOffset;
            header.paletteOffset += 4 * count;
        }
        if (infoSize < 40 || at + 4 * count > size)
            return Refuse(reason, "BMP bit fields are truncated");
        for (uint32_t k = 0; k < count; ++k)
            header.masks[k] = Read32(data + at + 4 * k);
        if (infoSize >= 56) header.masks[3] = Read32(data + fileHeaderSize + 52);
    }
    else if (bits == 16)
    {
        header.masks[0] = 0x7C00, header.masks[1] = 0x3E0, header.masks[2] = 0x1F;
    }
    else if (bits == 32)
    {
        header.masks[0] = 0xFF0000, header.masks[1] = 0xFF00, header.masks[2] = 0xFF;
    }

    // the pixels start where the file header says; 0 or a place inside the headers means
    // right after the palette
    const uint32_t entries =
        bits <= 8 ? std::min(header.colours ? header.colours : 256u, 1u << bits) : 0;
    // At most 2^bits entries whatever the header claims: 4-bit pixels with 0 or 300 declared
    // colours both give 16, so ReadPalette cannot write past its vector.
    header.colours = entries;
    const size_t afterPalette = header.paletteOffset + size_t(entries) * header.paletteEntryBytes;
    const size_t offset = Read32(data + 10);
    header.pixelOffset = offset >= header.paletteOffset ? offset : afterPalette;
    if (header.pixelOffset >= size) return Refuse(reason, "BMP pixel data is missing");
    return true;
}

// The palette as RGBA; entries the file does not hold are black.
std::vector<uint32_t> ReadPalette(const uint8_t* data, const Header& header)
{
    // Holds an entry for every index the bit depth can express, so pixel indices need no check
    // even when the file's palette is shorter.
    std::vector<uint32_t> palette(size_t(1) << std::min(header.bits, 8u), 0xFF000000u);
    // Stops at the pixel data if that begins before the declared palette ends. As pixelOffset lies
    // inside the file, so do the bytes read here. File entries are in the order blue, green, red.
    const size_t end = std::min(header.pixelOffset,
                                header.paletteOffset + header.colours * header.paletteEntryBytes);
    size_t at = header.paletteOffset;
    for (uint32_t k = 0; k < header.colours && at + header.paletteEntryBytes <= end;
         ++k, at += header.paletteEntryBytes)
        palette[k] =
            0xFF000000u | data[at + 2] | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at]) << 16);
    return palette;
}

void Put(RgbaImage& image, const Header& header, uint32_t x, uint32_t row, uint32_t rgba)
{
    // Row 0 of the file is the bottom line unless topDown is set: with height 4 it goes to y = 3.
    const uint32_t y = header.topDown ? row : header.height - 1 - row;
    uint8_t* p = image.At(x, y);
    p[0] = uint8_t(rgba), p[1] = uint8_t(rgba >> 8), p[2] = uint8_t(rgba >> 16);
    p[3] = uint8_t(rgba >> 24);
}

bool DecodeRows(const uint8_t* data, size_t size, const Header& header, RgbaImage& image,
                std::string& reason)
{
    const size_t stride = ((uint64_t(header.width) * header.bits + 31) / 32) * 4;
    const size_t lastRow = (uint64_t(header.width) * header.bits + 7) / 8;
    const size_t available = size - header.pixelOffset;
    // The last row may lack its padding: three 24-bit pixels have a stride of 12 but need 9 bytes,
    // so two rows fit in 21. Dividing instead of multiplying keeps a large height from
    // overflowing.
    if (available < lastRow || (available - lastRow) / stride < header.height - 1)
        return Refuse(reason, "BMP pixel data is truncated");
    const std::vector<uint32_t> palette = ReadPalette(data, header);
    const Mask red(header.masks[0]), green(header.masks[1]), blue(header.masks[2]);
    const Mask alpha(header.masks[3]);
    for (uint32_t row = 0; row < header.height; ++row)
    {
        const uint8_t* in = data + header.pixelOffset + row * stride;
        for (uint32_t x = 0; x < header.width; ++x)
        {
            uint32_t rgba = 0;
            if (header.bits <= 8)
            {
                // Indices are packed from the high bits down. At 2 bits, pixel 3 starts at bit 6
                // of byte 0 and is shifted by 8 - 2 - 6 = 0.
                const uint64_t bit = uint64_t(x) * header.bits;
                const uint32_t index =
                    (in[bit / 8] >> (8 - header.bits - bit % 8)) & ((1u << header.bits) - 1);
                rgba = palette[index];
            }
            else if (header.bits == 24)
            {
                const uint8_t* p = in + size_t(x) * 3;
                rgba = 0xFF000000u | p[2] | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
            }
            else
            {
                const uint32_t v =
                    header.bits == 16 ? Read16(in + size_t(x) * 2) : Read32(in + size_t(x) * 4);
                rgba = red.Of(v, 0) | (green.Of(v, 0) << 8) | (blue.Of(v, 0) << 16) |
                       (uint32_t(alpha.Of(v, 255)) << 24);
            }
            Put(image, header, x, row, rgba);
        }
    }
    return true;
}

// RLE8 and RLE4: runs and literal spans of palette indices, end-of-line, delta and end codes.
// Pixels the codes skip take palette entry 0; data past the last row is ignored.
void DecodeRunLengths(const uint8_t* data, size_t size, const Header& header, RgbaImage& image)
{
    const bool nibbles = header.compression == rle4;
    std::vector<uint8_t> indices(size_t(header.width) * header.height, 0);
    uint64_t x = 0, row = 0;
    // x moves on even where nothing is stored, so codes that run past the right edge are clipped
    // and do not wrap into the next row. The row itself is checked by the loop below.
    auto put = [&](uint32_t index)
    {
        if (x < header.width) indices[row * header.width + x] = uint8_t(index);
        ++x;
    };
    size_t at = header.pixelOffset;
    // at does not pass size, so size - at cannot wrap. The row test also catches a delta that
    // jumps below the last row.
    while (size - at >= 2 && row < header.height)
    {
        const uint32_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0)
        {
            uint32_t k = 0;
            for (; k < count && x < header.width; ++k)
                put(nibbles ? (k & 1 ? value & 15 : value >> 4) : value);
            // Adds the part of the run cut off at the right edge, so x ends where the whole run
            // would.
            x += count - k;
        }
        else if (value == 0)
        {
            x = 0, ++row;
        }
        else if (value == 1)
        {
            break;
        }
        else if (value == 2)
        {
            if (size - at < 2) break;
            x += data[at], row += data[at + 1];
            at += 2;
        }
        else
        {
            const size_t bytes = nibbles ? (value + 1) / 2 : value;
            if (size - at < bytes) break;
            for (uint32_t k = 0; k < value; ++k)
                put(nibbles ? (k & 1 ? data[at + k / 2] & 15 : data[at + k / 2] >> 4)
                            : data[at + k]);
            // Literal spans are padded to an even number of bytes: five RLE4 indices take 3 bytes
            // and at moves on by 4. The min covers a file that ends before the padding byte.
            at += std::min(size - at, (bytes + 1) & ~size_t(1));
        }
    }
    const std::vector<uint32_t> palette = ReadPalette(data, header);
    for (uint32_t r = 0; r < header.height; ++r)
        for (uint32_t c = 0; c < header.width; ++c)
            Put(image, header, c, r, palette[indices[size_t(r) * header.width + c]]);
}

// Gives AcceptHeader the format to report; the decoded pixels are RGBA in any case. Palette and
// 24-bit files have no alpha mask and so come out as X8R8G8B8.
D3DFORMAT FormatOf(const Header& header)
{
    const uint32_t* m = header.masks;
    if (header.bits == 16 && m[0] == 0xF800 && m[1] == 0x7E0 && m[2] == 0x1F && !m[3])
        return D3DFMT_R5G6B5;
    if (header.bits == 16 && m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F)
        return m[3] == 0x8000 ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    return m[3] ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

} // namespace

bool DecodeBmp(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    Header header;
    if (!ReadHeader(data, size, header, reason)) return false;
    if (!AcceptHeader(header.width, header.height, FormatOf(header), D3DXIFF_BMP, limits, image,
                      reason))
        return false;
    // No pixels are decoded in this mode, so a file with too few rows still succeeds here.
    if (limits.headerOnly) return true;
    RgbaImage top(header.width, header.height);
    // Of the two decoders only DecodeRows can refuse the file. A run-length stream that ends early
    // leaves the remaining pixels at palette entry 0.
    if (header.compression == rle8 || header.compression == rle4)
        DecodeRunLengths(data, size, header, top);
    else if (!DecodeRows(data, size, header, top, reason))
        return false;
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
