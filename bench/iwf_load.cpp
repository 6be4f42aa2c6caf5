// Loading a large IWF scene with IwfReader against reading the same file's bytes with one fread.
// The scene (about 50 MB: a few hundred meshes, about a million triangles) is generated into a
// temporary file at start and read once so that both sides find it in the page cache; the sides
// take turns in rounds.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/process_run.h"
#include "iwf/iwf_reader.h"
#include "iwf/iwf_writer.h"
#include "iwf_host/iwf_host.h"

using namespace iwf_writer;

namespace
{
constexpr int meshCount = 267;
constexpr int gridQuads = 40;      // grid surface: 40 x 40 quads sharing vertices
constexpr int soupTriangles = 540; // second surface: triangles with their own vertices
constexpr double kGoalRatio = 4.0;
constexpr int kRounds = 9;
constexpr int kRunsPerRound = 3;

std::string scenePath;

Vertex MakeVertex(float x, float y, float z)
{
    Vertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.optionalValue1 = 0xFFFFFFFF;
    v.normal[1] = 1;
    v.texCoords = {x / gridQuads, z / gridQuads, x, z};
    return v;
}

Surface BaseSurface(uint8_t indexFlags)
{
    Surface s;
    s.components = 0x38; // style flags, texture and material indices
    s.layerCount = 1;
    s.textureIndices = {0};
    s.materialIndices = {0};
    s.vertexComponents = 0xC7; // position, colour, normal, two sets of two texture coordinates
    s.texCoordSetSizes = {2, 2};
    s.indexFlags = indexFlags;
    return s;
}

void GenerateScene(const std::string& path)
{
    File file;
    Material m;
    m.name = "default";
    file.Add(MaterialsChunk({m}));
    Texture t;
    t.name = "ground.png";
    file.Add(TexturesChunk({t}));
    for (int i = 0; i < meshCount; ++i)
    {
        Mesh mesh;
        mesh.name = "mesh" + std::to_string(i);
        mesh.components = 0x03;
        mesh.matrix[12] = float(i);

        // half the grids use 16-bit indices, half 32-bit
        Surface grid = BaseSurface((i % 2) ? (8 | 1) : (8 | 2));
        for (int z = 0; z <= gridQuads; ++z)
            for (int x = 0; x <= gridQuads; ++x)
                grid.vertices.push_back(MakeVertex(float(x), std::sin(float(x * z)), float(z)));
        for (int z = 0; z < gridQuads; ++z)
            for (int x = 0; x < gridQuads; ++x)
            {
                uint32_t a = z * (gridQuads + 1) + x, b = a + 1, c = a + gridQuads + 1, d = c + 1;
                grid.indices.insert(grid.indices.end(), {a, c, b, b, c, d});
            }

        Surface soup = BaseSurface(8 | 1);
        for (int k = 0; k < soupTriangles * 3; ++k)
        {
            soup.vertices.push_back(MakeVertex(float(k % 97), float(k % 13), float(k / 97)));
            soup.indices.push_back(uint32_t(k));
        }
        mesh.surfaces = {std::move(grid), std::move(soup)};
        file.Add(MeshChunk(mesh));
    }
    if (!file.Save(path))
    {
        std::fprintf(stderr, "bench-iwf_load: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// One load of the scene; the reader is freed outside the time, as the bytes below are.
double TimeIwfLoad()
{
    const auto start = std::chrono::steady_clock::now();
    auto reader = std::make_unique<IwfFileReader>();
    reader->Load(scenePath.c_str(), 0);
    std::size_t triangles = 0;
    for (const auto& mesh : reader->meshes)
        for (const auto& surface : mesh->surfaces)
            triangles += surface->indexCount / 3;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (triangles == 0)
    {
        std::fprintf(stderr, "bench-iwf_load: the scene read back empty\n");
        std::exit(1);
    }
    return seconds;
}

// One read of the file's bytes with a single fread, into memory made ready before (the floor:
// the bytes alone, without the cost of fresh pages).
std::vector<std::uint8_t> fileBytes;

double TimeFreadWhole()
{
    const auto start = std::chrono::steady_clock::now();
    std::FILE* file = std::fopen(scenePath.c_str(), "rb");
    const std::size_t got = file ? std::fread(fileBytes.data(), 1, fileBytes.size(), file) : 0;
    if (file) std::fclose(file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (got != fileBytes.size())
    {
        std::fprintf(stderr, "bench-iwf_load: short read of %s\n", scenePath.c_str());
        std::exit(1);
    }
    return seconds;
}

// The mean of a few runs of one side.
double MeanOf(double (*run)(), int count)
{
    double total = 0;
    for (int i = 0; i < count; ++i)
        total += run();
    return total / count;
}
} // namespace

int main()
{
    scenePath = (std::filesystem::temp_directory_path() / "morlith-bench-iwf_load.iwf").string();
    GenerateScene(scenePath);
    {
        // warm the page cache
        IwfFileReader reader;
        reader.Load(scenePath.c_str(), 0);
        std::printf("scene: %.1f MB, %zu meshes\n",
                    double(std::filesystem::file_size(scenePath)) / 1e6, reader.meshes.size());
    }
    fileBytes.assign(std::filesystem::file_size(scenePath), 0);

    // the sides take turns, each round starting with the other, so a drift of the machine reaches
    // both; the median of the rounds' ratios counts
    std::vector<double> loads, freads, ratios;
    for (int round = 0; round < kRounds; ++round)
    {
        double load = 0, fread = 0;
        if (round % 2 == 0)
        {
            load = MeanOf(TimeIwfLoad, kRunsPerRound);
            fread = MeanOf(TimeFreadWhole, kRunsPerRound);
        }
        else
        {
            fread = MeanOf(TimeFreadWhole, kRunsPerRound);
            load = MeanOf(TimeIwfLoad, kRunsPerRound);
        }
        loads.push_back(load);
        freads.push_back(fread);
        ratios.push_back(load / fread);
    }
    if (!std::getenv("MORLITH_BENCH_KEEP")) std::filesystem::remove(scenePath);

    std::printf("%d rounds of %d runs a side, medians: iwf load %.2f ms, fread %.2f ms\n", kRounds,
                kRunsPerRound, bench::Median(loads) * 1e3, bench::Median(freads) * 1e3);
    bench::PrintTarget("iwf_load_vs_fread", bench::Median(ratios), "<=", kGoalRatio);
    return 0;
}
