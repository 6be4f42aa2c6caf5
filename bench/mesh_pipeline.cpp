// The scene's mesh pipeline on grids of 10k, 100k and 1M triangles: building from arrays,
// welding, optimising, generating a progressive mesh of at least 50 faces and optimising its
// base. Each stage is measured alone; the whole pipeline is timed per triangle to show that the
// cost grows linearly, and the cache miss rate after optimising is measured on the grid.
#include "mesh/indexed_mesh.h"
#include "tests/support/recording_device/recording_device.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace
{

struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// An n x n grid of quads with four vertices of its own per quad, in rows, as the surfaces of a
// scene arrive: welding joins the copies, optimising reorders the rows for the vertex cache.
struct Grid
{
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<DWORD> attributes;
};

Grid MakeGrid(int n)
{
    Grid grid;
    grid.vertices.reserve(size_t(n) * n * 4);
    std::vector<uint32_t> quads(size_t(n) * n);
    std::iota(quads.begin(), quads.end(), 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int corner = 0; corner < 4; ++corner)
            {
                float px = float(x + (corner & 1)), py = float(y + (corner >> 1));
                grid.vertices.push_back({px, py, 0, 0, 0, -1, px / float(n), py / float(n)});
            }
    for (uint32_t quad : quads)
    {
        uint32_t a = quad * 4;
        grid.indices.insert(grid.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
        grid.attributes.insert(grid.attributes.end(), 2, (quad % uint32_t(n)) * 4 / uint32_t(n));
    }
    return grid;
}

int SideFor(int triangles)
{
    return int(std::lround(std::sqrt(triangles / 2.0)));
}

const Grid& GridOf(int triangles)
{
    static std::map<int, Grid> made;
    auto found = made.find(triangles);
    if (found == made.end()) found = made.emplace(triangles, MakeGrid(SideFor(triangles))).first;
    return found->second;
}

enum class Stage
{
    Build,
    Weld,
    Optimize,
    Progressive,
    OptimizeBase,
    Done
};

void RunStage(IndexedMesh& mesh, IDirect3DDevice9* device, const Grid& grid, Stage stage)
{
    D3DXWELDEPSILONS epsilons;
    float* member = &epsilons.Position;
    for (int i = 0; i < 17; ++i)
        member[i] = 0.001f;
    switch (stage)
    {
    case Stage::Build:
        mesh.SetVertexFormat(kFvf, 4);
        mesh.AddVertices(UINT(grid.vertices.size()), grid.vertices.data());
        for (size_t f = 0; f < grid.attributes.size(); ++f)
            mesh.AddFaces(1, &grid.indices[f * 3], grid.attributes[f]);
        mesh.BuildMesh(D3DXMESH_MANAGED, device, true);
        break;
    case Stage::Weld:
        mesh.WeldVertices(0, &epsilons);
        break;
    case Stage::Optimize:
        mesh.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
        break;
    case Stage::Progressive:
        mesh.GenerateProgressiveMesh(nullptr, nullptr, 50, D3DXMESHSIMP_FACE, true);
        break;
    case Stage::OptimizeBase:
        mesh.Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
        break;
    case Stage::Done:
        break;
    }
}

// Runs the pipeline up to, not including, a stage.
void RunUntil(IndexedMesh& mesh, IDirect3DDevice9* device, const Grid& grid, Stage stop)
{
    for (Stage stage = Stage::Build; stage != stop; stage = Stage(int(stage) + 1))
        RunStage(mesh, device, grid, stage);
}

void StageBenchmark(benchmark::State& state, Stage stage)
{
    const Grid& grid = GridOf(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto device = std::make_unique<test_support::RecordingDevice>();
        auto mesh = std::make_unique<IndexedMesh>();
        RunUntil(*mesh, device.get(), grid, stage);
        state.ResumeTiming();
        RunStage(*mesh, device.get(), grid, stage);
        state.PauseTiming();
        mesh.reset();
        device.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(grid.attributes.size());
}

double PipelineSeconds(const Grid& grid, int repeats)
{
    double best = 1e30;
    for (int r = 0; r < repeats; ++r)
    {
        test_support::RecordingDevice device;
        IndexedMesh mesh;
        auto start = std::chrono::steady_clock::now();
        RunUntil(mesh, &device, grid, Stage::Done);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

// Each stage at each size; the 1M grid runs once per stage.
void RegisterStages()
{
    const struct
    {
        const char* name;
        Stage stage;
    } stages[] = {{"BuildMesh", Stage::Build},
                  {"WeldVertices", Stage::Weld},
                  {"Optimize", Stage::Optimize},
                  {"GenerateProgressiveMesh", Stage::Progressive},
                  {"OptimizeProgressive", Stage::OptimizeBase}};
    for (const auto& entry : stages)
        for (int triangles : {10000, 100000, 1000000})
            benchmark::RegisterBenchmark(entry.name, StageBenchmark, entry.stage)
                ->Arg(triangles)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(triangles >= 1000000  ? 1
                             : triangles >= 100000 ? 3
                                                   : 20);
}

int main(int argc, char** argv)
{
    RegisterStages();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // --stages-only: the stage measurements without the target runs
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--stages-only") == 0) return 0;

    // the whole pipeline per triangle at the three sizes
    const Grid& small = GridOf(10000);
    const Grid& medium = GridOf(100000);
    const Grid& large = GridOf(1000000);
    const double smallSeconds = PipelineSeconds(small, 5);
    const double mediumSeconds = PipelineSeconds(medium, 3);
    const double largeSeconds = PipelineSeconds(large, 1);
    const double ratio = (largeSeconds / double(large.attributes.size())) /
                         (smallSeconds / double(small.attributes.size()));
    std::printf("pipeline: 10k %.1f ms, 100k %.1f ms, 1M %.1f ms\n", smallSeconds * 1e3,
                mediumSeconds * 1e3, largeSeconds * 1e3);

    // cache miss rate of the optimised grid (16-entry FIFO)
    test_support::RecordingDevice device;
    IndexedMesh mesh;
    RunUntil(mesh, &device, medium, Stage::Progressive);
    ID3DXMesh* optimised = mesh.GetMesh();
    void* data = nullptr;
    optimised->LockIndexBuffer(D3DLOCK_READONLY, &data);
    std::vector<uint32_t> indices(size_t(optimised->GetNumFaces()) * 3);
    std::memcpy(indices.data(), data, indices.size() * 4);
    optimised->UnlockIndexBuffer();
    const float acmr = meshopt_analyzeVertexCache(indices.data(), indices.size(),
                                                  optimised->GetNumVertices(), 16, 0, 0)
                           .acmr;
    optimised->Release();

    // linear: the cost per triangle may grow by cache effects, not by the algorithm
    std::printf("target time per triangle 1M/10k: %.2f (goal <= 1.15) %s\n", ratio,
                ratio <= 1.15 ? "met" : "missed");
    std::printf("target pipeline 100k: %.3f s (goal < 1.500 s) %s\n", mediumSeconds,
                mediumSeconds < 1.5 ? "met" : "missed");
    std::printf("target acmr after optimize: %.3f (goal <= 0.750) %s\n", acmr,
                acmr <= 0.75f ? "met" : "missed");
    return 0;
}
