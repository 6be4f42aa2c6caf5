// The scene fuzzers' shared run: file, load, one Animate and one Render on a recording device.
#include "fuzz/scene_fuzzing.h"

#include "clock/frame_clock.h"
#include "camera/first_person_camera.h"
#include "scene/scene.h"
#include "tests/support/recording_device/recording_device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace scene_fuzzing
{
namespace
{
// A 2 x 2 BMP of 24-bit pixels, the smallest image the texture loader reads.
const unsigned char kTinyBmp[] = {
    'B', 'M', 70, 0, 0,  0, 0,   0, 0, 0, 54,  0, 0, 0, 40, 0, 0,   0,   2,   0,   0, 0, 2, 0,
    0,   0,   1,  0, 24, 0, 0,   0, 0, 0, 16,  0, 0, 0, 0,  0, 0,   0,   0,   0,   0, 0, 0, 0,
    0,   0,   0,  0, 0,  0, 255, 0, 0, 0, 255, 0, 0, 0, 0,  0, 255, 255, 255, 255, 0, 0};

// A textured quad in one frame, for references to "m.x".
const char kTinyModel[] = "xof 0303txt 0032\n"
                          "Frame Root {\n"
                          " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
                          " Mesh Quad {\n"
                          "  4; -1;-1;0;, -1;1;0;, 1;1;0;, 1;-1;0;;\n"
                          "  2; 3;0,1,2;, 3;0,2,3;;\n"
                          "  MeshTextureCoords { 4; 0;1;, 0;0;, 1;0;, 1;1;; }\n"
                          "  MeshMaterialList { 1; 2; 0, 0;;\n"
                          "   Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;;\n"
                          "    TextureFilename { \"t.bmp\"; }\n"
                          "   }\n"
                          "  }\n"
                          " }\n"
                          "}\n";

void WriteFile(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size))
    {
        std::fprintf(stderr, "scene fuzzer: cannot write %s\n", path.c_str());
        std::abort();
    }
    std::fclose(file);
}

// The process's scratch folder with its texture and model, made for each input and removed
// after it, so a run stopped at any point leaves at most one behind.
std::string MakeFolder()
{
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("morlith-scene-fuzz-" + std::to_string(::getpid())))
                                 .string();
    std::filesystem::create_directories(path);
    WriteFile(path + "/t.bmp", kTinyBmp, sizeof kTinyBmp);
    WriteFile(path + "/m.x", kTinyModel, sizeof kTinyModel - 1);
    return path;
}
} // namespace

void LoadAnimateAndRender(const std::uint8_t* data, std::size_t size, FileKind kind)
{
    const std::string folder = MakeFolder();
    const std::string path = folder + (kind == FileKind::Iwf ? "/scene.iwf" : "/scene.x");
    WriteFile(path, data, size);

    test_support::RecordingDevice device;
    {
        auto scene = std::make_unique<Scene>();
        scene->SetDevice(&device);
        scene->SetTextureFormat(D3DFMT_A8R8G8B8);
        const bool loaded =
            kind == FileKind::Iwf ? scene->LoadIwf(path.c_str(), 8) : scene->LoadX(path.c_str());
        // MORLITH_FUZZ_VERBOSE=1 tells whether each input loaded, and what it built
        if (std::getenv("MORLITH_FUZZ_VERBOSE"))
            std::fprintf(stderr, "%s: %u objects, %u meshes, %u models, %u textures, %u lights\n",
                         loaded ? "loaded" : "not loaded", scene->objectCount,
                         scene->staticMeshCount, scene->modelCount, scene->textureCount,
                         scene->lightCount);
        if (loaded)
        {
            FrameClock clock;
            clock.elapsed = 0.4f;
            scene->Animate(clock);
            FirstPersonCamera camera;
            camera.SetViewport(0, 0, 640, 480, 1.0f, 1000.0f, &device);
            camera.ApplyProjectionTransform(&device);
            camera.ApplyViewTransform(&device);
            device.BeginScene();
            scene->Render(camera);
            device.EndScene();
        }
        device.SetStreamSource(0, nullptr, 0, 0);
        device.SetIndices(nullptr);
        device.SetTexture(0, nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (device.LiveResources() != 0 || device.RefCount() != 1)
    {
        std::fprintf(stderr, "scene fuzzer: resources or device references left behind\n");
        std::abort();
    }
}

} // namespace scene_fuzzing
