// Decoding S3TC (DXT) 4x4 blocks into 8-bit RGBA pixels.
#pragma once

#include "platform/d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>

namespace d3d9
{

// Whether the format is one of the 4x4 block formats DXT1 to DXT5.
bool IsS3tcFormat(D3DFORMAT format);

// Decodes one block of the format into its 16 pixels, row by row, as R, G, B, A bytes. DXT2 and
// DXT4 decode as DXT3 and DXT5 (their colours are stored premultiplied).
void DecodeS3tcBlock(const std::uint8_t* block, D3DFORMAT format, std::uint8_t rgba[64]);

// Decodes a whole width x height level of tightly packed block rows (`pitch` bytes apart) into
// width * height RGBA pixels; the blocks' parts past the level's edges are dropped.
void DecodeS3tcLevel(const std::uint8_t* blocks, std::size_t pitch, D3DFORMAT format,
                     std::uint32_t width, std::uint32_t height, std::uint8_t* rgba);

} // namespace d3d9
