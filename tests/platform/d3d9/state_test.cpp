// State recording: Get* returns what Set* stored, a change that changes nothing costs no GL
// call, and programs are built once per state that matters.
#include "tests/support/device/test_device.h"

#include <cstring>

namespace
{

// Field order follows the D3DFVF order of kFvf: position, normal, then one texture pair. That is 8
// floats or 32 bytes without padding, so sizeof(Vertex) serves as the stride.
struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Top left, top right, bottom left runs clockwise on screen, so the default D3DCULL_CCW keeps the
// triangle. The normals point to negative z, against the light that shines along positive z.
const Vertex kTriangle[3] = {
    {-1, 1, 0.5f, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 1, 0}, {-1, -1, 0.5f, 0, 0, -1, 0, 1}};

// Returns a copy of the counters at the moment of the call, so a test can hold one from before
// some calls and compare it with a later one.
d3d9::DeviceStatistics Statistics(IDirect3DDevice9* device)
{
    d3d9::DeviceStatistics statistics;
    EXPECT_EQ(d3d9::GetDeviceStatistics(device, &statistics), D3D_OK);
    return statistics;
}

TEST(State, GettersReturnWhatWasSetAndTheDefaults)
{
    auto made = testdevice::MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    // Nothing has been set yet, so the four reads below see the device's defaults.
    DWORD value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
    EXPECT_EQ(value, DWORD(D3DTEXF_POINT));

    // The diagonal and the last row hold different numbers, so a transposed or shuffled copy would
    // fail the memcmp.
    D3DMATRIX matrix = {{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}}};
    D3DMATRIX read = {};
    ASSERT_EQ(device->SetTransform(D3DTS_WORLDMATRIX(42), &matrix), D3D_OK);
    device->GetTransform(D3DTS_WORLDMATRIX(42), &read);
    EXPECT_EQ(std::memcmp(&matrix, &read, sizeof(matrix)), 0);
    // World matrices take the 256 values from 256 to 511, so index 42 above is state 298 and 1000
    // lies past the last one.
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATETYPE(1000), &matrix), D3DERR_INVALIDCALL);

    D3DMATERIAL9 material = {{1, 0.5f, 0.25f, 1}, {}, {}, {}, 7};
    D3DMATERIAL9 readMaterial = {};
    device->SetMaterial(&material);
    device->GetMaterial(&readMaterial);
    EXPECT_EQ(std::memcmp(&material, &readMaterial, sizeof(material)), 0);

    // Each field has its own value, and the rectangle fits the 8 by 8 target: 1 + 4 = 5 and 2 + 5
    // = 7.
    D3DVIEWPORT9 viewport = {1, 2, 4, 5, 0.25f, 0.75f};
    D3DVIEWPORT9 readViewport = {};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    device->GetViewport(&readViewport);
    EXPECT_EQ(std::memcmp(&viewport, &readViewport, sizeof(viewport)), 0);
    // 4 + 8 = 12 runs past the 8 pixel width, so the call must be refused.
    D3DVIEWPORT9 tooWide = {4, 0, 8, 8, 0, 1};
    EXPECT_EQ(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);

    D3DLIGHT9 light = {};
    // A light index that was never set has nothing to return. The next call fails for another
    // reason: 9 is not one of the light types, which run from 1 to 3.
    EXPECT_EQ(device->GetLight(5, &light), D3DERR_INVALIDCALL);
    light.Type = D3DLIGHTTYPE(9);
    EXPECT_EQ(device->SetLight(0, &light), D3DERR_INVALIDCALL);

    // Stream and index bindings hold a reference and let go when unset.
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(64, 0, kFvf, D3DPOOL_MANAGED, &buffer, nullptr);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 1, stride = 0;
    // The getter adds a reference for the caller, which makes three: the creator's, the device's
    // and this one. Releasing bound leaves two.
    device->GetStreamSource(0, &bound, &offset, &stride);
    EXPECT_EQ(bound, buffer);
    EXPECT_EQ(stride, sizeof(Vertex));
    EXPECT_EQ(bound->Release(), 2u); // ours and the device's
    device->SetStreamSource(0, nullptr, 0, 0);
    // Zero shows that unbinding dropped the device's reference; a binding still held would give 1
    // here.
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST(State, RedundantChangesCostNoGlCalls)
{
    auto made = testdevice::MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    D3DMATERIAL9 material = {{1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, {}, {}, 0};
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetFVF(kFvf);
    device->SetMaterial(&material);
    device->SetTexture(0, texture);
    // The first draws send the state and build the program, so the snapshot below is taken once
    // those costs have been paid.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex)), D3D_OK);

    // The same material, texture, state and light again and again: nothing reaches GL.
    d3d9::DeviceStatistics before = Statistics(device);
    for (int i = 0; i < 1000; ++i)
    {
        device->SetMaterial(&material);
        device->SetTexture(0, texture);
        // Lighting on and point filtering are the defaults and were not set earlier in this test,
        // so the comparison must also work against a default value.
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetFVF(kFvf);
    }
    // State may be held back until it is needed, so a draw has to follow the loop before the
    // counters mean anything. It is also the one draw by which the two snapshots differ.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex)), D3D_OK);
    d3d9::DeviceStatistics after = Statistics(device);
    EXPECT_EQ(after.glStateChanges, before.glStateChanges);
    EXPECT_EQ(after.programsBuilt, before.programsBuilt);
    EXPECT_EQ(after.draws, before.draws + 1);

    // A real change does reach GL.
    material.Diffuse.g = 0.5f;
    device->SetMaterial(&material);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex));
    // The check asks for more calls, not for a number, so how many GL calls one material takes
    // stays open.
    EXPECT_GT(Statistics(device).glStateChanges, after.glStateChanges);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST(State, ProgramsAreBuiltOncePerStateThatMatters)
{
    auto made = testdevice::MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    device->SetFVF(kFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex));
    std::uint64_t first = Statistics(device).programsBuilt;
    // One program after one draw also shows that making the device and setting the vertex format
    // add none to the count.
    EXPECT_EQ(first, 1u);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex));
    EXPECT_EQ(Statistics(device).programsBuilt, 2u);
    // Back to the first state: its program is reused; ambient is a uniform, not a new program.
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex));
    // The count would be 3 if either the return to the first state or the new ambient colour had
    // built a program.
    EXPECT_EQ(Statistics(device).programsBuilt, 2u);
    EXPECT_EQ(Statistics(device).draws, 3u);
}

// All three hooks get a null device and must return an error instead of reading through it. No
// device is made here.
TEST(State, HostHooksRefuseDevicesNotMadeHere)
{
    d3d9::DeviceStatistics statistics;
    EXPECT_EQ(d3d9::GetDeviceStatistics(nullptr, &statistics), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::SimulateDeviceLoss(nullptr), D3DERR_INVALIDCALL);
    std::vector<std::uint8_t> pixels;
    EXPECT_EQ(d3d9::ReadBackBuffer(nullptr, &pixels, nullptr, nullptr), D3DERR_INVALIDCALL);
}

} // namespace
