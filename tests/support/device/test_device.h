// Pixel tests over the real OpenGL device: make an off-screen device, read its back buffer and
// compare colours within a tolerance.
#pragma once

#include "tests/support/device/required.h"

#include "platform/d3d9/d3d9_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace testdevice
{

struct Rgba
{
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
};

// An RGBA colour from a D3DCOLOR (0xAARRGGBB).
Rgba FromD3dColor(D3DCOLOR color);

// The back buffer read top-down.
struct Picture
{
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint8_t> rgba;

    Rgba At(UINT x, UINT y) const;
    // Pixels whose colour is within tolerance of the given one.
    int Count(Rgba color, int tolerance) const;
};

// An off-screen device (hidden window, Direct3D object, device), or none.
std::unique_ptr<d3d9::OffscreenDevice> MakeDevice(UINT width, UINT height,
                                                  const d3d9::OffscreenDeviceOptions& options = {});

// The device's back buffer; an empty picture when it cannot be read.
Picture ReadPicture(IDirect3DDevice9* device);

// Compares red, green and blue (and alpha when checkAlpha) within tolerance.
::testing::AssertionResult ColorNear(Rgba actual, Rgba expected, int tolerance,
                                     bool checkAlpha = false);

} // namespace testdevice

// Skips the test (fails it under CI) when the machine gives no OpenGL 3.3 device.
#define MORLITH_REQUIRE_DEVICE(device)                                                             \
    if (!(device)) MORLITH_MISSING("no OpenGL 3.3 device on this machine")
