// Image files through stb_image (BMP, PNG, JPEG, TGA, GIF, PSD, HDR, PNM) and our DDS reader.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/texture_image.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>

namespace d3dx_texture
{
namespace
{

uint32_t FileFormatOf(const uint8_t* data, size_t size)
{
    auto starts = [&](const char* magic)
    {
        const size_t n = std::strlen(magic);
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    if (starts("BM")) return D3DXIFF_BMP;
    if (starts("\x89PNG")) return D3DXIFF_PNG;
    if (starts("\xFF\xD8")) return D3DXIFF_JPG;
    if (starts("#?")) return D3DXIFF_HDR;
    if (starts("P5") || starts("P6")) return D3DXIFF_PPM;
    return D3DXIFF_TGA;
}

// A PNG whose chunks each fit in the file; stb_image would otherwise reserve memory for the
// length a chunk claims before finding the data missing.
bool PngChunksFit(const uint8_t* data, size_t size)
{
    if (size < 8) return false;
    size_t offset = 8;
    while (size - offset >= 12)
    {
        const uint32_t length = (uint32_t(data[offset]) << 24) | (data[offset + 1] << 16) |
                                (data[offset + 2] << 8) | data[offset + 3];
        if (length > size - offset - 12) return false;
        if (std::memcmp(data + offset + 4, "IEND", 4) == 0) return true;
        offset += 12 + size_t(length);
    }
    return offset == size;
}

} // namespace

bool DecodeImage(const uint8_t* data, size_t size, SourceImage& image)
{
    if (!data || size == 0) return false;
    if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return DecodeDds(data, size, image);
    if (size > size_t(INT_MAX)) return false;
    if (FileFormatOf(data, size) == D3DXIFF_PNG && !PngChunksFit(data, size)) return false;

    // refuse huge declared sizes before anything is allocated for them
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels)) return false;
    if (width <= 0 || height <= 0 || uint32_t(width) > maxImageSide ||
        uint32_t(height) > maxImageSide || uint64_t(width) * uint64_t(height) > maxImagePixels)
        return false;

    stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
    if (!pixels) return false;
    if (width <= 0 || height <= 0 || uint32_t(width) > maxImageSide ||
        uint32_t(height) > maxImageSide)
    {
        stbi_image_free(pixels);
        return false;
    }
    image = SourceImage{};
    image.format = channels == 2 || channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image.fileFormat = FileFormatOf(data, size);
    RgbaImage top{uint32_t(width), uint32_t(height)};
    std::memcpy(top.pixels.data(), pixels, top.pixels.size());
    stbi_image_free(pixels);
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx_texture
