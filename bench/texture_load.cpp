// Texture loading as the viewer does it: Scene::LoadX of a .x model (a 20,000-triangle grid and
// one quad per texture) on an off-screen device with the viewer's texture format (DXT3, three
// levels), with one 512 x 512 JPEG, with five, and without any. Every load runs in a process of its
// own after the same untimed warm-up (a device and one small textured model); cases are interleaved
// round by round and the best time of each counts.
#include "platform/d3d9/d3d9_host.h"
#include "scene/scene.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A 512 x 512 picture with detail at every scale, different for each seed.
void WriteJpeg(const fs::path& path, int size, int seed)
{
    std::vector<uint8_t> rgb(size_t(size) * size * 3);
    uint32_t noise = 12345u + uint32_t(seed) * 7919u;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            noise = noise * 1664525u + 1013904223u;
            const double u = double(x) / size, v = double(y) / size;
            uint8_t* p = &rgb[(size_t(y) * size + x) * 3];
            p[0] = uint8_t(128 + 90 * std::sin(6.28 * (u * 3 + seed)) + (noise >> 28));
            p[1] = uint8_t(128 + 90 * std::cos(6.28 * (v * 5 + u)) + ((noise >> 20) & 15));
            p[2] = uint8_t(((x / 16 + y / 16 + seed) % 2) * 160 + ((noise >> 12) & 63));
        }
    stbi_write_jpg(path.c_str(), size, size, 3, rgb.data(), 90);
}

// One quad per texture, each with its own material (none: one untextured quad).
void WriteModel(const fs::path& path, const std::vector<std::string>& textures)
{
    const size_t quads = std::max<size_t>(1, textures.size());
    std::ofstream x(path);
    x << "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, "
         "0,0,0,1;; }\n Mesh Quads {\n  "
      << quads * 4 << ";\n";
    for (size_t q = 0; q < quads; ++q)
        for (int k = 0; k < 4; ++k)
            x << "  " << float(q) * 2.5f + (k == 1 || k == 2 ? 2.0f : 0.0f) << ";"
              << (k >= 2 ? 2.0f : 0.0f) << ";0;" << (q + 1 == quads && k == 3 ? ";" : ",") << "\n";
    x << "  " << quads * 2 << ";\n";
    for (size_t q = 0; q < quads; ++q)
        x << "  3;" << q * 4 << "," << q * 4 + 1 << "," << q * 4 + 2 << ";,3;" << q * 4 << ","
          << q * 4 + 2 << "," << q * 4 + 3 << (q + 1 == quads ? ";;\n" : ";,\n");
    x << "  MeshMaterialList { " << quads << "; " << quads * 2 << ";";
    for (size_t f = 0; f < quads * 2; ++f)
        x << (f ? "," : "") << f / 2;
    x << ";;\n";
    for (size_t q = 0; q < quads; ++q)
    {
        x << "   Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;";
        if (q < textures.size()) x << " TextureFilename { \"" << textures[q] << "\"; }";
        x << " }\n";
    }
    x << "  }\n  MeshTextureCoords { " << quads * 4 << ";";
    for (size_t v = 0; v < quads * 4; ++v)
        x << (v % 4 == 1 || v % 4 == 2 ? 1 : 0) << ";" << (v % 4 >= 2 ? 0 : 1) << ";"
          << (v + 1 == quads * 4 ? ";" : ",");
    x << " }\n }\n";
    // the same untextured grid of 20,000 triangles in every model, so that the load has a
    // model's usual geometry to weigh the textures against
    const int cells = 100;
    x << " Mesh Grid {\n  " << (cells + 1) * (cells + 1) << ";\n";
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            x << "  " << i * 0.1f << ";" << j * 0.1f << ";" << 0.01f * float((i * 7 + j * 3) % 11)
              << ";" << (i == cells && j == cells ? ";" : ",") << "\n";
    x << "  " << cells * cells * 2 << ";\n";
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            x << "  3;" << a << "," << b << "," << d << ";,3;" << a << "," << d << "," << c
              << (i + 1 == cells && j + 1 == cells ? ";;\n" : ";,\n");
        }
    x << "  MeshMaterialList { 1; 1; 0;; Material { 0.5;0.5;0.5;1;; 0; 0;0;0;; 0;0;0;; } }\n"
         " }\n}\n";
}

double LoadOnce(const std::string& path, const std::string& warmUp)
{
    const auto host = d3d9::OffscreenDevice::Create(64, 64);
    if (!host) return -1;
    {
        Scene warm;
        warm.SetDevice(host->Device());
        warm.SetTextureFormat(D3DFMT_DXT3);
        if (!warm.LoadX(warmUp.c_str())) return -1;
    }
    Scene scene;
    scene.SetDevice(host->Device());
    scene.SetTextureFormat(D3DFMT_DXT3);
    const auto start = Clock::now();
    const bool loaded = scene.LoadX(path.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    uint32_t textured = 0;
    for (uint32_t i = 0; i < scene.textureCount; ++i)
        textured += scene.textures[i] && scene.textures[i]->texture ? 1 : 0;
    return loaded ? seconds + 1000.0 * textured : -1;
}

// One load in a child process: seconds + 1000 x textures loaded, or -1.
double LoadInChild(const std::string& path, const std::string& warmUp)
{
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        const double result = LoadOnce(path, warmUp);
        if (write(channel[1], &result, sizeof result) != sizeof result) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    double result = -1;
    if (read(channel[0], &result, sizeof result) != sizeof result) result = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : -1;
}

const char* Verdict(bool met)
{
    return met ? "met" : "missed";
}

} // namespace

int main()
{
    const fs::path folder =
        fs::temp_directory_path() / ("morlith-texture-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<std::string> five;
    for (int k = 0; k < 5; ++k)
    {
        five.push_back("t" + std::to_string(k) + ".jpg");
        WriteJpeg(folder / five.back(), 512, k);
    }
    WriteJpeg(folder / "warm.jpg", 16, 9);
    WriteModel(folder / "warm.x", {"warm.jpg"});
    WriteModel(folder / "plain.x", {});
    WriteModel(folder / "one.x", {five[0]});
    WriteModel(folder / "five.x", five);

    struct Case
    {
        const char* name;
        std::string path;
        uint32_t textures;
        double best = 1e9;
    };
    std::vector<Case> cases = {{"untextured", (folder / "plain.x").string(), 0},
                               {"one-jpeg-512", (folder / "one.x").string(), 1},
                               {"five-jpeg-512", (folder / "five.x").string(), 5}};
    const std::string warmUp = (folder / "warm.x").string();
    bool allLoaded = true;
    for (int round = 0; round < 9; ++round)
        for (Case& c : cases)
        {
            const double result = LoadInChild(c.path, warmUp);
            const uint32_t textured = result < 0 ? 0 : uint32_t(result / 1000.0);
            if (result < 0 || textured != c.textures)
            {
                allLoaded = false;
                continue;
            }
            c.best = std::min(c.best, result - 1000.0 * textured);
        }
    fs::remove_all(folder);

    for (const Case& c : cases)
        std::printf("%-16s %8.2f ms\n", c.name, c.best * 1e3);
    const double plain = cases[0].best, one = cases[1].best, many = cases[2].best;
    std::printf("target textures-loaded: %s (goal == all) %s\n", allLoaded ? "all" : "some failed",
                Verdict(allLoaded));
    // the texture costs no more than the model's geometry
    const double oneRatio = (one - plain) / plain;
    std::printf("target one-jpeg-texture-vs-geometry: %.2f (goal <= 1.00) %s\n", oneRatio,
                Verdict(allLoaded && oneRatio <= 1.0));
    // five textures decoded side by side take at most twice the time of one
    const double manyRatio = (many - plain) / std::max(1e-9, one - plain);
    std::printf("target five-jpeg-vs-one-texture-cost: %.2f (goal <= 2.00) %s\n", manyRatio,
                Verdict(allLoaded && manyRatio <= 2.0));
    return 0;
}
