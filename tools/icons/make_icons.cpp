// make-icons DIR SIZE...: writes DIR/SIZExSIZE/morlith.png for each size, drawn from the shape of
// icon 102 with 8 x 8 samples per pixel, so the desktop's icons are smooth at every size.
#include "resources/icon_shape.h"

#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr int kSamples = 8; // per pixel along each axis

// Returns size * size RGBA pixels, row by row without padding, with colour not premultiplied. size
// must be at least 1, which main checks.
std::vector<unsigned char> DrawIcon(int size)
{
    std::vector<unsigned char> rgba(std::size_t(size) * size * 4);
    const float unitsPerPixel = float(resources::kIconShapeSize) / float(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // average premultiplied colour, so transparent samples do not darken the rim
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                {
                    // Samples sit at the centres of their cells: with 8 per axis they lie at
                    // 0.0625, 0.1875 and so on to 0.9375 of the pixel, then are scaled to the
                    // shape's units.
                    const float u = (float(x) + (float(sx) + 0.5f) / kSamples) * unitsPerPixel;
                    const float v = (float(y) + (float(sy) + 0.5f) / kSamples) * unitsPerPixel;
                    const resources::IconColour c = resources::IconShapeAt(u, v);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            unsigned char* out = &rgba[(std::size_t(y) * size + x) * 4];
            // Dividing by the summed alpha undoes the weighting. If 32 samples have red 200 and
            // alpha 255 and the other 32 are transparent, red stays 200 and alpha becomes 127.5,
            // rounded to 128. A pixel with no coverage is set to 0, which avoids dividing by zero.
            out[0] = a > 0 ? (unsigned char)(r / a + 0.5f) : 0;
            out[1] = a > 0 ? (unsigned char)(g / a + 0.5f) : 0;
            out[2] = a > 0 ? (unsigned char)(b / a + 0.5f) : 0;
            out[3] = (unsigned char)(a / (kSamples * kSamples) + 0.5f);
        }
    return rgba;
}

} // namespace

// Sizes are handled in turn, so icons written before a bad size or a failed write stay on disk.
// Exit code 2 means bad arguments, 1 a file that could not be written.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: make-icons DIR SIZE...\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        // atoi gives 0 for text that does not start with a number, so the range check refuses that
        // too.
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024)
        {
            std::fprintf(stderr, "make-icons: bad size %s\n", argv[i]);
            return 2;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = root / name;
        // Creates missing parents as well and accepts a folder that already exists; stb does not
        // create folders itself.
        std::filesystem::create_directories(folder);
        const std::vector<unsigned char> rgba = DrawIcon(size);
        const std::string file = (folder / "morlith.png").string();
        // The last argument is the length of a row in bytes and must match the unpadded rows from
        // DrawIcon.
        if (!stbi_write_png(file.c_str(), size, size, 4, rgba.data(), size * 4))
        {
            std::fprintf(stderr, "make-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
