// What the viewer shows before the user changes anything: the start-up camera, the fixed render
// states and the default filters. The tools call the same functions, so that their pictures are
// the viewer's by construction.
#pragma once

#include "camera/avatar.h"
#include "platform/d3d9/d3d9.h"

#include <span>

// The render settings a user can change from the menu, at their start-up values.
inline constexpr DWORD kDefaultFillMode = D3DFILL_SOLID;
inline constexpr DWORD kDefaultFilter = D3DTEXF_LINEAR; // minification, magnification and mip
inline constexpr UINT kDefaultAnisotropy = 1;
inline constexpr float kStartupFieldOfView = 70.0f;

// The start-up camera: orbiting the origin from 45 units, pitched 25 and turned 145 degrees, with
// the avatar's own motion off.
void PlaceStartupAvatar(Avatar& avatar);

// The states the viewer sets on every device and never changes: depth, dithering, Gouraud shading,
// counter-clockwise culling, lighting with specular, a dim ambient, and the vertex format.
void ApplyFixedRenderStates(IDirect3DDevice9* device);

// The texture formats the viewer loads textures into, best first (with alpha or without).
std::span<const D3DFORMAT> ViewerTextureFormats(bool withAlpha);
