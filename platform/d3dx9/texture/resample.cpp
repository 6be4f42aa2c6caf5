/*
 * Scales RGBA images to a requested size or to the next mip level. Resize picks the method from
 * the low byte of the filter: a plain copy to the corner, nearest pixels, or for every other value
 * a tent filter run first across and then down with weights from TentTaps. NextMipLevel halves
 * each side, averaging pixels directly when the sides divide evenly and falling back to the same
 * tent filter when they do not. Sources and target sizes must be non-zero.
 */
#include "platform/d3dx9/texture/resample.h"
#include "platform/d3dx9/d3dx9tex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3dx
{
namespace
{

// Weights of the source pixels that make one output pixel along one axis.
struct Tap
{
    // Source index that weights[0] applies to; the other weights follow for consecutive pixels,
    // and together they add up to about 1.
    uint32_t first = 0;
    std::vector<float> weights;
};

// A tent filter as wide as the scale when shrinking (an area average), one pixel when growing
// (linear interpolation); edges are clamped.
std::vector<Tap> TentTaps(uint32_t from, uint32_t to)
{
    std::vector<Tap> taps(to);
    const float scale = float(from) / float(to);
    const float radius = std::max(1.0f, scale);
    for (uint32_t i = 0; i < to; ++i)
    {
        // Pixel centres lie at half positions, hence the two shifts by 0.5. Shrinking 4 to 2,
        // output 0 is centred at 0.5 with radius 2, so it takes source pixels -1 to 2.
        const float centre = (float(i) + 0.5f) * scale - 0.5f;
        // Both bounds leave out pixels exactly one radius away, whose weight would be 0. As the
        // radius is at least 1, at least one pixel remains.
        const int lo = int(std::floor(centre - radius)) + 1;
        const int hi = int(std::ceil(centre + radius)) - 1;
        std::vector<float> raw(size_t(hi - lo + 1));
        float sum = 0;
        for (int s = lo; s <= hi; ++s)
        {
            const float w = std::max(0.0f, 1.0f - std::fabs(float(s) - centre) / radius);
            raw[size_t(s - lo)] = w;
            sum += w;
        }
        // fold taps beyond the edges onto the edge pixels
        const int first = std::clamp(lo, 0, int(from) - 1);
        const int last = std::clamp(hi, 0, int(from) - 1);
        taps[i].first = uint32_t(first);
        taps[i].weights.assign(size_t(last - first + 1), 0.0f);
        for (int s = lo; s <= hi; ++s)
        {
            const int at = std::clamp(s, 0, int(from) - 1);
            // Adds rather than assigns, because several taps can fold onto one edge pixel. In the
            // 4 to 2 case the raw weights 0.25, 0.75, 0.75, 0.25 sum to 2, and pixel -1 folds onto
            // 0, leaving 0.5, 0.375, 0.125.
            taps[i].weights[size_t(at - first)] += sum > 0 ? raw[size_t(s - lo)] / sum : 0;
        }
        if (sum <= 0) taps[i].weights[0] = 1;
    }
    return taps;
}

RgbaImage ResizeTent(const RgbaImage& source, uint32_t width, uint32_t height)
{
    const std::vector<Tap> across = TentTaps(source.width, width);
    const std::vector<Tap> down = TentTaps(source.height, height);

    // horizontal pass into floats, then vertical pass into bytes
    std::vector<float> rows(size_t(width) * source.height * 4);
    // This pass already has the target width but still the source height. Keeping floats means
    // that values are rounded only once, at the end.
    for (uint32_t y = 0; y < source.height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            float acc[4] = {0, 0, 0, 0};
            const Tap& tap = across[x];
            for (size_t k = 0; k < tap.weights.size(); ++k)
            {
                const uint8_t* p = source.At(tap.first + uint32_t(k), y);
                for (int c = 0; c < 4; ++c)
                    acc[c] += tap.weights[k] * p[c];
            }
            std::memcpy(&rows[(size_t(y) * width + x) * 4], acc, sizeof acc);
        }
    RgbaImage out(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            float acc[4] = {0, 0, 0, 0};
            const Tap& tap = down[y];
            for (size_t k = 0; k < tap.weights.size(); ++k)
            {
                const float* p = &rows[(size_t(tap.first + k) * width + x) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += tap.weights[k] * p[c];
            }
            uint8_t* o = out.At(x, y);
            // Clamped before the cast, so a small float error cannot wrap 256 round to 0.
            for (int c = 0; c < 4; ++c)
                o[c] = uint8_t(std::clamp(std::lround(acc[c]), 0l, 255l));
        }
    return out;
}

RgbaImage ResizePoint(const RgbaImage& source, uint32_t width, uint32_t height)
{
    RgbaImage out(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // The 64-bit product cannot overflow, and rounding down keeps the index inside the
            // source: from 5 pixels to 2, outputs 0 and 1 take pixels 0 and 2.
            const uint32_t sx = uint32_t(uint64_t(x) * source.width / width);
            const uint32_t sy = uint32_t(uint64_t(y) * source.height / height);
            std::memcpy(out.At(x, y), source.At(sx, sy), 4);
        }
    return out;
}

// No filtering: the image is copied to the top-left corner, cut off or padded with black.
RgbaImage ResizeNone(const RgbaImage& source, uint32_t width, uint32_t height)
{
    // Whatever the copy does not reach keeps the value the new image starts with.
    RgbaImage out(width, height);
    for (uint32_t y = 0; y < std::min(height, source.height); ++y)
        std::memcpy(out.At(0, y), source.At(0, y), size_t(std::min(width, source.width)) * 4);
    return out;
}

} // namespace

RgbaImage Resize(const RgbaImage& source, uint32_t width, uint32_t height, uint32_t filter)
{
    // Checked before the filter, so an image of the right size comes back unchanged for any filter
    // value.
    if (source.width == width && source.height == height) return source;
    switch (filter & 0xFF)
    {
    case D3DX_FILTER_NONE:
        return ResizeNone(source, width, height);
    case D3DX_FILTER_POINT:
        return ResizePoint(source, width, height);
    default:
        return ResizeTent(source, width, height);
    }
}

RgbaImage NextMipLevel(const RgbaImage& source, uint32_t filter)
{
    // A side stops at 1 while the other goes on halving. A 1 x 1 source gives 1 x 1 again, so the
    // caller has to end the chain.
    const uint32_t width = std::max(1u, source.width / 2);
    const uint32_t height = std::max(1u, source.height / 2);
    const uint32_t kind = filter & 0xFF;
    // NONE is treated as POINT here, unlike in Resize: copying the corner would keep just the
    // top-left part of the picture.
    if (kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_NONE)
        return ResizePoint(source, width, height);
    const bool halvesX = source.width == 1 || source.width == width * 2;
    const bool halvesY = source.height == 1 || source.height == height * 2;
    // One odd side is enough to send the whole image to the tent filter: 5 halves to 2, and pairs
    // would leave out the last column.
    if (!halvesX || !halvesY) return ResizeTent(source, width, height);

    // average each 2x2 block (2x1 or 1x2 once a side is down to one pixel)
    RgbaImage out(width, height);
    const uint32_t stepX = source.width > 1 ? 2 : 1, stepY = source.height > 1 ? 2 : 1;
    if (stepX == 2 && stepY == 2)
    {
        // the common case, a row pair at a time
        const size_t rowBytes = size_t(source.width) * 4;
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint8_t* top = source.At(0, 2 * y);
            // Relies on rows lying one after another in memory without padding.
            const uint8_t* bottom = top + rowBytes;
            uint8_t* o = out.At(0, y);
            for (size_t i = 0; i < size_t(width) * 4; ++i)
            {
                // Each output pixel spans 8 source bytes. For i = 6, pixel 1 and channel 2, x is
                // 10, and x + 4 is the same channel of the neighbour on the right.
                const size_t x = (i / 4) * 8 + i % 4;
                // Adding 2 rounds to nearest, halves upwards: 10, 10, 11, 11 gives 44 / 4 = 11.
                o[i] = uint8_t((top[x] + top[x + 4] + bottom[x] + bottom[x + 4] + 2) / 4);
            }
        }
        return out;
    }
    // Reached when at least one side of the source is a single pixel, so 2 samples are averaged,
    // or 1 for a 1 x 1 source.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t acc[4] = {0, 0, 0, 0};
            for (uint32_t dy = 0; dy < stepY; ++dy)
                for (uint32_t dx = 0; dx < stepX; ++dx)
                {
                    const uint8_t* p = source.At(x * stepX + dx, y * stepY + dy);
                    for (int c = 0; c < 4; ++c)
                        acc[c] += p[c];
                }
            const uint32_t n = stepX * stepY;
            uint8_t* o = out.At(x, y);
            // Half the sample count is added for the same rounding as above: 10 and 11 give (21 +
            // 1) / 2 = 11.
            for (int c = 0; c < 4; ++c)
                o[c] = uint8_t((acc[c] + n / 2) / n);
        }
    return out;
}

} // namespace d3dx
