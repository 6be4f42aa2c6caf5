// File > Save Picture: the frame just drawn (the device's back buffer, so neither the menu bar
// nor the overlays) as a PNG named by the time, in the pictures folder.
#include "app/viewer_app.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// $XDG_PICTURES_DIR, else ~/Pictures, else the current folder; each only when it is a folder.
fs::path PicturesFolder()
{
    std::error_code error;
    // The overloads taking an error code are used so that an unreadable folder counts as no folder
    // instead of throwing.
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR");
        pictures && *pictures && fs::is_directory(pictures, error))
        return pictures;
    if (const char* home = std::getenv("HOME"); home && *home)
        if (const fs::path folder = fs::path(home) / "Pictures"; fs::is_directory(folder, error))
            return folder;
    // On failure this is an empty path, which makes the picture's name relative.
    return fs::current_path(error);
}

// morlith-YYYYMMDD-HHMMSS.png, with -2, -3... when that name is taken.
fs::path PictureName(const fs::path& folder)
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    // The stamp takes 23 characters and the ending zero, so 32 bytes are enough for a four-digit
    // year.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "morlith-%Y%m%d-%H%M%S", &local);
    std::error_code error;
    fs::path path = folder / (std::string(stamp) + ".png");
    // The stamp counts whole seconds, so a second picture within the same second finds its name
    // taken and gets "-2". The limit on n keeps the search finite.
    for (int n = 2; fs::exists(path, error) && n < 100; ++n)
        path = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
    return path;
}

// One pixel of a back-buffer format as 8-bit red, green and blue; false for other formats.
bool ToRgb(D3DFORMAT format, const std::uint8_t* from, std::uint8_t* to)
{
    switch (format)
    {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        // These formats are little-endian 32-bit values, so the bytes lie in memory as blue,
        // green, red and then alpha or padding, which is dropped.
        to[0] = from[2], to[1] = from[1], to[2] = from[0];
        return true;
    case D3DFMT_R5G6B5:
    {
        // The two bytes are joined low byte first. Scaling by 255/31 and 255/63 maps the full
        // range: red 31 becomes 255, and green 32 becomes 32 * 255 / 63 = 129.
        const unsigned v = unsigned(from[0]) | unsigned(from[1]) << 8;
        to[0] = std::uint8_t((v >> 11 & 31) * 255 / 31);
        to[1] = std::uint8_t((v >> 5 & 63) * 255 / 63);
        to[2] = std::uint8_t((v & 31) * 255 / 31);
        return true;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    {
        // All three colours have five bits here, so red starts at bit 10 and the top bit is
        // ignored.
        const unsigned v = unsigned(from[0]) | unsigned(from[1]) << 8;
        to[0] = std::uint8_t((v >> 10 & 31) * 255 / 31);
        to[1] = std::uint8_t((v >> 5 & 31) * 255 / 31);
        to[2] = std::uint8_t((v & 31) * 255 / 31);
        return true;
    }
    default:
        return false;
    }
}

// The back buffer as top-down RGB rows; false when it cannot be read.
bool ReadFrame(IDirect3DDevice9* device, std::vector<std::uint8_t>& rgb, UINT& width, UINT& height)
{
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) return false;
    D3DSURFACE_DESC desc = {};
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format, hence the
    // description is read first. The chain stops at the first failure, which may leave copy null.
    bool read = SUCCEEDED(backBuffer->GetDesc(&desc)) &&
                SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                              D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
                SUCCEEDED(device->GetRenderTargetData(backBuffer, copy));
    backBuffer->Release();
    D3DLOCKED_RECT locked = {};
    if (read && SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        // Any other format is counted as two bytes, which does no harm: ToRgb refuses the first
        // pixel and ends both loops.
        const UINT bytesPerPixel =
            desc.Format == D3DFMT_X8R8G8B8 || desc.Format == D3DFMT_A8R8G8B8 ? 4 : 2;
        width = desc.Width;
        height = desc.Height;
        rgb.resize(std::size_t(width) * height * 3);
        const auto* bytes = static_cast<const std::uint8_t*>(locked.pBits);
        // Source rows are found by Pitch, which may be larger than the pixels of a row need, while
        // the output is packed. In a picture 3 wide, pixel x 1, y 2 is written at (2 * 3 + 1) * 3
        // = 21.
        for (UINT y = 0; read && y < height; ++y)
            for (UINT x = 0; read && x < width; ++x)
                read = ToRgb(desc.Format,
                             bytes + std::size_t(y) * UINT(locked.Pitch) + x * bytesPerPixel,
                             &rgb[(std::size_t(y) * width + x) * 3]);
        copy->UnlockRect();
    }
    else
        read = false;
    // Released apart from the read result, because the copy can exist even though a later step
    // failed.
    if (copy) copy->Release();
    return read;
}

bool WritePng(const fs::path& path, const std::vector<std::uint8_t>& rgb, UINT width, UINT height)
{
    // The simplified libpng interface wants the structure zeroed and its version set before the
    // call. The row stride of 0 lets libpng work it out from the width, which fits the packed rows
    // of ReadFrame.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    const bool written =
        png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

} // namespace

// Returns the path of the written picture, or an empty string on failure; either way the user gets
// a status message.
std::string ViewerApp::SavePicture()
{
    std::vector<std::uint8_t> rgb;
    UINT width = 0, height = 0;
    if (!device || !ReadFrame(device, rgb, width, height))
    {
        ShowStatus("The picture could not be read");
        return {};
    }
    const fs::path path = PictureName(PicturesFolder());
    if (!WritePng(path, rgb, width, height))
    {
        std::error_code error;
        // A failed write may leave part of a file, so it is removed. The separate error code keeps
        // a failed removal from throwing.
        fs::remove(path, error);
        ShowStatus("The picture could not be written to " + path.parent_path().string());
        return {};
    }
    ShowStatus("Saved " + path.string());
    return path.string();
}
