// The device's state setters: each records the Direct3D state, drops a change that changes
// nothing, and marks what the next draw has to send to GL.
#include "platform/d3d9/internal/gl_device.h"

#include "platform/d3d9/internal/d3d9_defaults.h"

#include "platform/d3d9/internal/gl_resources.h"

#include <algorithm>
#include <cstring>

namespace d3d9
{
namespace
{

constexpr D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

D3DLIGHT9 DefaultLight()
{
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

constexpr DWORD kMaxLightIndex = 4096;

} // namespace

void Device::ResetState()
{
    for (int i = 0; i < kMaxSamplers; ++i)
    {
        Assign(textures_[i], static_cast<IDirect3DBaseTexture9*>(nullptr));
        glTextures_[i] = nullptr;
    }
    if (streams_[0].buffer) streams_[0].buffer->Release();
    streams_[0] = Stream();
    if (indices_) indices_->Release();
    indices_ = nullptr;
    fvf_ = 0;
    layoutValid_ = false;
    inScene_ = false;

    // Direct3D's documented defaults.
    d3d9::RenderStates(renderStates_, parameters_.EnableAutoDepthStencil);

    for (int s = 0; s < kMaxSamplers; ++s)
    {
        d3d9::SamplerStates(samplerStates_[s]);
        samplerDirty_[s] = true;
    }
    for (int t = 0; t < kMaxStages; ++t)
    {
        d3d9::StageStates(DWORD(t), stageStates_[t], kStageStateCount);
        textureTransforms_[t] = kIdentity;
    }
    view_ = kIdentity;
    projection_ = kIdentity;
    for (D3DMATRIX& world : world_)
        world = kIdentity;
    lights_.clear();
    enabledLights_.clear();
    activeLightCount_ = 0;
    material_ = {};
    viewport_ = {0, 0, parameters_.BackBufferWidth, parameters_.BackBufferHeight, 0.0f, 1.0f};

    rasterDirty_ = true;
    keyDirty_ = true;
    ++transformSerial_;
    ++projectionSerial_;
    ++viewportSerial_;
    ++materialSerial_;
    ++lightSerial_;
    ++miscSerial_;
    paletteDirtyBegin_ = 0;
    paletteDirtyEnd_ = kPaletteSize;
    shadow_.valid = false;
}

void Device::MarkPaletteDirty(int begin, int end)
{
    if (paletteDirtyBegin_ >= paletteDirtyEnd_)
    {
        paletteDirtyBegin_ = begin;
        paletteDirtyEnd_ = end;
    }
    else
    {
        paletteDirtyBegin_ = std::min(paletteDirtyBegin_, begin);
        paletteDirtyEnd_ = std::max(paletteDirtyEnd_, end);
    }
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix) return D3DERR_INVALIDCALL;
    D3DMATRIX* slot = nullptr;
    DWORD index = DWORD(state);
    if (index == D3DTS_VIEW)
        slot = &view_;
    else if (index == D3DTS_PROJECTION)
        slot = &projection_;
    else if (index >= D3DTS_TEXTURE0 && index < D3DTS_TEXTURE0 + kMaxStages)
        slot = &textureTransforms_[index - D3DTS_TEXTURE0];
    else if (index >= D3DTS_WORLD && index < D3DTS_WORLD + kWorldMatrixCount)
        slot = &world_[index - D3DTS_WORLD];
    else
        return D3DERR_INVALIDCALL;
    if (index >= D3DTS_WORLD)
    {
        // The palette holds every entry up to the highest one set, even to its old value.
        const int world = int(index - D3DTS_WORLD);
        if (world >= paletteUsed_)
        {
            MarkPaletteDirty(paletteUsed_, world + 1);
            paletteUsed_ = world + 1;
        }
    }
    if (std::memcmp(slot, matrix, sizeof(D3DMATRIX)) == 0) return D3D_OK;
    *slot = *matrix;
    if (index == D3DTS_VIEW)
    {
        // Camera-space lights and every palette entry depend on the view.
        ++transformSerial_;
        ++lightSerial_;
        paletteDirtyBegin_ = 0;
        paletteDirtyEnd_ = kPaletteSize;
    }
    else if (index == D3DTS_PROJECTION)
    {
        ++projectionSerial_;
    }
    else if (index >= D3DTS_WORLD)
    {
        int world = int(index - D3DTS_WORLD);
        if (world < 4) ++transformSerial_;
        MarkPaletteDirty(world, world + 1);
    }
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix) return D3DERR_INVALIDCALL;
    DWORD index = DWORD(state);
    if (index == D3DTS_VIEW)
        *matrix = view_;
    else if (index == D3DTS_PROJECTION)
        *matrix = projection_;
    else if (index >= D3DTS_TEXTURE0 && index < D3DTS_TEXTURE0 + kMaxStages)
        *matrix = textureTransforms_[index - D3DTS_TEXTURE0];
    else if (index >= D3DTS_WORLD && index < D3DTS_WORLD + kWorldMatrixCount)
        *matrix = world_[index - D3DTS_WORLD];
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        viewport->X > parameters_.BackBufferWidth ||
        viewport->Width > parameters_.BackBufferWidth - viewport->X ||
        viewport->Y > parameters_.BackBufferHeight ||
        viewport->Height > parameters_.BackBufferHeight - viewport->Y)
        return D3DERR_INVALIDCALL;
    if (std::memcmp(&viewport_, viewport, sizeof(D3DVIEWPORT9)) == 0) return D3D_OK;
    viewport_ = *viewport;
    rasterDirty_ = true;
    ++viewportSerial_;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    if (std::memcmp(&material_, material, sizeof(D3DMATERIAL9)) == 0) return D3D_OK;
    material_ = *material;
    ++materialSerial_;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

void Device::UpdateLightList()
{
    int count = std::min(int(enabledLights_.size()), kMaxLights);
    for (int i = 0; i < count; ++i)
        lightTypes_[i] = std::uint8_t(lights_[enabledLights_[i]].light.Type);
    activeLightCount_ = count;
    ++lightSerial_;
    keyDirty_ = true;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (!light || index >= kMaxLightIndex || light->Type < D3DLIGHT_POINT ||
        light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (index >= lights_.size()) lights_.resize(index + 1);
    LightSlot& slot = lights_[index];
    if (slot.set && std::memcmp(&slot.light, light, sizeof(D3DLIGHT9)) == 0) return D3D_OK;
    bool typeChanged = !slot.set || slot.light.Type != light->Type;
    slot.light = *light;
    slot.set = true;
    if (slot.enabled)
    {
        if (typeChanged)
            UpdateLightList();
        else
            ++lightSerial_;
    }
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (!light || index >= lights_.size() || !lights_[index].set) return D3DERR_INVALIDCALL;
    *light = lights_[index].light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    if (index >= kMaxLightIndex) return D3DERR_INVALIDCALL;
    if (index >= lights_.size()) lights_.resize(index + 1);
    LightSlot& slot = lights_[index];
    // Enabling a light that was never set gives it the default light.
    if (!slot.set)
    {
        slot.light = DefaultLight();
        slot.set = true;
    }
    bool wanted = enable != FALSE;
    if (slot.enabled == wanted) return D3D_OK;
    slot.enabled = wanted;
    if (wanted)
        enabledLights_.push_back(index);
    else
        enabledLights_.erase(std::find(enabledLights_.begin(), enabledLights_.end(), index));
    UpdateLightList();
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    if (!enable || index >= lights_.size() || !lights_[index].set) return D3DERR_INVALIDCALL;
    *enable = lights_[index].enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (DWORD(state) >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    if (renderStates_[state] == value) return D3D_OK;
    renderStates_[state] = value;
    switch (state)
    {
    case D3DRS_ZENABLE:
    case D3DRS_FILLMODE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_CULLMODE:
    case D3DRS_ZFUNC:
    case D3DRS_DITHERENABLE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_BLENDOP:
    case D3DRS_MULTISAMPLEANTIALIAS:
        rasterDirty_ = true;
        break;
    case D3DRS_SHADEMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_VERTEXBLEND:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
        keyDirty_ = true;
        break;
    case D3DRS_AMBIENT:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF:
        ++miscSerial_;
        break;
    default:
        break;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || DWORD(state) >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= DWORD(kMaxSamplers)) return D3DERR_INVALIDCALL;
    if (textures_[stage] == texture) return D3D_OK;
    // Only this device's own textures can be bound.
    Texture* own = texture ? dynamic_cast<Texture*>(texture) : nullptr;
    if (texture && !own) return D3DERR_INVALIDCALL;
    bool wasBound = textures_[stage] != nullptr;
    Assign(textures_[stage], texture);
    glTextures_[stage] = own;
    if (stage == 0 && wasBound != (texture != nullptr)) keyDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (!texture || stage >= DWORD(kMaxSamplers)) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= DWORD(kMaxStages) || DWORD(type) >= kStageStateCount) return D3DERR_INVALIDCALL;
    if (stageStates_[stage][type] == value) return D3D_OK;
    stageStates_[stage][type] = value;
    if (stage == 0) keyDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= DWORD(kMaxStages) || DWORD(type) >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= DWORD(kMaxSamplers) || DWORD(type) >= D3DSAMP_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (samplerStates_[sampler][type] == value) return D3D_OK;
    samplerStates_[sampler][type] = value;
    samplerDirty_[sampler] = true;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value || sampler >= DWORD(kMaxSamplers) || DWORD(type) >= D3DSAMP_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL software)
{
    // A mixed device switches; the others accept only the processing they were made with.
    BOOL wanted = software ? TRUE : FALSE;
    if (!(behaviorFlags_ & D3DCREATE_MIXED_VERTEXPROCESSING))
        return wanted == softwareVertexProcessing_ ? D3D_OK : D3DERR_INVALIDCALL;
    softwareVertexProcessing_ = wanted;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    if (fvf == fvf_) return D3D_OK;
    FvfLayout layout;
    bool valid = DecodeFvf(fvf, &layout);
    if (!valid && fvf != 0) return D3DERR_INVALIDCALL;
    fvf_ = fvf;
    layout_ = layout;
    layoutValid_ = valid;
    keyDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer,
                                UINT offsetInBytes, UINT stride)
{
    VertexBuffer* own = vertexBuffer ? dynamic_cast<VertexBuffer*>(vertexBuffer) : nullptr;
    if (vertexBuffer && !own) return D3DERR_INVALIDCALL;
    // One stream carries the whole vertex in the fixed-function formats.
    if (stream != 0) return vertexBuffer ? D3DERR_INVALIDCALL : D3D_OK;
    Stream& slot = streams_[0];
    if (slot.buffer != own)
    {
        if (own) own->AddRef();
        if (slot.buffer) slot.buffer->Release();
        slot.buffer = own;
    }
    slot.offset = offsetInBytes;
    slot.stride = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vertexBuffer,
                                UINT* offsetInBytes, UINT* stride)
{
    if (!vertexBuffer || !offsetInBytes || !stride) return D3DERR_INVALIDCALL;
    if (stream != 0)
    {
        *vertexBuffer = nullptr;
        *offsetInBytes = 0;
        *stride = 0;
        return D3D_OK;
    }
    *vertexBuffer = streams_[0].buffer;
    if (*vertexBuffer) (*vertexBuffer)->AddRef();
    *offsetInBytes = streams_[0].offset;
    *stride = streams_[0].stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indexBuffer)
{
    IndexBuffer* own = indexBuffer ? dynamic_cast<IndexBuffer*>(indexBuffer) : nullptr;
    if (indexBuffer && !own) return D3DERR_INVALIDCALL;
    if (own == indices_) return D3D_OK;
    if (own) own->AddRef();
    if (indices_) indices_->Release();
    indices_ = own;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** indexBuffer)
{
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = indices_;
    if (indices_) indices_->AddRef();
    return D3D_OK;
}

} // namespace d3d9
