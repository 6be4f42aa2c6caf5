// Icon 102: a dark monolith on a sky-blue disc, generated pixel by pixel at compile time.
#include "resources/icon_shape.h"
#include "resources/resources.h"

#include <array>

namespace resources
{
namespace
{

// Samples the icon shape once per pixel while compiling and serves the finished pixels by resource
// id.
constexpr int kIconSize = kIconShapeSize;

// Red takes the lowest byte and alpha the highest; the rim colour 20, 40, 80, 255 becomes
// 0xFF502814. Each part must be at most 255, or it spills into the next.
constexpr std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

constexpr std::array<std::uint32_t, kIconSize * kIconSize> MakeIcon()
{
    std::array<std::uint32_t, kIconSize * kIconSize> pixels{};
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
        {
            // Adding 0.5 samples at the pixel's centre.
            const IconColour c = IconShapeAt(float(x) + 0.5f, float(y) + 0.5f);
            pixels[y * kIconSize + x] = Pack(std::uint32_t(c.r), std::uint32_t(c.g),
                                             std::uint32_t(c.b), std::uint32_t(c.a));
        }
    return pixels;
}

constexpr auto kIconPixels = MakeIcon();
constexpr IconImage kMainIcon = {kIconSize, kIconSize, kIconPixels.data()};

} // namespace

const IconImage* FindIcon(int id)
{
    return id == IDI_MAINICON ? &kMainIcon : nullptr;
}

} // namespace resources
