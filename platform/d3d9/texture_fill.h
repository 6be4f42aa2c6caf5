// Filling a texture level without a lock's copy: a loader that has a whole level at hand gives
// it to one of the device's own textures in one call, with the level's pixels already decoded
// when the device keeps the format's blocks decoded; any other texture goes through a lock.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3d9
{

// Whether the device's textures of the format hold their blocks decoded to RGBA, so that a
// loader may decode them itself (with DecodeS3tcLevel) on any thread and hand both over.
bool KeepsBlocksDecoded(IDirect3DDevice9* device, D3DFORMAT format);

// Has the device make the storage of every level of one of its own textures now, so that the
// levels filled later only copy their pixels; a level never filled still reads as zero data.
void ReserveTextureStorage(IDirect3DTexture9* texture);

// Writes the whole level: `data` is what a lock of the level would then read, rows `pitch` bytes
// apart; `decoded` (or null) the level as DecodeS3tcLevel makes it from data, used by a texture
// that keeps its blocks decoded.
HRESULT FillTextureLevel(IDirect3DTexture9* texture, UINT level, const std::uint8_t* data,
                         std::size_t pitch, const std::uint8_t* decoded);
// The same with the bytes taken over (data left empty) when they are laid out as one of the
// device's own textures keeps the level.
HRESULT FillTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<std::uint8_t>&& data,
                         std::size_t pitch, const std::uint8_t* decoded);

} // namespace d3d9
