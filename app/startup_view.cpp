/*
 * Puts an avatar and a Direct3D 9 device into a fixed starting condition taken from constants and
 * tables, keeping no state between calls. ViewerApp::ApplyRenderStates sends the fixed states
 * before the user's own settings, and its capability check tries the texture formats in list
 * order.
 */
#include "app/startup_view.h"

#include "camera/camera.h"

namespace
{

struct FixedRenderState
{
    D3DRENDERSTATETYPE state;
    DWORD value;
};
constexpr FixedRenderState kFixedRenderStates[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},   {D3DRS_DITHERENABLE, 1}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_LIGHTING, 1},     {D3DRS_SPECULARENABLE, 1},
    {D3DRS_AMBIENT, 0x000D0D0D},
};
constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// The order matters, because the viewer takes the first format that the device accepts.
constexpr D3DFORMAT kTextureFormats[] = {D3DFMT_DXT3, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
                                         D3DFMT_X1R5G5B5};
constexpr D3DFORMAT kAlphaTextureFormats[] = {D3DFMT_DXT3, D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5,
                                              D3DFMT_A4R4G4B4};

} // namespace

void PlaceStartupAvatar(Avatar& avatar)
{
    avatar.SetCameraMode(kOrbitMode);
    avatar.gravity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    avatar.maxHorizontalSpeed = 0.0f;
    avatar.maxVerticalSpeed = 0.0f;
    avatar.friction = 0.0f;

    avatar.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, -45.0f));
    avatar.cameraLag = 0.0f;
    avatar.Rotate(25.0f, 145.0f, 0.0f);
    if (Camera* camera = avatar.GetCamera()) camera->SetFieldOfView(kStartupFieldOfView);
}

void ApplyFixedRenderStates(IDirect3DDevice9* device)
{
    for (const FixedRenderState& fixed : kFixedRenderStates)
        device->SetRenderState(fixed.state, fixed.value);
    // The vertex format has its own call and is not a render state, so it cannot join the table.
    device->SetFVF(kVertexFormat);
}

// The span points into constant arrays that last as long as the program, so callers may keep it.
std::span<const D3DFORMAT> ViewerTextureFormats(bool withAlpha)
{
    if (withAlpha) return kAlphaTextureFormats;
    return kTextureFormats;
}
