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

// The start value of the view, projection, world and texture matrices, copied into each of them by
// ResetState.
constexpr D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// Builds the light that LightEnable stores for an index that was never set: white diffuse,
// pointing along +Z. Members not assigned here stay zero from the empty initializer.
D3DLIGHT9 DefaultLight()
{
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

// Caps how far an index can grow the lights array, which is resized to index + 1. The highest
// index accepted is 4095.
constexpr DWORD kMaxLightIndex = 4096;

} // namespace

// Writes the defaults straight into the state, not through the setters, whose tests for an
// unchanged value would skip some marks, and then marks the state itself. It reads
// activeParameters for the depth and viewport defaults, so those must be filled in before the
// call.
void Device::ResetState()
{
    for (int i = 0; i < kMaxSamplers; ++i)
    {
        // A bare nullptr has a type of its own, so the cast gives Assign the pointer type of the
        // slot. glTextures holds the same binding as a Texture pointer and has to be cleared along
        // with it.
        Assign(textures[i], static_cast<IDirect3DBaseTexture9*>(nullptr));
        glTextures[i] = nullptr;
    }
    // The slot owns the reference taken in SetStreamSource. It is given back first, because the
    // next line overwrites the pointer.
    if (streams[0].buffer) streams[0].buffer->Release();
    streams[0] = Stream();
    if (currentIndices) currentIndices->Release();
    currentIndices = nullptr;
    currentFvf = 0;
    // SetFVF(0) returns early after this reset since the code already matches, so the flag must be
    // cleared here.
    fvfLayoutValid = false;
    inScene = false;

    // Direct3D's documented defaults.
    d3d9::RenderStates(renderStates, activeParameters.EnableAutoDepthStencil);

    for (int s = 0; s < kMaxSamplers; ++s)
    {
        d3d9::SamplerStates(samplerStates[s]);
        samplerDirty[s] = true;
    }
    for (int t = 0; t < kMaxStages; ++t)
    {
        d3d9::StageStates(DWORD(t), stageStates[t], kStageStateCount);
        textureTransforms[t] = kIdentity;
    }
    view = kIdentity;
    projection = kIdentity;
    for (D3DMATRIX& world : worldMatrices)
        world = kIdentity;
    // enabledLights holds indices into lights, so the two are emptied together.
    lights.clear();
    enabledLights.clear();
    activeLightCount = 0;
    currentMaterial = {};
    // Covers the whole back buffer with the full depth range: an 800 by 600 buffer gives 0, 0,
    // 800, 600, 0 to 1.
    currentViewport = {
        0, 0, activeParameters.BackBufferWidth, activeParameters.BackBufferHeight, 0.0f, 1.0f};

    rasterDirty = true;
    keyDirty = true;
    // The serials count on and don't return to zero, so a value remembered from before the reset
    // doesn't match the new one.
    ++transformSerial;
    ++projectionSerial;
    ++viewportSerial;
    ++materialSerial;
    ++lightSerial;
    ++miscSerial;
    paletteDirtyBegin = 0;
    paletteDirtyEnd = kPaletteSize;
    shadow.valid = false;
}

// Widens the half-open range [begin, end) of palette entries waiting to be sent. There is one
// range, so entries between two changes are included: [2, 3) followed by [7, 8) becomes [2, 8).
void Device::MarkPaletteDirty(int begin, int end)
{
    // An empty range is replaced, not merged. Merging [5, 6) into an empty [0, 0) would give [0,
    // 6) and mark five entries for nothing.
    if (paletteDirtyBegin >= paletteDirtyEnd)
    {
        paletteDirtyBegin = begin;
        paletteDirtyEnd = end;
    }
    else
    {
        paletteDirtyBegin = std::min(paletteDirtyBegin, begin);
        paletteDirtyEnd = std::max(paletteDirtyEnd, end);
    }
}

// Finds the matrix that the state number names, stores the new value and marks what depends on it.
// An unknown number is refused before anything changes.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix) return D3DERR_INVALIDCALL;
    D3DMATRIX* slot = nullptr;
    DWORD index = DWORD(state);
    // Texture and world matrices are numbered in runs, so the offset from the first number is the
    // array index: D3DTS_WORLD + 2 is worldMatrices[2].
    if (index == D3DTS_VIEW)
        slot = &view;
    else if (index == D3DTS_PROJECTION)
        slot = &projection;
    else if (index >= D3DTS_TEXTURE0 && index < D3DTS_TEXTURE0 + kMaxStages)
        slot = &textureTransforms[index - D3DTS_TEXTURE0];
    else if (index >= D3DTS_WORLD && index < D3DTS_WORLD + kWorldMatrixCount)
        slot = &worldMatrices[index - D3DTS_WORLD];
    else
        return D3DERR_INVALIDCALL;
    if (index >= D3DTS_WORLD)
    {
        // The palette holds every entry up to the highest one set, even to its old value.
        const int world = int(index - D3DTS_WORLD);
        // This must come before the test for an unchanged matrix: setting an identity over an
        // identity changes no value but still extends the palette. With paletteUsed at 1, setting
        // world 3 marks [1, 4), which takes in the skipped entries 1 and 2, and paletteUsed
        // becomes 4.
        if (world >= paletteUsed)
        {
            MarkPaletteDirty(paletteUsed, world + 1);
            paletteUsed = world + 1;
        }
    }
    // The comparison is by bytes, so 0.0 and -0.0 count as different, which costs only a repeated
    // update.
    if (std::memcmp(slot, matrix, sizeof(D3DMATRIX)) == 0) return D3D_OK;
    *slot = *matrix;
    if (index == D3DTS_VIEW)
    {
        // Camera-space lights and every palette entry depend on the view.
        ++transformSerial;
        ++lightSerial;
        paletteDirtyBegin = 0;
        paletteDirtyEnd = kPaletteSize;
    }
    else if (index == D3DTS_PROJECTION)
    {
        ++projectionSerial;
    }
    else if (index >= D3DTS_WORLD)
    {
        int world = int(index - D3DTS_WORLD);
        // World matrices 0 to 3 also count for transformSerial, while higher ones touch the
        // palette alone. World 2 raises the serial and marks [2, 3); world 9 only marks [9, 10).
        if (world < 4) ++transformSerial;
        MarkPaletteDirty(world, world + 1);
    }
    return D3D_OK;
}

// Accepts the same number ranges as SetTransform; a range added to one must be added to the other.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix) return D3DERR_INVALIDCALL;
    DWORD index = DWORD(state);
    if (index == D3DTS_VIEW)
        *matrix = view;
    else if (index == D3DTS_PROJECTION)
        *matrix = projection;
    else if (index >= D3DTS_TEXTURE0 && index < D3DTS_TEXTURE0 + kMaxStages)
        *matrix = textureTransforms[index - D3DTS_TEXTURE0];
    else if (index >= D3DTS_WORLD && index < D3DTS_WORLD + kWorldMatrixCount)
        *matrix = worldMatrices[index - D3DTS_WORLD];
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport)
{
    // The offset is tested first so that the unsigned subtraction can't wrap. Testing X + Width
    // instead could wrap: 700 + 4294967040 comes to 444 and would pass for an 800 wide buffer.
    // With X at 700 the widest viewport accepted there is 100.
    if (!viewport || viewport->Width == 0 || viewport->Height == 0 ||
        viewport->X > activeParameters.BackBufferWidth ||
        viewport->Width > activeParameters.BackBufferWidth - viewport->X ||
        viewport->Y > activeParameters.BackBufferHeight ||
        viewport->Height > activeParameters.BackBufferHeight - viewport->Y)
        return D3DERR_INVALIDCALL;
    if (std::memcmp(&currentViewport, viewport, sizeof(D3DVIEWPORT9)) == 0) return D3D_OK;
    currentViewport = *viewport;
    rasterDirty = true;
    ++viewportSerial;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = currentViewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    if (std::memcmp(&currentMaterial, material, sizeof(D3DMATERIAL9)) == 0) return D3D_OK;
    currentMaterial = *material;
    ++materialSerial;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material) return D3DERR_INVALIDCALL;
    *material = currentMaterial;
    return D3D_OK;
}

// Rebuilds lightTypes from enabledLights, which is in the order of enabling, not of index:
// enabling light 5 and then light 2 puts the type of 5 first. Lights past kMaxLights stay enabled
// but uncounted, and move up when an earlier one is disabled. Entries of lightTypes beyond
// activeLightCount are stale.
void Device::UpdateLightList()
{
    int count = std::min(int(enabledLights.size()), kMaxLights);
    for (int i = 0; i < count; ++i)
        lightTypes[i] = std::uint8_t(lights[enabledLights[i]].light.Type);
    activeLightCount = count;
    ++lightSerial;
    keyDirty = true;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // The point, spot and directional types are numbered 1 to 3, so two comparisons cover them.
    if (!light || index >= kMaxLightIndex || light->Type < D3DLIGHT_POINT ||
        light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // Setting light 7 in an empty array makes eight slots, and 0 to 6 remain unset. The reference
    // below is taken after the resize, which may move the storage.
    if (index >= lights.size()) lights.resize(index + 1);
    LightSlot& slot = lights[index];
    if (slot.set && std::memcmp(&slot.light, light, sizeof(D3DLIGHT9)) == 0) return D3D_OK;
    // Worked out before the slot is overwritten, while the old type is still there.
    bool typeChanged = !slot.set || slot.light.Type != light->Type;
    slot.light = *light;
    slot.set = true;
    // A disabled light needs no mark, since LightEnable calls UpdateLightList when it is switched
    // on.
    if (slot.enabled)
    {
        // A new type has to reach lightTypes and the key, so the list is rebuilt. A change of
        // colour or position, for example, only raises the serial.
        if (typeChanged)
            UpdateLightList();
        else
            ++lightSerial;
    }
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    // A slot that exists only because a higher index was used is still unset and is refused.
    if (!light || index >= lights.size() || !lights[index].set) return D3DERR_INVALIDCALL;
    *light = lights[index].light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable)
{
    if (index >= kMaxLightIndex) return D3DERR_INVALIDCALL;
    if (index >= lights.size()) lights.resize(index + 1);
    LightSlot& slot = lights[index];
    // Enabling a light that was never set gives it the default light.
    if (!slot.set)
    {
        // This happens for a disable call too, so afterwards GetLight succeeds for that index.
        slot.light = DefaultLight();
        slot.set = true;
    }
    bool wanted = enable != FALSE;
    // Returning here keeps each index in enabledLights at most once, and in step with the enabled
    // flag. The erase below relies on that: its search has to find the index.
    if (slot.enabled == wanted) return D3D_OK;
    slot.enabled = wanted;
    if (wanted)
        enabledLights.push_back(index);
    else
        enabledLights.erase(std::find(enabledLights.begin(), enabledLights.end(), index));
    UpdateLightList();
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable)
{
    if (!enable || index >= lights.size() || !lights[index].set) return D3DERR_INVALIDCALL;
    *enable = lights[index].enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The cast makes the test unsigned, so one upper bound is enough before the value is used as
    // an index.
    if (DWORD(state) >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    if (renderStates[state] == value) return D3D_OK;
    renderStates[state] = value;
    // Sorts the changed state by what it affects. For the alpha test, the switch and the
    // comparison function mark the key, while the reference value only raises miscSerial. States
    // not listed are just stored.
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
        rasterDirty = true;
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
        keyDirty = true;
        break;
    case D3DRS_AMBIENT:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF:
        ++miscSerial;
        break;
    default:
        break;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || DWORD(state) >= D3DRS_STATE_COUNT) return D3DERR_INVALIDCALL;
    *value = renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= DWORD(kMaxSamplers)) return D3DERR_INVALIDCALL;
    if (textures[stage] == texture) return D3D_OK;
    // Only this device's own textures can be bound.
    Texture* own = texture ? dynamic_cast<Texture*>(texture) : nullptr;
    if (texture && !own) return D3DERR_INVALIDCALL;
    // Read before Assign replaces the pointer, for the comparison below.
    bool wasBound = textures[stage] != nullptr;
    Assign(textures[stage], texture);
    glTextures[stage] = own;
    // Only a change between no texture and some texture on stage 0 marks the key; swapping one
    // texture for another does not.
    if (stage == 0 && wasBound != (texture != nullptr)) keyDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (!texture || stage >= DWORD(kMaxSamplers)) return D3DERR_INVALIDCALL;
    *texture = textures[stage];
    // The caller receives a reference of its own and must release it.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= DWORD(kMaxStages) || DWORD(type) >= kStageStateCount) return D3DERR_INVALIDCALL;
    if (stageStates[stage][type] == value) return D3D_OK;
    stageStates[stage][type] = value;
    // Only stage 0 feeds the key; values for the other stages are stored and can be read back.
    if (stage == 0) keyDirty = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= DWORD(kMaxStages) || DWORD(type) >= kStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= DWORD(kMaxSamplers) || DWORD(type) >= D3DSAMP_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (samplerStates[sampler][type] == value) return D3D_OK;
    samplerStates[sampler][type] = value;
    // Marks are kept per sampler, so a change to one leaves the others alone.
    samplerDirty[sampler] = true;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value || sampler >= DWORD(kMaxSamplers) || DWORD(type) >= D3DSAMP_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = samplerStates[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL software)
{
    // A mixed device switches; the others accept only the processing they were made with.
    BOOL wanted = software ? TRUE : FALSE;
    // The request was reduced to TRUE or FALSE first, so any nonzero value compares equal to a
    // stored TRUE.
    if (!(creationFlags & D3DCREATE_MIXED_VERTEXPROCESSING))
        return wanted == softwareVertexProcessing ? D3D_OK : D3DERR_INVALIDCALL;
    softwareVertexProcessing = wanted;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf)
{
    if (fvf == currentFvf) return D3D_OK;
    // Decoded into a local, so a refused format leaves the current one untouched.
    FvfLayout layout;
    bool valid = DecodeFvf(fvf, &layout);
    // Zero is accepted even when it doesn't decode: it means no format is set, and fvfLayoutValid
    // records whether the layout can be used.
    if (!valid && fvf != 0) return D3DERR_INVALIDCALL;
    currentFvf = fvf;
    fvfLayout = layout;
    fvfLayoutValid = valid;
    keyDirty = true;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf)
{
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = currentFvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vertexBuffer,
                                UINT offsetInBytes, UINT stride)
{
    // The type is checked before the stream number, so a foreign buffer is refused on every
    // stream.
    VertexBuffer* own = vertexBuffer ? dynamic_cast<VertexBuffer*>(vertexBuffer) : nullptr;
    if (vertexBuffer && !own) return D3DERR_INVALIDCALL;
    // One stream carries the whole vertex in the fixed-function formats.
    if (stream != 0) return vertexBuffer ? D3DERR_INVALIDCALL : D3D_OK;
    Stream& slot = streams[0];
    // The slot owns one reference to its buffer. Binding the same buffer again leaves the count
    // alone and only updates the offset and stride below.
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
    // Other streams can only be set to null, so they read back as empty.
    if (stream != 0)
    {
        *vertexBuffer = nullptr;
        *offsetInBytes = 0;
        *stride = 0;
        return D3D_OK;
    }
    *vertexBuffer = streams[0].buffer;
    if (*vertexBuffer) (*vertexBuffer)->AddRef();
    *offsetInBytes = streams[0].offset;
    *stride = streams[0].stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indexBuffer)
{
    IndexBuffer* own = indexBuffer ? dynamic_cast<IndexBuffer*>(indexBuffer) : nullptr;
    if (indexBuffer && !own) return D3DERR_INVALIDCALL;
    if (own == currentIndices) return D3D_OK;
    // The new buffer is held before the old one is let go; either may be null.
    if (own) own->AddRef();
    if (currentIndices) currentIndices->Release();
    currentIndices = own;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** indexBuffer)
{
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = currentIndices;
    // As with textures and streams, the returned pointer carries a reference that the caller must
    // release.
    if (currentIndices) currentIndices->AddRef();
    return D3D_OK;
}

} // namespace d3d9
