// How each Direct3D format is stored in OpenGL: textures, back buffers and depth-stencil buffers.
// Internal to the Direct3D layer (platform/d3d9).
#pragma once

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/internal/gl_probe.h"

#include <epoxy/gl.h>

#include <array>

namespace d3d9
{

// A D3DCOLOR (A8R8G8B8) as the red, green, blue and alpha floats GL takes.
inline std::array<float, 4> ColorToFloat4(D3DCOLOR color)
{
    return {float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
            float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f};
}

struct TextureFormat
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    GLenum internalFormat = 0;
    GLenum uploadFormat = 0; // client format of an uncompressed upload
    GLenum uploadType = 0;
    UINT bytesPerPixel = 0;  // 0 for the block-compressed formats
    UINT bytesPerBlock = 0;  // 4x4 block size of the compressed formats
    bool alphaIsOne = false; // the X formats: the unused bits read as opaque
    // Stored in GL as RGBA8, the blocks decoded on upload (uploadFormat and uploadType then
    // describe the decoded pixels): the application still sees the blocks.
    bool decodedOnUpload = false;
};

// How the GL stores textures of the format, or none; the block formats only when it has S3TC. A
// software rasteriser, which samples DXT2 and DXT3 blocks far more slowly than plain pixels, is
// given those decoded.
const TextureFormat* FindTextureFormat(D3DFORMAT format, const GlProbe& gl);

// Bytes of one row of a level (a row of 4x4 blocks for the compressed formats) and its row count.
UINT LevelPitch(const TextureFormat& format, UINT width);
UINT LevelRows(const TextureFormat& format, UINT height);

// Colour buffers a back buffer may have: the GL renderbuffer format, or 0.
GLenum BackBufferStorage(D3DFORMAT format);
// Depth-stencil buffers: the GL renderbuffer format, or 0.
GLenum DepthStencilStorage(D3DFORMAT format);
bool DepthHasStencil(D3DFORMAT format);
// Bits per pixel of a display or back-buffer format (16 or 32), or 0.
UINT FormatBits(D3DFORMAT format);

} // namespace d3d9
