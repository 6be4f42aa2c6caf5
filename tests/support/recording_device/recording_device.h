// RecordingDevice: an IDirect3DDevice9 for tests that draws nothing and remembers everything.
//
// What it does
//   - Every Set* call (and LightEnable) stores the value; the matching Get* answers from it.
//     Unset state reads as Direct3D's defaults: identity transforms, the back buffer's viewport,
//     the default render, texture stage and sampler states, no textures or buffers bound.
//   - Every call that changes state or draws is appended to `Log()` in order (Gets are not), so a
//     test can check order: "the world matrix was set before the draw", "lighting was turned off
//     and back on".
//   - Every draw also stores a `DrawRecord`: its arguments plus the state it drew with (world
//     matrix, FVF, texture of stage 0, material, stream 0, indices).
//   - CreateVertexBuffer, CreateIndexBuffer, CreateTexture and CreateOffscreenPlainSurface make
//     memory-backed resources (recording_resources.h): Lock returns real memory, so mesh code
//     fills and reads them for real. Out-of-range locks fail with D3DERR_INVALIDCALL.
//   - Everything returns D3D_OK except what a test scripts: `caps` (GetDeviceCaps),
//     `cooperativeLevel` (TestCooperativeLevel), `presentResult`, `resetResult`, and
//     `failCreates` (every Create* fails with D3DERR_OUTOFVIDEOMEMORY).
//   - Reset fails with D3DERR_INVALIDCALL while resources of D3DPOOL_DEFAULT are alive, as
//     Direct3D's does; `LiveResources()` tells a test whether everything made was released.
//   - Set* with textures and buffers AddRef what is bound and Release what was bound before, as
//     Direct3D does; the device releases them all when it dies.
//
// Lifetime: a device on the stack or in a member is fine; Release at count zero never deletes it
// (tests own it). Resources keep a plain pointer to the device, so the device must outlive them.
//
//   test_support::RecordingDevice device;
//   device.caps.MaxActiveLights = 2;
//   camera.UpdateRenderView(&device);
//   D3DMATRIX view;
//   device.GetTransform(D3DTS_VIEW, &view);
//   EXPECT_EQ(device.CountOf(test_support::Call::SetTransform), 1u);
#pragma once

#include "platform/d3d9/d3d9.h"
#include "tests/support/recording_device/recording_resources.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_support
{

enum class Call
{
    Reset,
    Present,
    BeginScene,
    EndScene,
    Clear,
    CreateTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateOffscreenPlainSurface,
    GetRenderTargetData,
    SetTransform,
    SetViewport,
    SetMaterial,
    SetLight,
    LightEnable,
    SetRenderState,
    SetTexture,
    SetTextureStageState,
    SetSamplerState,
    SetSoftwareVertexProcessing,
    SetFVF,
    SetStreamSource,
    SetIndices,
    DrawPrimitive,
    DrawIndexedPrimitive,
    DrawPrimitiveUP,
    DrawIndexedPrimitiveUP,
};

// The name of a call as written in the interface ("SetRenderState").
const char* CallName(Call call);

// One logged call. `index` is the state, stage, light, stream or transform the call names (or
// the primitive type of a draw); `value` the value set (or the primitive count of a draw);
// `extra` the texture stage or sampler state type, or the stride of a stream.
struct LoggedCall
{
    Call call;
    DWORD index = 0;
    DWORD value = 0;
    DWORD extra = 0;
    const void* object = nullptr; // the texture, buffer or surface named, if any
};

struct DrawRecord
{
    Call call;
    D3DPRIMITIVETYPE type;
    UINT primitiveCount = 0;
    INT baseVertexIndex = 0;
    UINT minVertexIndex = 0;
    UINT numVertices = 0;
    UINT startIndex = 0; // start vertex for DrawPrimitive
    D3DMATRIX world;
    DWORD fvf = 0;
    IDirect3DBaseTexture9* texture = nullptr;
    D3DMATERIAL9 material;
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT stride = 0;
    IDirect3DIndexBuffer9* indices = nullptr;
    // The render states at the time of the draw, indexed by D3DRENDERSTATETYPE.
    std::array<DWORD, D3DRS_STATE_COUNT> renderStates;
    bool inScene = false; // between BeginScene and EndScene
    // DrawPrimitiveUP: the vertices given, `stride` bytes each.
    std::vector<std::uint8_t> userVertices;
};

class RecordingDevice final : public IDirect3DDevice9
{
public:
    static constexpr DWORD kStages = 8;
    static constexpr DWORD kStreams = 4;

    // A device whose back buffer is `width` x `height` (the initial viewport).
    explicit RecordingDevice(UINT width = 640, UINT height = 480);
    ~RecordingDevice() override;
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    // What the test sets.
    D3DCAPS9 caps;                             // answered by GetDeviceCaps; capable defaults
    D3DPRESENT_PARAMETERS presentParameters{}; // last Reset (or the constructor's back buffer)
    D3DDISPLAYMODE displayMode{800, 600, 60, D3DFMT_X8R8G8B8};
    HRESULT cooperativeLevel = D3D_OK;
    HRESULT presentResult = D3D_OK;
    HRESULT resetResult = D3D_OK;
    bool failCreates = false;

    // What the test reads.
    const std::vector<LoggedCall>& Log() const { return log; }
    const std::vector<DrawRecord>& Draws() const { return draws; }
    // How many times a call was made, and the logged calls of one kind in order.
    std::size_t CountOf(Call call) const;
    std::vector<LoggedCall> CallsOf(Call call) const;
    // The calls as text, one per line ("SetRenderState 137 0"), for failure messages.
    std::string DescribeLog() const;
    // Forgets the log and the draws, keeping the state.
    void ClearLog();
    // The current value of a render state, transform or light without going through the COM call.
    DWORD RenderState(D3DRENDERSTATETYPE state) const { return renderStates[state]; }
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) const;
    bool HasLight(DWORD index) const { return lights.count(index) != 0; }
    ULONG RefCount() const { return references; }
    // Resources made by this device and not yet released (textures, buffers, plain surfaces),
    // and those of them in D3DPOOL_DEFAULT: a test checks that nothing leaked.
    int LiveResources() const { return resourceTally->live; }
    int LiveDefaultPoolResources() const { return resourceTally->liveDefaultPool; }

    // IUnknown.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return references > 0 ? --references : 0; }

    // Device and frame.
    HRESULT TestCooperativeLevel() override { return cooperativeLevel; }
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

    // Resources.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    // Fixed-function state.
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

    // Geometry and drawing.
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

private:
    struct Stream
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    void Record(Call call, DWORD index = 0, DWORD value = 0, DWORD extra = 0,
                const void* object = nullptr);
    DrawRecord& RecordDraw(Call call, D3DPRIMITIVETYPE type, UINT primitiveCount);
    void ResetStates();

    ULONG references = 1;
    ResourceTally resourceTally = std::make_shared<ResourceCounts>();
    std::vector<LoggedCall> log;
    std::vector<DrawRecord> draws;
    std::map<DWORD, D3DMATRIX> transforms;
    D3DVIEWPORT9 currentViewport{};
    D3DMATERIAL9 currentMaterial{};
    std::map<DWORD, D3DLIGHT9> lights;
    std::map<DWORD, BOOL> lightEnabled;
    std::array<DWORD, D3DRS_STATE_COUNT> renderStates{};
    std::array<IDirect3DBaseTexture9*, kStages> textures{};
    std::array<std::array<DWORD, 33>, kStages> stageStates{};
    std::array<std::array<DWORD, D3DSAMP_STATE_COUNT>, kStages> samplerStates{};
    BOOL softwareVertexProcessing = FALSE;
    DWORD currentFvf = 0;
    std::array<Stream, kStreams> streams{};
    IDirect3DIndexBuffer9* indices = nullptr;
    bool inScene = false;
    RecordingSurface* backBufferSurface = nullptr;
};

} // namespace test_support
