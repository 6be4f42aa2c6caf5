/*
 * Supplies repeatable noise for procedural textures and writes packed RGB images to disk.
 * ValueNoise hashes the four lattice corners around a point and blends them, so its result depends
 * on nothing but its arguments. WriteBmp emits headers and rows byte by byte, while WritePng hands
 * the same pixel layout to stb_image_write. The two defines must come before the stb header: they
 * make it emit its function bodies here, with internal linkage.
 */
#include "tools/sample/images.h"

#include <cmath>
#include <cstdio>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace sample
{
namespace
{

std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, so negative coordinates and overflowing products
    // still give one fixed result.
    std::uint32_t h =
        seed * 0x9E3779B9u ^ std::uint32_t(x) * 0x85EBCA6Bu ^ std::uint32_t(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

float Lattice(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    // The low 16 bits over 65535 reach both ends: 0 gives 0.0 and 65535 gives 1.0.
    return float(Hash(x, y, seed) & 0xFFFF) / 65535.0f;
}

float SmoothStep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

void PutLittleEndian(std::FILE* file, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(int((value >> (8 * i)) & 0xFF), file);
}

} // namespace

void Image::Set(int x, int y, int r, int g, int b)
{
    auto clamp = [](int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    std::uint8_t* pixel = &rgb[(std::size_t(y) * width + x) * 3];
    pixel[0] = clamp(r);
    pixel[1] = clamp(g);
    pixel[2] = clamp(b);
}

float ValueNoise(float x, float y, float cellSize, std::uint32_t seed)
{
    float fx = x / cellSize, fy = y / cellSize;
    // floor, not a plain cast, keeps cells even below zero: -0.5 falls in cell -1 with fraction
    // 0.5, where a cast would pick cell 0.
    std::int32_t ix = std::int32_t(std::floor(fx)), iy = std::int32_t(std::floor(fy));
    float tx = SmoothStep(fx - float(ix)), ty = SmoothStep(fy - float(iy));
    float top = Lattice(ix, iy, seed) * (1 - tx) + Lattice(ix + 1, iy, seed) * tx;
    float bottom = Lattice(ix, iy + 1, seed) * (1 - tx) + Lattice(ix + 1, iy + 1, seed) * tx;
    return top * (1 - ty) + bottom * ty;
}

bool WriteBmp(const std::string& path, const Image& image)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16, width 64 needs
    // 192 and takes 192.
    const std::uint32_t rowBytes = (std::uint32_t(image.width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * std::uint32_t(image.height);
    // file header, then BITMAPINFOHEADER
    std::fputc('B', file);
    std::fputc('M', file);
    PutLittleEndian(file, 54 + pixelBytes, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 54, 4);
    PutLittleEndian(file, 40, 4);
    PutLittleEndian(file, std::uint32_t(image.width), 4);
    PutLittleEndian(file, std::uint32_t(image.height), 4);
    PutLittleEndian(file, 1, 2);
    PutLittleEndian(file, 24, 2);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, pixelBytes, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 2835, 4);
    PutLittleEndian(file, 0, 4);
    PutLittleEndian(file, 0, 4);
    // rows bottom-up, BGR
    for (int y = image.height - 1; y >= 0; --y)
    {
        std::uint32_t written = 0;
        for (int x = 0; x < image.width; ++x, written += 3)
        {
            const std::uint8_t* pixel = &image.rgb[(std::size_t(y) * image.width + x) * 3];
            std::fputc(pixel[2], file);
            std::fputc(pixel[1], file);
            std::fputc(pixel[0], file);
        }
        for (; written < rowBytes; ++written)
            std::fputc(0, file);
    }
    // fclose flushes what is still buffered, so a late write error shows up here.
    return std::fclose(file) == 0;
}

bool WritePng(const std::string& path, const Image& image)
{
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(),
                          image.width * 3) != 0;
}

} // namespace sample
