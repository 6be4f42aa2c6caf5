// The decoders behind DecodeImage, one per file format, and what they share: bounds-checked
// reads of little-endian fields and the size check every decoder makes on its header.
// Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include "platform/d3dx9/texture/texture_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace d3dx
{

// Each reads one format; the caller has matched the signature. On failure `reason` says why.
bool DecodeBmp(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);
bool DecodeTga(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);
bool DecodePnm(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);
bool DecodeJpeg(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
                std::string& reason);
bool DecodePng(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);
bool DecodeGif(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);
bool DecodePsd(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);
// Radiance HDR, through stb_image.
bool DecodeStb(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);
bool DecodeDds(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason);

// Records the file's size and format; false with a reason when the size is empty or beyond the
// limits. Every decoder calls it on its header before decoding pixels.
bool AcceptHeader(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t fileFormat,
                  const ImageLimits& limits, SourceImage& image, std::string& reason);

// Sets the reason and returns false.
inline bool Refuse(std::string& reason, std::string text)
{
    reason = std::move(text);
    return false;
}

inline uint32_t Read16(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8);
}

inline uint32_t Read32(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace d3dx
