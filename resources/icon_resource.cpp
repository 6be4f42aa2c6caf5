// Icon 102: a dark monolith on a sky-blue disc, generated pixel by pixel at compile time.
#include "resources/resources.h"

#include <array>

namespace resources
{
namespace
{

constexpr int kIconSize = 32;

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
            // the disc: centre 15.5, radius 15; outside is transparent
            int dx2 = 2 * x + 1 - kIconSize;
            int dy2 = 2 * y + 1 - kIconSize;
            int distance2 = dx2 * dx2 + dy2 * dy2; // (2d)^2
            std::uint32_t pixel = 0;
            if (distance2 <= 30 * 30)
            {
                // sky from light at the top to deeper blue at the bottom
                std::uint32_t shade = static_cast<std::uint32_t>(y * 4);
                pixel = Pack(96 - shade / 2, 160 - shade / 2, 230 - shade / 3, 255);
                // the ground: the lowest quarter of the disc
                if (y >= 24) pixel = Pack(70, 110, 60, 255);
                // the monolith: a tall slab with a lit left edge
                if (x >= 12 && x <= 19 && y >= 5 && y <= 26)
                    pixel = x == 12 ? Pack(120, 120, 130, 255) : Pack(28, 28, 34, 255);
                // the rim
                if (distance2 > 28 * 28) pixel = Pack(20, 40, 80, 255);
            }
            pixels[y * kIconSize + x] = pixel;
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
