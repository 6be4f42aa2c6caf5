// Radiance HDR (tone-mapped to 8 bits) through stb_image, which no maintained library in the
// distribution reads better; the header is checked first.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>

namespace d3dx
{

// Takes the file's size and channel count from its header, passes them through AcceptHeader, and
// only then decodes the pixels into a single level of four-byte RGBA.
bool DecodeStb(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    const char* kind = "HDR: ";
    // stb_image takes the length as an int, so a larger size would not survive the casts below.
    if (size > size_t(INT_MAX)) return Refuse(reason, std::string(kind) + "file is too large");
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels))
        return Refuse(reason, std::string(kind) + stbi_failure_reason());
    if (width <= 0 || height <= 0) return Refuse(reason, std::string(kind) + "image has no pixels");
    // Two channels mean grey with alpha and four mean RGBA; the format records this, while the
    // pixels are RGBA either way.
    const D3DFORMAT format = channels == 2 || channels == 4 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (!AcceptHeader(uint32_t(width), uint32_t(height), format, D3DXIFF_HDR, limits, image,
                      reason))
        return false;
    if (limits.headerOnly) return true;

    int decodedWidth = 0, decodedHeight = 0;
    // Asking for 4 channels makes stb fill in opaque alpha where the file has none, giving the
    // four bytes per pixel that RgbaImage holds.
    stbi_uc* pixels =
        stbi_load_from_memory(data, int(size), &decodedWidth, &decodedHeight, &channels, 4);
    if (!pixels) return Refuse(reason, std::string(kind) + stbi_failure_reason());
    // The copy below is sized from the header's dimensions, so a smaller decoded buffer would be
    // read past its end.
    if (decodedWidth != width || decodedHeight != height)
    {
        stbi_image_free(pixels);
        return Refuse(reason, std::string(kind) + "image size changed while decoding");
    }
    RgbaImage top{uint32_t(width), uint32_t(height)};
    std::memcpy(top.pixels.data(), pixels, top.pixels.size());
    stbi_image_free(pixels);
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
