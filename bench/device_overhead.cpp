// The cost of drawing through our Direct3D device: the same scene (500 meshes of 200 triangles,
// each with its own material and texture, 8 lights) drawn through the device and through a
// hand-written OpenGL loop with the same buffers, the same fixed-function program and the same
// state changes; the cost of redundant SetMaterial/SetTexture calls; and the cost of many small
// line draws from memory, as a bone overlay makes them.
#include "platform/d3d9/d3d9_host.h"
#include "platform/d3d9/internal/ffp_program.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Builds one lit, textured scene in memory, uploads it both to the Direct3D device and to a
// separate hidden OpenGL window, and times whole frames of each. TheScene, TheDeviceScene and
// TheRawScene build on first use and keep the result in statics, so the benchmarks and main share
// it and uploads stay out of the timed loops. main draws each picture once before the framework
// runs, then turns the best time kept for each benchmark into a ratio or a cost per call. Device
// state carries over from one benchmark to the next, so a frame must set what it needs or restore
// what it changed.
constexpr int kMeshes = 500;
constexpr int kGrid = 10; // 10 x 10 quads: 200 triangles, 121 vertices
constexpr int kVerticesPerMesh = (kGrid + 1) * (kGrid + 1);
constexpr int kIndicesPerMesh = kGrid * kGrid * 6;
constexpr int kLights = 8;
constexpr UINT kWidth = 320;
constexpr UINT kHeight = 240;
constexpr double kGoalRatio = 1.3;
constexpr double kGoalRedundantMs = 5.0;
constexpr int kRedundantCalls = 100000;
constexpr int kUpDraws = 10000;
constexpr double kGoalUpDrawUs = 2.0;

// The field order is the one kFvf describes: position at byte 0, normal at 12, texture coordinates
// at 24, 32 bytes in all. TheRawScene repeats these offsets by hand, so a change here has to be
// made in all three places.
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

D3DMATRIX Identity()
{
    D3DMATRIX m = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    return m;
}

// Direct3D transforms row vectors, so the product applies a first and b second; world times view
// is the right order for a world-view matrix. The result has to start at zero because the loop
// adds into it.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX out = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out.m[r][c] += a.m[r][k] * b.m[k][c];
    return out;
}

// The inverse transpose of the upper 3x3, for normals.
D3DMATRIX NormalMatrix(const D3DMATRIX& m)
{
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32,
          i = m._33;
    // The nine cofactors in row order. Divided by the determinant without transposing, they are
    // already the inverse transpose. The matrix must be invertible, as a zero determinant would
    // divide by zero.
    float co[9] = {e * i - f * h,    -(d * i - f * g), d * h - e * g,
                   -(b * i - c * h), a * i - c * g,    -(a * h - b * g),
                   b * f - c * e,    -(a * f - c * d), a * e - b * d};
    float det = a * co[0] + b * co[1] + c * co[2];
    D3DMATRIX out = Identity();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            out.m[r][col] = co[r * 3 + col] / det;
    return out;
}

D3DMATRIX PerspectiveFovLH(float fovY, float aspect, float zn, float zf)
{
    // Maps view depth zn to 0 and zf to 1 after the division by w, which _34 sets to the view
    // depth itself. With 0.1 and 100, _33 is about 1.001 and _43 about -0.1001, so a point at
    // depth 0.1 comes out at 0.
    float ys = 1.0f / std::tan(fovY * 0.5f);
    D3DMATRIX m = {};
    m._11 = ys / aspect;
    m._22 = ys;
    m._33 = zf / (zf - zn);
    m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

// The scene: meshes, their places, materials, textures and the lights.
struct Scene
{
    std::vector<Vertex> vertices[kMeshes];
    // One list serves all meshes, since they share the grid's topology and differ only in their
    // vertices.
    std::vector<std::uint16_t> indices;
    D3DMATRIX world[kMeshes];
    D3DMATERIAL9 material[kMeshes];
    std::vector<std::uint32_t> texels[kMeshes]; // 16x16 A8R8G8B8
    D3DLIGHT9 lights[kLights];
    D3DMATRIX view = Identity();
    D3DMATRIX projection = PerspectiveFovLH(0.9f, float(kWidth) / float(kHeight), 0.1f, 100.0f);
};

Scene MakeScene()
{
    Scene scene;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
        {
            // Corners of one quad: a and b on its upper edge, c and d a row of 11 vertices further
            // down. The first quad has 0, 1, 11 and 12 and gives the triangles 0 1 11 and 1 12 11,
            // both clockwise as the camera sees them. The largest index, 120, fits 16 bits easily.
            std::uint16_t a = std::uint16_t(j * (kGrid + 1) + i);
            std::uint16_t b = std::uint16_t(a + 1);
            std::uint16_t c = std::uint16_t(a + kGrid + 1);
            std::uint16_t d = std::uint16_t(c + 1);
            for (std::uint16_t index : {a, b, c, b, d, c})
                scene.indices.push_back(index);
        }
    for (int m = 0; m < kMeshes; ++m)
    {
        // A gently curved patch, different per mesh.
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i)
            {
                float u = float(i) / kGrid, v = float(j) / kGrid;
                float bend = 0.2f * std::sin(float(m) + u * 3.0f);
                scene.vertices[m].push_back(
                    {u - 0.5f, 0.5f - v, bend, -0.3f * std::cos(u * 3.0f), 0.0f, -1.0f, u, v});
            }
        // Lays the meshes out as 25 columns by 20 rows, centred on the view axis. Mesh 499 is
        // column 24, row 19 and lands at x = 13.2, y = 10.45. The patches are one unit wide, so
        // the step of 1.1 leaves a gap of 0.1 between neighbours.
        int column = m % 25, row = m / 25;
        D3DMATRIX world = Identity();
        world._41 = (float(column) - 12.0f) * 1.1f;
        world._42 = (float(row) - 9.5f) * 1.1f;
        world._43 = 22.0f;
        scene.world[m] = world;
        float t = float(m) / kMeshes;
        // Filled in the order of the structure: diffuse, ambient, specular, emissive, power.
        // Diffuse varies with the mesh, so no two consecutive draws set the same material.
        scene.material[m] = {{0.5f + 0.5f * t, 0.8f - 0.5f * t, 0.6f, 1.0f},
                             {0.2f, 0.2f, 0.2f, 1.0f},
                             {0.5f, 0.5f, 0.5f, 1.0f},
                             {0.02f * t, 0.0f, 0.0f, 1.0f},
                             8.0f};
        for (int k = 0; k < 256; ++k)
            scene.texels[m].push_back(0xFF000000u | std::uint32_t(m * 2654435761u + k * 40503u));
    }
    for (int l = 0; l < kLights; ++l)
    {
        D3DLIGHT9& light = scene.lights[l];
        light = {};
        light.Type = l < 4 ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT;
        light.Diffuse = {0.3f, 0.25f, 0.2f, 1.0f};
        light.Ambient = {0.02f, 0.02f, 0.02f, 1.0f};
        // Set for the point lights too, though only directional ones need it. As z is 1 the length
        // is at least 1, so DrawRaw can normalise every light without a check.
        light.Direction = {std::sin(float(l)), -0.3f, 1.0f};
        light.Position = {float(l) * 3.0f - 12.0f, 4.0f, 15.0f};
        light.Range = 60.0f;
        light.Attenuation0 = 1.0f;
        light.Attenuation1 = 0.02f;
    }
    return scene;
}

const Scene& TheScene()
{
    static const Scene scene = MakeScene();
    return scene;
}

// The scene on our device.
struct DeviceScene
{
    std::unique_ptr<d3d9::OffscreenDevice> made;
    IDirect3DVertexBuffer9* vertexBuffers[kMeshes] = {};
    IDirect3DIndexBuffer9* indexBuffers[kMeshes] = {};
    IDirect3DTexture9* textures[kMeshes] = {};
};

// Creates the device and fills its buffers on the first call, and hands back the same objects
// afterwards. If no device can be made, the member made stays null and the next call tries again,
// so callers must test it before drawing.
DeviceScene& TheDeviceScene()
{
    static DeviceScene scene;
    if (scene.made) return scene;
    const Scene& source = TheScene();
    scene.made = d3d9::OffscreenDevice::Create(kWidth, kHeight);
    if (!scene.made) return scene;
    IDirect3DDevice9* device = scene.made->Device();
    for (int m = 0; m < kMeshes; ++m)
    {
        void* data = nullptr;
        device->CreateVertexBuffer(UINT(kVerticesPerMesh * sizeof(Vertex)), D3DUSAGE_WRITEONLY,
                                   kFvf, D3DPOOL_MANAGED, &scene.vertexBuffers[m], nullptr);
        scene.vertexBuffers[m]->Lock(0, 0, &data, 0);
        std::memcpy(data, source.vertices[m].data(), kVerticesPerMesh * sizeof(Vertex));
        scene.vertexBuffers[m]->Unlock();
        device->CreateIndexBuffer(UINT(kIndicesPerMesh * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                  D3DPOOL_MANAGED, &scene.indexBuffers[m], nullptr);
        scene.indexBuffers[m]->Lock(0, 0, &data, 0);
        // Each mesh gets its own copy of the shared index list, so that every draw really changes
        // the index buffer, as in a scene of unrelated meshes.
        std::memcpy(data, source.indices.data(), kIndicesPerMesh * 2);
        scene.indexBuffers[m]->Unlock();
        device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &scene.textures[m],
                              nullptr);
        D3DLOCKED_RECT locked = {};
        scene.textures[m]->LockRect(0, &locked, nullptr, 0);
        // One copy for the whole 16x16 image; this relies on rows being packed at 64 bytes with no
        // padding between them.
        std::memcpy(locked.pBits, source.texels[m].data(), 256 * 4);
        scene.textures[m]->UnlockRect(0);
    }
    return scene;
}

// One complete frame, from clear to present. The raw loop mirrors its values: the clear colour,
// the ambient 0x20, the lights and the linear filtering must stay equal in both, or the two times
// no longer describe the same work.
void DrawThroughDevice(DeviceScene& scene)
{
    const Scene& source = TheScene();
    IDirect3DDevice9* device = scene.made->Device();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00797979, 1.0f, 0);
    device->BeginScene();
    device->SetTransform(D3DTS_VIEW, &source.view);
    device->SetTransform(D3DTS_PROJECTION, &source.projection);
    for (int l = 0; l < kLights; ++l)
    {
        device->SetLight(DWORD(l), &source.lights[l]);
        device->LightEnable(DWORD(l), TRUE);
    }
    device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetFVF(kFvf);
    for (int m = 0; m < kMeshes; ++m)
    {
        // Everything set from here to the draw differs from the mesh before, so none of these
        // calls can be skipped as redundant; that case is timed separately in RedundantCalls.
        device->SetMaterial(&source.material[m]);
        device->SetTexture(0, scene.textures[m]);
        device->SetTransform(D3DTS_WORLD, &source.world[m]);
        device->SetStreamSource(0, scene.vertexBuffers[m], 0, sizeof(Vertex));
        device->SetIndices(scene.indexBuffers[m]);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, kVerticesPerMesh, 0,
                                     kGrid * kGrid * 2);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    // Waits until the GPU is done. Without it the timer would see only the queuing of commands,
    // and leftover work would be charged to a later frame.
    glFinish();
}

// The same scene through OpenGL by hand: the device's own fixed-function program, a VAO, buffer
// and texture per mesh, and the uniforms the device would send.
struct RawScene
{
    bool ready = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint framebuffer = 0, color = 0, depth = 0;
    GLuint vaos[kMeshes] = {}, vertexBuffers[kMeshes] = {}, indexBuffers[kMeshes] = {};
    GLuint textures[kMeshes] = {};
    GLuint sampler = 0;
    d3d9::FfpProgram program;
};

d3d9::ProgramKey RawKey()
{
    // Describes the fixed-function state that DrawThroughDevice leaves in force: lit, with one
    // texture modulating the lit colour and alpha taken from the texture, which are Direct3D's
    // defaults for stage 0. The light types must follow the same split at l < 4 as MakeScene, or
    // the program would treat a point light as a directional one.
    d3d9::ProgramKey key;
    key.hasNormal = 1;
    key.texCoordSize = 2;
    key.lighting = 1;
    key.lightCount = kLights;
    for (int l = 0; l < kLights; ++l)
        key.lightTypes[l] = std::uint8_t(l < 4 ? D3DLIGHT_DIRECTIONAL : D3DLIGHT_POINT);
    key.textured = 1;
    key.colorOp = D3DTOP_MODULATE;
    key.colorArg1 = D3DTA_TEXTURE;
    key.colorArg2 = D3DTA_CURRENT;
    key.alphaOp = D3DTOP_SELECTARG1;
    key.alphaArg1 = D3DTA_TEXTURE;
    key.alphaArg2 = D3DTA_CURRENT;
    return key;
}

// Sets up the window, context, framebuffer and per-mesh objects once. On failure ready stays false
// and callers must not draw. Creating the context also makes it current, which the GL calls that
// follow depend on.
RawScene& TheRawScene()
{
    static RawScene scene;
    if (scene.ready) return scene;
    const Scene& source = TheScene();
    scene.window =
        SDL_CreateWindow("raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    scene.context = scene.window ? SDL_GL_CreateContext(scene.window) : nullptr;
    if (!scene.context) return scene;
    // Turns off waiting for the display's refresh, which would otherwise cap the frame rate and
    // hide the cost being measured.
    SDL_GL_SetSwapInterval(0);
    glGenFramebuffers(1, &scene.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glGenRenderbuffers(1, &scene.color);
    glBindRenderbuffer(GL_RENDERBUFFER, scene.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scene.color);
    glGenRenderbuffers(1, &scene.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, scene.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              scene.depth);
    glGenVertexArrays(kMeshes, scene.vaos);
    glGenBuffers(kMeshes, scene.vertexBuffers);
    glGenBuffers(kMeshes, scene.indexBuffers);
    glGenTextures(kMeshes, scene.textures);
    for (int m = 0; m < kMeshes; ++m)
    {
        glBindVertexArray(scene.vaos[m]);
        glBindBuffer(GL_ARRAY_BUFFER, scene.vertexBuffers[m]);
        glBufferData(GL_ARRAY_BUFFER, kVerticesPerMesh * sizeof(Vertex), source.vertices[m].data(),
                     GL_STATIC_DRAW);
        // A vertex array object records the index buffer bound while it is bound, and the
        // attribute pointers with the vertex buffer behind them. That is why it is bound first
        // here, and why DrawRaw needs just one bind per mesh.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scene.indexBuffers[m]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, kIndicesPerMesh * 2, source.indices.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(d3d9::kAttribPosition);
        glVertexAttribPointer(d3d9::kAttribPosition, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              nullptr);
        glEnableVertexAttribArray(d3d9::kAttribNormal);
        glVertexAttribPointer(d3d9::kAttribNormal, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(12));
        glEnableVertexAttribArray(d3d9::kAttribTexCoord);
        glVertexAttribPointer(d3d9::kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<const void*>(24));
        glBindTexture(GL_TEXTURE_2D, scene.textures[m]);
        // There is a single level. Without this limit OpenGL would expect a full mipmap chain
        // under the texture's default filter and treat it as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // This format and type pair reads each texel as a 32-bit word with alpha in the top byte,
        // then red, green and blue, which is the A8R8G8B8 layout the device is given.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     source.texels[m].data());
    }
    glGenSamplers(1, &scene.sampler);
    glSamplerParameteri(scene.sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(scene.sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A sampler bound to unit 0 overrides the filters of whichever texture is bound there, so
    // filtering is set once for all 500 textures.
    glBindSampler(0, scene.sampler);
    scene.program = d3d9::BuildProgram(RawKey());
    // Direct3D has these states by default and OpenGL does not: depth testing on with
    // less-or-equal, counter-clockwise triangles culled, dithering off. OpenGL counts
    // counter-clockwise as front-facing, hence the culling of front faces.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glDisable(GL_DITHER);
    scene.ready = scene.program.program != 0;
    return scene;
}

void DrawRaw(RawScene& scene)
{
    const Scene& source = TheScene();
    const d3d9::FfpProgram& p = scene.program;
    // Needed on every frame, because the blit at the end of the previous one left the window as
    // the draw target.
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0x79 / 255.0f, 0x79 / 255.0f, 0x79 / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(p.program);

    // Per frame: projection, viewport, lights in camera space, ambient.
    glUniformMatrix4fv(p.projection, 1, GL_FALSE, &source.projection.m[0][0]);
    glUniform4f(p.viewport, 0, 0, float(kWidth), float(kHeight));
    float diffuse[kLights][4], ambient[kLights][4], position[kLights][4], direction[kLights][4],
        attenuation[kLights][4], spot[kLights][4];
    for (int l = 0; l < kLights; ++l)
    {
        const D3DLIGHT9& light = source.lights[l];
        const D3DVECTOR& d = light.Direction;
        float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // One row per uniform array. The view matrix is the identity, so world positions and
        // directions serve as camera-space ones unchanged; another view would need them
        // transformed here. The direction is normalised and negated, so it points from the surface
        // towards the light.
        float values[6][4] = {
            {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, light.Diffuse.a},
            {light.Ambient.r, light.Ambient.g, light.Ambient.b, light.Ambient.a},
            {light.Position.x, light.Position.y, light.Position.z, 1.0f},
            {-d.x / length, -d.y / length, -d.z / length, 0.0f},
            {light.Attenuation0, light.Attenuation1, light.Attenuation2, light.Range},
            {1.0f, 1.0f, 1.0f, 0.0f}};
        std::memcpy(diffuse[l], values[0], 16);
        std::memcpy(ambient[l], values[1], 16);
        std::memcpy(position[l], values[2], 16);
        std::memcpy(direction[l], values[3], 16);
        std::memcpy(attenuation[l], values[4], 16);
        std::memcpy(spot[l], values[5], 16);
    }
    glUniform4fv(p.lightDiffuse, kLights, &diffuse[0][0]);
    glUniform4fv(p.lightAmbient, kLights, &ambient[0][0]);
    glUniform4fv(p.lightPosition, kLights, &position[0][0]);
    glUniform4fv(p.lightDirection, kLights, &direction[0][0]);
    glUniform4fv(p.lightAttenuation, kLights, &attenuation[0][0]);
    glUniform4fv(p.lightSpot, kLights, &spot[0][0]);
    glUniform4f(p.ambient, 0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 0.0f);

    // Per mesh: its matrices, material, texture and buffers.
    for (int m = 0; m < kMeshes; ++m)
    {
        // Worked out anew in each frame although the meshes never move, so the raw time includes
        // this matrix work.
        D3DMATRIX worldView = Multiply(source.world[m], source.view);
        D3DMATRIX normal = NormalMatrix(worldView);
        // No transpose is asked for: a row-major matrix meant for row vectors has the same memory
        // layout as a column-major one meant for column vectors, with the translation in floats 12
        // to 14.
        glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &worldView.m[0][0]);
        glUniformMatrix4fv(p.normalMatrix, 1, GL_FALSE, &normal.m[0][0]);
        const D3DMATERIAL9& material = source.material[m];
        // Reads 16 floats from Diffuse onwards, running through Ambient, Specular and Emissive,
        // which follow it in the structure without gaps. Power comes after them and goes
        // separately.
        glUniform4fv(p.material, 4, &material.Diffuse.r);
        glUniform1f(p.power, material.Power);
        glBindTexture(GL_TEXTURE_2D, scene.textures[m]);
        glBindVertexArray(scene.vaos[m]);
        glDrawElements(GL_TRIANGLES, kIndicesPerMesh, GL_UNSIGNED_SHORT, nullptr);
    }
    // Copies the finished picture to the window and swaps, the raw counterpart of Present.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    SDL_GL_SwapWindow(scene.window);
    glFinish();
}

void DeviceFrame(benchmark::State& state)
{
    DeviceScene& scene = TheDeviceScene();
    if (!scene.made)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        DrawThroughDevice(scene);
}

void RawFrame(benchmark::State& state)
{
    RawScene& scene = TheRawScene();
    if (!scene.ready)
    {
        state.SkipWithError("no raw GL scene");
        return;
    }
    // DrawRaw makes bare GL calls, which go to whichever context is current, and a device
    // benchmark may have run just before.
    SDL_GL_MakeCurrent(scene.window, scene.context);
    for (auto _ : state)
        DrawRaw(scene);
}

void RedundantCalls(benchmark::State& state)
{
    DeviceScene& scene = TheDeviceScene();
    if (!scene.made)
    {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice9* device = scene.made->Device();
    const Scene& source = TheScene();
    // Draws a full frame first, so the calls are timed on a device in ordinary use. That frame
    // ends with the last mesh's material and texture set, so mesh 0's are set once before the
    // loop; from then on no timed call changes anything.
    DrawThroughDevice(scene);
    device->SetMaterial(&source.material[0]);
    device->SetTexture(0, scene.textures[0]);
    for (auto _ : state)
        for (int i = 0; i < kRedundantCalls / 2; ++i)
        {
            device->SetMaterial(&source.material[0]);
            device->SetTexture(0, scene.textures[0]);
        }
}

// 16 bytes, in the order kLineFvf describes; its size is also the stride passed to
// DrawPrimitiveUP.
struct LineVertex
{
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kLineFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// One frame of kUpDraws pyramids of 9 lines (18 vertices) from memory, each with its own world
// matrix and the overlay's state around it: depth test off and lighting off for the lines, both
// back on after each. With oneDraw the same lines, placed beforehand, go in one draw: what the
// rasteriser itself costs.
void DrawUpLines(IDirect3DDevice9* device, bool oneDraw = false)
{
    // Built on the first call only, so it adds nothing to later frames. The pyramids form a 100 by
    // 100 grid at depth 25: number 1234 is column 34, row 12 and sits at x = -4, y = -7.6.
    static const std::vector<D3DMATRIX> worlds = []
    {
        std::vector<D3DMATRIX> matrices(kUpDraws, Identity());
        for (int i = 0; i < kUpDraws; ++i)
        {
            matrices[i]._41 = float(i % 100) * 0.25f - 12.5f;
            matrices[i]._42 = float(i / 100) * 0.2f - 10.0f;
            matrices[i]._43 = 25.0f;
        }
        return matrices;
    }();
    const float h = 0.1f, l = 0.5f;
    const D3DCOLOR red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00;
    // Each pair of vertices is one line: a red axis from base to tip, four blue edges up to the
    // tip, and the four green sides of the base.
    const LineVertex lines[18] = {
        {0, 0, 0, red},    {0, 0, l, red},    {0, h, 0, blue},   {0, 0, l, blue},
        {h, 0, 0, blue},   {0, 0, l, blue},   {0, -h, 0, blue},  {0, 0, l, blue},
        {-h, 0, 0, blue},  {0, 0, l, blue},   {0, h, 0, green},  {h, 0, 0, green},
        {h, 0, 0, green},  {0, -h, 0, green}, {0, -h, 0, green}, {-h, 0, 0, green},
        {-h, 0, 0, green}, {0, h, 0, green},
    };
    const Scene& source = TheScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00797979, 1.0f, 0);
    device->BeginScene();
    device->SetTransform(D3DTS_VIEW, &source.view);
    device->SetTransform(D3DTS_PROJECTION, &source.projection);
    // The mesh frame leaves its last texture set, and these vertices have no texture coordinates
    // to sample it with.
    device->SetTexture(0, nullptr);
    if (oneDraw)
    {
        // Filled on the first one-draw call and reused afterwards. The world matrices hold only
        // translations, so adding the offsets gives the same positions as the transform. The order
        // of the pyramids is kept, because with a depth test that always passes the later line
        // wins where two overlap.
        static std::vector<LineVertex> placed;
        if (placed.empty())
            for (const D3DMATRIX& world : worlds)
                for (const LineVertex& v : lines)
                    placed.push_back({v.x + world._41, v.y + world._42, v.z + world._43, v.color});
        const D3DMATRIX identity = Identity();
        device->SetTransform(D3DTS_WORLD, &identity);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetFVF(kLineFvf);
        device->DrawPrimitiveUP(D3DPT_LINELIST, 9 * kUpDraws, placed.data(), sizeof(LineVertex));
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
    for (int i = 0; i < kUpDraws && !oneDraw; ++i)
    {
        // State is set and put back around every single pyramid, even where the next one sets it
        // again, because that switching is part of what the benchmark charges to a draw.
        device->SetTransform(D3DTS_WORLD, &worlds[i]);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetFVF(kLineFvf);
        device->DrawPrimitiveUP(D3DPT_LINELIST, 9, lines, sizeof(LineVertex));
        // Both must be restored: DrawThroughDevice sets neither lighting nor the depth function,
        // and would otherwise draw its meshes unlit and in the wrong depth order.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
}

void UpLineFrame(benchmark::State& state)
{
    DeviceScene& scene = TheDeviceScene();
    if (!scene.made)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        DrawUpLines(scene.made->Device());
}

void UpLinesInOneDraw(benchmark::State& state)
{
    DeviceScene& scene = TheDeviceScene();
    if (!scene.made)
    {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        DrawUpLines(scene.made->Device(), true);
}

// The two frame benchmarks are registered twice in alternation, so a slow spell on the machine is
// unlikely to spoil every run of one side. RecordingReporter merges the repeats by keeping the
// faster one.
BENCHMARK(DeviceFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(RawFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(DeviceFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(RawFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(RedundantCalls)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(UpLineFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(UpLinesInOneDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(UpLineFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the best real time per iteration of each benchmark (the machines are shared).
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.iterations > 0 && !run.error_occurred)
            {
                double seconds = run.real_accumulated_time / double(run.iterations);
                // Keyed by the bare function name, without suffixes such as the minimum time, so
                // both registrations of a benchmark share an entry and main can look it up simply.
                // A new entry starts at 0, which the next line takes to mean that nothing is
                // recorded yet. The member needs this-> because the local variable hides it.
                double& best = this->seconds[run.run_name.function_name];
                if (best == 0 || seconds < best) best = seconds;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

// Returns 1 when there is no device, when the line frame fails its check, or when a benchmark has
// no time; a missed goal is only printed and still returns 0.
int main(int argc, char** argv)
{
    // Headless unless a display is asked for.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);

    // Both ways must draw the same picture, or the comparison means nothing.
    DeviceScene& deviceScene = TheDeviceScene();
    RawScene& rawScene = TheRawScene();
    if (!deviceScene.made || !rawScene.ready)
    {
        std::fprintf(stderr, "no OpenGL 3.3 device\n");
        return 1;
    }
    DrawThroughDevice(deviceScene);
    std::vector<std::uint8_t> devicePixels;
    d3d9::ReadBackBuffer(deviceScene.made->Device(), &devicePixels, nullptr, nullptr);
    SDL_GL_MakeCurrent(rawScene.window, rawScene.context);
    DrawRaw(rawScene);
    std::vector<std::uint8_t> rawPixels(std::size_t(kWidth) * kHeight * 4);
    // The raw picture is read from its own framebuffer rather than the window, whose contents are
    // undefined after a swap.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, rawScene.framebuffer);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rawPixels.data());
    // Counts pixels whose colour differs from the clear colour. All three channels of that colour
    // are 0x79, so the result does not depend on whether red or blue comes first, and alpha is
    // ignored.
    auto drawn = [](const std::vector<std::uint8_t>& pixels)
    {
        int count = 0;
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            count += pixels[i] != 0x79 || pixels[i + 1] != 0x79 || pixels[i + 2] != 0x79;
        return count;
    };
    std::printf("pixels drawn over the background: device %d, raw OpenGL %d of %u\n",
                drawn(devicePixels), drawn(rawPixels), kWidth * kHeight);
    // The line frame must draw every pyramid, and the one-draw frame the same picture, or the
    // costs mean nothing.
    d3d9::DeviceStatistics before, after;
    // Taken just before the line frame, so that the difference leaves out the draws of the mesh
    // frame above.
    d3d9::GetDeviceStatistics(deviceScene.made->Device(), &before);
    DrawUpLines(deviceScene.made->Device());
    d3d9::GetDeviceStatistics(deviceScene.made->Device(), &after);
    std::vector<std::uint8_t> linePixels;
    d3d9::ReadBackBuffer(deviceScene.made->Device(), &linePixels, nullptr, nullptr);
    DrawUpLines(deviceScene.made->Device(), true);
    std::vector<std::uint8_t> oneDrawPixels;
    d3d9::ReadBackBuffer(deviceScene.made->Device(), &oneDrawPixels, nullptr, nullptr);
    std::printf("line frame: %llu draws, %d pixels drawn (%d in one draw)\n",
                static_cast<unsigned long long>(after.draws - before.draws), drawn(linePixels),
                drawn(oneDrawPixels));
    // Exactly one draw per pyramid is required, so a frame in which draws were merged or dropped
    // stops the run before any timing. The equal pixel counts show that both line variants cover
    // the same area.
    if (after.draws - before.draws != std::uint64_t(kUpDraws) || drawn(linePixels) == 0 ||
        drawn(oneDrawPixels) != drawn(linePixels))
    {
        std::fprintf(stderr, "the line frame did not draw\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double device = reporter.seconds["DeviceFrame"];
    double raw = reporter.seconds["RawFrame"];
    double redundant = reporter.seconds["RedundantCalls"];
    double upFrame = reporter.seconds["UpLineFrame"];
    double upOneDraw = reporter.seconds["UpLinesInOneDraw"];
    // Looking up a name that never ran yields 0. This happens, for example, when a command-line
    // filter leaves a benchmark out; no target line is printed then, and the divisions below never
    // see a zero.
    if (device <= 0 || raw <= 0 || redundant <= 0 || upFrame <= 0 || upOneDraw <= 0) return 1;
    // A ratio of frame times, so above 1 means the device is slower: 2.6 ms against 2.0 ms gives
    // 1.3, which just meets the goal.
    double ratio = device / raw;
    std::printf("device %.1f fps, raw OpenGL %.1f fps, ratio %.3f\n", 1.0 / device, 1.0 / raw,
                ratio);
    std::printf("target device_vs_raw_gl: %.3fx (goal <= %gx) %s\n", ratio, kGoalRatio,
                ratio <= kGoalRatio ? "met" : "missed");
    std::printf("target redundant_material_texture_100k: %.3f ms (goal < %g ms) %s\n",
                redundant * 1e3, kGoalRedundantMs,
                redundant * 1e3 < kGoalRedundantMs ? "met" : "missed");
    // Seconds per frame over 10,000 draws, in microseconds: a frame of 20 ms comes to 2 us per
    // draw, the limit of the goal. The figure includes the state changes around each draw as well
    // as the clear and the present.
    double upDraw = upFrame / kUpDraws * 1e6;
    std::printf("the same lines in one draw: %.2f us per pyramid (the rasteriser's own share)\n",
                upOneDraw / kUpDraws * 1e6);
    std::printf("target up_draw_cost: %.2f us per draw (goal <= %g us) %s\n", upDraw, kGoalUpDrawUs,
                upDraw <= kGoalUpDrawUs ? "met" : "missed");
    return 0;
}
