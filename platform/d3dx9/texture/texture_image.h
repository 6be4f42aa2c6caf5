// The images texture loading works on: pixels as 8-bit red, green, blue, alpha, and the levels
// of a file as it was read (decoded, plus the stored blocks of a DDS file for a copy that loses
// nothing).
#pragma once

#include "platform/d3d9/d3d9_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx
{

// Largest width or height a file may declare (lowered to the device's largest texture).
inline constexpr uint32_t maxImageSide = 16384;
// Most pixels a decoded image may have (a quarter of a gigabyte as RGBA).
inline constexpr uint64_t maxImagePixels = 8192ull * 8192ull;

// What a decode may produce, checked against the file's header before any pixel is decoded.
struct ImageLimits
{
    uint32_t maxSide = maxImageSide;
    uint64_t maxPixels = maxImagePixels;
    // Stop after the header: only the file's size and format are filled in.
    bool headerOnly = false;
    // Halvings the caller will apply to the top level; a decoder that can decode smaller
    // directly (JPEG) does some of them and says so in SourceImage::halved.
    uint32_t halvings = 0;
};

struct RgbaImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes: red, green, blue, alpha

    RgbaImage() = default;
    RgbaImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h * 4) {}
    uint8_t* At(uint32_t x, uint32_t y) { return &pixels[(size_t(y) * width + x) * 4]; }
    const uint8_t* At(uint32_t x, uint32_t y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// One image file: its levels decoded, and the format they were stored in.
struct SourceImage
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t fileFormat = 0; // D3DXIMAGE_FILEFORMAT
    uint32_t width = 0;      // the file's size, before any halving
    uint32_t height = 0;
    uint32_t halved = 0; // halvings already applied to levels[0] by the decoder
    std::vector<RgbaImage> levels;
    // DDS only: each level's bytes exactly as stored (blocks or pixels in `format`).
    std::vector<std::vector<uint8_t>> storedLevels;
};

// Decodes a whole file (or only its header); false with a one-line reason for a file that is
// empty, truncated, corrupt, of an unknown kind or beyond the limits.
bool DecodeImage(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
                 std::string& reason);

} // namespace d3dx
