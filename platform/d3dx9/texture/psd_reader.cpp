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

// What the header says of the picture's planes.
struct PsdPlanes
{
    uint32_t channels, width, height;
    size_t sampleBytes;
    uint32_t colours; // 3 for RGB, 1 for greyscale
    bool hasAlpha;
    uint32_t Used() const { return colours + (hasAlpha ? 1 : 0); }
    size_t RowBytes() const { return size_t(width) * sampleBytes; }
};

// Skips the colour mode data, the image resources and the layers, to the image data.
bool SkipSections(const uint8_t* data, size_t size, size_t& at, std::string& reason)
{
    for (int section = 0; section < 3; ++section)
    {
        if (size - at < 4) return Refuse(reason, "PSD sections are truncated");
        const uint32_t length = Big32(data + at);
        at += 4;
        if (size - at < length) return Refuse(reason, "PSD sections are truncated");
        at += length;
    }
    return true;
}

// Checks the image data can hold the planes used. Packed data starts with a row length for
// every row of every channel, then holds at least one byte pair per 128 bytes of a row.
bool ReadRowLengths(const uint8_t* data, size_t size, size_t& at, bool packed,
                    const PsdPlanes& planes, std::vector<uint32_t>& rowLengths, std::string& reason)
{
    const size_t available = size - at;
    const size_t rowBytes = planes.RowBytes();
    if (!packed)
    {
        if (available / rowBytes < uint64_t(planes.Used()) * planes.height)
            return Refuse(reason, "PSD image data is truncated");
        return true;
    }
    const uint64_t rows = uint64_t(planes.channels) * planes.height;
    if (available / 2 < rows || (available - 2 * rows) / ((rowBytes + 127) / 128 * 2) <
                                    uint64_t(planes.Used()) * planes.height)
        return Refuse(reason, "PSD image data is truncated");
    for (uint64_t r = 0; r < rows; ++r)
        rowLengths.push_back(Big16(data + at + 2 * r));
    at += size_t(2 * rows);
    return true;
}

// The planes used, one after another, into the picture: the high byte of a 16-bit sample;
// grey fills the three colours.
bool DecodePlanes(const uint8_t* data, size_t size, size_t at, bool packed, const PsdPlanes& planes,
                  const std::vector<uint32_t>& rowLengths, RgbaImage& top, std::string& reason)
{
    const size_t rowBytes = planes.RowBytes();
    std::vector<uint8_t> row(rowBytes);
    for (uint32_t channel = 0; channel < planes.Used(); ++channel)
        for (uint32_t y = 0; y < planes.height; ++y)
        {
            const uint8_t* samples = data + at;
            if (packed)
            {
                const size_t length = rowLengths[size_t(channel) * planes.height + y];
                if (size - at < length || !UnpackRow(data + at, length, row.data(), rowBytes))
                    return Refuse(reason, "PSD image data is truncated");
                at += length;
                samples = row.data();
            }
            else
            {
                at += rowBytes;
            }
            for (uint32_t x = 0; x < planes.width; ++x)
            {
                uint8_t* out = top.At(x, y);
                const uint8_t v = samples[size_t(x) * planes.sampleBytes];
                if (channel == planes.colours)
                    out[3] = v;
                else if (planes.colours == 1)
                    out[0] = out[1] = out[2] = v;
                else
                    out[channel] = v;
                if (!planes.hasAlpha) out[3] = 255;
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

    size_t at = headerSize;
    if (!SkipSections(data, size, at, reason)) return false;
    if (size - at < 2) return Refuse(reason, "PSD image data is missing");
    const uint32_t compression = Big16(data + at);
    at += 2;
    if (compression > 1) return Refuse(reason, "PSD ZIP-compressed image data is not read");

    const PsdPlanes planes{channels, width, height, depth / 8, colours, hasAlpha};
    const bool packed = compression == 1;
    std::vector<uint32_t> rowLengths;
    if (!ReadRowLengths(data, size, at, packed, planes, rowLengths, reason)) return false;
    RgbaImage top(width, height);
    if (!DecodePlanes(data, size, at, packed, planes, rowLengths, top, reason)) return false;
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
