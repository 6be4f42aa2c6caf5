// The picture of icon 102 as a shape: a dark monolith on a sky-blue disc. Coordinates are in
// units of the 32-pixel icon (0 to 32 across, y downward), so the same shape gives the 32-pixel
// resource at pixel centres and any larger size, sampled more finely, without blocky edges.
#pragma once

namespace resources
{

struct IconColour
{
    float r, g, b, a; // 0 to 255
};

constexpr int kIconShapeSize = 32;

constexpr IconColour IconShapeAt(float u, float v)
{
    // the disc: centre 16, radius 15; outside is transparent
    const float dx2 = 2 * u - kIconShapeSize;
    const float dy2 = 2 * v - kIconShapeSize;
    const float distance2 = dx2 * dx2 + dy2 * dy2; // (2d)^2
    if (distance2 > 30 * 30) return {0, 0, 0, 0};
    // the rim
    if (distance2 > 28 * 28) return {20, 40, 80, 255};
    // the monolith: a tall slab with a lit left edge
    if (u >= 12 && u < 20 && v >= 5 && v < 27)
        return u < 13 ? IconColour{120, 120, 130, 255} : IconColour{28, 28, 34, 255};
    // the ground: the lowest quarter of the disc
    if (v >= 24) return {70, 110, 60, 255};
    // sky from light at the top to deeper blue at the bottom (whole steps, as the resource has)
    const int shade = int((v - 0.5f) * 4);
    return {float(96 - shade / 2), float(160 - shade / 2), float(230 - shade / 3), 255};
}

} // namespace resources
