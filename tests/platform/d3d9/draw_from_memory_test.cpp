// Draws from memory: what they copy and draw, what they leave bound, and that a run of them (as
// a bone overlay makes) costs nothing but the matrix that changed.
#include "tests/support/device/test_device.h"

#include <cstring>
#include <vector>

namespace
{

using testdevice::FromD3dColor;
using testdevice::Picture;
using testdevice::ReadPicture;

// Draws from arrays in the caller's memory and judges the result by the pixels read back and by
// the device's own counters. Each test makes its own device, so bindings and counts do not carry
// over. The first covers index ranges and what stays bound after a draw, the second streams many
// large draws before reading the picture once, and the third compares two counter snapshots around
// a run of draws. The vertex structs must match the FVF codes beside them member for member, since
// the device finds each field by that layout.
struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};
// Four position floats and then the colour, 20 bytes. XYZRHW positions are already in screen space
// and skip the transforms, so coordinates here are target pixels.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct LineVertex
{
    float x, y, z;
    D3DCOLOR color;
};
// Three floats and the colour, 16 bytes. These positions do go through the world matrix, which the
// last test depends on.
constexpr DWORD kLineFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Returns a copy, so a test can hold one snapshot while the counters move on and compare
// differences instead of totals that include setup.
d3d9::DeviceStatistics Statistics(IDirect3DDevice9* device)
{
    d3d9::DeviceStatistics statistics;
    d3d9::GetDeviceStatistics(device, &statistics);
    return statistics;
}

TEST(DrawFromMemory, IndexedDrawReadsOnlyFromTheLowestVertexAndUnbindsStreamAndIndices)
{
    auto made = testdevice::MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kScreenFvf);
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, kScreenFvf, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    // Bound only so that the draws have something to unbind; the vertices and indices drawn come
    // from the arrays below.
    device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
    device->SetIndices(indices);

    // Vertices 0 and 1 are red and off to one side; the quad is made of vertices 2 to 5.
    const D3DCOLOR green = 0xFF00FF00;
    const ScreenVertex vertices[6] = {{0, 0, 0.5f, 1, 0xFFFF0000}, {8, 8, 0.5f, 1, 0xFFFF0000},
                                      {0, 0, 0.5f, 1, green},      {8, 0, 0.5f, 1, green},
                                      {0, 8, 0.5f, 1, green},      {8, 8, 0.5f, 1, green}};
    // Indices count from the start of the array, not from the lowest vertex: index 2 means
    // vertices[2], and the range given, 4 vertices from 2, allows 2 to 5.
    for (bool wide : {false, true})
    {
        SCOPED_TRACE(wide ? "32-bit indices" : "16-bit indices");
        const std::uint16_t narrow[6] = {2, 3, 4, 3, 5, 4};
        const std::uint32_t broad[6] = {2, 3, 4, 3, 5, 4};
        // Clearing on each pass keeps the green of the 16-bit draw from satisfying the 32-bit
        // check.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->DrawIndexedPrimitiveUP(
                      D3DPT_TRIANGLELIST, 2, 4, 2, wide ? static_cast<const void*>(broad) : narrow,
                      wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, vertices, sizeof(ScreenVertex)),
                  D3D_OK);
        // The quad covers the whole 8 by 8 target, so all 64 pixels must be exactly green.
        EXPECT_EQ(ReadPicture(device).Count(FromD3dColor(green), 0), 64);
    }

    // An index below minVertexIndex would read outside the range given.
    const std::uint16_t outside[3] = {1, 3, 4};
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 2, 4, 1, outside, D3DFMT_INDEX16,
                                             vertices, sizeof(ScreenVertex)),
              D3DERR_INVALIDCALL);

    // The draws left no stream and no indices bound, so the buffers go with our references.
    IDirect3DVertexBuffer9* bound = nullptr;
    IDirect3DIndexBuffer9* boundIndices = nullptr;
    UINT offset = 1, stride = 1;
    device->GetStreamSource(0, &bound, &offset, &stride);
    device->GetIndices(&boundIndices);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(boundIndices, nullptr);
    // Release returns the references left. Zero while the device is still alive shows that it
    // holds none of its own.
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
}

TEST(DrawFromMemory, DrawsPastTheStreamingBuffersEndKeepTheirOwnVertices)
{
    auto made = testdevice::MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kScreenFvf);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    // 200 draws of 64 KiB each (a wide stride) stream far more than the buffer holds; each
    // fills its own pixel with its own colour.
    constexpr UINT kStride = 16384;
    constexpr int kDraws = 200;
    std::vector<std::uint8_t> memory(std::size_t(kStride) * 4);
    // Red rises and green falls with i, so every draw has its own colour: draw 0 is 0xFF00FF07 and
    // draw 199 is 0xFFC73807. None equals the black background.
    auto colorOf = [](int i) { return D3DCOLOR(0xFF000000u | (i << 16) | ((255 - i) << 8) | 7); };
    for (int i = 0; i < kDraws; ++i)
    {
        // Fills rows of 16 from the top; draw 199 lands at x 7, y 12, inside the target.
        float x = float(i % 16), y = float(i / 16);
        const ScreenVertex corners[4] = {{x, y, 0.5f, 1, colorOf(i)},
                                         {x + 1, y, 0.5f, 1, colorOf(i)},
                                         {x, y + 1, 0.5f, 1, colorOf(i)},
                                         {x + 1, y + 1, 0.5f, 1, colorOf(i)}};
        // The same memory is rewritten for every draw, so each draw must have taken its vertices
        // before the call returned.
        for (int v = 0; v < 4; ++v)
            std::memcpy(&memory[std::size_t(v) * kStride], &corners[v], sizeof(ScreenVertex));
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, memory.data(), kStride), D3D_OK);
    }
    // Read once, after the last draw, so an early draw whose streamed vertices were overwritten
    // later would show as a wrong pixel.
    Picture picture = ReadPicture(device);
    int right = 0;
    for (int i = 0; i < kDraws; ++i)
        right += testdevice::ColorNear(picture.At(UINT(i % 16), UINT(i / 16)),
                                       FromD3dColor(colorOf(i)), 0)
                     ? 1
                     : 0;
    EXPECT_EQ(right, kDraws);
}

TEST(DrawFromMemory, StateToggledAroundEachDrawSendsOnlyTheNewWorldMatrix)
{
    auto made = testdevice::MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    const LineVertex lines[4] = {{-1, 0, 0.5f, 0xFFFFFFFF},
                                 {1, 0, 0.5f, 0xFFFFFFFF},
                                 {0, -1, 0.5f, 0xFF00FF00},
                                 {0, 1, 0.5f, 0xFF00FF00}};
    D3DMATRIX world = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    // The way an overlay draws each bone: its matrix, its state, its lines, the state back.
    auto drawBone = [&](float shift)
    {
        // Direct3D matrices keep the translation in the last row, so this moves the lines along x.
        world.m[3][0] = shift;
        device->SetTransform(D3DTS_WORLD, &world);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetFVF(kLineFvf);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(LineVertex)), D3D_OK);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    };
    // Two draws before the first snapshot let the program and the steady state settle, so the
    // counts below cover only repeated work.
    drawBone(0.0f);
    drawBone(0.1f);
    d3d9::DeviceStatistics before = Statistics(device);
    // Shifts run from 0.00 to 0.09. The draw before used 0.1, so even the first of the ten brings
    // a changed matrix.
    for (int i = 0; i < 10; ++i)
        drawBone(0.01f * float(i));
    d3d9::DeviceStatistics after = Statistics(device);
    EXPECT_EQ(after.draws, before.draws + 10);
    EXPECT_EQ(after.programsBuilt, before.programsBuilt);
    // Lighting and the depth function are back at their drawing values before every draw, so those
    // toggles must add nothing to the count.
    EXPECT_EQ(after.glStateChanges, before.glStateChanges + 10); // one world-view upload each
}

} // namespace
