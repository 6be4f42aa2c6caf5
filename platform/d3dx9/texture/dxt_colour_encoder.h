// The colour half of a DXT block (two RGB565 end points and sixteen 2-bit indices, always in
// the four-colour order DXT3 and DXT5 require): end points from the block's bounding box along
// its dominant diagonal, refined once by least squares, each pixel given the nearest of the
// four colours the decoder will make.
// Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include <cstdint>

namespace d3dx
{

// block: 16 pixels of 8-bit RGBA, row by row; out: 8 bytes.
void EncodeColourBlock(const uint8_t block[64], uint8_t out[8]);

} // namespace d3dx
