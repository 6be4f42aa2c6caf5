// IDirect3DDevice9 over one OpenGL 3.3 core context: Direct3D state is recorded as set, redundant
// changes are dropped, and what changed is flushed to GL at the next draw.
// Internal to the Direct3D layer (platform/d3d9).
#pragma once

#include "platform/d3d9/com_object.h"
#include "platform/d3d9/d3d9_host.h"
#include "platform/d3d9/fvf_layout.h"
#include "platform/d3d9/internal/ffp_program.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct SDL_Window;
using SDL_GLContext = void*;

namespace d3d9
{

class Texture;
class VertexBuffer;
class IndexBuffer;
class BufferStore;
struct VertexArray;

inline constexpr int kMaxSamplers = 8;
inline constexpr int kMaxStages = 8;
inline constexpr DWORD kStageStateCount = 33;
inline constexpr DWORD kWorldMatrixCount = 256;

class Device final : public ComObject<IDirect3DDevice9>
{
public:
    // Makes the device on the SDL window of focusWindow (or of parameters->hDeviceWindow).
    static HRESULT Create(IDirect3D9* direct3d, UINT adapter, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);
    ~Device() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, DWORD type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                IDirect3DSurface9* destSurface) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    BOOL GetSoftwareVertexProcessing() override { return softwareVertexProcessing; }

    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vertexBuffer, UINT* offsetInBytes,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexBuffer) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexBuffer) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData,
                                   D3DFORMAT indexFormat, const void* vertexData,
                                   UINT vertexStride) override;

    // Services of the resources and the host hooks.
    void MakeCurrent();
    void BindTexture2D(GLuint texture); // on unit 0, keeping the shadow right
    void BindVertexArray(GLuint vao);
    void ForgetVertexArray(GLuint vao);
    void ForgetTexture(GLuint texture);
    HRESULT ReadBackBuffer(std::vector<std::uint8_t>* rgba, UINT* width, UINT* height);
    void SimulateLoss();
    void AllowReset();
    d3d9::DeviceStatistics Statistics() const { return statistics; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return activeParameters; }
    // Reads the resolved back buffer into BGRA (32-bit formats) or 565 words, top-down.
    HRESULT ReadBackBufferAs(D3DFORMAT format, std::vector<std::uint8_t>* pixels);

private:
    Device(IDirect3D9* direct3d, UINT adapter, HWND window, SDL_Window* sdlWindow,
           DWORD behaviorFlags);

    struct LightSlot
    {
        D3DLIGHT9 light = {};
        bool set = false;
        bool enabled = false;
    };
    struct Stream
    {
        VertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };
    // The GL state the device last set, so that only differences reach GL.
    struct GlShadow
    {
        bool valid = false;
        GLuint program = 0;
        GLuint vao = 0;
        GLuint texture0 = 0;
        GLint viewport[4] = {};
        float depthRange[2] = {};
        bool depthTest = false;
        GLboolean depthMask = GL_TRUE;
        GLenum depthFunc = GL_LESS;
        bool cull = false;
        GLenum cullFace = GL_BACK;
        GLenum polygonMode = GL_FILL;
        bool blend = false;
        GLenum blendSource = GL_ONE;
        GLenum blendDest = GL_ZERO;
        GLenum blendEquation = GL_FUNC_ADD;
        bool dither = true;
        bool multisample = true;
        GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    };

    HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS* parameters);
    bool BuildFramebuffers();
    void DestroyFramebuffers();
    void ResetState();
    bool WindowGone() const;
    void ResolveBackBuffer();
    // Reads the resolved back buffer into `pixels`, top row first.
    void ReadBackBufferRows(GLenum glFormat, GLenum glType, UINT bytesPerPixel,
                            std::vector<std::uint8_t>* pixels);
    void ReadWindowFormat();
    bool CanDrawOnWindow(int drawableWidth, int drawableHeight, int menuBarHeight) const;
    void UseTarget(bool onWindow);
    // The steps of Present.
    void MoveFrameToOwnBackBuffer();
    void BlitToWindow(const RECT* sourceRect, const RECT* destRect, int width, int height,
                      int clientHeight);
    void RestoreStateAfterPresent();

    // Drawing.
    bool PrepareDraw();
    void ApplyRasterState();
    // The steps of ApplyRasterState; `all` sets each state whatever the shadow holds.
    void ApplyViewport(bool all);
    void ApplyCulling(bool all);
    void ApplyDepth(bool all);
    void ApplyBlending(bool all);
    void ApplyOutputMasks(bool all);
    void ApplySampler(int sampler);
    ProgramKey BuildKey(const FvfLayout& layout) const;
    void UploadUniforms(FfpProgram& program);
    // The groups of uniforms UploadUniforms sends when their state changed.
    void UploadTransforms(FfpProgram& program);
    void UploadMaterial(FfpProgram& program);
    void UploadLights(FfpProgram& program);
    void UploadAmbientAndAlphaReference(FfpProgram& program); // and the texture factor
    void UpdateDerivedTransforms(int count, bool normals);
    void UpdatePalette();
    void MarkPaletteDirty(int begin, int end);
    void UpdateViewLights();
    void UpdateLightList();
    void SpecifyAttributes(const FvfLayout& layout, DWORD texCoordIndex, UINT offset, UINT stride,
                           GLuint buffer);
    VertexArray& UseVertexArray(BufferStore& store, UINT offset, UINT stride);
    void UseIndexBuffer(VertexArray& array, GLuint buffer);
    void CountState() { ++statistics.glStateChanges; }
    void CountDraw(UINT primitives);
    void EndFrameParts();

    IDirect3D9* creator;
    UINT adapterOrdinal;
    HWND deviceWindow;
    SDL_Window* deviceSdlWindow;
    SDL_Window* fallbackWindow = nullptr; // carries the context once the window has gone
    SDL_GLContext glContext = nullptr;
    DWORD creationFlags;
    D3DPRESENT_PARAMETERS activeParameters = {};
    BOOL softwareVertexProcessing = FALSE;
    bool lost = false;
    bool resetAllowed = false;
    bool inScene = false;

    // Framebuffers: drawn into (multisampled or not) and resolved for presenting. They name the
    // window's own framebuffer (0) while the back buffer is drawn straight into the window.
    GLuint drawFramebuffer = 0;
    GLuint resolveFramebuffer = 0;
    GLuint ownFramebuffer = 0;
    GLuint ownResolveFramebuffer = 0;
    bool drawingOnWindow = false;
    bool readBack = false; // read back once: the back buffer stays our own from then on
    // The window's pixel format, read once: colour and alpha bits, depth, stencil, samples.
    bool windowFormatKnown = false;
    GLint windowColorBits = 0;
    GLint windowAlphaBits = 0;
    GLint windowDepthBits = 0;
    GLint windowStencilBits = 0;
    GLint windowSamples = 0;
    GLuint colorBuffer = 0;
    GLuint depthBuffer = 0;
    GLuint resolveColorBuffer = 0;
    GLsizei sampleCount = 0;
    bool haveDepth = false;
    bool haveStencil = false;

    // Direct3D state.
    DWORD renderStates[D3DRS_STATE_COUNT] = {};
    DWORD samplerStates[kMaxSamplers][D3DSAMP_STATE_COUNT] = {};
    DWORD stageStates[kMaxStages][kStageStateCount] = {};
    D3DMATRIX view = {};
    D3DMATRIX projection = {};
    D3DMATRIX worldMatrices[kWorldMatrixCount] = {};
    D3DMATRIX textureTransforms[kMaxStages] = {};
    std::vector<LightSlot> lights;
    std::vector<DWORD> enabledLights; // in the order they were enabled
    D3DMATERIAL9 currentMaterial = {};
    D3DVIEWPORT9 currentViewport = {};
    IDirect3DBaseTexture9* textures[kMaxSamplers] = {};
    Texture* glTextures[kMaxSamplers] = {}; // the same textures as our own class
    Stream streams[1];
    IndexBuffer* currentIndices = nullptr;
    DWORD currentFvf = 0;
    FvfLayout fvfLayout;
    bool fvfLayoutValid = false;

    // What changed since the last draw.
    bool rasterDirty = true;
    bool keyDirty = true;
    bool samplerDirty[kMaxSamplers] = {};
    std::uint64_t transformSerial = 1; // world and view matrices
    std::uint64_t projectionSerial = 1;
    std::uint64_t viewportSerial = 1;
    std::uint64_t materialSerial = 1;
    std::uint64_t lightSerial = 1;
    std::uint64_t miscSerial = 1;
    std::uint64_t derivedSerial = 0;
    int derivedCount = 0;        // world-view matrices derived at `derivedSerial`
    bool derivedNormals = false; // and their normal matrices too
    std::uint64_t viewLightSerial = 0;
    int paletteDirtyBegin = 0;
    int paletteDirtyEnd = kPaletteSize;
    int paletteUsed = 1; // entries up to the highest blend matrix set
    // A software rasteriser's frame goes to its threads in parts (see CountDraw).
    UINT primitivesSinceFlush = 0;
    std::uint64_t primitivesThisFrame = 0;
    UINT flushPrimitives = 0; // the part's size this frame; 0 before the first frame

    // Derived values: world-view and normal matrices, lights in camera space.
    float worldView[4][16] = {};
    float normalMatrix[4][16] = {};
    float lightDiffuse[kMaxLights][4] = {};
    float lightSpecular[kMaxLights][4] = {};
    float lightAmbient[kMaxLights][4] = {};
    float lightPosition[kMaxLights][4] = {};
    float lightDirection[kMaxLights][4] = {};
    float lightAttenuation[kMaxLights][4] = {};
    float lightSpot[kMaxLights][4] = {};
    std::uint8_t lightTypes[kMaxLights] = {};
    int activeLightCount = 0;

    // GL objects of the pipeline.
    GlShadow shadow;
    GLuint samplers[kMaxSamplers] = {};
    GLuint paletteBuffer = 0;
    GLuint paletteTexture = 0;
    std::vector<float> paletteData;
    // Where GL allows, each change of the palette is written to a fresh part of this ring.
    std::unique_ptr<BufferStore> paletteRing;
    // Rings of the vertices and indices of the draws from memory.
    std::unique_ptr<BufferStore> streamStore;
    std::unique_ptr<BufferStore> streamIndexStore;
    std::unordered_map<ProgramKey, FfpProgram, ProgramKeyHash> programs;
    ProgramKey programKey;
    FfpProgram* currentProgram = nullptr;
    d3d9::DeviceStatistics statistics;
};

// The device's capabilities as reported (with the test override applied).
D3DCAPS9 ReportedCaps(UINT adapter);

} // namespace d3d9
