// Loading a large IWF scene with IwfReader against reading the same file's bytes with one fread.
// The scene (about 50 MB: a few hundred meshes, about a million triangles) is generated into a
// temporary file at start and read once so that both runs find it in the page cache.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/recording_reporter.h"
#include "iwf/iwf_reader.h"
#include "iwf/iwf_writer.h"
#include "iwf_host/iwf_host.h"

using namespace iwf_writer;

namespace
{
constexpr int meshCount = 267;
constexpr int gridQuads = 40;      // grid surface: 40 x 40 quads sharing vertices
constexpr int soupTriangles = 540; // second surface: triangles with their own vertices
constexpr double goalRatio = 4.0;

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

void IwfLoad(benchmark::State& state)
{
    size_t triangles = 0;
    for (auto _ : state)
    {
        auto reader = std::make_unique<IwfFileReader>();
        reader->Load(scenePath.c_str(), 0);
        triangles = 0;
        for (const auto& mesh : reader->meshes)
            for (const auto& surface : mesh->surfaces)
                triangles += surface->indexCount / 3;
        benchmark::DoNotOptimize(triangles);
        // freeing what was read is not part of reading it, as for the bytes below
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(triangles);
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            int64_t(std::filesystem::file_size(scenePath)));
}

void FreadWhole(benchmark::State& state)
{
    size_t size = std::filesystem::file_size(scenePath);
    for (auto _ : state)
    {
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        std::FILE* file = std::fopen(scenePath.c_str(), "rb");
        size_t got = std::fread(bytes.get(), 1, size, file);
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.get());
        if (got != size) state.SkipWithError("short read");
        state.PauseTiming();
        bytes.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

BENCHMARK(IwfLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FreadWhole)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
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

    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!std::getenv("MORLITH_BENCH_KEEP")) std::filesystem::remove(scenePath);

    double load = reporter.seconds["IwfLoad"], fread = reporter.seconds["FreadWhole"];
    if (load <= 0 || fread <= 0) return 1;
    double ratio = load / fread;
    std::printf("iwf load %.2f ms, fread %.2f ms\n", load * 1e3, fread * 1e3);
    std::printf("target iwf_load_vs_fread: %.2fx (goal <= %gx) %s\n", ratio, goalRatio,
                ratio <= goalRatio ? "met" : "missed");
    return 0;
}
