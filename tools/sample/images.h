// Generated images for the sample content: deterministic procedural patterns written as BMP or
// PNG, the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample
{

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // top-down rows, three bytes per pixel

    void Set(int x, int y, int r, int g, int b);
};

// Smooth value noise in [0, 1] with the given cell size, from an integer seed.
float ValueNoise(float x, float y, float cellSize, std::uint32_t seed);

// 24-bit uncompressed BMP (bottom-up rows, as the format stores them).
bool WriteBmp(const std::string& path, const Image& image);
bool WritePng(const std::string& path, const Image& image);

} // namespace sample
