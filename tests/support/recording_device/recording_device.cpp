// The recording device: state tables with Direct3D's defaults, a call log and memory resources.
#include "tests/support/recording_device/recording_device.h"

#include "platform/d3d9/internal/d3d9_defaults.h"

#include <cstring>
#include <sstream>

namespace test_support
{

namespace
{

// Vertices a draw of primitiveCount primitives of the type reads.
UINT VerticesOf(D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    // Without this a strip or fan of zero primitives would count 2 vertices, and a list of none is
    // the only correct answer.
    if (primitiveCount == 0) return 0;
    switch (type)
    {
    case D3DPT_POINTLIST:
        return primitiveCount;
    case D3DPT_LINELIST:
        return primitiveCount * 2;
    case D3DPT_LINESTRIP:
        return primitiveCount + 1;
    case D3DPT_TRIANGLELIST:
        return primitiveCount * 3;
    // After the first triangle each further one adds a single vertex: 4 triangles need 6 vertices
    // here, but 12 as a list.
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return primitiveCount + 2;
    // An unknown type counts no vertices, so DrawPrimitiveUP copies nothing for it.
    default:
        return 0;
    }
}

// What Transform answers for a transform that was never set.
D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Puts an object into a binding slot, with the slot owning one reference. A null object just
// unbinds. Callers that pass nullptr spell out the type, because nullptr gives the template
// nothing to deduce it from.
template <typename T> void Rebind(T*& slot, T* object)
{
    // AddRef comes before Release because both may be the same object: if the slot held its last
    // reference, releasing first would destroy it before it was bound again.
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

// Starting values for `caps`, which a test may then change. CreateTexture enforces the two texture
// size limits; the other fields are only reported through GetDeviceCaps. Fields not assigned here
// stay zero.
D3DCAPS9 CapableDefaults()
{
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    caps.PresentationIntervals =
        D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                             D3DPMISCCAPS_BLENDOP;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_MIPMAPLODBIAS |
                      D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_SCISSORTEST |
                      D3DPRASTERCAPS_DEPTHBIAS;
    caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                             D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                              D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                              D3DPTADDRESSCAPS_MIRRORONCE;
    caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
    caps.MaxTextureAspectRatio = 4096;
    caps.MaxAnisotropy = 16;
    // Equal to kStages, the bound that SetTexture and the stage and sampler state calls check.
    caps.MaxTextureBlendStages = caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 255;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    // Equal to kStreams, the bound that SetStreamSource checks.
    caps.MaxStreams = 4;
    caps.MaxStreamStride = 255;
    return caps;
}

// Indexed by the value of Call, so the names must stand in the same order as the enumerators.
const char* const kCallNames[] = {
    "Reset",
    "Present",
    "BeginScene",
    "EndScene",
    "Clear",
    "CreateTexture",
    "CreateVertexBuffer",
    "CreateIndexBuffer",
    "CreateOffscreenPlainSurface",
    "GetRenderTargetData",
    "SetTransform",
    "SetViewport",
    "SetMaterial",
    "SetLight",
    "LightEnable",
    "SetRenderState",
    "SetTexture",
    "SetTextureStageState",
    "SetSamplerState",
    "SetSoftwareVertexProcessing",
    "SetFVF",
    "SetStreamSource",
    "SetIndices",
    "DrawPrimitive",
    "DrawIndexedPrimitive",
    "DrawPrimitiveUP",
    "DrawIndexedPrimitiveUP",
};
// DrawIndexedPrimitiveUP is the last enumerator, with value 26, so the table needs 27 names. This
// compares the sizes only: a new call must be put at the same position in both lists, and if it
// goes last, this line must name it instead.
static_assert(std::size(kCallNames) == std::size_t(Call::DrawIndexedPrimitiveUP) + 1);

} // namespace

const char* CallName(Call call)
{
    return kCallNames[std::size_t(call)];
}

// The present parameters are filled in first because ResetStates takes the viewport, the back
// buffer and the depth default from them.
RecordingDevice::RecordingDevice(UINT width, UINT height) : caps(CapableDefaults())
{
    presentParameters.BackBufferWidth = width;
    presentParameters.BackBufferHeight = height;
    presentParameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    presentParameters.BackBufferCount = 1;
    presentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParameters.Windowed = TRUE;
    presentParameters.EnableAutoDepthStencil = TRUE;
    presentParameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    ResetStates();
}

// Gives back the references the device holds through its bindings and its back buffer. A resource
// the test still holds keeps the test's own reference.
RecordingDevice::~RecordingDevice()
{
    for (auto& texture : textures)
        Rebind<IDirect3DBaseTexture9>(texture, nullptr);
    for (Stream& stream : streams)
        Rebind<IDirect3DVertexBuffer9>(stream.buffer, nullptr);
    Rebind<IDirect3DIndexBuffer9>(indices, nullptr);
    if (backBufferSurface) backBufferSurface->Release();
}

// Shared by the constructor and Reset. It leaves the log, the draws, `caps`, the scripted results
// and the reference count alone, so a test can still read what happened before a Reset.
void RecordingDevice::ResetStates()
{
    // Direct3D's state after device creation and after every Reset.
    transforms.clear();
    // Covers the whole back buffer with depth 0 to 1, so a Reset to another size also changes the
    // viewport.
    currentViewport = {
        0, 0, presentParameters.BackBufferWidth, presentParameters.BackBufferHeight, 0.0f, 1.0f};
    currentMaterial = {};
    lights.clear();
    lightEnabled.clear();

    // Direct3D turns depth testing on by default only when the device makes its own depth buffer,
    // hence the flag.
    d3d9::RenderStates(renderStates.data(), presentParameters.EnableAutoDepthStencil);

    for (DWORD stage = 0; stage < kStages; ++stage)
    {
        // Goes through Rebind so that the reference is released; overwriting the pointer would
        // leak the texture.
        Rebind<IDirect3DBaseTexture9>(textures[stage], nullptr);
        d3d9::StageStates(stage, stageStates[stage].data(), stageStates[stage].size());
        d3d9::SamplerStates(samplerStates[stage].data());
    }
    softwareVertexProcessing = FALSE;
    currentFvf = 0;
    for (Stream& stream : streams)
    {
        Rebind<IDirect3DVertexBuffer9>(stream.buffer, nullptr);
        // Rebind cleared only the buffer; this also zeroes the offset and stride.
        stream = {};
    }
    Rebind<IDirect3DIndexBuffer9>(indices, nullptr);
    inScene = false;
    // Null on the first call, from the constructor. Later the old surface is replaced, since size
    // and format may have changed; anyone who got it from GetBackBuffer still holds their own
    // reference to it.
    if (backBufferSurface) backBufferSurface->Release();
    // No tally is passed, unlike for the surfaces made by CreateOffscreenPlainSurface. If this
    // default-pool surface were counted, the device's own back buffer would make every Reset fail.
    backBufferSurface = new RecordingSurface(
        this, presentParameters.BackBufferWidth, presentParameters.BackBufferHeight,
        presentParameters.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
}

// The object pointer is stored without a reference. Tests can compare it with a resource they
// know, but must not use it to reach a resource that may have been released.
void RecordingDevice::Record(Call call, DWORD index, DWORD value, DWORD extra, const void* object)
{
    log.push_back({call, index, value, extra, object});
}

// Logs the call and takes a snapshot of the state it draws with, then returns the stored record so
// that the caller can add its own arguments. The reference holds only until the next draw or
// ClearLog, because `draws` may move its elements when it grows.
DrawRecord& RecordingDevice::RecordDraw(Call call, D3DPRIMITIVETYPE type, UINT primitiveCount)
{
    Record(call, type, primitiveCount);
    DrawRecord draw{};
    draw.call = call;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    // Read through Transform rather than the map, so a draw before any SetTransform records the
    // identity.
    draw.world = Transform(D3DTS_WORLD);
    draw.fvf = currentFvf;
    // The texture, stream and index pointers are stored without a reference, like the objects in
    // the log.
    draw.texture = textures[0];
    draw.material = currentMaterial;
    // Only stream 0 is recorded, and without its offset, which can be found in the logged
    // SetStreamSource call. The UP draws replace the stride with their own, while the buffer
    // pointers still show what was bound.
    draw.stream = streams[0].buffer;
    draw.stride = streams[0].stride;
    draw.indices = indices;
    // A copy of the whole table, so states changed after the draw do not alter the record.
    draw.renderStates = renderStates;
    draw.inScene = inScene;
    draws.push_back(draw);
    return draws.back();
}

std::size_t RecordingDevice::CountOf(Call call) const
{
    std::size_t count = 0;
    for (const LoggedCall& logged : log)
        count += logged.call == call;
    return count;
}

// Returns copies, which stay valid after ClearLog or further calls.
std::vector<LoggedCall> RecordingDevice::CallsOf(Call call) const
{
    std::vector<LoggedCall> calls;
    for (const LoggedCall& logged : log)
        if (logged.call == call) calls.push_back(logged);
    return calls;
}

// A SetRenderState of state 137 to 0 prints as "SetRenderState 137 0 0": index, value, then extra.
// The object pointer is left out.
std::string RecordingDevice::DescribeLog() const
{
    std::ostringstream text;
    for (const LoggedCall& logged : log)
        text << CallName(logged.call) << ' ' << logged.index << ' ' << logged.value << ' '
             << logged.extra << '\n';
    return text.str();
}

void RecordingDevice::ClearLog()
{
    log.clear();
    draws.clear();
}

// Uses find, not operator[], so that asking for an unset transform does not add an entry to the
// map.
D3DMATRIX RecordingDevice::Transform(D3DTRANSFORMSTATETYPE state) const
{
    const auto found = transforms.find(state);
    return found == transforms.end() ? Identity() : found->second;
}

HRESULT RecordingDevice::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // The result is already null here, so a caller asking for another interface gets no stale
    // pointer.
    if (riid != IID_IUnknown && riid != IID_IDirect3DDevice9) return E_NOINTERFACE;
    // The caller receives a reference of its own. It shows in RefCount until it is released.
    AddRef();
    *object = this;
    return S_OK;
}

HRESULT RecordingDevice::GetDirect3D(IDirect3D9** direct3d)
{
    // A recording device stands alone: it has no Direct3D object behind it.
    if (direct3d) *direct3d = nullptr;
    return D3DERR_INVALIDCALL;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* out)
{
    if (!out) return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

HRESULT RecordingDevice::GetDisplayMode(UINT, D3DDISPLAYMODE* mode)
{
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = displayMode;
    return D3D_OK;
}

// A call with parameters is logged before anything can refuse it, so failed attempts count too.
// The scripted result comes first, then the check for live default-pool resources; both failures
// leave parameters and state as they were. Since bindings hold references, a default-pool buffer
// that is merely still bound also blocks the Reset: unbind it first.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters) return D3DERR_INVALIDCALL;
    Record(Call::Reset, parameters->BackBufferWidth, parameters->BackBufferHeight);
    if (FAILED(resetResult)) return resetResult;
    // Direct3D refuses to reset while resources of the default pool are alive.
    if (resourceTally->liveDefaultPool > 0) return D3DERR_INVALIDCALL;
    // Must come before ResetStates, which builds the viewport and back buffer from the new
    // parameters.
    presentParameters = *parameters;
    ResetStates();
    return D3D_OK;
}

HRESULT RecordingDevice::Present(const RECT*, const RECT*, HWND, const void*)
{
    Record(Call::Present);
    return presentResult;
}

HRESULT RecordingDevice::GetBackBuffer(UINT, UINT backBuffer, DWORD, IDirect3DSurface9** surface)
{
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // There is a single back buffer, so only index 0 exists. The swap chain and type arguments are
    // ignored.
    if (backBuffer != 0) return D3DERR_INVALIDCALL;
    // The caller gets its own reference and must release it.
    backBufferSurface->AddRef();
    *surface = backBufferSurface;
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                             IDirect3DSurface9* destSurface)
{
    Record(Call::GetRenderTargetData, 0, 0, 0, renderTarget);
    // The casts give null for a null surface or one of another class, and the call then fails.
    // Equal byte counts are required, so the copy below never resizes the destination.
    auto* from = dynamic_cast<RecordingSurface*>(renderTarget);
    auto* to = dynamic_cast<RecordingSurface*>(destSurface);
    if (!from || !to || from->Bytes().size() != to->Bytes().size()) return D3DERR_INVALIDCALL;
    to->Bytes() = from->Bytes();
    return D3D_OK;
}

HRESULT RecordingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                     D3DPOOL pool, IDirect3DSurface9** surface,
                                                     HANDLE*)
{
    // The create calls share one order: log the attempt, check the out pointer, null it, apply
    // `failCreates`, then check the arguments. A failed create is therefore still counted by
    // CountOf, and leaves null in the caller's pointer rather than an old value.
    Record(Call::CreateOffscreenPlainSurface, width, height, format);
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (failCreates) return D3DERR_OUTOFVIDEOMEMORY;
    // RowPitch giving zero bytes for a row one pixel wide means the format cannot be stored, so it
    // is refused.
    if (width == 0 || height == 0 || RowPitch(format, 1) == 0) return D3DERR_INVALIDCALL;
    *surface = new RecordingSurface(this, width, height, format, 0, pool, nullptr, resourceTally);
    return D3D_OK;
}

HRESULT RecordingDevice::BeginScene()
{
    Record(Call::BeginScene);
    // Scenes do not nest. The refused call is already in the log, so CountOf gives attempts, not
    // successes.
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene()
{
    Record(Call::EndScene);
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR color, float,
                               DWORD)
{
    // Keeps the number of rectangles, the flags and the colour; the rectangles themselves, the
    // depth and the stencil value are not kept. No surface is written.
    Record(Call::Clear, count, flags, color);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                       D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                       HANDLE*)
{
    Record(Call::CreateTexture, width, height, format);
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (failCreates) return D3DERR_OUTOFVIDEOMEMORY;
    // The limits come from `caps`, so a test can lower them: with MaxTextureWidth set to 256, a
    // texture 512 wide fails.
    if (width == 0 || height == 0 || RowPitch(format, 1) == 0 || width > caps.MaxTextureWidth ||
        height > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    *texture =
        new RecordingTexture(this, width, height, levels, usage, format, pool, resourceTally);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer, HANDLE*)
{
    Record(Call::CreateVertexBuffer, length, fvf);
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (failCreates) return D3DERR_OUTOFVIDEOMEMORY;
    if (length == 0) return D3DERR_INVALIDCALL;
    *vertexBuffer = new RecordingVertexBuffer(
        this, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf}, resourceTally);
    return D3D_OK;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** indexBuffer, HANDLE*)
{
    Record(Call::CreateIndexBuffer, length, format);
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (failCreates) return D3DERR_OUTOFVIDEOMEMORY;
    // Indices are 16 or 32 bits wide; other formats are refused, as is an empty buffer.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    *indexBuffer = new RecordingIndexBuffer(
        this, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length}, resourceTally);
    return D3D_OK;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    // A null matrix returns before the log, so the call leaves no trace. The viewport, material
    // and light setters do the same.
    if (!matrix) return D3DERR_INVALIDCALL;
    // Only the transform's number is logged. The matrix is read back with GetTransform, or from
    // the `world` of a draw.
    Record(Call::SetTransform, state);
    transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix) return D3DERR_INVALIDCALL;
    *matrix = Transform(state);
    return D3D_OK;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    // The log holds the size only; position and depth range are in the stored viewport.
    Record(Call::SetViewport, viewport->Width, viewport->Height);
    currentViewport = *viewport;
    return D3D_OK;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = currentViewport;
    return D3D_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    Record(Call::SetMaterial);
    currentMaterial = *material;
    return D3D_OK;
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    *material = currentMaterial;
    return D3D_OK;
}

HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (!light) return D3DERR_INVALIDCALL;
    Record(Call::SetLight, index, light->Type);
    // Lights live in a map, so indices may have gaps and are not checked against MaxActiveLights.
    // Setting a light does not enable it.
    lights[index] = *light;
    return D3D_OK;
}

HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT9* light)
{
    const auto found = lights.find(index);
    if (!light || found == lights.end()) return D3DERR_INVALIDCALL;
    *light = found->second;
    return D3D_OK;
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable)
{
    Record(Call::LightEnable, index, DWORD(enable));
    // Enabling a light never set creates Direct3D's default: white, directional, along +z.
    if (!lights.count(index))
    {
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 0};
        light.Direction = {0, 0, 1};
        lights[index] = light;
    }
    // Stored as exactly TRUE or FALSE, while the log keeps the number passed: enabling with 5 logs
    // 5 and reads back as TRUE.
    lightEnabled[index] = enable ? TRUE : FALSE;
    return D3D_OK;
}

// An index with no light fails. A light that was set but never passed to LightEnable has no entry
// in `lightEnabled` and reads as FALSE.
HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable)
{
    const auto found = lightEnabled.find(index);
    if (!enable || !lights.count(index)) return D3DERR_INVALIDCALL;
    *enable = found == lightEnabled.end() ? FALSE : found->second;
    return D3D_OK;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    Record(Call::SetRenderState, state, value);
    // Guards the fixed-size table. A state out of range is refused but has already been logged.
    if (state >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    renderStates[state] = value;
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || state >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates[state];
    return D3D_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    Record(Call::SetTexture, stage, 0, 0, texture);
    if (stage >= kStages) return D3DERR_INVALIDCALL;
    // A null texture empties the stage. The device holds a reference from here until the stage is
    // bound again, the device is reset or it is destroyed.
    Rebind(textures[stage], texture);
    return D3D_OK;
}

HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (!texture || stage >= kStages) return D3DERR_INVALIDCALL;
    *texture = textures[stage];
    // The caller must release what it gets. An empty stage is not an error: it gives null with
    // D3D_OK.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD value)
{
    // The state type goes into `extra`, because `index` already holds the stage. SetSamplerState
    // logs in the same way.
    Record(Call::SetTextureStageState, stage, value, type);
    // Each stage has a table of 33 values, so types 0 to 32 are accepted.
    if (stage >= kStages || type >= stageStates[0].size()) return D3DERR_INVALIDCALL;
    stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                              DWORD* value)
{
    if (!value || stage >= kStages || type >= stageStates[0].size()) return D3DERR_INVALIDCALL;
    *value = stageStates[stage][type];
    return D3D_OK;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    Record(Call::SetSamplerState, sampler, value, type);
    // Samplers share the limit of the texture stages, so 0 to 7 are valid.
    if (sampler >= kStages || type >= D3DSAMP_STATE_COUNT) return D3DERR_INVALIDCALL;
    samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value || sampler >= kStages || type >= D3DSAMP_STATE_COUNT) return D3DERR_INVALIDCALL;
    *value = samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT RecordingDevice::SetSoftwareVertexProcessing(BOOL software)
{
    Record(Call::SetSoftwareVertexProcessing, 0, DWORD(software));
    softwareVertexProcessing = software ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT RecordingDevice::SetFVF(DWORD fvf)
{
    // The FVF is logged as the value, with index 0, since there is only one to set.
    Record(Call::SetFVF, 0, fvf);
    currentFvf = fvf;
    return D3D_OK;
}

HRESULT RecordingDevice::GetFVF(DWORD* fvf)
{
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = currentFvf;
    return D3D_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer,
                                         UINT offsetInBytes, UINT stride)
{
    Record(Call::SetStreamSource, stream, offsetInBytes, stride, vertexBuffer);
    if (stream >= kStreams) return D3DERR_INVALIDCALL;
    // A null buffer unbinds the stream, yet the offset and stride given with it are still stored.
    Rebind(streams[stream].buffer, vertexBuffer);
    streams[stream].offset = offsetInBytes;
    streams[stream].stride = stride;
    return D3D_OK;
}

HRESULT RecordingDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vertexBuffer,
                                         UINT* offsetInBytes, UINT* stride)
{
    // All three out pointers are required; if one is null, none is written.
    if (!vertexBuffer || !offsetInBytes || !stride || stream >= kStreams) return D3DERR_INVALIDCALL;
    *vertexBuffer = streams[stream].buffer;
    // The extra reference belongs to the caller, who must release it.
    if (*vertexBuffer) (*vertexBuffer)->AddRef();
    *offsetInBytes = streams[stream].offset;
    *stride = streams[stream].stride;
    return D3D_OK;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* indexBuffer)
{
    Record(Call::SetIndices, 0, 0, 0, indexBuffer);
    // The previous index buffer is released here; null leaves none bound.
    Rebind(indices, indexBuffer);
    return D3D_OK;
}

HRESULT RecordingDevice::GetIndices(IDirect3DIndexBuffer9** indexBuffer)
{
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = indices;
    if (indices) indices->AddRef();
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    // The start vertex shares the `startIndex` field with indexed draws. Draws succeed outside a
    // scene too, so a test that cares must check the record's `inScene`.
    RecordDraw(Call::DrawPrimitive, type, primitiveCount).startIndex = startVertex;
    return D3D_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex,
                                              UINT minVertexIndex, UINT numVertices,
                                              UINT startIndex, UINT primitiveCount)
{
    // The fields below are filled in at once, while the reference from RecordDraw is still valid.
    DrawRecord& draw = RecordDraw(Call::DrawIndexedPrimitive, type, primitiveCount);
    draw.baseVertexIndex = baseVertexIndex;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.startIndex = startIndex;
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount,
                                         const void* vertexData, UINT vertexStride)
{
    // Without data the call is neither logged nor recorded.
    if (!vertexData) return D3DERR_INVALIDCALL;
    DrawRecord& draw = RecordDraw(Call::DrawPrimitiveUP, type, primitiveCount);
    draw.stride = vertexStride;
    const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
    // The vertices are copied because the caller's memory need only last for the call. Two
    // triangles of a list with a stride of 20 copy 6 * 20 = 120 bytes, all of which must be
    // readable.
    draw.userVertices.assign(bytes,
                             bytes + std::size_t(VerticesOf(type, primitiveCount)) * vertexStride);
    return D3D_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                                UINT numVertices, UINT primitiveCount,
                                                const void* indexData, D3DFORMAT,
                                                const void* vertexData, UINT vertexStride)
{
    // Both arrays must be given, but neither is copied: `userVertices` stays empty for this call,
    // and the record holds the vertex range, the stride and the state.
    if (!indexData || !vertexData) return D3DERR_INVALIDCALL;
    DrawRecord& draw = RecordDraw(Call::DrawIndexedPrimitiveUP, type, primitiveCount);
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.stride = vertexStride;
    return D3D_OK;
}

} // namespace test_support
