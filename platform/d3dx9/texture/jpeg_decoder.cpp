// JPEG files through libjpeg-turbo. A file libjpeg decodes with a warning (a damaged or
// truncated scan, a marker out of place) loads as libjpeg decodes it; CMYK and YCCK files are
// converted to RGB. Halvings the caller asks for are done by decoding at 1/2, 1/4 or 1/8 scale.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <turbojpeg.h>

#include <climits>
#include <memory>
#include <vector>

namespace d3dx
{
namespace
{

struct HandleCloser
{
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::string ReasonOf(tjhandle handle)
{
    return std::string("JPEG: ") + tjGetErrorStr2(handle);
}

// Adobe-style (inverted) CMYK to RGB.
void CmykToRgb(RgbaImage& image)
{
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        uint8_t* p = &image.pixels[i];
        const uint32_t k = p[3];
        p[0] = uint8_t((p[0] * k + 127) / 255), p[1] = uint8_t((p[1] * k + 127) / 255);
        p[2] = uint8_t((p[2] * k + 127) / 255), p[3] = 255;
    }
}

} // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
                std::string& reason)
{
    if (size > ULONG_MAX) return Refuse(reason, "JPEG file is too large");
    Handle handle(tjInitDecompress());
    if (!handle) return Refuse(reason, "JPEG decoder cannot start");
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle.get(), data, (unsigned long)size, &width, &height, &subsampling,
                            &colourSpace) != 0)
        return Refuse(reason, ReasonOf(handle.get()));
    if (width <= 0 || height <= 0) return Refuse(reason, "JPEG: no image size in the header");
    if (!AcceptHeader(uint32_t(width), uint32_t(height), D3DFMT_X8R8G8B8, D3DXIFF_JPG, limits,
                      image, reason))
        return false;
    if (limits.headerOnly) return true;

    // decode at 1/2^k scale for up to three of the halvings asked for
    const uint32_t halvings = limits.halvings < 3 ? limits.halvings : 3;
    const int scaledWidth = int((uint32_t(width) + (1u << halvings) - 1) >> halvings);
    const int scaledHeight = int((uint32_t(height) + (1u << halvings) - 1) >> halvings);
    const bool cmyk = colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK;
    RgbaImage top{uint32_t(scaledWidth), uint32_t(scaledHeight)};
    const int flags = TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle.get(), data, (unsigned long)size, top.pixels.data(), scaledWidth,
                      scaledWidth * 4, scaledHeight, cmyk ? TJPF_CMYK : TJPF_RGBA, flags) != 0 &&
        tjGetErrorCode(handle.get()) != TJERR_WARNING)
        return Refuse(reason, ReasonOf(handle.get()));
    if (cmyk) CmykToRgb(top);
    image.halved = halvings;
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
