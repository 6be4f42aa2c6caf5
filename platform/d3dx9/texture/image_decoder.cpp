// Image files by their signature: JPEG through libjpeg-turbo, PNG through libspng, GIF through
// giflib, BMP, TGA, PNM, PSD and DDS with readers of our own, HDR through stb_image.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <cstring>

namespace d3dx
{
namespace
{

// Chooses a decoder from the leading bytes of a file and holds the size check that decoders share.
// The result is cleared first, a single decoder is run, and that decoder calls back into the check
// with its header's dimensions before it adds pixels. Whatever a failed decoder left behind is
// cleared again before returning.
bool StartsWith(const uint8_t* data, size_t size, const char* magic)
{
    // The length stops at the first zero byte, so a signature passed here cannot contain one. Size
    // is tested first to keep the comparison inside the buffer.
    const size_t n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
}

} // namespace

// A refusal leaves image untouched; acceptance replaces it entirely, so levels or other fields set
// before the call are lost.
bool AcceptHeader(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t fileFormat,
                  const ImageLimits& limits, SourceImage& image, std::string& reason)
{
    if (width == 0 || height == 0)
        return Refuse(reason, "image has no pixels (" + std::to_string(width) + " x " +
                                  std::to_string(height) + ")");
    if (width > limits.maxSide || height > limits.maxSide)
        return Refuse(reason, "image is " + std::to_string(width) + " x " + std::to_string(height) +
                                  " pixels, larger than the largest " + "texture of " +
                                  std::to_string(limits.maxSide));
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 and pass.
    if (uint64_t(width) * height > limits.maxPixels)
        return Refuse(reason, "image is " + std::to_string(width) + " x " + std::to_string(height) +
                                  " pixels, more than the " + std::to_string(limits.maxPixels) +
                                  " an image may have");
    image = SourceImage{};
    image.width = width;
    image.height = height;
    image.format = format;
    image.fileFormat = fileFormat;
    return true;
}

bool DecodeImage(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
                 std::string& reason)
{
    image = SourceImage{};
    if (!data || size == 0) return Refuse(reason, "image file is empty");
    auto starts = [&](const char* magic) { return StartsWith(data, size, magic); };
    bool decoded = false;
    // The first match is final: if its decoder fails, no other is tried. TGA has no leading
    // signature, so it has to come last and receives everything unrecognised, including a P
    // followed by a character outside 1 to 6.
    if (starts("DDS "))
        decoded = DecodeDds(data, size, limits, image, reason);
    else if (starts("BM"))
        decoded = DecodeBmp(data, size, limits, image, reason);
    else if (starts("\x89PNG"))
        decoded = DecodePng(data, size, limits, image, reason);
    else if (starts("\xFF\xD8"))
        decoded = DecodeJpeg(data, size, limits, image, reason);
    else if (starts("GIF87a") || starts("GIF89a"))
        decoded = DecodeGif(data, size, limits, image, reason);
    else if (starts("8BPS"))
        decoded = DecodePsd(data, size, limits, image, reason);
    else if (starts("#?"))
        decoded = DecodeStb(data, size, limits, image, reason);
    else if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6')
        decoded = DecodePnm(data, size, limits, image, reason);
    else
        decoded = DecodeTga(data, size, limits, image, reason);
    // A decoder can fail after its header was accepted, for example on truncated DDS pixels, with
    // size and format already filled in.
    if (!decoded) image = SourceImage{};
    // A header-only request succeeds without levels; otherwise at least one is required.
    return decoded && (limits.headerOnly || !image.levels.empty());
}

} // namespace d3dx
