// Resizing images: the filters of texture loading (none, point, linear, triangle, box) and the
// halving box filter that makes mip levels.
// Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include "platform/d3dx9/texture/texture_image.h"

namespace d3dx
{

// The image resized to width x height with a D3DX filter (its low byte; 0 counts as triangle).
RgbaImage Resize(const RgbaImage& source, uint32_t width, uint32_t height, uint32_t filter);
// The next mip level (half size, at least 1): the average of each 2x2 (or 2x1) block with the
// box filter, the top-left pixel with point or none, a triangle resize when a side is odd.
RgbaImage NextMipLevel(const RgbaImage& source, uint32_t filter);

} // namespace d3dx
