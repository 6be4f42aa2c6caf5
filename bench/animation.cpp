// Cost of animating placed models: one frame of advancing, posing and drawing a 60-frame,
// 50-bone skinned model placed 100 times (each placement with its own cloned controller, as the
// scene makes them) per skinning method; and the cost of one GetSRT of the model's own
// animation set while playing forward on tracks of 10 and of 10,000 keys.
#include "app/heap_policy.h"
#include "model/animated_model.h"
#include "model/model_animation_set.h"
#include "platform/d3d9/d3d9_host.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kPlacements = 100;
constexpr int kChainLength = 10;
constexpr int kKeys = 30;

struct Bone
{
    std::string name;
    int parent; // index into bones, -1 for the root frame
    D3DXVECTOR3 offset, position;
};

// Five chains of ten bones: a spine up from the root, two arms from the spine's top, two legs
// from its bottom.
std::vector<Bone> MakeBones()
{
    std::vector<Bone> bones;
    auto chain = [&](const char* prefix, int parent, D3DXVECTOR3 step)
    {
        for (int i = 0; i < kChainLength; ++i)
        {
            const int up = i == 0 ? parent : static_cast<int>(bones.size()) - 1;
            const D3DXVECTOR3 base = up < 0 ? D3DXVECTOR3(0, 0, 0) : bones[up].position;
            bones.push_back({prefix + std::to_string(i), up, step, base + step});
        }
    };
    chain("Spine", -1, D3DXVECTOR3(0, 0.3f, 0));
    chain("ArmL", kChainLength - 1, D3DXVECTOR3(-0.25f, 0, 0));
    chain("ArmR", kChainLength - 1, D3DXVECTOR3(0.25f, 0, 0));
    chain("LegL", 0, D3DXVECTOR3(-0.05f, -0.3f, 0));
    chain("LegR", 0, D3DXVECTOR3(0.05f, -0.3f, 0));
    return bones;
}

void WriteFrames(std::ostringstream& x, const std::vector<Bone>& bones, int parent, int depth)
{
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (bones[i].parent != parent) continue;
        const std::string pad(depth, ' ');
        const D3DXVECTOR3& o = bones[i].offset;
        x << pad << "Frame " << bones[i].name << " {\n"
          << pad << " FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0," << o.x << "," << o.y << ","
          << o.z << ",1;; }\n";
        WriteFrames(x, bones, static_cast<int>(i), depth + 1);
        // The last bone of each chain ends in a frame that no bone names.
        if (i % kChainLength == kChainLength - 1)
            x << pad << " Frame " << bones[i].name
              << "End { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0," << o.x << "," << o.y << ","
              << o.z << ",1;; } }\n";
        x << pad << "}\n";
    }
}

// The .x text: 1 root + 50 bones + 5 chain ends + 4 empty frames = 60 frames, a box per bone
// weighted to the bone and its parent, and one set that sways every bone.
std::string ModelText()
{
    const std::vector<Bone> bones = MakeBones();
    std::ostringstream x;
    x << "xof 0303txt 0032\nAnimTicksPerSecond { 30; }\nFrame Root {\n"
         " FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
    for (int i = 0; i < 4; ++i)
        x << " Frame Empty" << i
          << " { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }\n";

    // Eight corners around each bone's position.
    const int n = static_cast<int>(bones.size());
    x << " Mesh Body {\n  " << 8 * n << ";\n";
    for (int b = 0; b < n; ++b)
        for (int c = 0; c < 8; ++c)
        {
            const D3DXVECTOR3& p = bones[b].position;
            x << "  " << p.x + ((c & 1) ? 0.08f : -0.08f) << ";" << p.y + ((c & 2) ? 0.12f : -0.12f)
              << ";" << p.z + ((c & 4) ? 0.08f : -0.08f) << ";"
              << (b == n - 1 && c == 7 ? ";\n" : ",\n");
        }
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    x << "  " << 12 * n << ";\n";
    for (int b = 0; b < n; ++b)
        for (int q = 0; q < 6; ++q)
        {
            const int* v = quads[q];
            const int o = 8 * b;
            x << "  3;" << o + v[0] << "," << o + v[1] << "," << o + v[2] << ";,\n";
            x << "  3;" << o + v[0] << "," << o + v[2] << "," << o + v[3] << ";"
              << (b == n - 1 && q == 5 ? ";\n" : ",\n");
        }
    x << "  MeshMaterialList { 1; " << 12 * n << "; ";
    for (int f = 0; f < 12 * n; ++f)
        x << "0" << (f + 1 == 12 * n ? ";" : ",");
    x << " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n";
    x << "  XSkinMeshHeader { 2; 4; " << n << "; }\n";

    // Each box follows its bone at 0.6 and the bone's parent at 0.4 (the spine's base alone).
    for (int b = 0; b < n; ++b)
    {
        std::vector<std::pair<int, float>> weights;
        for (int c = 0; c < 8; ++c)
            weights.push_back({8 * b + c, bones[b].parent < 0 ? 1.0f : 0.6f});
        for (int child = 0; child < n; ++child)
            if (bones[child].parent == b)
                for (int c = 0; c < 8; ++c)
                    weights.push_back({8 * child + c, 0.4f});
        const D3DXVECTOR3& p = bones[b].position;
        x << "  SkinWeights { \"" << bones[b].name << "\"; " << weights.size() << "; ";
        for (size_t i = 0; i < weights.size(); ++i)
            x << weights[i].first << (i + 1 == weights.size() ? "; " : ",");
        for (size_t i = 0; i < weights.size(); ++i)
            x << weights[i].second << (i + 1 == weights.size() ? "; " : ",");
        x << "1,0,0,0,0,1,0,0,0,0,1,0," << -p.x << "," << -p.y << "," << -p.z << ",1;; }\n";
    }
    x << " }\n";
    WriteFrames(x, bones, -1, 1);
    x << "}\n";

    x << "AnimationSet Sway {\n";
    for (int b = 0; b < n; ++b)
    {
        const D3DXVECTOR3& o = bones[b].offset;
        x << " Animation { {" << bones[b].name << "}\n  AnimationKey { 0; " << kKeys << ";\n";
        for (int k = 0; k < kKeys; ++k)
        {
            const float angle = 0.2f * std::sin(0.4f * k + 0.1f * b);
            x << "   " << 2 * k << ";4;" << std::cos(angle / 2) << ",0,0," << std::sin(angle / 2)
              << ";;" << (k + 1 == kKeys ? ";\n" : ",\n");
        }
        x << "  }\n  AnimationKey { 2; 2; 0;3;" << o.x << "," << o.y << "," << o.z << ";;, "
          << 2 * (kKeys - 1) << ";3;" << o.x << "," << o.y << "," << o.z << ";;; }\n }\n";
    }
    x << "}\n";
    return x.str();
}

std::string WriteModelFile()
{
    const std::string path = "/tmp/morlith-bench-animation-" + std::to_string(getpid()) + ".x";
    std::ofstream(path, std::ios::binary) << ModelText();
    return path;
}

// Every material stands for scene attribute 0, as the scene's mapper would answer.
DWORD MapToZero(void*, LPCSTR, const D3DMATERIAL9*, const D3DXEFFECTINSTANCE*)
{
    return 0;
}

// One model placed 100 times, each placement with its own controller.
struct Placements
{
    AnimatedModel model;
    std::vector<ID3DXAnimationController*> controllers;
    std::vector<D3DXMATRIX> worlds;
    bool ready = false;

    Placements(const std::string& path, IDirect3DDevice9* device, SkinningMethod method)
    {
        model.skinningMethod = method;
        model.SetAttributeMapper(&MapToZero, nullptr);
        if (FAILED(model.Load(path.c_str(), D3DXMESH_MANAGED, device, true))) return;
        ID3DXAnimationController* first = model.TakeAnimationController();
        if (!first) return;
        controllers.push_back(first);
        for (int i = 1; i < kPlacements; ++i)
        {
            ID3DXAnimationController* clone = nullptr;
            if (FAILED(first->CloneAnimationController(
                    first->GetMaxNumAnimationOutputs(), first->GetMaxNumAnimationSets(),
                    first->GetMaxNumTracks(), first->GetMaxNumEvents(), &clone)))
                return;
            // Each placement starts at its own time.
            clone->AdvanceTime(0.013 * i, nullptr);
            controllers.push_back(clone);
        }
        for (int i = 0; i < kPlacements; ++i)
        {
            D3DXMATRIX world;
            D3DXMatrixTranslation(&world, static_cast<float>(i % 10) * 2 - 9,
                                  static_cast<float>(i / 10) * 2 - 9, 30);
            worlds.push_back(world);
        }
        ready = true;
    }
    ~Placements()
    {
        for (ID3DXAnimationController* c : controllers)
            c->Release();
    }

    // One frame as the scene runs it: advance every placement, then pose and draw each.
    void Frame(IDirect3DDevice9* device, bool skeleton)
    {
        for (ID3DXAnimationController* c : controllers)
        {
            model.SetAnimationController(c, false);
            model.AdvanceTime(1.0 / 60.0, false, nullptr);
        }
        device->BeginScene();
        for (size_t i = 0; i < controllers.size(); ++i)
        {
            model.SetAnimationController(controllers[i], true);
            model.SetWorldMatrix(&worlds[i], true);
            model.DrawAttribute(0);
            if (skeleton) model.DrawSkeleton(nullptr);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

std::unique_ptr<d3d9::OffscreenDevice> device;
std::string modelPath;

void SetUpView(IDirect3DDevice9* d)
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 0.5f, 100.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
}

void PlacedFrame(benchmark::State& state, SkinningMethod method, bool skeleton)
{
    if (!device)
    {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    Placements placements(modelPath, device->Device(), method);
    if (!placements.ready)
    {
        state.SkipWithError("the model did not load");
        return;
    }
    SetUpView(device->Device());
    for (auto _ : state)
        placements.Frame(device->Device(), skeleton);
}
// Each frame figure is the median of several runs, so that a burst of other work on the machine
// moves no verdict.
void FrameFigure(benchmark::internal::Benchmark* frame)
{
    frame->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK_CAPTURE(PlacedFrame, indexed, SkinningMethod::Indexed, false)->Apply(FrameFigure);
BENCHMARK_CAPTURE(PlacedFrame, non_indexed, SkinningMethod::NonIndexed, false)->Apply(FrameFigure);
BENCHMARK_CAPTURE(PlacedFrame, software, SkinningMethod::Software, false)->Apply(FrameFigure);
// The method chosen for the device without the overlay, so that the overlay's own cost reads as
// the difference of the two lines below. (The formatter takes this "auto" for the keyword.)
// clang-format off
BENCHMARK_CAPTURE(PlacedFrame, auto, SkinningMethod::AutoSelect, false)->Apply(FrameFigure);
// clang-format on
BENCHMARK_CAPTURE(PlacedFrame, auto_with_overlay, SkinningMethod::AutoSelect, true)
    ->Apply(FrameFigure);

// A set of one animation with `keys` keys of each kind, one tick apart at 30 ticks a second.
ModelAnimationSet* MakeTrack(int keys)
{
    ID3DXKeyframedAnimationSet* source = nullptr;
    D3DXCreateKeyframedAnimationSet("track", 30.0, D3DXPLAY_LOOP, 1, 0, nullptr, &source);
    std::vector<D3DXKEY_VECTOR3> scale(keys), translation(keys);
    std::vector<D3DXKEY_QUATERNION> rotation(keys);
    for (int k = 0; k < keys; ++k)
    {
        const float t = static_cast<float>(k), a = 0.3f * std::sin(0.7f * k);
        scale[k] = {t, D3DXVECTOR3(1, 1, 1)};
        translation[k] = {t, D3DXVECTOR3(a, 0, 0)};
        rotation[k] = {t, D3DXQUATERNION(0, std::sin(a / 2), 0, std::cos(a / 2))};
    }
    source->RegisterAnimationSRTKeys("bone", keys, keys, keys, scale.data(), rotation.data(),
                                     translation.data(), nullptr);
    auto* set = new ModelAnimationSet(source);
    source->Release();
    return set;
}

// Playing forward at 60 samples a second: half a key per sample, wrapping at the period.
void ForwardSample(benchmark::State& state)
{
    ModelAnimationSet* set = MakeTrack(static_cast<int>(state.range(0)));
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    double position = 0.0;
    for (auto _ : state)
    {
        position += 1.0 / 60.0;
        set->GetSRT(set->GetPeriodicPosition(position), 0, &s, &r, &t);
        benchmark::DoNotOptimize(r);
    }
    set->Release();
}
BENCHMARK(ForwardSample)->Arg(10)->Arg(10000);

// Keeps each benchmark's time per iteration, in its own unit, for the target lines: the median
// of a repeated one, the single run of the others.
class TargetReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            else if (run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // freed memory is kept as the viewer's process keeps it
    KeepFreedMemoryInHeap();
    modelPath = WriteModelFile();
    device = d3d9::OffscreenDevice::Create(128, 128);

    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    device.reset();
    std::remove(modelPath.c_str());

    // One frame of 100 placements within a 60 Hz frame, per method, and as the viewer draws
    // them: the method chosen for the device, without and with the bone overlay.
    constexpr double kFrameBudgetMs = 1000.0 / 60.0;
    for (const char* method : {"indexed", "non_indexed", "software", "auto", "auto_with_overlay"})
    {
        const std::string name = std::string("PlacedFrame/") + method;
        if (!reporter.times.count(name))
        {
            std::printf("target frame_100_placements_%s_ms: not measured (goal < %.1f) missed\n",
                        method, kFrameBudgetMs);
            continue;
        }
        const double ms = reporter.times[name];
        std::printf("target frame_100_placements_%s_ms: %.2f (goal < %.1f) %s\n", method, ms,
                    kFrameBudgetMs, ms < kFrameBudgetMs ? "met" : "missed");
    }

    // The forward scan costs the same per sample whatever the track's length.
    const double shortTrack = reporter.times["ForwardSample/10"];
    const double longTrack = reporter.times["ForwardSample/10000"];
    const double ratio = shortTrack > 0 ? longTrack / shortTrack : 0.0;
    std::printf("target getsrt_10000_keys_over_10_keys: %.2f (goal <= 1.5) %s\n", ratio,
                ratio > 0 && ratio <= 1.5 ? "met" : "missed");
    return 0;
}
