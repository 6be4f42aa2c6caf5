// D3DXCreateTextureFromFileExA: find the file, decode it, size it, convert it and fill every
// level of a new texture.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/pixel_formats.h"
#include "platform/d3dx9/texture/resample.h"
#include "platform/d3dx9/texture/texture_image.h"
#include "platform/host/path_mapping.h"
#include "platform/host/whole_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace d3dx_texture
{
namespace
{

bool IsFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.empty() ? "." : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file a texture name stands for. Names written elsewhere often carry folders of another
// machine ("C:\art\wall.tga" after the model's folder): then the base name is looked up in the
// deepest folder of the path that exists here.
std::string FindImageFile(const char* path)
{
    std::string mapped = host::MapPath(path);
    if (IsFile(mapped)) return mapped;
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    size_t cut = slashed.rfind('/');
    if (cut == std::string::npos) return mapped;
    const std::string base = slashed.substr(cut + 1);
    while (cut != std::string::npos)
    {
        const std::string folder = slashed.substr(0, cut);
        const std::string mappedFolder = folder.empty() ? "/" : host::MapPath(folder.c_str());
        if (IsFolder(mappedFolder)) return host::MapPath((mappedFolder + "/" + base).c_str());
        cut = cut == 0 ? std::string::npos : slashed.rfind('/', cut - 1);
    }
    return host::MapPath(base.c_str());
}

uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t p = 1;
    while (p < value && p < 0x80000000u)
        p *= 2;
    return p;
}

uint32_t ChosenSide(UINT requested, uint32_t fromFile)
{
    if (requested == 0 || requested == D3DX_DEFAULT) return RoundUpToPowerOfTwo(fromFile);
    if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return fromFile;
    return requested;
}

void ApplyColourKey(RgbaImage& image, D3DCOLOR key)
{
    const uint8_t a = uint8_t(key >> 24), r = uint8_t(key >> 16), g = uint8_t(key >> 8);
    const uint8_t b = uint8_t(key);
    for (size_t i = 0; i < image.pixels.size(); i += 4)
    {
        uint8_t* p = &image.pixels[i];
        if (p[0] == r && p[1] == g && p[2] == b && p[3] == a) std::memset(p, 0, 4);
    }
}

HRESULT FillLevel(IDirect3DTexture9* texture, UINT level, D3DFORMAT format, const RgbaImage& image,
                  const std::vector<uint8_t>* stored)
{
    D3DLOCKED_RECT locked{};
    const HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
    if (hr < 0) return hr;
    auto* out = static_cast<uint8_t*>(locked.pBits);
    if (stored)
    {
        // copy the stored rows (or block rows) unchanged
        const size_t rowBytes = RowBytes(format, image.width);
        for (uint32_t row = 0; row < RowCount(format, image.height); ++row)
            std::memcpy(out + size_t(row) * locked.Pitch, stored->data() + row * rowBytes,
                        rowBytes);
    }
    else
    {
        EncodeLevel(image, format, out, size_t(locked.Pitch));
    }
    return texture->UnlockRect(level);
}

} // namespace
} // namespace d3dx_texture

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* srcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                     IDirect3DTexture9** texture)
{
    using namespace d3dx_texture;
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !srcFile) return D3DERR_INVALIDCALL;

    // read and decode the file
    host::FileContents bytes;
    if (!host::ReadWholeFile(FindImageFile(srcFile).c_str(), bytes)) return D3DXERR_INVALIDDATA;
    SourceImage source;
    if (!DecodeImage(bytes.data(), bytes.size(), source) || source.levels.empty())
        return D3DXERR_INVALIDDATA;
    const RgbaImage& top = source.levels[0];
    if (srcInfo)
    {
        *srcInfo = D3DXIMAGE_INFO{top.width,
                                  top.height,
                                  1,
                                  UINT(source.levels.size()),
                                  source.format,
                                  D3DRTYPE_TEXTURE,
                                  D3DXIMAGE_FILEFORMAT(source.fileFormat)};
    }

    // size, level count and format of the texture
    uint32_t w = ChosenSide(width, top.width), h = ChosenSide(height, top.height);
    D3DCAPS9 caps{};
    if (device->GetDeviceCaps(&caps) >= 0)
    {
        while (caps.MaxTextureWidth && w > caps.MaxTextureWidth)
            w = std::max(1u, w / 2);
        while (caps.MaxTextureHeight && h > caps.MaxTextureHeight)
            h = std::max(1u, h / 2);
    }
    uint32_t fullChain = 1;
    for (uint32_t side = std::max(w, h); side > 1; side /= 2)
        ++fullChain;
    uint32_t levels = mipLevels;
    if (levels == 0 || levels == D3DX_DEFAULT) levels = fullChain;
    if (levels == D3DX_FROM_FILE) levels = uint32_t(source.levels.size());
    levels = std::clamp(levels, 1u, fullChain);
    D3DFORMAT target = format;
    if (target == D3DFMT_UNKNOWN || target == D3DFMT_FROM_FILE) target = source.format;
    if (!CanEncode(target)) target = D3DFMT_A8R8G8B8;
    const DWORD imageFilter = filter == D3DX_DEFAULT ? D3DX_FILTER_TRIANGLE : filter;
    const DWORD levelFilter = mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter;

    IDirect3DTexture9* made = nullptr;
    HRESULT hr = device->CreateTexture(w, h, levels, usage, target, pool, &made, nullptr);
    if (hr < 0 || !made) return hr < 0 ? hr : D3DERR_INVALIDCALL;

    // level by level: the file's own level when it has the right size, else one made from above
    RgbaImage current;
    for (uint32_t level = 0; level < levels && hr >= 0; ++level)
    {
        const uint32_t lw = std::max(1u, w >> level), lh = std::max(1u, h >> level);
        const bool fromFile = level < source.levels.size() && source.levels[level].width == lw &&
                              source.levels[level].height == lh;
        if (level == 0)
        {
            current = top;
            if (colorKey) ApplyColourKey(current, colorKey);
            current = Resize(current, lw, lh, imageFilter);
        }
        else if (fromFile)
        {
            current = source.levels[level];
            if (colorKey) ApplyColourKey(current, colorKey);
        }
        else
        {
            current = NextMipLevel(current, levelFilter);
        }
        const bool copyStored =
            fromFile && !colorKey && level < source.storedLevels.size() && source.format == target;
        hr = FillLevel(made, level, target, current,
                       copyStored ? &source.storedLevels[level] : nullptr);
    }
    if (hr < 0)
    {
        made->Release();
        return hr;
    }
    *texture = made;
    return D3D_OK;
}
