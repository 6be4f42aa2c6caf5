// Opening a model, as the user waits for it. Every load runs in a fresh process of its own (a
// peer that crashes on a file only loses that file), with the same untimed set-up on every side:
// the loader's own context (our off-screen device, Irrlicht's null device, Assimp's importer)
// and one small model loaded first. The sides take turns, round after round, and the median of
// the rounds counts.
//   whole load: AnimatedModel::Load on a device (hierarchy, welding, optimising, skins, buffers,
//               textures) against Irrlicht getMesh and Assimp ReadFile, with and without
//               triangulation and vertex joining;
//   parse alone: d3dx::ReadFile against Assimp ReadFile without post-processing;
//   whole process: peak memory of morlith-info against Irrlicht's process, and IWF scene loads
//               by morlith-info against Irrlicht's whole process on the 1M-triangle binary .x.
// Files: the public models, generated skinned grids of 20k, 1M and 4M triangles in text and
// binary, and a grid with six 512 x 512 JPEG and PNG textures, all generated into the build tree.
#include "bench/iwf_grid_scene.h"
#include "bench/process_run.h"
#include "bench/x_writer.h"
#include "model/animated_model.h"
#include "platform/d3d9/d3d9_host.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef MORLITH_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#ifdef MORLITH_HAVE_IRRLICHT
// In xload.irrlicht.cpp, which builds as C++17 (Irrlicht's headers are not valid C++20).
double IrrlichtLoadSeconds(const char* path, const char* warmUpPath);
#endif

namespace
{

enum Loader
{
    kModel,        // AnimatedModel::Load on an off-screen device
    kIrrlicht,     // getMesh on the null device
    kAssimp,       // ReadFile(0)
    kAssimpJoined, // ReadFile with triangulation and vertex joining
    kParse,        // d3dx::ReadFile
    kLoaderCount
};
const char* const kLoaderNames[kLoaderCount] = {"morlith-model", "irrlicht", "assimp",
                                                "assimp-joined", "morlith-parse"};

bool Installed(int loader)
{
#ifndef MORLITH_HAVE_IRRLICHT
    if (loader == kIrrlicht) return false;
#endif
#ifndef MORLITH_HAVE_ASSIMP
    if (loader == kAssimp || loader == kAssimpJoined) return false;
#endif
    (void)loader;
    return true;
}

// A small skinned model every loader reads once, untimed, before the measured load.
const char kWarmUpModel[] =
    "xof 0303txt 0032\n"
    "Frame Root { Frame Bone { } Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
    "MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }\n"
    "MeshMaterialList { 1; 1; 0; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n"
    "XSkinMeshHeader { 1; 1; 1; }\n"
    "SkinWeights { \"Bone\"; 3; 0,1,2; 1,1,1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } } }\n";

// The child's side: set-up, warm-up, then the timed load; the seconds or -1 on failure.
double LoadOnce(int loader, const std::string& path, const std::string& warmUp)
{
    using Clock = std::chrono::steady_clock;
    // textures are named relative to the model, for every loader alike
    std::filesystem::current_path(std::filesystem::path(path).parent_path());
    switch (loader)
    {
    case kParse:
    {
        d3dx::Model warm;
        d3dx::ReadFile(warmUp.c_str(), warm);
        const auto start = Clock::now();
        d3dx::Model model;
        const bool ok = d3dx::ReadFile(path.c_str(), model) == d3dx::Result::Ok;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return ok ? seconds : -1;
    }
    case kModel:
    {
        const auto host = d3d9::OffscreenDevice::Create(64, 64);
        if (!host) return -1;
        {
            AnimatedModel warm;
            warm.Load(warmUp.c_str(), D3DXMESH_MANAGED, host->Device(), true);
        }
        AnimatedModel model;
        const auto start = Clock::now();
        const HRESULT result = model.Load(path.c_str(), D3DXMESH_MANAGED, host->Device(), true);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return SUCCEEDED(result) && model.rootFrame ? seconds : -1;
    }
    case kIrrlicht:
#ifdef MORLITH_HAVE_IRRLICHT
        return IrrlichtLoadSeconds(path.c_str(), warmUp.c_str());
#else
        return -1;
#endif
    case kAssimp:
    case kAssimpJoined:
    {
#ifdef MORLITH_HAVE_ASSIMP
        const unsigned flags =
            loader == kAssimpJoined ? aiProcess_Triangulate | aiProcess_JoinIdenticalVertices : 0;
        Assimp::Importer importer;
        importer.ReadFile(warmUp, flags);
        importer.FreeScene();
        const auto start = Clock::now();
        const aiScene* scene = importer.ReadFile(path, flags);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return scene ? seconds : -1;
#else
        return -1;
#endif
    }
    }
    return -1;
}

struct File
{
    std::string name;
    std::string path;
    std::uint64_t triangles = 0; // 0: a public model
    bool malformed = false;      // every loader is expected to refuse it
};

// One load's outcome: seconds inside the process, its whole-process peak; NaN seconds when it
// crashed, negative when the load failed.
struct Load
{
    double seconds = 0;
    double peakMiB = 0;
};

std::string self;
std::string warmUpPath;

// 100 x 100, 708 x 708 and 1415 x 1415 quads: 20k, 1M and 4M triangles
struct Grid
{
    const char* size;
    unsigned side;
};
constexpr Grid kGrids[] = {{"20k", 100}, {"1m", 708}, {"4m", 1415}};

Load RunLoad(int loader, const File& file)
{
    const bench::ProcessRun run =
        bench::RunProcess({self, "--load", std::to_string(loader), file.path, warmUpPath},
                          {{"SDL_VIDEODRIVER", "offscreen"}});
    Load load;
    load.peakMiB = run.peakMiB;
    if (run.crashed)
        load.seconds = std::nan("");
    else if (!run.exited)
        load.seconds = -1;
    else
        load.seconds = std::atof(run.output.c_str());
    return load;
}

// Assimp's vertex joining takes minutes on a million triangles; it joins only the smaller files.
bool Measures(int loader, const File& file)
{
    if (!Installed(loader)) return false;
    return !(loader == kAssimpJoined && file.triangles > 100'000);
}

int Rounds(const File& file)
{
    return file.triangles >= 4'000'000 ? 1 : 3;
}

// Median seconds per file and loader; NaN: crashed in some round; negative: refused.
std::map<std::string, std::map<int, double>> medians;
std::map<std::string, std::map<int, double>> peaks;

void Measure(const File& file)
{
    std::map<int, std::vector<double>> seconds;
    std::map<int, bool> crashed, refused;
    for (int round = 0; round < Rounds(file); ++round)
        for (int loader = 0; loader < kLoaderCount; ++loader)
        {
            if (!Measures(loader, file) || crashed[loader] || refused[loader]) continue;
            const Load load = RunLoad(loader, file);
            peaks[file.name][loader] = std::max(peaks[file.name][loader], load.peakMiB);
            if (std::isnan(load.seconds))
                crashed[loader] = true;
            else if (load.seconds < 0)
                refused[loader] = true;
            else
                seconds[loader].push_back(load.seconds);
        }
    for (int loader = 0; loader < kLoaderCount; ++loader)
    {
        if (!Measures(loader, file)) continue;
        medians[file.name][loader] = crashed[loader]   ? std::nan("")
                                     : refused[loader] ? -1
                                                       : bench::Median(seconds[loader]);
    }
}

// ours / peer when both loaded, else NaN
double Ratio(const std::string& file, int ours, int peer)
{
    auto& row = medians[file];
    if (!row.count(ours) || !row.count(peer)) return std::nan("");
    const double a = row[ours], b = row[peer];
    return a > 0 && b > 0 ? a / b : std::nan("");
}

void PrintCell(const std::map<int, double>& row, int loader)
{
    const auto found = row.find(loader);
    if (found == row.end())
        std::printf(" %13s", "-");
    else if (std::isnan(found->second))
        std::printf(" %13s", "CRASH");
    else if (found->second < 0)
        std::printf(" %13s", "refused");
    else
        std::printf(" %13.2f", found->second * 1e3);
}

std::string SourceDir()
{
#ifdef MORLITH_SOURCE_DIR
    return MORLITH_SOURCE_DIR;
#else
    return ".";
#endif
}

// Median whole-process wall seconds of `rounds` runs of each command, taking turns.
std::vector<double> WholeProcessMedians(const std::vector<std::vector<std::string>>& commands,
                                        int rounds, std::vector<double>* peakMiB = nullptr)
{
    std::vector<std::vector<double>> seconds(commands.size());
    if (peakMiB) peakMiB->assign(commands.size(), 0);
    for (int round = 0; round < rounds; ++round)
        for (std::size_t c = 0; c < commands.size(); ++c)
        {
            const bench::ProcessRun run =
                bench::RunProcess(commands[c], {{"SDL_VIDEODRIVER", "offscreen"}});
            if (!run.exited) return std::vector<double>(commands.size(), std::nan(""));
            seconds[c].push_back(run.seconds);
            if (peakMiB) (*peakMiB)[c] = std::max((*peakMiB)[c], run.peakMiB);
        }
    std::vector<double> result;
    for (const auto& s : seconds)
        result.push_back(bench::Median(s));
    return result;
}

// Writes the generated files into dir and lists them after the public models; the number of
// public models is in publicCount.
std::vector<File> ListFiles(const std::string& dir, std::size_t& publicCount)
{
    std::vector<File> files;
    const std::string models = SourceDir() + "/tests/platform/d3dx9/xfile/models/";
    for (const char* name :
         {"BCN_Epileptic.X", "Testwuson.X", "anim_test.x", "fromtruespace_bin32.x",
          "kwxport_test_cubewithvcolors.x", "test.x", "test_cube_text.x", "test_cube_binary.x",
          "test_cube_binary64.x", "test_cube_compressed.x", "test_cube_tzip.x",
          "malformed_skinweights_oob.x", "OV_GetNextToken"})
    {
        const std::string n = name;
        files.push_back({n, std::filesystem::canonical(models + n).string(), 0,
                         n.find("malformed") != std::string::npos || n.find("OV_") == 0});
    }
    publicCount = files.size();
    for (const Grid& grid : kGrids)
        for (bool binary : {false, true})
        {
            const std::string name =
                std::string("grid_") + grid.size + (binary ? "_binary.x" : "_text.x");
            bench::GridModelWriter(binary).Write(dir + name, grid.side);
            files.push_back({name, dir + name, 2ull * grid.side * grid.side});
        }
    const std::vector<std::string> textures = bench::WriteTextures(dir, 6);
    bench::GridModelWriter(false).Write(dir + "textured.x", 100, textures);
    files.push_back({"textured.x", dir + "textured.x", 20'000});
    return files;
}

// Measures every file with every loader and prints the table; true when one of ours crashed or
// refused a sound file.
bool MeasureFiles(const std::vector<File>& files)
{
    std::printf("%-32s %13s %13s %13s %13s %13s   (ms, median of the rounds)\n", "file",
                kLoaderNames[kModel], kLoaderNames[kIrrlicht], kLoaderNames[kAssimp],
                kLoaderNames[kAssimpJoined], kLoaderNames[kParse]);
    bool ourFailure = false;
    for (const File& file : files)
    {
        Measure(file);
        const auto& row = medians[file.name];
        std::printf("%-32s", file.name.c_str());
        for (int loader : {kModel, kIrrlicht, kAssimp, kAssimpJoined, kParse})
            PrintCell(row, loader);
        std::printf("\n");
        std::fflush(stdout);
        for (int ours : {kModel, kParse})
        {
            const double t = medians[file.name][ours];
            ourFailure |= std::isnan(t) || (!file.malformed && t < 0);
        }
    }
    return ourFailure;
}

// The geometric means of our time over the peer's.
struct Geomeans
{
    double publicVsIrrlicht, vsAssimp, vsAssimpJoined, parseVsAssimp;
};

Geomeans RatioMeans(const std::vector<File>& files, std::size_t publicCount)
{
    std::vector<double> publicVsIrrlicht, vsAssimp, vsAssimpJoined, parseVsAssimp;
    for (std::size_t f = 0; f < files.size(); ++f)
    {
        const File& file = files[f];
        auto add = [&](std::vector<double>& to, int ours, int peer)
        {
            const double r = Ratio(file.name, ours, peer);
            if (!std::isnan(r)) to.push_back(r);
        };
        if (f < publicCount) add(publicVsIrrlicht, kModel, kIrrlicht);
        add(vsAssimp, kModel, kAssimp);
        add(vsAssimpJoined, kModel, kAssimpJoined);
        add(parseVsAssimp, kParse, kAssimp);
    }
    const Geomeans means{bench::GeometricMean(publicVsIrrlicht), bench::GeometricMean(vsAssimp),
                         bench::GeometricMean(vsAssimpJoined), bench::GeometricMean(parseVsAssimp)};
    std::printf("\ngeometric means of our time over the peer's: whole load vs assimp %.2f, vs "
                "assimp-joined %.2f (files up to 100k triangles); parse vs assimp %.2f\n",
                means.vsAssimp, means.vsAssimpJoined, means.parseVsAssimp);
    return means;
}

// The whole-process figures: peak memory on the 1M-triangle binary file, and the IWF scenes'
// loads by morlith-info against Irrlicht's on that file.
struct WholeProcess
{
    double infoPeakMiB, irrlichtPeakMiB;
    std::vector<double> sceneSeconds; // 500 meshes, one mesh, Irrlicht
};

WholeProcess MeasureWholeProcesses(const std::string& dir)
{
    const std::string info = bench::BinDir() + "/morlith-info";
    const std::string million = dir + "grid_1m_binary.x";
    std::vector<double> infoPeak;
    WholeProcessMedians({{info, million}}, 1, &infoPeak);
    const double irrlichtPeak = peaks["grid_1m_binary.x"].count(kIrrlicht)
                                    ? peaks["grid_1m_binary.x"][kIrrlicht]
                                    : std::nan("");
    std::printf("peak memory on grid_1m_binary.x: morlith-info %.0f MiB, Irrlicht's process %.0f "
                "MiB\n",
                infoPeak[0], irrlichtPeak);

    const std::string scene = dir + "scene_500_meshes.iwf";
    const std::string oneMesh = dir + "scene_one_mesh.iwf";
    bench::WriteGridScene(scene);
    // a surface holds at most 65,535 vertices and indices: 100 surfaces of 10,000 triangles
    bench::WriteGridScene(oneMesh, {1, 100, 5'000, 101, 1});
    // the three loads take turns, three rounds, the medians compared (one round's ratio swings
    // with the machine's load)
    std::vector<double> sceneSeconds = {std::nan(""), std::nan(""), std::nan("")};
    if (Installed(kIrrlicht))
        sceneSeconds =
            WholeProcessMedians({{info, scene},
                                 {info, oneMesh},
                                 {self, "--load", std::to_string(kIrrlicht), million, warmUpPath}},
                                3);
    std::printf("whole process: morlith-info %.2f s on the 500-mesh IWF scene, %.2f s on the "
                "one-mesh IWF scene (1M triangles each); Irrlicht %.2f s on grid_1m_binary.x\n\n",
                sceneSeconds[0], sceneSeconds[1], sceneSeconds[2]);
    return {infoPeak[0], irrlichtPeak, sceneSeconds};
}

void PrintTargets(bool ourFailure, const Geomeans& means, const WholeProcess& whole)
{
    std::printf("target no-crash-or-refusal: %s (goal == none) %s\n", ourFailure ? "some" : "none",
                ourFailure ? "missed" : "met");
    for (const Grid& grid : kGrids)
        for (const char* form : {"text", "binary"})
        {
            const std::string name = std::string("grid_") + grid.size + "_" + form + ".x";
            bench::PrintTarget("whole-load-vs-irrlicht-" + name, Ratio(name, kModel, kIrrlicht),
                               "<=", 1.0);
        }
    bench::PrintTarget("whole-load-vs-irrlicht-textured.x", Ratio("textured.x", kModel, kIrrlicht),
                       "<=", 1.0);
    bench::PrintTarget("whole-load-vs-irrlicht-public-geomean", means.publicVsIrrlicht, "<=", 1.0);
    for (const char* form : {"text", "binary"})
    {
        const std::string one = std::string("grid_1m_") + form + ".x";
        const std::string four = std::string("grid_4m_") + form + ".x";
        const double a = medians[one][kModel], b = medians[four][kModel];
        const double growth =
            a > 0 && b > 0 ? (b / (2.0 * 1415 * 1415)) / (a / (2.0 * 708 * 708)) : std::nan("");
        bench::PrintTarget(std::string("growth-per-triangle-4m-over-1m-") + form, growth,
                           "<=", 1.15);
    }
    bench::PrintTarget("peak-memory-info-vs-irrlicht-grid_1m_binary.x",
                       whole.infoPeakMiB / whole.irrlichtPeakMiB, "<=", 1.5);
    bench::PrintTarget("iwf-scene-500-meshes-vs-irrlicht-grid_1m_binary.x",
                       whole.sceneSeconds[0] / whole.sceneSeconds[2], "<=", 2.0);
    bench::PrintTarget("iwf-one-mesh-1m-vs-irrlicht-grid_1m_binary.x",
                       whole.sceneSeconds[1] / whole.sceneSeconds[2], "<=", 3.0);
    bench::PrintTarget("whole-load-vs-assimp-joined-geomean", means.vsAssimpJoined, "<=", 1.0);
    bench::PrintTarget("parse-vs-assimp-geomean", means.parseVsAssimp, "<=", 1.0);
}

} // namespace

int main(int argc, char** argv)
{
    // a child process: one timed load
    if (argc == 5 && std::strcmp(argv[1], "--load") == 0)
    {
        const double seconds = LoadOnce(std::atoi(argv[2]), argv[3], argv[4]);
        std::printf("%.9f\n", seconds);
        return seconds >= 0 ? 0 : 1;
    }
    self = bench::SelfPath();

    // the generated files live in the build tree
    const std::filesystem::path scratch =
        std::filesystem::path(bench::BinDir()) / ".." / "bench-data" / "xload";
    std::filesystem::create_directories(scratch);
    warmUpPath = std::filesystem::canonical(scratch).string() + "/warm_up.x";
    std::ofstream(warmUpPath, std::ios::binary) << kWarmUpModel;
    const std::string dir = std::filesystem::canonical(scratch).string() + "/";

    std::size_t publicCount = 0;
    const std::vector<File> files = ListFiles(dir, publicCount);
    const bool ourFailure = MeasureFiles(files);
    const Geomeans means = RatioMeans(files, publicCount);
    const WholeProcess whole = MeasureWholeProcesses(dir);
    PrintTargets(ourFailure, means, whole);
    if (!std::getenv("XLOAD_KEEP")) std::filesystem::remove_all(scratch);
    return 0;
}
