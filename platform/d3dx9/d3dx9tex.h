// D3DX texture loading: a texture of the device made from an image file (BMP, PNG, JPEG, TGA,
// GIF, PSD, HDR, PNM or DDS), resized, converted to the requested format and given its mip levels.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <string>
#include <vector>

// "Take this from the file" and "choose for me" values of the size, level and format arguments.
inline constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
inline constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
inline constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;
inline constexpr D3DFORMAT D3DFMT_FROM_FILE = static_cast<D3DFORMAT>(0xFFFFFFFDu);

// Image filters (the low byte) and their modifiers.
inline constexpr DWORD D3DX_FILTER_NONE = 1;
inline constexpr DWORD D3DX_FILTER_POINT = 2;
inline constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
inline constexpr DWORD D3DX_FILTER_BOX = 5;

// Results of the texture operations.
inline constexpr HRESULT D3DXERR_INVALIDDATA = MakeHresult(0x88760B59u);

enum D3DXIMAGE_FILEFORMAT : DWORD
{
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_HDR = 7,
};

// What the file held.
struct D3DXIMAGE_INFO
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// A texture from the image file at srcFile (a Windows-style path is mapped to this system's
// files; a name whose folders do not exist is looked up in the deepest folder of the path that
// does). width and height 0 or D3DX_DEFAULT take the file's size rounded up to a power of two,
// D3DX_DEFAULT_NONPOW2 the file's size exactly; mipLevels 0 or D3DX_DEFAULT asks for the full
// chain; format D3DFMT_UNKNOWN keeps the file's. filter (D3DX_DEFAULT: triangle) resizes the
// image, mipFilter (D3DX_DEFAULT: box) makes the lower levels. Pixels equal to a non-zero
// colorKey (as A8R8G8B8) become transparent black. srcInfo receives what the file held; palette
// is not used. A missing, truncated or corrupt file, or one larger than the device's largest
// texture, fails with D3DXERR_INVALIDDATA (the reason: d3dx::LastFailureReason()).
// Within a d3dx::TextureBudget, a texture that would pass what is left of the budget is
// made smaller, a mip level at a time, until it fits.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* srcFile, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                     IDirect3DTexture9** texture);

namespace d3dx
{

// Decoded texture memory (8-bit RGBA, all levels) the textures of one load may take together.
inline constexpr uint64_t defaultLoadBudget = 512ull << 20;

// While it lives, textures made on this thread share `bytes` of decoded memory.
class TextureBudget
{
public:
    explicit TextureBudget(uint64_t bytes = defaultLoadBudget);
    ~TextureBudget();
    TextureBudget(const TextureBudget&) = delete;
    TextureBudget& operator=(const TextureBudget&) = delete;

    uint64_t Remaining() const { return remaining; }
    // Takes what a texture of these levels needs, halving it while it does not fit; the
    // halvings made.
    uint32_t Charge(uint32_t& width, uint32_t& height, uint32_t levels);

private:
    uint64_t remaining;
    TextureBudget* outer;
};

// Why the last texture load on this thread failed, in one line ("" after a success).
const std::string& LastFailureReason();

// One file of a batch and what became of it.
struct TextureFileLoad
{
    std::string file;
    IDirect3DTexture9* texture = nullptr;
    HRESULT result = D3DERR_INVALIDCALL;
    std::string reason; // empty when loaded
};

// D3DXCreateTextureFromFileExA for several files with the same arguments: the files are decoded
// and converted in parallel, the textures made in order; the results equal loading them one by
// one.
void CreateTexturesFromFiles(IDirect3DDevice9* device, std::vector<TextureFileLoad>& loads,
                             UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey);

} // namespace d3dx
