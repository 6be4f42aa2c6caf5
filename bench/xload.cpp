// .x loading speed: the public models and a generated skinned mesh of a million triangles in
// text and binary form, loaded by our reader and, when they are installed, by Assimp (ReadFile
// without post-processing) and Irrlicht (getMesh on its null driver). The whole load of an
// animated model (hierarchy, welded and optimised meshes, converted skins, on an off-screen
// device) is also measured against Assimp with triangulation and vertex joining. Every load
// runs in a process of its own (a peer that crashes on a file only loses that file); the best of
// several runs counts.
#include "model/animated_model.h"
#include "platform/d3d9/d3d9_host.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef MORLITH_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#ifdef MORLITH_HAVE_IRRLICHT
// In xload.irrlicht.cpp, which builds as C++17 (Irrlicht's headers are not valid C++20).
double IrrlichtLoadSeconds(const char* path);
#endif

namespace
{

enum class Loader
{
    Morlith,
    Assimp,
    Irrlicht,
    // AnimatedModel::Load against ReadFile with triangulation and vertex joining
    MorlithModel,
    AssimpPostProcessed
};
const char* LoaderName(Loader loader)
{
    switch (loader)
    {
    case Loader::Morlith:
        return "morlith";
    case Loader::Assimp:
        return "assimp";
    case Loader::Irrlicht:
        return "irrlicht";
    case Loader::MorlithModel:
        return "morlith-model";
    case Loader::AssimpPostProcessed:
        return "assimp-postprocessed";
    }
    return "?";
}

struct File
{
    std::string name;
    std::string path;
    std::string variant;
    std::size_t bytes = 0;
    // which comparisons load it: the readers, the model loads
    bool readers = true;
    bool models = true;
};

// Best time in seconds per loader and file; negative when the load failed, NaN on a crash.
std::map<std::pair<Loader, std::string>, double> bestTimes;

// A small skinned model the model loader reads once, untimed, before the measured load.
std::string warmUpModelPath;
const char warmUpModel[] =
    "xof 0303txt 0032\n"
    "Frame Root { Frame Bone { } Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
    "MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }\n"
    "MeshMaterialList { 1; 1; 0; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n"
    "XSkinMeshHeader { 1; 1; 1; }\n"
    "SkinWeights { \"Bone\"; 3; 0,1,2; 1,1,1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } } }\n";

// The files every loader is expected to refuse.
bool Malformed(const File& file)
{
    return file.name.find("malformed") != std::string::npos ||
           file.name.find("OV_") != std::string::npos;
}

std::string Variant(const std::string& path)
{
    char header[16] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(header, 16);
    std::string format(header + 8, 4), floats(header + 12, 4);
    while (!format.empty() && format.back() == ' ')
        format.pop_back();
    return format + (floats == "0064" ? "64" : "32");
}

// Loads once in this process and returns the seconds it took, or a negative value on failure.
double LoadOnce(Loader loader, const std::string& path)
{
    using Clock = std::chrono::steady_clock;
    switch (loader)
    {
    case Loader::Morlith:
    {
        // the counterpart of the peers' untimed set-up (importer, device): one tiny document
        // read first, so that the timed load does not pay for the reader's first page faults
        static const char warmUp[] = "xof 0303txt 0032 Frame F { Mesh M { 3; 0;0;0;, 1;0;0;, "
                                     "0;1;0;; 1; 3;0,1,2;; } }";
        xfile::Model warm;
        xfile::Read(reinterpret_cast<const std::uint8_t*>(warmUp), sizeof warmUp - 1, warm);
        const auto start = Clock::now();
        xfile::Model model;
        const bool ok = xfile::ReadFile(path.c_str(), model) == xfile::Result::Ok;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(model);
        return ok ? seconds : -1;
    }
    case Loader::Assimp:
    {
#ifdef MORLITH_HAVE_ASSIMP
        Assimp::Importer importer;
        const auto start = Clock::now();
        const aiScene* scene = importer.ReadFile(path, 0);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return scene ? seconds : -1;
#else
        return -1;
#endif
    }
    case Loader::Irrlicht:
    {
#ifdef MORLITH_HAVE_IRRLICHT
        return IrrlichtLoadSeconds(path.c_str());
#else
        return -1;
#endif
    }
    case Loader::MorlithModel:
    {
        // untimed set-up: the device, and one small model loaded first
        const auto host = d3d9host::OffscreenDevice::Create(64, 64);
        if (!host) return -1;
        {
            AnimatedModel warm;
            warm.Load(warmUpModelPath.c_str(), D3DXMESH_MANAGED, host->Device(), true);
        }
        AnimatedModel model;
        const auto start = Clock::now();
        const HRESULT result = model.Load(path.c_str(), D3DXMESH_MANAGED, host->Device(), true);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return SUCCEEDED(result) && model.rootFrame ? seconds : -1;
    }
    case Loader::AssimpPostProcessed:
    {
#ifdef MORLITH_HAVE_ASSIMP
        Assimp::Importer importer;
        const auto start = Clock::now();
        const aiScene* scene =
            importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return scene ? seconds : -1;
#else
        return -1;
#endif
    }
    }
    return -1;
}

// One load in a child process: its time, -1 for a failed load, NaN when the child crashed.
double LoadInChild(Loader loader, const std::string& path)
{
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        // the peers print warnings; keep the report readable
        if (FILE* null = std::fopen("/dev/null", "w"))
        {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        const double seconds = LoadOnce(loader, path);
        if (write(channel[1], &seconds, sizeof seconds) != sizeof seconds) _exit(2);
        _exit(0);
    }
    close(channel[1]);
    double seconds = std::nan("");
    const bool got = read(channel[0], &seconds, sizeof seconds) == sizeof seconds;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nan("");
    return seconds;
}

void LoadBenchmark(benchmark::State& state, Loader loader, File file)
{
    double best = 0;
    bool first = true;
    for (auto _ : state)
    {
        const double seconds = LoadInChild(loader, file.path);
        state.SetIterationTime(std::isnan(seconds) || seconds < 0 ? 0 : seconds);
        if (std::isnan(seconds) || seconds < 0)
        {
            best = seconds;
            state.SkipWithError(std::isnan(seconds) ? "crashed" : "failed to load");
            break;
        }
        best = first ? seconds : std::min(best, seconds);
        first = false;
    }
    bestTimes[{loader, file.name}] = best;
    if (best > 0) state.counters["MB/s"] = static_cast<double>(file.bytes) / best / 1e6;
}

// The generated model: a grid of quads as a skinned mesh with normals, texture coordinates, a
// material list, four bones and an animation, in text or binary form.
class LargeWriter
{
public:
    explicit LargeWriter(bool binary) : binary(binary) {}

    void Write(const std::string& path, unsigned side)
    {
        out.clear();
        const unsigned n = side + 1;
        const unsigned vertexCount = n * n, faceCount = side * side * 2;
        Raw(binary ? "xof 0303bin 0032" : "xof 0303txt 0032\n");
        Open("Frame", "Root");
        Open("FrameTransformMatrix", "");
        Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 16);
        Close();
        for (int b = 0; b < 4; ++b)
        {
            Open("Frame", ("Bone" + std::to_string(b)).c_str());
            Close();
        }
        Open("Mesh", "Grid");
        Int(vertexCount);
        std::vector<float> values;
        for (unsigned y = 0; y < n; ++y)
            for (unsigned x = 0; x < n; ++x)
                values.insert(values.end(), {x * 0.01f, y * 0.01f, std::sin(x * 0.1f) * 0.05f});
        Floats(values, 3);
        Int(faceCount);
        std::vector<std::uint32_t> faces;
        faces.reserve(faceCount * 4);
        for (unsigned y = 0; y < side; ++y)
            for (unsigned x = 0; x < side; ++x)
            {
                const unsigned v = y * n + x;
                faces.insert(faces.end(), {3, v, v + 1, v + n + 1, 3, v, v + n + 1, v + n});
            }
        Ints(faces, 4);

        Open("MeshNormals", "");
        Int(vertexCount);
        values.clear();
        for (unsigned v = 0; v < vertexCount; ++v)
            values.insert(values.end(), {0, 0, 1});
        Floats(values, 3);
        Int(faceCount);
        Ints(faces, 4);
        Close();

        Open("MeshTextureCoords", "");
        Int(vertexCount);
        values.clear();
        for (unsigned y = 0; y < n; ++y)
            for (unsigned x = 0; x < n; ++x)
                values.insert(values.end(),
                              {static_cast<float>(x) / side, static_cast<float>(y) / side});
        Floats(values, 2);
        Close();

        Open("MeshMaterialList", "");
        Int(1);
        Int(1);
        Ints({0}, 0);
        Open("Material", "");
        Floats({0.8f, 0.8f, 0.8f, 1}, 4);
        Floats({10}, 1);
        Floats({1, 1, 1}, 3);
        Floats({0, 0, 0}, 3);
        Close();
        Close();

        // four bands of rows, each moved by one bone
        for (unsigned b = 0; b < 4; ++b)
        {
            Open("SkinWeights", "");
            String(("Bone" + std::to_string(b)).c_str());
            std::vector<std::uint32_t> vertices;
            for (unsigned y = b * n / 4; y < (b + 1) * n / 4; ++y)
                for (unsigned x = 0; x < n; ++x)
                    vertices.push_back(y * n + x);
            Int(static_cast<std::uint32_t>(vertices.size()));
            Ints(vertices, 0);
            Floats(std::vector<float>(vertices.size(), 1.0f), 1);
            Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 16);
            Close();
        }
        Close(); // Mesh
        Close(); // Frame

        Open("AnimationSet", "Wave");
        for (int b = 0; b < 4; ++b)
        {
            Open("Animation", "");
            Reference(("Bone" + std::to_string(b)).c_str());
            Open("AnimationKey", "");
            Int(0);
            Int(2);
            Key(0, {1, 0, 0, 0}, false);
            Key(4800, {0.707f, 0.707f, 0, 0}, true);
            Close();
            Close();
        }
        Close();
        std::ofstream file(path, std::ios::binary);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
    }

private:
    void Raw(const char* text) { out.append(text); }
    void Token(std::uint16_t id) { out.append(reinterpret_cast<const char*>(&id), 2); }
    void Dword(std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
    void Name(const char* name)
    {
        Token(1);
        Dword(static_cast<std::uint32_t>(std::strlen(name)));
        out.append(name);
    }
    void Open(const char* type, const char* name)
    {
        if (binary)
        {
            Name(type);
            if (*name) Name(name);
            Token(0x0A);
            return;
        }
        out.append(type).append(" ").append(name).append(" {\n");
    }
    void Close()
    {
        if (binary)
            Token(0x0B);
        else
            out.append("}\n");
    }
    void Reference(const char* name)
    {
        if (binary)
        {
            Token(0x0A);
            Name(name);
            Token(0x0B);
        }
        else
            out.append("{ ").append(name).append(" }\n");
    }
    void String(const char* text)
    {
        if (binary)
        {
            Token(2);
            Dword(static_cast<std::uint32_t>(std::strlen(text)));
            out.append(text);
            Token(0x14);
        }
        else
            out.append("\"").append(text).append("\";\n");
    }
    void Int(std::uint32_t v)
    {
        if (binary)
        {
            Token(6);
            Dword(1);
            Dword(v);
        }
        else
            out.append(std::to_string(v)).append(";\n");
    }
    // In text, faces (group 4) read "3;a,b,c;," with ";;" after the last; flat lists "a,b,c;".
    void Ints(const std::vector<std::uint32_t>& values, unsigned group)
    {
        if (binary)
        {
            Token(6);
            Dword(static_cast<std::uint32_t>(values.size()));
            out.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
            return;
        }
        char buffer[16];
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const int len = std::snprintf(buffer, sizeof buffer, "%u", values[i]);
            out.append(buffer, static_cast<std::size_t>(len));
            const bool last = i + 1 == values.size();
            if (!group)
                out.append(last ? ";\n" : ",");
            else if (i % group == 0)
                out.append(";");
            else if (i % group == group - 1)
                out.append(last ? ";;\n" : ";,\n");
            else
                out.append(",");
        }
    }
    // In text, vectors (group 2 or 3) read "x;y;z;," with ";;" after the last; a plain array
    // (group 1) "a,b,c;"; a matrix (group 16) "a,b,...,p;;".
    void Floats(const std::vector<float>& values, unsigned group)
    {
        if (binary)
        {
            Token(7);
            Dword(static_cast<std::uint32_t>(values.size()));
            out.append(reinterpret_cast<const char*>(values.data()), values.size() * 4);
            return;
        }
        char buffer[32];
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const int len = std::snprintf(buffer, sizeof buffer, "%.6f", values[i]);
            out.append(buffer, static_cast<std::size_t>(len));
            const bool last = i + 1 == values.size();
            if (group == 1 || group == 16)
                out.append(last ? (group == 1 ? ";\n" : ";;\n") : ",");
            else if (i % group == group - 1)
                out.append(last ? ";;\n" : ";,\n");
            else
                out.append(";");
        }
    }
    // One rotation key "time;4;w,x,y,z;;" followed by "," or, after the last, ";".
    void Key(std::uint32_t time, const std::vector<float>& values, bool last)
    {
        if (binary)
        {
            Token(6);
            Dword(2);
            Dword(time);
            Dword(static_cast<std::uint32_t>(values.size()));
            Floats(values, 1);
            return;
        }
        out.append(std::to_string(time)).append(";").append(std::to_string(values.size()));
        out.append(";");
        for (std::size_t i = 0; i < values.size(); ++i)
            out.append(std::to_string(values[i])).append(i + 1 == values.size() ? ";;" : ",");
        out.append(last ? ";\n" : ",\n");
    }

    bool binary;
    std::string out;
};

std::string SourceDir()
{
#ifdef MORLITH_SOURCE_DIR
    return MORLITH_SOURCE_DIR;
#else
    return ".";
#endif
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    // the files: public models, then the generated ones
    std::vector<File> files;
    const std::string models = SourceDir() + "/tests/platform/d3dx9/xfile/models/";
    for (const char* name :
         {"BCN_Epileptic.X", "Testwuson.X", "anim_test.x", "fromtruespace_bin32.x",
          "kwxport_test_cubewithvcolors.x", "test.x", "test_cube_text.x", "test_cube_binary.x",
          "test_cube_binary64.x", "test_cube_compressed.x", "test_cube_tzip.x",
          "malformed_skinweights_oob.x", "OV_GetNextToken"})
        files.push_back({name, models + name, "", 0});
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("morlith-xload-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    warmUpModelPath = (scratch / "warm_up.x").string();
    std::ofstream(warmUpModelPath, std::ios::binary) << warmUpModel;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // 708 x 708 quads: a million triangles
    LargeWriter(false).Write((scratch / "large_text.x").string(), 708);
    LargeWriter(true).Write((scratch / "large_binary.x").string(), 708);
    // the model loads take 100 x 100 quads instead: Assimp's vertex joining grows with the
    // square of the vertices and needs minutes for a million triangles
    LargeWriter(false).Write((scratch / "medium_text.x").string(), 100);
    LargeWriter(true).Write((scratch / "medium_binary.x").string(), 100);
    files.push_back({"large_text.x", (scratch / "large_text.x").string(), "", 0, true, false});
    files.push_back({"large_binary.x", (scratch / "large_binary.x").string(), "", 0, true, false});
    files.push_back({"medium_text.x", (scratch / "medium_text.x").string(), "", 0, false, true});
    files.push_back(
        {"medium_binary.x", (scratch / "medium_binary.x").string(), "", 0, false, true});
    for (File& file : files)
    {
        file.bytes = std::filesystem::file_size(file.path);
        file.variant = Variant(file.path);
    }

    std::vector<Loader> loaders = {Loader::Morlith};
#ifdef MORLITH_HAVE_ASSIMP
    loaders.push_back(Loader::Assimp);
#endif
#ifdef MORLITH_HAVE_IRRLICHT
    loaders.push_back(Loader::Irrlicht);
#endif
    std::vector<Loader> modelLoaders = {Loader::MorlithModel};
#ifdef MORLITH_HAVE_ASSIMP
    modelLoaders.push_back(Loader::AssimpPostProcessed);
#endif
    std::vector<Loader> measured = loaders;
    measured.insert(measured.end(), modelLoaders.begin(), modelLoaders.end());
    for (const File& file : files)
        for (Loader loader : measured)
        {
            const bool model =
                loader == Loader::MorlithModel || loader == Loader::AssimpPostProcessed;
            if (!(model ? file.models : file.readers)) continue;
            benchmark::RegisterBenchmark(
                (std::string(LoaderName(loader)) + "/" + file.name).c_str(),
                [loader, file](benchmark::State& state) { LoadBenchmark(state, loader, file); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(file.bytes > 10'000'000 ? 3 : 7);
        }
    benchmark::RunSpecifiedBenchmarks();
    if (!std::getenv("XLOAD_KEEP")) std::filesystem::remove_all(scratch);

    // per-file and per-variant throughput, and the ratios against each peer
    std::printf("\n%-32s %-8s %10s", "file", "variant", "morlith");
    for (std::size_t l = 1; l < loaders.size(); ++l)
        std::printf(" %10s %7s", LoaderName(loaders[l]), "ratio");
    std::printf("   (MB/s; ratio = peer time / our time)\n");
    std::map<std::string, std::pair<double, double>> variants;
    bool ourCrashes = false, ourFailures = false;
    std::map<Loader, double> peerTotal, ourTotal, slowest;
    for (const File& file : files)
    {
        if (!file.readers) continue;
        const double ours = bestTimes[{Loader::Morlith, file.name}];
        ourCrashes |= std::isnan(ours);
        ourFailures |= !Malformed(file) && !(ours > 0);
        std::printf("%-32s %-8s ", file.name.c_str(), file.variant.c_str());
        if (ours > 0)
        {
            std::printf("%10.1f", file.bytes / ours / 1e6);
            variants[file.variant].first += static_cast<double>(file.bytes);
            variants[file.variant].second += ours;
        }
        else
            std::printf("%10s", std::isnan(ours) ? "CRASH" : "refused");
        for (std::size_t l = 1; l < loaders.size(); ++l)
        {
            const double peer = bestTimes[{loaders[l], file.name}];
            if (peer > 0)
                std::printf(" %10.1f", file.bytes / peer / 1e6);
            else
                std::printf(" %10s", std::isnan(peer) ? "CRASH" : "refused");
            if (peer > 0 && ours > 0)
            {
                std::printf(" %7.2f", peer / ours);
                peerTotal[loaders[l]] += peer;
                ourTotal[loaders[l]] += ours;
                const double ratio = peer / ours;
                if (!slowest.count(loaders[l]) || ratio < slowest[loaders[l]])
                    slowest[loaders[l]] = ratio;
            }
            else
                std::printf(" %7s", "-");
        }
        std::printf("\n");
    }
    std::printf("\nmorlith MB/s per variant:");
    for (const auto& [variant, totals] : variants)
        std::printf("  %s %.1f", variant.c_str(), totals.first / totals.second / 1e6);
    std::printf("\n\n");

    // the whole model load against Assimp with post-processing, in milliseconds
    std::printf("%-32s %14s", "model load", "morlith-model");
    for (std::size_t l = 1; l < modelLoaders.size(); ++l)
        std::printf(" %21s %7s", LoaderName(modelLoaders[l]), "ratio");
    std::printf("   (ms; ratio = peer time / our time)\n");
    double modelPeerTotal = 0, modelOurTotal = 0;
    for (const File& file : files)
    {
        if (!file.models) continue;
        const double ours = bestTimes[{Loader::MorlithModel, file.name}];
        ourCrashes |= std::isnan(ours);
        ourFailures |= !Malformed(file) && !(ours > 0);
        std::printf("%-32s ", file.name.c_str());
        if (ours > 0)
            std::printf("%14.2f", ours * 1e3);
        else
            std::printf("%14s", std::isnan(ours) ? "CRASH" : "refused");
        for (std::size_t l = 1; l < modelLoaders.size(); ++l)
        {
            const double peer = bestTimes[{modelLoaders[l], file.name}];
            if (peer > 0)
                std::printf(" %21.2f", peer * 1e3);
            else
                std::printf(" %21s", std::isnan(peer) ? "CRASH" : "refused");
            if (peer > 0 && ours > 0)
            {
                std::printf(" %7.2f", peer / ours);
                modelPeerTotal += peer;
                modelOurTotal += ours;
            }
            else
                std::printf(" %7s", "-");
        }
        std::printf("\n");
    }
    std::printf("\n");

    std::printf("target no-crash-or-refusal: %s (goal == none) %s\n",
                ourCrashes ? "crash" : (ourFailures ? "refusal" : "none"),
                ourCrashes || ourFailures ? "missed" : "met");
    for (std::size_t l = 1; l < loaders.size(); ++l)
    {
        const Loader peer = loaders[l];
        const double total = ourTotal[peer] > 0 ? peerTotal[peer] / ourTotal[peer] : 0;
        std::printf("target total-speedup-vs-%s: %.2f (goal >= 2.00) %s\n", LoaderName(peer), total,
                    total >= 2.0 ? "met" : "missed");
        const double worst = slowest.count(peer) ? slowest[peer] : 0;
        std::printf("target slowest-file-vs-%s: %.2f (goal >= 1.00) %s\n", LoaderName(peer), worst,
                    worst >= 1.0 ? "met" : "missed");
    }
    if (modelOurTotal > 0)
    {
        const double ratio = modelPeerTotal / modelOurTotal;
        std::printf("target model-load-vs-assimp-postprocessed: %.2f (goal >= 1.00) %s\n", ratio,
                    ratio >= 1.0 ? "met" : "missed");
    }
    else
        std::printf(
            "target model-load-vs-assimp-postprocessed: unmeasured (goal >= 1.00) missed\n");
    if (loaders.size() == 1) std::printf("target peers: none installed (goal >= 1) missed\n");
    return 0;
}
