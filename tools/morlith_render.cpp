// morlith-render FILE --out PNG [--size WxH] [--time SECONDS] [--frame]: loads a file as the
// viewer does, places the camera where the viewer's start-up places it (or, with --frame, where
// View > Frame Model puts it), sets the viewer's fixed render states, advances the animations to
// the given time and writes one drawn frame as a PNG.
// Exit 0 when the picture was written; 1 with one line on stderr when not; 2 on wrong usage.
#include "app/startup_view.h"
#include "app/viewer_app.h"
#include "camera/avatar.h"
#include "camera/camera.h"
#include "camera/framing.h"
#include "clock/frame_clock.h"
#include "platform/d3d9/d3d9_host.h"
#include "scene/scene_bounds.h"
#include "tools/scene_report.h"
#include "tools/tool_options.h"

#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

int Fail(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "morlith-render: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

constexpr const char* kUsage =
    "usage: morlith-render FILE --out PNG [--size WxH] [--time SECONDS] [--frame]\n"
    "Draws one frame of FILE from the viewer's start-up camera and writes it as a PNG.\n"
    "\n"
    "Options:\n"
    "  --out PNG       the picture to write\n"
    "  --size WxH      its size in pixels (default 800x600, at most 8192x8192)\n"
    "  --time SECONDS  how far the animations have run (default 0)\n"
    "  --frame         frame what is loaded, in its pose at that time, as View > Frame Model does\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n"
    "Exit code: 0 written, 1 not loaded or not written (the reason on stderr), 2 bad usage.\n";

int Usage(const char* problem = nullptr)
{
    return RefuseToolUsage("morlith-render", problem, kUsage);
}

// The viewer's start-up camera, over the whole picture.
void PlaceAvatar(Avatar& avatar, UINT width, UINT height)
{
    PlaceStartupAvatar(avatar);
    avatar.GetCamera()->SetViewport(0, 0, width, height, ViewerApp::kNearPlane,
                                    ViewerApp::kFarPlane, nullptr);
}

// The viewer's fixed states with its default settings.
void ApplyRenderStates(IDirect3DDevice9* device, Camera& camera)
{
    ApplyFixedRenderStates(device);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, kDefaultFilter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, kDefaultFilter);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, kDefaultFilter);
    device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, kDefaultAnisotropy);
    device->SetRenderState(D3DRS_FILLMODE, kDefaultFillMode);
    camera.ApplyViewTransform(device);
    camera.ApplyProjectionTransform(device);
}

// View > Frame Model's camera: on the bounding sphere of the posed scene, filling about two
// thirds of the picture's height, with clip planes to match.
void FrameScene(Scene& scene, Avatar& avatar, IDirect3DDevice9* device, UINT width, UINT height)
{
    const BoundingSphere sphere = SceneBounds(scene);
    Camera* camera = avatar.GetCamera();
    if (sphere.empty || !camera) return;
    const OrbitFraming framing =
        FrameSphere(sphere.radius, camera->fieldOfView, float(width) / float(height),
                    scene.skyBox.GetFaceCount() > 0 ? 5000.0f : 0.0f);
    PlaceOrbitCamera(avatar, sphere.centre, framing.distance);
    camera->SetViewport(0, 0, width, height, framing.nearPlane, framing.farPlane, nullptr);
    camera->ApplyViewTransform(device);
    camera->ApplyProjectionTransform(device);
}

} // namespace

int main(int argc, char** argv)
{
    std::string path, out;
    UINT width = 800, height = 600;
    double time = 0;
    bool frame = false;
    for (int i = 1; i < argc; ++i)
    {
        if (const auto answered = AnswerToolOption(argv[i], "morlith-render", kUsage))
            return *answered;
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--out") == 0 && hasValue)
            out = argv[++i];
        else if (std::strcmp(argv[i], "--size") == 0 && hasValue)
        {
            unsigned w = 0, h = 0;
            char extra = 0;
            if (std::sscanf(argv[++i], "%ux%u%c", &w, &h, &extra) != 2 || w == 0 || h == 0 ||
                w > 8192 || h > 8192)
                return Usage("--size wants WxH, each from 1 to 8192");
            width = w, height = h;
        }
        else if (std::strcmp(argv[i], "--frame") == 0)
            frame = true;
        else if (std::strcmp(argv[i], "--time") == 0 && hasValue)
        {
            char* end = nullptr;
            time = std::strtod(argv[++i], &end);
            if (!end || *end || !std::isfinite(time) || time < 0)
                return Usage("--time wants seconds, 0 or more");
        }
        else if (path.empty() && argv[i][0] != '-')
            path = argv[i];
        else if (argv[i][0] == '-')
            return Usage((std::string("unknown option or missing value: ") + argv[i]).c_str());
        else
            return Usage("one file at a time");
    }
    if (path.empty()) return Usage("no file given");
    if (out.empty()) return Usage("no --out PNG given");

    ViewerLoad load = LoadAsViewer(path.c_str(), width, height);
    if (load.loadedAs.empty()) return Fail(path, load.failure);
    IDirect3DDevice9* device = load.host->Device();

    Avatar avatar;
    PlaceAvatar(avatar, width, height);
    avatar.Update(0.0f);
    ApplyRenderStates(device, *avatar.GetCamera());

    // every animation moved on from its start to the asked time
    FrameClock clock;
    clock.elapsed = float(time);
    load.scene->Animate(clock);
    if (frame) FrameScene(*load.scene, avatar, device, width, height);

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00797979, 1.0f, 0);
    device->BeginScene();
    load.scene->Render(*avatar.GetCamera());
    device->EndScene();

    std::vector<std::uint8_t> rgba;
    UINT w = 0, h = 0;
    if (d3d9::ReadBackBuffer(device, &rgba, &w, &h) < 0)
        return Fail(path, "the back buffer could not be read");
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    if (!stbi_write_png(out.c_str(), int(w), int(h), 4, rgba.data(), int(w) * 4))
        return Fail(out, "cannot be written");

    // what the scene held on the device goes before the device does
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
    load.scene.reset();
    return 0;
}
