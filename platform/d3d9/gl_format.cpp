/*
 * Translates Direct3D formats into the GL formats, transfer types and byte sizes used to create
 * and fill storage. FindTextureFormat picks a row from one of three constant tables according to
 * what the GL offers, and LevelPitch and LevelRows turn that row into the memory layout of a mip
 * level. The other functions are plain lookups for back buffers and depth buffers, where 0 or
 * false is the answer for a format they do not list.
 */
#include "platform/d3d9/internal/gl_format.h"

#include <cstddef>

namespace d3d9
{
namespace
{

// Direct3D's ARGB layouts are little-endian words: A8R8G8B8 is the bytes B, G, R, A in memory.
const TextureFormat kTextureFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, true},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, false},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, true},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0, false},
};

// Blocks go to GL as they are, so the upload format and type stay 0. DXT2 and DXT4 have the block
// layouts of DXT3 and DXT5 and share their storage.
const TextureFormat kCompressedFormats[] = {
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, false},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false},
};

// GL gets RGBA8 texels here, but bytesPerBlock stays 16, so locks and pitches still follow the
// Direct3D block layout.
const TextureFormat kDecodedFormats[] = {
    {D3DFMT_DXT2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 16, false, true},
    {D3DFMT_DXT3, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, 16, false, true},
};

template <std::size_t N>
const TextureFormat* Find(const TextureFormat (&table)[N], D3DFORMAT format)
{
    for (const TextureFormat& entry : table)
        if (entry.format == format) return &entry;
    return nullptr;
}

} // namespace

const TextureFormat* FindTextureFormat(D3DFORMAT format, const GlProbe& gl)
{
    if (const TextureFormat* plain = Find(kTextureFormats, format)) return plain;
    // This test comes before the decoded table, so without S3TC even the formats that would be
    // decoded are refused.
    if (!gl.s3tc) return nullptr;
    if (gl.softwareRasteriser)
        if (const TextureFormat* decoded = Find(kDecodedFormats, format)) return decoded;
    return Find(kCompressedFormats, format);
}

UINT LevelPitch(const TextureFormat& format, UINT width)
{
    // Partial blocks count as whole ones: a DXT1 level 5 wide has (5 + 3) / 4 = 2 blocks, so 16
    // bytes. An R5G6B5 level of that width has 10, with no padding.
    if (format.bytesPerBlock) return ((width + 3) / 4) * format.bytesPerBlock;
    return width * format.bytesPerPixel;
}

UINT LevelRows(const TextureFormat& format, UINT height)
{
    return format.bytesPerBlock ? (height + 3) / 4 : height;
}

GLenum BackBufferStorage(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8:
        return GL_RGB8;
    case D3DFMT_A8R8G8B8:
        return GL_RGBA8;
    case D3DFMT_R5G6B5:
        return GL_RGB565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return GL_RGB5_A1;
    default:
        return 0;
    }
}

GLenum DepthStencilStorage(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_D16:
        return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8:
        return GL_DEPTH_COMPONENT24;
    case D3DFMT_D24S8:
        return GL_DEPTH24_STENCIL8;
    case D3DFMT_D32:
        return GL_DEPTH_COMPONENT32;
    default:
        return 0;
    }
}

bool DepthHasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D24S8;
}

UINT FormatBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 16;
    default:
        return 0;
    }
}

} // namespace d3d9
