/*
 * Helpers that turn what an off-screen device drew into colours a test can compare. A test gets a
 * device from MakeDevice, draws, and passes it to ReadPicture, which copies the back buffer into a
 * Picture of four bytes per pixel. Single pixels then go through At to ColorNear, while Count
 * scans the whole picture. A failed read gives a 0 x 0 picture, so At returns -1 in each channel
 * and Count returns 0.
 */
#include "tests/support/device/test_device.h"

#include <cstdlib>

namespace testdevice
{

Rgba FromD3dColor(D3DCOLOR color)
{
    // 0x80FF4000 gives r 255, g 64, b 0, a 128.
    return {int((color >> 16) & 0xFF), int((color >> 8) & 0xFF), int(color & 0xFF),
            int(color >> 24)};
}

Rgba Picture::At(UINT x, UINT y) const
{
    // No byte reads as -1, so a position outside differs from real black.
    if (x >= width || y >= height) return {-1, -1, -1, -1};
    // With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

int Picture::Count(Rgba color, int tolerance) const
{
    int count = 0;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
        {
            Rgba p = At(x, y);
            // Alpha takes no part in the match.
            if (std::abs(p.r - color.r) <= tolerance && std::abs(p.g - color.g) <= tolerance &&
                std::abs(p.b - color.b) <= tolerance)
                ++count;
        }
    return count;
}

std::unique_ptr<d3d9::OffscreenDevice> MakeDevice(UINT width, UINT height,
                                                  const d3d9::OffscreenDeviceOptions& options)
{
    return d3d9::OffscreenDevice::Create(width, height, options);
}

Picture ReadPicture(IDirect3DDevice9* device)
{
    Picture picture;
    // A fresh Picture drops whatever a failed read left behind.
    if (FAILED(d3d9::ReadBackBuffer(device, &picture.rgba, &picture.width, &picture.height)))
        return Picture();
    return picture;
}

::testing::AssertionResult ColorNear(Rgba actual, Rgba expected, int tolerance, bool checkAlpha)
{
    bool near = std::abs(actual.r - expected.r) <= tolerance &&
                std::abs(actual.g - expected.g) <= tolerance &&
                std::abs(actual.b - expected.b) <= tolerance &&
                (!checkAlpha || std::abs(actual.a - expected.a) <= tolerance);
    if (near) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
           << ") is not within " << tolerance << " of (" << expected.r << ", " << expected.g << ", "
           << expected.b << ", " << expected.a << ")";
}

} // namespace testdevice
