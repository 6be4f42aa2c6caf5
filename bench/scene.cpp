// The scene's two costs: loading a large IWF scene (reader, building stages and all) against the
// reader alone; and a frame's walk over objects x attribute bindings against issuing only the
// draws that walk makes, on the off-screen OpenGL device.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/iwf_grid_scene.h"
#include "bench/recording_reporter.h"
#include "camera/first_person_camera.h"
#include "iwf/iwf_reader.h"
#include "iwf/iwf_writer.h"
#include "iwf_host/iwf_host.h"
#include "platform/d3d9/d3d9_host.h"
#include "scene/scene.h"

namespace
{

// The load: 500 meshes of four 500-triangle grid surfaces each (a million triangles), 200
// materials.
constexpr int meshCount = 500;
constexpr int surfacesPerMesh = 4;
// The grid has 250 / 16 + 1 = 16 rows of quads, hence 17 x 17 = 289 vertices. The 250 quads fill
// 15 rows and 10 places of the last.
constexpr int gridSide = 17; // 16 x 16 quads, less a few rows: see GridSurface
constexpr int materialCount = 200;
// The frame: 200 objects against 1,000 bindings, each object using 5 of them.
constexpr int objectCount = 200;
constexpr int bindingCount = 1000;
constexpr int subsetsPerObject = 5;
constexpr double goalRatio = 2.0;

std::string scenePath;
// Declared before frameScene because globals are destroyed in reverse order: on a plain return
// from main the scene still goes before the device its meshes were built on.
std::unique_ptr<d3d9::OffscreenDevice> offscreen;
std::unique_ptr<Scene> frameScene;
FirstPersonCamera camera;

void GenerateScene(const std::string& path)
{
    // The values fill GridScene by position, so their order must follow its fields. 500 meshes x 4
    // surfaces x 250 quads x 2 gives the million triangles.
    if (!bench::WriteGridScene(path, {meshCount, surfacesPerMesh, 250, gridSide, materialCount}))
    {
        std::fprintf(stderr, "bench-scene: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Times a complete load into a new Scene each iteration. The face count is summed inside the timed
// part, one call per static mesh, which is little beside the load.
void SceneLoadIwf(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto scene = std::make_unique<Scene>();
        scene->SetDevice(offscreen->Device());
        scene->SetTextureFormat(D3DFMT_X8R8G8B8);
        if (!scene->LoadIwf(scenePath.c_str(), 8)) state.SkipWithError("not loaded");
        uint64_t faces = 0;
        for (uint32_t i = 0; i < scene->staticMeshCount; ++i)
            faces += scene->staticMeshes[i]->GetFaceCount();
        state.counters["triangles"] = double(faces);
        // Freeing the scene is kept out of the time, as IwfReaderAlone does with its reader, so
        // the two figures compare loading only.
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

void IwfReaderAlone(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto reader = std::make_unique<IwfFileReader>();
        reader->Load(scenePath.c_str(), 0);
        benchmark::DoNotOptimize(reader->meshes.size());
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
}

// 200 small meshes of five 32-triangle subsets, numbered so that the objects together use every
// one of the 1,000 bindings.
void BuildFrameScene()
{
    frameScene = std::make_unique<Scene>();
    Scene& scene = *frameScene;
    scene.SetDevice(offscreen->Device());
    // Materials and bindings are written straight into the scene's arrays, so both counts have to
    // be set by hand afterwards.
    for (int i = 0; i < materialCount; ++i)
    {
        scene.materials[i] = D3DMATERIAL9{};
        scene.materials[i].Diffuse = {float(i) / materialCount, 0.5f, 0.5f, 1};
    }
    scene.materialCount = materialCount;
    // Five bindings share each material: 0, 200, 400, 600 and 800 all name material 0. They remain
    // separate bindings with separate subset numbers.
    for (int j = 0; j < bindingCount; ++j)
        scene.attributes[j] = AttributeBinding{-1, j % materialCount};
    scene.attributeCount = bindingCount;

    // The field order must match the vertex format set below: position, normal, one pair of
    // texture coordinates, 32 bytes in all.
    struct Vertex
    {
        float x, y, z, nx, ny, nz, u, v;
    };
    for (int o = 0; o < objectCount; ++o)
    {
        auto* mesh = new IndexedMesh();
        // The 2 is the index size in bytes and goes with the uint16_t writes below. An object has
        // 5 x 25 = 125 vertices, well within 16 bits.
        mesh->SetVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2);
        for (int k = 0; k < subsetsPerObject; ++k)
        {
            // a 4 x 4 quad patch: 32 triangles
            const int base = mesh->AddVertices(25, nullptr);
            // AddVertices was given no data, so the patch is filled in place. The pointer is
            // fetched after the call and moved on by base, past the earlier patches.
            auto* v = reinterpret_cast<Vertex*>(mesh->GetVertexData()) + base;
            // Each patch is 0.8 wide and starts at x = k, which leaves a gap of 0.2 to the next
            // one.
            for (int i = 0; i < 25; ++i)
                v[i] =
                    Vertex{float(i % 5) * 0.2f + float(k), float(i / 5) * 0.2f, 0, 0, 0, -1, 0, 0};
            // Object 1's subset 2 gets binding 7, and the last object's last subset gets 999.
            // DrawsAlone repeats this formula, so the two must change together.
            const int first =
                mesh->AddFaces(32, nullptr, DWORD((o * subsetsPerObject + k) % bindingCount));
            auto* idx = reinterpret_cast<uint16_t*>(mesh->GetIndexData()) + first * 3;
            for (int q = 0; q < 16; ++q)
            {
                // Rows hold five vertices but four quads, hence the two different strides. For q =
                // 6 the corner a is base + 5 + 2 = base + 7, with b, c and d at base + 8, 12 and
                // 13.
                const uint16_t a = uint16_t(base + q / 4 * 5 + q % 4), b = uint16_t(a + 1),
                               c = uint16_t(a + 5), d = uint16_t(c + 1);
                const uint16_t tri[6] = {a, c, b, b, c, d};
                for (int t = 0; t < 6; ++t)
                    *idx++ = tri[t];
            }
        }
        mesh->BuildMesh(D3DXMESH_MANAGED, offscreen->Device(), true);
        // Sorting by attribute gathers each subset's faces into one run, so a subset can be drawn
        // as one range.
        mesh->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr);
        const int slot = scene.AddStaticMeshes(1);
        scene.staticMeshes[slot] = mesh;
        auto* object = new SceneObject(mesh);
        // Objects stand in 10 rows of 20. Object 45 lands at x = 5 * 6 - 60 = -30, y = 2 * 2 - 10
        // = -6. The step of 6 exceeds an object's width of 4.8, so neighbours don't overlap.
        D3DXMatrixTranslation(&object->world, float(o % 20) * 6 - 60, float(o / 20) * 2 - 10, 40);
        const int objectSlot = scene.AddObjects(1);
        scene.objects[objectSlot] = object;
    }
    camera.SetPosition({0, 0, -20});
    camera.SetFieldOfView(70);
    // The viewport matches the 320 x 240 off-screen device that main creates.
    camera.SetViewport(0, 0, 320, 240, 1.01f, 5000.0f, nullptr);
}

// Both frame benchmarks go through this and EndFrame, so state setting, clearing and presenting
// weigh equally on each side of the ratio.
void BeginFrame(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ZENABLE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    camera.ApplyViewTransform(device);
    camera.ApplyProjectionTransform(device);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00797979, 1.0f, 0);
    device->BeginScene();
}

void EndFrame(IDirect3DDevice9* device)
{
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void RenderWalk(benchmark::State& state)
{
    IDirect3DDevice9* device = offscreen->Device();
    for (auto _ : state)
    {
        BeginFrame(device);
        frameScene->Render(camera);
        EndFrame(device);
    }
    // kIsRate divides by CPU time unless real time is asked for, so this counter can differ from
    // the fps main prints, which comes from the reporter's real time.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The baseline for RenderWalk: it computes which bindings an object uses instead of searching for
// them, and so issues 200 x 5 = 1,000 subset draws a frame.
void DrawsAlone(benchmark::State& state)
{
    IDirect3DDevice9* device = offscreen->Device();
    Scene& scene = *frameScene;
    for (auto _ : state)
    {
        BeginFrame(device);
        // the scene's lights, then only the five bindings each object really has
        for (uint32_t i = 0; i < scene.lightCount; ++i)
        {
            device->SetLight(i, &scene.lights[i]);
            device->LightEnable(i, TRUE);
        }
        // The binding formula relies on object o sitting in slot o, the order in which
        // BuildFrameScene added them.
        for (uint32_t o = 0; o < scene.objectCount; ++o)
        {
            SceneObject* object = scene.objects[o];
            device->SetTransform(D3DTS_WORLD, &object->world);
            device->SetFVF(object->mesh->GetVertexFormat());
            for (int k = 0; k < subsetsPerObject; ++k)
            {
                const uint32_t j = (o * subsetsPerObject + k) % bindingCount;
                device->SetMaterial(&scene.materials[scene.attributes[j].materialIndex]);
                device->SetTexture(0, nullptr);
                object->mesh->DrawSubset(j, -1);
            }
        }
        // Lights are switched off again so that none stays enabled on the device, which the
        // benchmarks share.
        for (uint32_t i = 0; i < scene.lightCount; ++i)
            device->LightEnable(i, FALSE);
        EndFrame(device);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The function names double as the keys main looks up in the reporter, so a rename must be made in
// both places. The loads run a fixed few times because each is long; the frames repeat for at
// least three seconds.
BENCHMARK(SceneLoadIwf)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(IwfReaderAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RenderWalk)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(DrawsAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a value the caller has already set. This comes before the device is
    // created because SDL reads the variable when its video starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    offscreen = d3d9::OffscreenDevice::Create(320, 240);
    if (!offscreen)
    {
        std::fprintf(stderr, "bench-scene: no OpenGL device\n");
        return 1;
    }
    scenePath = (std::filesystem::temp_directory_path() / "morlith-bench-scene.iwf").string();
    GenerateScene(scenePath);
    BuildFrameScene();

    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // A benchmark left out by a command-line filter has no entry, and operator[] then yields 0.
    // The divisions below check for that.
    const double load = reporter.seconds["SceneLoadIwf"];
    const double reader = reporter.seconds["IwfReaderAlone"];
    const double walk = reporter.seconds["RenderWalk"];
    const double draws = reporter.seconds["DrawsAlone"];
    std::printf("scene load %.3f s, reader alone %.3f s, load / reader %.2f\n", load, reader,
                reader > 0 ? load / reader : 0.0);
    std::printf("frame: walk %.1f fps, draws alone %.1f fps\n", walk > 0 ? 1 / walk : 0.0,
                draws > 0 ? 1 / draws : 0.0);

    // The last mesh drawn may still be bound, so its buffers are detached before the scene is
    // freed; the device itself goes last.
    IDirect3DDevice9* device = offscreen->Device();
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    frameScene.reset();
    std::filesystem::remove(scenePath);
    // Both values are seconds per frame, so 3 ms against 2 ms gives 1.50 and meets the goal. If
    // either was not measured the ratio is 0, which prints as missed.
    const double ratio = draws > 0 ? walk / draws : 0.0;
    std::printf("target render walk against draws alone: %.2f (goal <= %.1f) %s\n", ratio,
                goalRatio, ratio > 0 && ratio <= goalRatio ? "met" : "missed");
    offscreen.reset();
    return 0;
}
