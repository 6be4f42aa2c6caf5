// Feeds arbitrary bytes to the texture loader's image decoding (every format it reads), header
// first as the loader does, then takes a decoded image through resizing, the mip chain and every
// encoder. A run passes when a bad file is refused with a reason, nothing is touched out of
// bounds, and a decoded image agrees with its header.
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#include <stb/stb_image.h>

#include "platform/d3dx9/texture/pixel_formats.h"
#include "platform/d3dx9/texture/resample.h"
#include "platform/d3dx9/texture/texture_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
#define Check(condition)                                                                           \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
        {                                                                                          \
            std::fprintf(stderr, "invariant broken: %s\n", #condition);                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace d3dx;
    SourceImage header, image;
    std::string reason;
    ImageLimits limits;
    limits.headerOnly = true;
    if (!DecodeImage(data, size, limits, header, reason))
    {
        Check(!reason.empty());
        return 0;
    }
    Check(header.levels.empty() && header.width > 0 && header.height > 0);
    // decode smaller when the input says so, as the texture budget asks for
    limits.headerOnly = false;
    limits.halvings = size % 3 == 0 ? 1 : 0;
    if (!DecodeImage(data, size, limits, image, reason))
    {
        Check(!reason.empty());
        return 0;
    }
    Check(!image.levels.empty());
    Check(image.width == header.width && image.height == header.height);
    Check(image.halved <= limits.halvings);
    Check(image.levels[0].width ==
          std::max(1u, (header.width + (1u << image.halved) - 1) >> image.halved));
    for (const RgbaImage& level : image.levels)
    {
        Check(level.width > 0 && level.height > 0);
        Check(level.width <= maxImageSide && level.height <= maxImageSide);
        Check(level.pixels.size() == size_t(level.width) * level.height * 4);
    }
    // the work after decoding, on images small enough to keep runs quick
    const RgbaImage& top = image.levels[0];
    if (size_t(top.width) * top.height > 64 * 64) return 0;
    RgbaImage current = Resize(top, 16, 8, 4);
    Check(current.width == 16 && current.height == 8);
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_A4R4G4B4})
    {
        RgbaImage level = current;
        while (true)
        {
            std::vector<uint8_t> out(RowBytes(format, level.width) *
                                     RowCount(format, level.height));
            EncodeLevel(level, format, out.data(), RowBytes(format, level.width));
            RgbaImage back;
            Check(DecodeLevel(out.data(), out.size(), format, level.width, level.height, back));
            if (level.width == 1 && level.height == 1) break;
            level = NextMipLevel(level, 5);
        }
    }
    return 0;
}
