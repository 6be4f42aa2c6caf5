// DDS files: the 128-byte header, then the top level and its mip levels one after another.
// Read: DXT1, DXT3, DXT5 and the 32-bit and 16-bit RGB(A) pixel layouts.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"
#include "platform/d3dx9/texture/pixel_formats.h"

#include <cstring>

namespace d3dx
{
namespace
{

constexpr size_t headerSize = 128;
constexpr uint32_t hasMipCount = 0x20000;
constexpr uint32_t pixelFourCC = 0x4;
constexpr uint32_t pixelRgb = 0x40;
constexpr uint32_t pixelAlpha = 0x1;
constexpr uint32_t volume = 0x200000;

uint32_t Word(const uint8_t* data, size_t offset)
{
    return Read32(data + offset);
}

// The pixel layouts read here, by bit count and channel masks (alpha 0: none).
struct PixelLayout
{
    uint32_t bits, red, green, blue, alpha;
    D3DFORMAT format;
};
constexpr PixelLayout pixelLayouts[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, D3DFMT_A8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, D3DFMT_A8B8G8R8},
    {32, 0xFF, 0xFF00, 0xFF0000, 0, D3DFMT_X8B8G8R8},
    {16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
};

// The stored format named by the pixel format record; D3DFMT_UNKNOWN when it is not read here.
D3DFORMAT StoredFormat(const uint8_t* data)
{
    const uint32_t flags = Word(data, 80), fourCC = Word(data, 84), bits = Word(data, 88);
    const uint32_t red = Word(data, 92), green = Word(data, 96), blue = Word(data, 100);
    const uint32_t alpha = (flags & pixelAlpha) ? Word(data, 104) : 0;
    if (flags & pixelFourCC)
    {
        for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5})
            if (fourCC == static_cast<uint32_t>(f)) return f;
        return D3DFMT_UNKNOWN;
    }
    if (!(flags & pixelRgb)) return D3DFMT_UNKNOWN;
    // an alpha mask that fits no layout is read as no alpha
    for (uint32_t wanted : {alpha, 0u})
        for (const PixelLayout& layout : pixelLayouts)
            if (layout.bits == bits && layout.red == red && layout.green == green &&
                layout.blue == blue && layout.alpha == wanted)
                return layout.format;
    return D3DFMT_UNKNOWN;
}

} // namespace

bool DecodeDds(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    if (size < headerSize) return Refuse(reason, "DDS header is truncated");
    if (Word(data, 4) != 124) return Refuse(reason, "DDS header has the wrong size");
    const uint32_t flags = Word(data, 8), height = Word(data, 12), width = Word(data, 16);
    // a volume is refused; a cube map is read as its first face, which is stored first
    if (Word(data, 112) & volume) return Refuse(reason, "DDS volume textures are not read");
    const D3DFORMAT format = StoredFormat(data);
    if (format == D3DFMT_UNKNOWN) return Refuse(reason, "DDS pixel format is not one that is read");
    if (!AcceptHeader(width, height, format, D3DXIFF_DDS, limits, image, reason)) return false;
    if (limits.headerOnly) return true;

    // levels the file says it has, at most a full chain
    uint32_t fullChain = 1;
    for (uint32_t side = width > height ? width : height; side > 1; side /= 2)
        ++fullChain;
    uint32_t levels = (flags & hasMipCount) ? Word(data, 28) : 1;
    if (levels == 0) levels = 1;
    if (levels > fullChain) levels = fullChain;

    size_t offset = headerSize;
    uint32_t w = width, h = height;
    for (uint32_t level = 0; level < levels; ++level)
    {
        const size_t bytes = RowBytes(format, w) * RowCount(format, h);
        if (bytes > size - offset)
        {
            // a truncated top level is a bad file; missing lower levels are made again
            if (level == 0) return Refuse(reason, "DDS pixel data is truncated");
            break;
        }
        RgbaImage decoded;
        if (!DecodeLevel(data + offset, bytes, format, w, h, decoded))
            return Refuse(reason, "DDS level cannot be decoded");
        image.levels.push_back(std::move(decoded));
        image.storedLevels.emplace_back(data + offset, data + offset + bytes);
        offset += bytes;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return true;
}

} // namespace d3dx
