// PSD files: the merged image that follows the layers, greyscale or RGB, 8 or 16 bits a sample,
// raw or PackBits-compressed, with the channel after the colours as alpha.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <vector>

namespace d3dx
{
namespace
{

constexpr size_t headerSize = 26;
constexpr uint32_t greyscaleMode = 1, rgbMode = 3;

uint32_t Big16(const uint8_t* p)
{
    return (uint32_t(p[0]) << 8) | p[1];
}

uint32_t Big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Unpacks one PackBits row of `count` samples from in[0, size); false when the data ends first.
bool UnpackRow(const uint8_t* in, size_t size, uint8_t* out, size_t count)
{
    size_t at = 0, done = 0;
    while (done < count)
    {
        if (at >= size) return false;
        const int n = int8_t(in[at++]);
        if (n >= 0)
        {
            const size_t length = size_t(n) + 1;
            if (size - at < length || count - done < length) return false;
            for (size_t k = 0; k < length; ++k)
                out[done++] = in[at++];
        }
        else if (n != -128)
        {
            const size_t length = size_t(1 - n);
            if (at >= size || count - done < length) return false;
            for (size_t k = 0; k < length; ++k)
                out[done++] = in[at];
            ++at;
        }
    }
    return true;
}

} // namespace

bool DecodePsd(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    if (size < headerSize) return Refuse(reason, "PSD header is truncated");
    if (Big16(data + 4) != 1)
        return Refuse(reason, "PSD version is not 1 (large documents are not read)");
    const uint32_t channels = Big16(data + 12), height = Big32(data + 14), width = Big32(data + 18);
    const uint32_t depth = Big16(data + 22), mode = Big16(data + 24);
    if (mode != greyscaleMode && mode != rgbMode)
        return Refuse(reason, "PSD colour mode " + std::to_string(mode) + " is not read");
    if (depth != 8 && depth != 16)
        return Refuse(reason, "PSD depth of " + std::to_string(depth) + " bits is not read");
    const uint32_t colours = mode == rgbMode ? 3 : 1;
    if (channels < colours || channels > 56) return Refuse(reason, "PSD channel count is wrong");
    const bool hasAlpha = channels > colours;
    if (!AcceptHeader(width, height, hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DXIFF_TGA,
                      limits, image, reason))
        return false;
    if (limits.headerOnly) return true;

    // skip the colour mode data, the image resources and the layers
    size_t at = headerSize;
    for (int section = 0; section < 3; ++section)
    {
        if (size - at < 4) return Refuse(reason, "PSD sections are truncated");
        const uint32_t length = Big32(data + at);
        at += 4;
        if (size - at < length) return Refuse(reason, "PSD sections are truncated");
        at += length;
    }
    if (size - at < 2) return Refuse(reason, "PSD image data is missing");
    const uint32_t compression = Big16(data + at);
    at += 2;
    if (compression > 1) return Refuse(reason, "PSD ZIP-compressed image data is not read");

    // the channels that make the picture, one plane after another
    const uint32_t used = colours + (hasAlpha ? 1 : 0);
    const size_t sampleBytes = depth / 8, rowBytes = size_t(width) * sampleBytes;
    const size_t available = size - at;
    std::vector<uint32_t> rowLengths;
    if (compression == 1)
    {
        // a row length for every row of every channel, then at least one byte pair per 128 bytes
        const uint64_t rows = uint64_t(channels) * height;
        if (available / 2 < rows ||
            (available - 2 * rows) / ((rowBytes + 127) / 128 * 2) < uint64_t(used) * height)
            return Refuse(reason, "PSD image data is truncated");
        for (uint64_t r = 0; r < rows; ++r)
            rowLengths.push_back(Big16(data + at + 2 * r));
        at += size_t(2 * rows);
    }
    else if (available / rowBytes < uint64_t(used) * height)
    {
        return Refuse(reason, "PSD image data is truncated");
    }

    RgbaImage top(width, height);
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t channel = 0; channel < used; ++channel)
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint8_t* samples = data + at;
            if (compression == 1)
            {
                const size_t length = rowLengths[size_t(channel) * height + y];
                if (size - at < length || !UnpackRow(data + at, length, row.data(), rowBytes))
                    return Refuse(reason, "PSD image data is truncated");
                at += length;
                samples = row.data();
            }
            else
            {
                at += rowBytes;
            }
            // the high byte of a 16-bit sample; grey fills the three colours
            for (uint32_t x = 0; x < width; ++x)
            {
                uint8_t* out = top.At(x, y);
                const uint8_t v = samples[size_t(x) * sampleBytes];
                if (channel == colours)
                    out[3] = v;
                else if (colours == 1)
                    out[0] = out[1] = out[2] = v;
                else
                    out[channel] = v;
                if (!hasAlpha) out[3] = 255;
            }
        }
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
