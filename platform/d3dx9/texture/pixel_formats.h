// Conversion between 8-bit RGBA pixels and the texture formats the loader writes and reads:
// 32-bit and 16-bit RGB(A) formats and the DXT1, DXT3 and DXT5 block formats.
// Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include "platform/d3dx9/texture/texture_image.h"

namespace d3dx
{

// Whether the format can be written by EncodeLevel.
bool CanEncode(D3DFORMAT format);
bool IsBlockFormat(D3DFORMAT format);
// Bytes of one row of pixels (of 4x4 blocks for DXT) and the number of such rows.
size_t RowBytes(D3DFORMAT format, uint32_t width);
uint32_t RowCount(D3DFORMAT format, uint32_t height);

// Writes the image into memory laid out with the given pitch between (block) rows.
void EncodeLevel(const RgbaImage& image, D3DFORMAT format, uint8_t* out, size_t pitch);
// Block formats: writes only block rows firstRow .. firstRow + rows - 1 (those past the image's
// last are skipped) of the level that starts at `out`.
void EncodeBlockRows(const RgbaImage& image, D3DFORMAT format, uint32_t firstRow, uint32_t rows,
                     uint8_t* out, size_t pitch);
// The block rows of a level width pixels wide that one thread takes at a time.
uint32_t BlockRowsPerBand(uint32_t width);
// Reads tightly packed stored data of a width x height level; false for a format it cannot read
// or data shorter than the level.
bool DecodeLevel(const uint8_t* data, size_t size, D3DFORMAT format, uint32_t width,
                 uint32_t height, RgbaImage& image);

} // namespace d3dx
