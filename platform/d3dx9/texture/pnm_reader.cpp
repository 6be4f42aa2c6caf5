// PNM files: PBM, PGM and PPM, plain (P1, P2, P3) and raw (P4, P5, P6), with 8 or 16-bit
// samples of any maximum value, scaled to 8 bits.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

namespace d3dx
{
namespace
{

// Reads the header's tokens and the plain formats' samples.
struct Cursor
{
    const uint8_t* at;
    const uint8_t* end;

    static bool Blank(uint8_t c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    void SkipBlanksAndComments()
    {
        while (at < end && (Blank(*at) || *at == '#'))
        {
            if (*at == '#')
                while (at < end && *at != '\n')
                    ++at;
            else
                ++at;
        }
    }
    // An unsigned decimal number; false when there is none or it passes `limit`.
    bool Number(uint32_t& value, uint32_t limit)
    {
        SkipBlanksAndComments();
        if (at == end || *at < '0' || *at > '9') return false;
        uint64_t v = 0;
        while (at < end && *at >= '0' && *at <= '9')
        {
            v = v * 10 + uint32_t(*at++ - '0');
            if (v > limit) return false;
        }
        value = uint32_t(v);
        return true;
    }
    // One digit of a plain bitmap, which needs no blanks between pixels.
    bool Bit(uint32_t& value)
    {
        SkipBlanksAndComments();
        if (at == end || (*at != '0' && *at != '1')) return false;
        value = uint32_t(*at++ - '0');
        return true;
    }
};

} // namespace

bool DecodePnm(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    const char kind = char(data[1]);
    const bool bitmap = kind == '1' || kind == '4', raw = kind >= '4';
    const bool colour = kind == '3' || kind == '6';
    Cursor cursor{data + 2, data + size};
    uint32_t width = 0, height = 0, maxValue = 1;
    if (!cursor.Number(width, UINT32_MAX) || !cursor.Number(height, UINT32_MAX) ||
        (!bitmap && !cursor.Number(maxValue, 65535)))
        return Refuse(reason, "PNM header is malformed");
    if (maxValue == 0) return Refuse(reason, "PNM maximum sample value is 0");
    if (!AcceptHeader(width, height, D3DFMT_X8R8G8B8, D3DXIFF_PPM, limits, image, reason))
        return false;
    if (limits.headerOnly) return true;

    // raw samples start after exactly one blank
    if (raw)
    {
        if (cursor.at == cursor.end || !Cursor::Blank(*cursor.at))
            return Refuse(reason, "PNM header is malformed");
        ++cursor.at;
    }
    const uint32_t channels = colour ? 3 : 1;
    const uint64_t samples = uint64_t(width) * height * channels;
    const size_t available = size_t(cursor.end - cursor.at);
    const uint32_t sampleBytes = maxValue > 255 ? 2 : 1;
    const size_t rowBytes = bitmap ? (width + 7) / 8 : 0;
    const uint64_t needed = !raw     ? samples // at least one byte per plain sample
                            : bitmap ? uint64_t(rowBytes) * height
                                     : samples * sampleBytes;
    if (needed > available) return Refuse(reason, "PNM pixel data is truncated");

    RgbaImage top(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t rgb[3];
            for (uint32_t c = 0; c < channels; ++c)
            {
                uint32_t v = 0;
                if (bitmap && raw)
                    v = (cursor.at[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                else if (raw)
                {
                    const uint8_t* p =
                        cursor.at + ((uint64_t(y) * width + x) * channels + c) * sampleBytes;
                    v = sampleBytes == 2 ? (uint32_t(p[0]) << 8) | p[1] : p[0];
                }
                else if (!(bitmap ? cursor.Bit(v) : cursor.Number(v, 65535)))
                    return Refuse(reason, "PNM pixel data is truncated or malformed");
                // bitmaps store 1 for black
                rgb[c] = bitmap
                             ? uint8_t(v ? 0 : 255)
                             : uint8_t(v >= maxValue ? 255 : (v * 255 + maxValue / 2) / maxValue);
            }
            uint8_t* out = top.At(x, y);
            out[0] = rgb[0], out[1] = rgb[colour ? 1 : 0], out[2] = rgb[colour ? 2 : 0];
            out[3] = 255;
        }
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
