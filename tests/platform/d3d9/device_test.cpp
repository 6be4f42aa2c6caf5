// The device's frame, resources and life cycle: clearing, presenting, reading back, buffer and
// texture locks, reset and loss.
#include "tests/support/device/test_device.h"

#include "platform/d3d9/buffer_read.h"
#include "platform/d3d9/s3tc_blocks.h"
#include "platform/d3d9/texture_fill.h"

#include "platform/host/window_registry.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace
{

using testdevice::ColorNear;
using testdevice::FromD3dColor;
using testdevice::MakeDevice;
using testdevice::Picture;
using testdevice::ReadPicture;
using testdevice::Rgba;

// A screen-space vertex: pixel position, depth, reciprocal w, colour.
struct ScreenVertex
{
    // The position is already in pixels, so neither the world, view nor projection transform
    // touches it. The fields must stay in this order, because kScreenFvf describes a transformed
    // position followed by the diffuse colour.
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Matches kTexturedScreenFvf: the transformed position, then one pair of texture coordinates and
// no colour. The draws pass its size as their stride, so an added field would need a flag in the
// format too.
struct TexturedScreenVertex
{
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD kTexturedScreenFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// Two triangles covering the whole target.
void FillQuad(ScreenVertex* v, float width, float height, D3DCOLOR color)
{
    // The caller provides room for six vertices. Direct3D 9 puts pixel centres at whole
    // coordinates and fills by the top-left rule, so a width of 16 covers columns 0 to 15 and
    // leaves out 16. Depth 0.5 lies in front of a depth buffer cleared to 1.0.
    const ScreenVertex corners[6] = {{0, 0, 0.5f, 1, color},          {width, 0, 0.5f, 1, color},
                                     {0, height, 0.5f, 1, color},     {width, 0, 0.5f, 1, color},
                                     {width, height, 0.5f, 1, color}, {0, height, 0.5f, 1, color}};
    std::memcpy(v, corners, sizeof(corners));
}

TEST(Device, ClearsToTheViewerGreyAndPresents)
{
    auto made = MakeDevice(32, 24);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    // 0x79 is 121, the value expected in all three colour channels. Clearing depth in the same
    // call also shows that the default device has a depth buffer, since the call is refused on a
    // device without one.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00797979, 1.0f, 0),
              D3D_OK);
    Picture picture = ReadPicture(device);
    ASSERT_EQ(picture.width, 32u);
    ASSERT_EQ(picture.height, 24u);
    // Every one of the 768 pixels has to match exactly, so a clear that missed an edge row or
    // column would fail here.
    EXPECT_EQ(picture.Count({121, 121, 121, 0}, 0), 32 * 24);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The back buffer survives presenting, so a tool can read the frame afterwards.
    EXPECT_TRUE(ColorNear(ReadPicture(device).At(31, 23), {121, 121, 121, 255}, 0));
}

TEST(Device, PresentBlitsBelowTheMenuBarThenCallsTheOverlay)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    host::HostWindow* record = host::FindHostWindow(made->Window());
    ASSERT_NE(record, nullptr);
    // The bar takes the top 4 of the window's 16 rows. GL counts rows from the bottom, so the
    // frame belongs in rows 0 to 11 and the bar in rows 12 to 15; the reads at y 2 and y 14 take
    // one pixel from each.
    record->menuBarHeight = 4;
    int calls = 0;
    std::uint8_t below[4] = {};
    std::uint8_t menu[4] = {};
    // The pixels are read inside the callback because a GL back buffer has undefined contents once
    // it has been swapped. They are kept in the captured arrays and checked after Present returns.
    record->drawOverlay = [&](HWND window)
    {
        ++calls;
        EXPECT_EQ(window, made->Window());
        // The window's own framebuffer: the frame fills the client area, the bar is left clear.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(8, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, below);
        glReadPixels(8, 14, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, menu);
    };
    // This colour is red 255, green 128, blue 0. Two different nonzero channels tell a frame pixel
    // from the cleared bar and also show a swapped channel order.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF8000, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(below[0], 255);
    EXPECT_EQ(below[1], 128);
    EXPECT_EQ(menu[0], 0);
    EXPECT_EQ(menu[1], 0);
    // Drawing goes on into the back buffer after the overlay.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_TRUE(ColorNear(ReadPicture(device).At(3, 3), {0, 255, 0, 255}, 0));
}

// The window's own back buffer at one pixel, bottom-up as GL counts.
Rgba WindowPixel(int x, int y)
{
    // Zeroed first, so a read that fails gives transparent black instead of leftover stack
    // contents.
    std::uint8_t pixel[4] = {};
    // Framebuffer 0 is the window's own. The read binding stays on it after the return, so
    // whatever reads the device's back buffer next has to bind what it needs.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

// A back buffer whose format, depth and size the window's framebuffer has is drawn straight into
// the window; presenting puts back only what it changed, so the next frame keeps its viewport.
TEST(Device, MatchingBackBufferIsDrawnInTheWindowAndKeepsItsStateAcrossPresent)
{
    d3d9::OffscreenDeviceOptions options;
    // The back buffer can only stand in the window's framebuffer when their depth formats agree,
    // hence the 24-bit depth asked for here and compared with the window's below.
    options.depthStencilFormat = D3DFMT_D24X8;
    auto made = MakeDevice(16, 16, options);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    // The platform chooses the window's pixel format, so its depth size is queried and not
    // assumed. If the query fails the value stays 0 and the test is skipped.
    GLint depthBits = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    // Takes an error the query may have raised out of GL's error state, so that a later check does
    // not blame another call for it.
    glGetError();
    if (depthBits != 24) GTEST_SKIP() << "the window has no 24-bit depth buffer";

    D3DVIEWPORT9 left = {0, 0, 8, 16, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&left), D3D_OK);
    ScreenVertex quad[6];
    FillQuad(quad, 16, 16, 0xFF0000FF);
    device->SetFVF(kScreenFvf);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The second pass is the one that tests Present: the vertex format and the lighting state are
    // set only once, before the loop, so it draws with whatever presenting left in place.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        // Without rectangles, Clear covers just the current viewport, which is the left half at
        // this point. The whole target is therefore cleared again under a full viewport before the
        // left one is put back for the draw.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0);
        D3DVIEWPORT9 whole = {0, 0, 16, 16, 0.0f, 1.0f};
        device->SetViewport(&whole);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
        device->SetViewport(&left);
        // The quad spans all 16 columns, and only the viewport cuts it off at column 8. That is
        // why x 2 is expected blue while x 13 keeps the red of the clear.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(ScreenVertex)),
                  D3D_OK);
        // The frame is in the window before it is presented: blue on the left, red on the right.
        EXPECT_TRUE(ColorNear(WindowPixel(2, 8), {0, 0, 255, 255}, 0));
        EXPECT_TRUE(ColorNear(WindowPixel(13, 8), {255, 0, 0, 255}, 0));
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
}

// A source rectangle cannot be shown in place: the frame drawn in the window is stretched from a
// copy, and reading it back keeps it.
TEST(Device, FrameDrawnInTheWindowStillPresentsASourceRectangle)
{
    d3d9::OffscreenDeviceOptions options;
    options.depthStencilFormat = D3DFMT_D24X8;
    auto made = MakeDevice(16, 16, options);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    host::HostWindow* record = host::FindHostWindow(made->Window());
    ASSERT_NE(record, nullptr);
    Rgba shown[2] = {};
    record->drawOverlay = [&](HWND)
    {
        // Shown without stretching, both points would be blue: (1, 1) counts from the bottom and
        // lies in the lower half, and (14, 14) is in the upper half but right of column 8. Both
        // are green only if the 8 x 8 source fills the whole window.
        shown[0] = WindowPixel(1, 1);
        shown[1] = WindowPixel(14, 14);
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Right and bottom edges are exclusive, so this is the top-left quarter, columns and rows 0 to
    // 7. The source rectangle below names the same pixels.
    D3DRECT topLeft = {0, 0, 8, 8};
    device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    RECT source = {0, 0, 8, 8};
    ASSERT_EQ(device->Present(&source, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(ColorNear(shown[0], {0, 255, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(shown[1], {0, 255, 0, 255}, 0));
    // The stretch must not reach the back buffer: (2, 2) lies in the green quarter and (12, 12)
    // outside it still has the blue of the first clear.
    Picture picture = ReadPicture(device);
    EXPECT_TRUE(ColorNear(picture.At(2, 2), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(picture.At(12, 12), {0, 0, 255, 255}, 0));
}

TEST(Device, ClearsOnlyTheGivenRectanglesTopDown)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DRECT rect = {2, 1, 6, 3}; // x 2..5, y 1..2 from the top
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    Picture picture = ReadPicture(device);
    // Four columns by two rows make 8 pixels; an edge wrongly taken as inclusive would give more.
    EXPECT_EQ(picture.Count({255, 0, 0, 255}, 0), 8);
    // The first two points are opposite corners inside the rectangle, the next two are the first
    // pixel past its right edge and the first row below it. Counted from the bottom, the rectangle
    // would land in rows 13 and 14 and leave (2, 1) black.
    EXPECT_TRUE(ColorNear(picture.At(2, 1), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(picture.At(5, 2), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(picture.At(6, 2), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(picture.At(2, 3), {0, 0, 0, 255}, 0));
}

TEST(Device, ClearOfAMissingDepthBufferFails)
{
    d3d9::OffscreenDeviceOptions options;
    // Without an automatic depth buffer nothing is bound for the depth clear to work on, and depth
    // testing starts switched off instead of on.
    options.enableAutoDepthStencil = FALSE;
    auto made = MakeDevice(8, 8, options);
    MORLITH_REQUIRE_DEVICE(made);
    EXPECT_EQ(made->Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Starts at a value that is no depth mode, so a GetRenderState that wrote nothing would not
    // pass for D3DZB_FALSE, which is 0.
    DWORD zenable = 99;
    made->Device()->GetRenderState(D3DRS_ZENABLE, &zenable);
    EXPECT_EQ(zenable, DWORD(D3DZB_FALSE));
}

TEST(Device, VertexBufferUploadsWriteLocksOnlyAndChecksRanges)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(6 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                         D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    // Seven vertices of 20 bytes are 140 bytes against a buffer of 120. The lock is refused as a
    // whole, not shortened to fit.
    EXPECT_EQ(buffer->Lock(0, 7 * sizeof(ScreenVertex), &data, 0), D3DERR_INVALIDCALL);
    // Offset 0 with size 0 locks the whole buffer, here all six vertices.
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    FillQuad(static_cast<ScreenVertex*>(data), 16, 16, 0xFF00FF00);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // Unlocks have to pair with locks: the one lock was closed on the line before, so another has
    // nothing to end.
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);

    // A read-only lock returns the data and uploads nothing written through it.
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<ScreenVertex*>(data)[4].color, 0xFF00FF00u);
    // Red is written through the read-only pointer on purpose. If it reached the buffer that is
    // drawn from, the count of green pixels at the end would fail.
    for (int i = 0; i < 6; ++i)
        static_cast<ScreenVertex*>(data)[i].color = 0xFFFF0000;
    buffer->Unlock();

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kScreenFvf);
    device->SetStreamSource(0, buffer, 0, sizeof(ScreenVertex));
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Two triangles starting at vertex 1 need vertices 1 to 6, and the last one in the buffer is
    // 5.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 2), D3DERR_INVALIDCALL);
    // a start vertex whose last vertex wraps past 2^32 lies outside the buffer too
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFFFE, 1), D3DERR_INVALIDCALL);
    // All 256 pixels of the 16 x 16 target are green, which shows that the first draw used the
    // written data and that the refused draws changed nothing.
    EXPECT_EQ(ReadPicture(device).Count({0, 255, 0, 255}, 0), 256);

    // A bound stream keeps its own reference to the buffer. It is unbound first so that the
    // Release below gives up the last one the test knows of.
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

// Partial, nested and read-only locks see and keep exactly the bytes written, with or without
// DISCARD and NOOVERWRITE; a new buffer reads as zeros.
TEST(Device, BufferLocksKeepOffsetsSizesAndFlags)
{
    auto made = MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(made->Device()->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    // A model of what the buffer should hold. Each write below is made to both, and the two are
    // compared over all 64 bytes, so a write that strays outside its range shows as well.
    std::uint8_t expected[64] = {};
    // Reads through a read-only lock that it closes again, so checking neither changes the
    // contents nor leaves the lock count altered.
    auto readAll = [&]
    {
        void* data = nullptr;
        std::vector<std::uint8_t> bytes(64);
        EXPECT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
        std::memcpy(bytes.data(), data, 64);
        buffer->Unlock();
        return bytes;
    };
    EXPECT_EQ(readAll(), std::vector<std::uint8_t>(expected, expected + 64));

    // The second entry locks the whole buffer and overwrites the first, because DISCARD gives up
    // the old contents and every byte must then be written again. The third ends exactly at byte
    // 64, and the last is a single byte. Afterwards the buffer holds 2 everywhere except 4 at byte
    // 16 and 3 in bytes 60 to 63.
    const struct
    {
        UINT offset, size;
        DWORD flags;
        std::uint8_t value;
    } writes[] = {
        {8, 8, 0, 1}, {0, 0, D3DLOCK_DISCARD, 2}, {60, 4, D3DLOCK_NOOVERWRITE, 3}, {16, 1, 0, 4}};
    for (const auto& write : writes)
    {
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(write.offset, write.size, &data, write.flags), D3D_OK);
        // A size of 0 stands for the rest of the buffer. Only the DISCARD entry uses it, at offset
        // 0, so it comes to 64 bytes there.
        const UINT size = write.size ? write.size : 64 - write.offset;
        std::memset(data, write.value, size);
        std::memset(expected + write.offset, write.value, size);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        EXPECT_EQ(readAll(), std::vector<std::uint8_t>(expected, expected + 64));
    }

    // nested: a write lock inside another, a read-only copy taken between them
    void* outer = nullptr;
    void* inner = nullptr;
    void* copy = nullptr;
    ASSERT_EQ(buffer->Lock(0, 32, &outer, 0), D3D_OK);
    static_cast<std::uint8_t*>(outer)[0] = 9;
    // Taken while the outer write lock is still open: the copy must already show the 9, which no
    // Unlock has handed over yet.
    ASSERT_EQ(buffer->Lock(0, 0, &copy, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(copy)[0], 9);
    static_cast<std::uint8_t*>(copy)[1] = 77; // never reaches the buffer
    ASSERT_EQ(buffer->Lock(40, 8, &inner, 0), D3D_OK);
    static_cast<std::uint8_t*>(inner)[0] = 5;
    // Unlock does not say which lock it ends, so three locks simply need three calls. The fourth
    // is refused, which shows that the count came back to zero exactly.
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // Only the two bytes written through write locks change in the model. Byte 1 stays 2 from the
    // DISCARD write, so a 77 leaking out of the read-only copy would be caught.
    expected[0] = 9;
    expected[40] = 5;
    EXPECT_EQ(readAll(), std::vector<std::uint8_t>(expected, expected + 64));

    void* data = nullptr;
    // The range checks apply to both kinds of lock: offset 65 starts past the 64 bytes, and 60 + 5
    // ends one byte too far. A missing place for the pointer is refused as well.
    EXPECT_EQ(buffer->Lock(65, 0, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(60, 5, &data, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);
    buffer->Release();
}

// A view reads the buffer as last written, nests, sees read-only locks through it, and holds off
// write locks until it ends.
TEST(Device, BufferViewsReadInPlaceAndHoldOffWrites)
{
    auto made = MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DIndexBuffer9* buffer = nullptr;
    ASSERT_EQ(
        made->Device()->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr),
        D3D_OK);
    void* data = nullptr;
    // Writes bytes 4 to 7 as 1, 2, 3, 4 and leaves the rest at zero. The offsets read below follow
    // from this: byte 5 is 2, byte 6 is 3 and byte 7 is 4.
    ASSERT_EQ(buffer->Lock(4, 4, &data, 0), D3D_OK);
    std::memcpy(data, "\x01\x02\x03\x04", 4);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    {
        const d3d9::BufferView outer(buffer);
        ASSERT_NE(outer.Data(), nullptr);
        EXPECT_EQ(outer.Size(), 16u);
        EXPECT_EQ(outer.Data()[0], 0);
        EXPECT_EQ(outer.Data()[5], 2);
        const d3d9::BufferView inner(buffer);
        // Equal pointers show that a view looks at the buffer's own storage and that nesting makes
        // no second copy.
        EXPECT_EQ(inner.Data(), outer.Data());
        ASSERT_EQ(buffer->Lock(4, 4, &data, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(static_cast<std::uint8_t*>(data)[3], 4);
        buffer->Unlock();
        // A write lock could change the bytes under the two live views, so it is refused, while
        // the read-only lock above was granted.
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
        std::uint8_t copy[4] = {};
        EXPECT_TRUE(d3d9::ReadBuffer(buffer, 4, 4, copy));
        EXPECT_EQ(copy[2], 3);
        // Bytes 14 to 17 would run past the 16 of the buffer, so the read reports failure.
        EXPECT_FALSE(d3d9::ReadBuffer(buffer, 14, 4, copy));
    }
    // Both views ended with the block above, so a write lock is granted again. A hold that was not
    // given back would fail here.
    ASSERT_EQ(buffer->Lock(0, 2, &data, 0), D3D_OK);
    buffer->Unlock();
    buffer->Release();
}

// The checks of indexed draws stay exact over index buffers of many blocks: a range of faces is
// refused exactly when one of its indices lies past the vertices, also after a partial rewrite.
TEST(Device, IndexRangesOfLongBuffersFollowPartialWrites)
{
    auto made = MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    IDirect3DVertexBuffer9* vertices = nullptr;
    // The vertices are never filled in, because this test looks only at whether a draw is
    // accepted. What matters is their number: 16, so index 15 is the last valid one.
    ASSERT_EQ(device->CreateVertexBuffer(16 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED,
                                         &vertices, nullptr),
              D3D_OK);
    device->SetFVF(kScreenFvf);
    device->SetStreamSource(0, vertices, 0, sizeof(ScreenVertex));
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32})
    {
        SCOPED_TRACE(format == D3DFMT_INDEX16 ? "16-bit" : "32-bit");
        const UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        constexpr UINT kIndices = 3 * 1500; // several blocks, the last one short
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(kIndices * size, 0, format, D3DPOOL_MANAGED, &indices,
                                            nullptr),
                  D3D_OK);
        device->SetIndices(indices);
        // Locks just the one index, so each call is a partial write and the buffer has to bring
        // its knowledge of that stretch up to date without seeing the rest again.
        auto write = [&](UINT at, std::uint32_t value)
        {
            void* data = nullptr;
            ASSERT_EQ(indices->Lock(at * size, size, &data, 0), D3D_OK);
            if (size == 2)
                *static_cast<std::uint16_t*>(data) = std::uint16_t(value);
            else
                *static_cast<std::uint32_t*>(data) = value;
            indices->Unlock();
        };
        // True when the device accepts the faces. Three indices make a face, so the start index is
        // firstFace * 3; face 667 begins at index 2001.
        auto draws = [&](UINT firstFace, UINT faces)
        {
            return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, firstFace * 3,
                                                faces) == D3D_OK;
        };
        EXPECT_TRUE(draws(0, 1500)); // zeros everywhere
        write(2000, 16);             // one stray index inside the third block
        EXPECT_FALSE(draws(0, 1500));
        EXPECT_FALSE(draws(666, 1));  // face 666 holds indices 1998-2000
        EXPECT_TRUE(draws(667, 833)); // from index 2001 to the end
        // Faces 0 to 665 end at index 1997, just before the face with the stray one. Together with
        // the check above, this shows that the refusal is exact to the face and not to the block.
        EXPECT_TRUE(draws(0, 666));
        // This is index 4499, the last of face 1499, which holds 4497 to 4499.
        write(kIndices - 1, 40); // the last index, in the short last block
        EXPECT_FALSE(draws(1499, 1));
        EXPECT_FALSE(draws(667, 833));
        // Both strays are replaced by 15, the highest valid index. The full range must be accepted
        // again, so a recorded maximum that could only grow would fail here.
        write(2000, 15);
        write(kIndices - 1, 15);
        EXPECT_TRUE(draws(0, 1500));
        device->SetIndices(nullptr);
        indices->Release();
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

TEST(Device, IndexBuffersOfBothWidthsDrawAndRejectStrayIndices)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    IDirect3DVertexBuffer9* vertices = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED,
                                         &vertices, nullptr),
              D3D_OK);
    void* data = nullptr;
    vertices->Lock(0, 0, &data, 0);
    // Four corners are enough because the two faces, 0 1 2 and 1 3 2, share the edge between
    // corners 1 and 2.
    const ScreenVertex corners[4] = {{0, 0, 0.5f, 1, 0xFF0000FF},
                                     {16, 0, 0.5f, 1, 0xFF0000FF},
                                     {0, 16, 0.5f, 1, 0xFF0000FF},
                                     {16, 16, 0.5f, 1, 0xFF0000FF}};
    std::memcpy(data, corners, sizeof(corners));
    vertices->Unlock();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kScreenFvf);
    device->SetStreamSource(0, vertices, 0, sizeof(ScreenVertex));

    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32})
    {
        SCOPED_TRACE(format == D3DFMT_INDEX16 ? "16-bit" : "32-bit");
        UINT size = format == D3DFMT_INDEX16 ? 2 : 4;
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(
            device->CreateIndexBuffer(7 * size, 0, format, D3DPOOL_MANAGED, &indices, nullptr),
            D3D_OK);
        // The first six indices are the two faces that fill the target. The seventh names no
        // vertex and is there only for the refused draws below, so the valid draw must not be
        // rejected because of it.
        const std::uint32_t values[7] = {0, 1, 2, 1, 3, 2, 9};
        indices->Lock(0, 0, &data, 0);
        for (int i = 0; i < 7; ++i)
        {
            if (size == 2)
                static_cast<std::uint16_t*>(data)[i] = std::uint16_t(values[i]);
            else
                static_cast<std::uint32_t*>(data)[i] = values[i];
        }
        indices->Unlock();
        device->SetIndices(indices);
        // Clears away the quad of the previous format, so the count of blue pixels belongs to this
        // index width alone.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        EXPECT_EQ(ReadPicture(device).Count({0, 0, 255, 255}, 0), 256);
        // Index 9 names a vertex past the buffer; a base vertex may not push others past it.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 4, 1),
                  D3DERR_INVALIDCALL);
        // A base vertex of 1 is added to each index, which turns the valid 3 into 4, one past the
        // last vertex.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 1, 0, 4, 0, 2),
                  D3DERR_INVALIDCALL);
        // Three faces need nine indices and the buffer has seven.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 3),
                  D3DERR_INVALIDCALL);
        device->SetIndices(nullptr);
        indices->Release();
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    vertices->Release();
}

TEST(Device, TextureLevelsLockWithTheirPitchAndUploadOnUnlock)
{
    auto made = MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full chain, halving each side down to 1: the width of 8
    // takes four levels, while the height reaches 1 already at level 2.
    ASSERT_EQ(
        device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u); // 8x4, 4x2, 2x1, 1x1
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(texture->LockRect(4, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // Level 1 is 4 texels wide at 4 bytes each.
    EXPECT_EQ(locked.Pitch, 16);
    texture->UnlockRect(1);

    // Level 0 filled with one colour shows on a textured quad.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A level can be locked once at a time. The loop below goes on writing through the first lock,
    // so the refused call must also leave that result as it was.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Rows are found through the pitch the lock returned and not through the width, since the two
    // need not agree.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                             y * locked.Pitch)[x] = 0xFF20C040;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

    // The quad covers all 64 pixels. Every texel of level 0 has the same colour, so neither
    // filtering nor the exact placement of texels can affect the count below.
    const TexturedScreenVertex quad[4] = {
        {0, 0, 0.5f, 1, 0, 0}, {8, 0, 0.5f, 1, 1, 0}, {0, 8, 0.5f, 1, 0, 1}, {8, 8, 0.5f, 1, 1, 1}};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTexture(0, texture);
    device->SetFVF(kTexturedScreenFvf);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)),
              D3D_OK);
    EXPECT_EQ(ReadPicture(device).Count(FromD3dColor(0xFF20C040), 0), 64);
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Two DXT3 blocks side by side. Left block: alpha 0..15 in texel order; red and blue, the index
// running along each row. Right block: opaque; green below white, which would make a DXT1 block
// three colours and black, and the index running down the rows.
const std::uint8_t kDxtThreeBlocks[2][16] = {
    {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4,
     0xE4},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x07, 0xFF, 0xFF, 0x00, 0x55, 0xAA,
     0xFF},
};

// An 8 x 4 quad placed texel-exact, one texel per pixel.
const TexturedScreenVertex kTexelQuad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                                            {7.5f, -0.5f, 0.5f, 1, 1, 0},
                                            {-0.5f, 3.5f, 0.5f, 1, 0, 1},
                                            {7.5f, 3.5f, 0.5f, 1, 1, 1}};

// Unlit, point-sampled drawing of kTexelQuad, so each pixel shows one texel as stored.
void DrawTexelsAsStored(IDirect3DDevice9* device)
{
    // Linear filtering would mix neighbouring texels and hide a wrong one. Only stage 0 is set up,
    // and the texture itself is left for the caller to bind.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    device->SetFVF(kTexturedScreenFvf);
}

TEST(Device, DxtThreeTexturesShowTheirBlocksTexelForTexel)
{
    d3d9::OffscreenDeviceOptions options;
    // The back buffer needs an alpha channel of its own, because the left block is checked for its
    // alpha values after drawing.
    options.backBufferFormat = D3DFMT_A8R8G8B8;
    auto made = MakeDevice(8, 4, options);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();

    const auto& blocks = kDxtThreeBlocks;
    // The first two entries are a block's end colours and the other two lie a third of the way in
    // from each: between red and blue, 2/3 of 255 is 170 and 1/3 is 85. The alpha of 0 is replaced
    // for each texel in the loop.
    const Rgba leftColours[4] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {170, 0, 85, 0}, {85, 0, 170, 0}};
    const Rgba rightColours[4] = {
        {0, 255, 0, 255}, {255, 255, 255, 255}, {85, 255, 85, 255}, {170, 255, 170, 255}};

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 1, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT3);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A DXT3 block takes 16 bytes and covers 4 x 4 texels, so the level is a single row of two
    // blocks and one copy of 32 bytes fills it.
    ASSERT_EQ(locked.Pitch, 32); // a row of two blocks, as stored
    std::memcpy(locked.pBits, blocks, sizeof(blocks));
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Reading the level back gives the blocks as written.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, blocks, sizeof(blocks)), 0);
    texture->UnlockRect(0);

    const auto& quad = kTexelQuad;
    DrawTexelsAsStored(device);
    device->SetTexture(0, texture);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)),
              D3D_OK);
    const Picture picture = ReadPicture(device);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
        {
            Rgba expected = x < 4 ? leftColours[x] : rightColours[y];
            // Stored alpha has 4 bits, and multiplying by 17 spreads 0..15 over 0..255. The texel
            // at x 2, y 1 is number 6 and gives 102; number 15 gives 255.
            if (x < 4) expected.a = int(y * 4 + x) * 17;
            EXPECT_TRUE(ColorNear(picture.At(x, y), expected, 1, true)) << x << ", " << y;
        }

    // A level smaller than its block shows the block's top-left texels.
    IDirect3DTexture9* small = nullptr;
    // Even a level of 2 x 2 texels is stored as one whole block, so all 16 bytes are copied in.
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &small, nullptr),
              D3D_OK);
    ASSERT_EQ(small->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, blocks[1], sizeof(blocks[1]));
    ASSERT_EQ(small->UnlockRect(0), D3D_OK);
    device->SetTexture(0, small);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)),
              D3D_OK);
    const Picture smallPicture = ReadPicture(device);
    // The 2 x 2 texels are stretched over 8 x 4 pixels, two pixel rows to a texel row. Rows 0 and
    // 1 show the block's first colour and rows 2 and 3 its second; x does not matter because the
    // index runs down the rows.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
            EXPECT_TRUE(ColorNear(smallPicture.At(x, y), rightColours[y / 2], 1, true))
                << x << ", " << y;
    device->SetTexture(0, nullptr);
    small->Release();
    texture->Release();
}

// A whole level handed over in one call (with its pixels decoded when the device keeps DXT3
// decoded) reads back and draws as written; levels never written draw as zero blocks decode.
TEST(Device, FilledLevelsAndLevelsNeverWrittenDrawAsTheirBlocksDecode)
{
    d3d9::OffscreenDeviceOptions options;
    options.backBufferFormat = D3DFMT_A8R8G8B8;
    auto made = MakeDevice(8, 4, options);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    const auto& blocks = kDxtThreeBlocks;
    std::vector<std::uint8_t> decoded(8 * 4 * 4);
    // The decoded pixels serve twice: as the ready-made pixels for the fill, if the device wants
    // them, and as the expected picture afterwards.
    d3d9::DecodeS3tcLevel(&blocks[0][0], 32, D3DFMT_DXT3, 8, 4, decoded.data());
    const bool keepsDecoded = d3d9::KeepsBlocksDecoded(device, D3DFMT_DXT3);

    const auto& quad = kTexelQuad;
    DrawTexelsAsStored(device);
    auto draw = [&](IDirect3DTexture9* texture)
    {
        device->SetTexture(0, texture);
        // The background is neither black nor transparent, so a texture that draws nothing cannot
        // pass for one that draws transparent black.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        EXPECT_EQ(
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex)),
            D3D_OK);
        device->SetTexture(0, nullptr);
        return ReadPicture(device);
    };

    // two levels, only the first written: the texture still draws its first level
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 2, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // The texture has levels 0 and 1, so level 2 does not exist and the fill is refused.
    EXPECT_EQ(d3d9::FillTextureLevel(texture, 2, &blocks[0][0], 32, nullptr), D3DERR_INVALIDCALL);
    // Decoded pixels go along only when the device stores DXT3 decoded; otherwise the blocks are
    // passed alone.
    ASSERT_EQ(d3d9::FillTextureLevel(texture, 0, &blocks[0][0], 32,
                                     keepsDecoded ? decoded.data() : nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, blocks, sizeof(blocks)), 0);
    // The read-only lock from above is still open, and a fill would replace the level while its
    // pointer is in use.
    EXPECT_EQ(d3d9::FillTextureLevel(texture, 0, &blocks[0][0], 32, nullptr), D3DERR_INVALIDCALL);
    texture->UnlockRect(0);
    const Picture filled = draw(texture);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 8; ++x)
        {
            // Decoded pixels are packed in rows of 8 with four bytes each, in the order red,
            // green, blue, alpha. The texel at x 3, y 2 starts at byte 76.
            const std::uint8_t* p = &decoded[(y * 8 + x) * 4];
            EXPECT_TRUE(ColorNear(filled.At(x, y), {p[0], p[1], p[2], p[3]}, 1, true))
                << x << ", " << y;
        }
    texture->Release();

    // never written: zero blocks, transparent black, in either storage
    for (D3DFORMAT format : {D3DFMT_DXT3, D3DFMT_A8R8G8B8})
    {
        IDirect3DTexture9* blank = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 4, 2, 0, format, D3DPOOL_MANAGED, &blank, nullptr),
                  D3D_OK);
        // All 32 pixels must be zero in every channel, so the clear colour may not show through at
        // any of them.
        EXPECT_EQ(draw(blank).Count({0, 0, 0, 0}, 0), 32) << format;
        blank->Release();
    }
}

TEST(Device, ResetResizesTheBackBufferAndRestoresDefaults)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    // Moves one state away from its default, so that finding it on again after the reset proves
    // the defaults were restored.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DPRESENT_PARAMETERS parameters = made->PresentParameters();
    parameters.BackBufferWidth = 40;
    parameters.BackBufferHeight = 10;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    D3DVIEWPORT9 viewport = {};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 40u);
    EXPECT_EQ(viewport.Height, 10u);
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(TRUE));
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    Picture picture = ReadPicture(device);
    EXPECT_EQ(picture.width, 40u);
    EXPECT_EQ(picture.height, 10u);
    // 40 by 10 pixels, all in the clear colour: the viewport was resized together with the buffer,
    // for otherwise the clear would have stopped at the old 16 columns.
    EXPECT_EQ(picture.Count({0x10, 0x20, 0x30, 255}, 0), 400);
}

TEST(Device, WindowedBackBufferOfSizeZeroFollowsTheClientArea)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    D3DPRESENT_PARAMETERS parameters = made->PresentParameters();
    parameters.BackBufferWidth = 0;
    parameters.BackBufferHeight = 0;
    // Reset writes the size it settled on back into the parameters, which is where the checks
    // below read it.
    ASSERT_EQ(made->Device()->Reset(&parameters), D3D_OK);
    // The hidden window is 16x16 (no menu bar): the back buffer follows it.
    EXPECT_EQ(parameters.BackBufferWidth, 16u);
    EXPECT_EQ(parameters.BackBufferHeight, 16u);
}

TEST(Device, ResetSwitchesBetweenFullScreenAndWindowed)
{
    auto made = MakeDevice(64, 48);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    D3DPRESENT_PARAMETERS parameters = made->PresentParameters();
    parameters.Windowed = FALSE;
    parameters.BackBufferWidth = 800;
    parameters.BackBufferHeight = 600;
    // A refresh rate belongs to full-screen modes only, so it goes back to 0 before the windowed
    // reset below.
    parameters.FullScreen_RefreshRateInHz = 60;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_TRUE(SDL_GetWindowFlags(made->SdlWindow()) & SDL_WINDOW_FULLSCREEN);
    D3DDISPLAYMODE mode = {};
    device->GetDisplayMode(0, &mode);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.RefreshRate, 60u);
    EXPECT_EQ(ReadPicture(device).width, 800u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // Back to a window whose back buffer follows the client area.
    parameters.Windowed = TRUE;
    parameters.BackBufferWidth = 0;
    parameters.BackBufferHeight = 0;
    parameters.FullScreen_RefreshRateInHz = 0;
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_FALSE(SDL_GetWindowFlags(made->SdlWindow()) & SDL_WINDOW_FULLSCREEN);
    // The client area is 64 x 48 again, the size the window had before, so leaving full screen
    // must restore the window before the back buffer is measured.
    EXPECT_EQ(parameters.BackBufferWidth, 64u);
    EXPECT_EQ(parameters.BackBufferHeight, 48u);

    // A full-screen mode needs a size; a failed reset leaves the device waiting for another.
    parameters.Windowed = FALSE;
    parameters.BackBufferWidth = 0;
    parameters.BackBufferHeight = 0;
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
}

TEST(Device, SimulatedLossIsReportedUntilResetIsAllowedAndDone)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    // Loss goes through three states. While the device is lost, even Reset is refused; once reset
    // is allowed, the cooperative level changes to not reset, but Present keeps failing; only a
    // successful Reset brings both back to D3D_OK.
    ASSERT_EQ(d3d9::SimulateDeviceLoss(device), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = made->PresentParameters();
    EXPECT_EQ(device->Reset(&parameters), D3DERR_DEVICELOST);

    ASSERT_EQ(d3d9::AllowDeviceReset(device), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST(Device, AWindowThatHasGoneLosesTheDevice)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    // No loss is simulated here: the device has to notice by itself that its window handle is no
    // longer registered.
    host::UnregisterWindow(made->Window());
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Drawing state and clearing still work on the context without its window.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(ColorNear(ReadPicture(device).At(0, 0), {0, 255, 0, 255}, 0));
}

TEST(Device, CreationRefusesBadArguments)
{
    auto made = MakeDevice(16, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3D9* direct3d = made->Direct3D();
    D3DPRESENT_PARAMETERS parameters = made->PresentParameters();
    // Starts as a pointer that is not null and is never followed, so the check after the first
    // call shows that a failed creation sets it to null.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    // No vertex processing named.
    EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, made->Window(), 0, &parameters, &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    // Everything but the device type is acceptable here, so the refusal is about the reference
    // device and has its own error code.
    EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_REF, made->Window(),
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3DERR_NOTAVAILABLE);
    // A handle that is no window.
    parameters.hDeviceWindow = nullptr;
    // With the window in the parameters cleared, the focus window argument is the only one left to
    // name a window, and this handle belongs to none.
    EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, reinterpret_cast<HWND>(0x7FFF0),
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3DERR_INVALIDCALL);
    // The focus window is valid again from here on, which leaves the alpha-only back buffer format
    // as the reason for the refusal.
    parameters.BackBufferFormat = D3DFMT_A8;
    EXPECT_EQ(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, made->Window(),
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3DERR_INVALIDCALL);
}

TEST(Device, MixedDeviceRecordsSoftwareVertexProcessing)
{
    d3d9::OffscreenDeviceOptions options;
    options.behaviorFlags = D3DCREATE_MIXED_VERTEXPROCESSING;
    auto mixed = MakeDevice(8, 8, options);
    MORLITH_REQUIRE_DEVICE(mixed);
    EXPECT_EQ(mixed->Device()->GetSoftwareVertexProcessing(), FALSE);
    // Only a device created for mixed processing may switch while it runs. It starts in hardware
    // mode, and the setting is recorded and read back.
    EXPECT_EQ(mixed->Device()->SetSoftwareVertexProcessing(TRUE), D3D_OK);
    EXPECT_EQ(mixed->Device()->GetSoftwareVertexProcessing(), TRUE);

    auto hardware = MakeDevice(8, 8);
    // A device could be made a moment ago, so a failure here counts as an error and does not skip
    // the test.
    ASSERT_TRUE(hardware);
    // The refused call must also leave the recorded mode alone, so the getter still answers FALSE.
    EXPECT_EQ(hardware->Device()->SetSoftwareVertexProcessing(TRUE), D3DERR_INVALIDCALL);
    EXPECT_EQ(hardware->Device()->GetSoftwareVertexProcessing(), FALSE);
}

} // namespace
