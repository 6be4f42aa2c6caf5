// Rasterisation as Direct3D does it: culling by on-screen winding, depth 0..1 and the depth
// test, fill modes, flat shading, pixel centres, texture filters and addressing, 16-bit and
// multisampled back buffers, alpha blending and the alpha test.
#include "tests/support/device/test_device.h"

#include <cstring>
#include <vector>

namespace
{

using testdevice::ColorNear;
using testdevice::Picture;
using testdevice::ReadPicture;
using testdevice::Rgba;

// Must stay in step with kColorFvf. Positions go through the identity transforms, so x and y run
// from -1 to 1 over the viewport and z is the depth.
struct ColorVertex
{
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Already transformed: x and y are in pixels and the vertex skips the transforms and lighting. An
// rhw of 1 means no perspective correction of the texture coordinates.
struct ScreenTexVertex
{
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD kScreenTexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Tests call Make themselves instead of relying on SetUp, because the size, formats and
// multisampling differ between them.
class Rasterisation : public ::testing::Test
{
protected:
    // May be called more than once in a test, in which case the new device replaces the old one
    // and all states and bindings have to be set again.
    void Make(UINT width, UINT height, const d3d9::OffscreenDeviceOptions& options = {})
    {
        made = testdevice::MakeDevice(width, height, options);
        ASSERT_TRUE(made) << "no OpenGL 3.3 device";
        device = made->Device();
        // Lighting is on by default and would replace the vertex colours with lit ones; these
        // vertices carry no normals.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }

    // A quad over the whole viewport at depth z (identity transforms).
    void DrawQuad(float z, D3DCOLOR color)
    {
        // Strip order top-left, top-right, bottom-left, bottom-right starts with a clockwise
        // triangle, so the quad survives the default culling.
        const ColorVertex quad[4] = {
            {-1, 1, z, color}, {1, 1, z, color}, {-1, -1, z, color}, {1, -1, z, color}};
        device->SetFVF(kColorFvf);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)),
                  D3D_OK);
    }

    // Returns a texture with one level, which the caller must release. The texels run row by row
    // from the top and must number at least width * height.
    IDirect3DTexture9* MakeTexture(UINT width, UINT height, const std::vector<D3DCOLOR>& texels)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked = {};
        texture->LockRect(0, &locked, nullptr, 0);
        // Copied row by row because the locked pitch may be larger than width * 4 bytes.
        for (UINT y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                        &texels[y * width], width * 4);
        texture->UnlockRect(0);
        return texture;
    }

    std::unique_ptr<d3d9::OffscreenDevice> made;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(Rasterisation, CullsCounterClockwiseOnScreenByDefault)
{
    Make(16, 16);
    // Top-left, top-right, bottom-left runs clockwise as the viewer sees it.
    const ColorVertex clockwise[3] = {
        {-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}};
    // Swapping the last two corners reverses the winding and leaves the covered area the same, so
    // one pixel can judge both triangles.
    const ColorVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case
    {
        DWORD cull;
        bool clockwiseDrawn;
        bool counterDrawn;
    };
    // The cull mode names the winding that is thrown away, not the one that is kept.
    const Case cases[] = {
        {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    device->SetFVF(kColorFvf);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cull);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (int winding = 0; winding < 2; ++winding)
        {
            // Without this clear, red left by the other winding would be read as a drawn triangle.
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, winding ? counter : clockwise,
                                    sizeof(ColorVertex));
            bool drawn = ReadPicture(device).At(2, 2).r == 255;
            EXPECT_EQ(drawn, winding ? c.counterDrawn : c.clockwiseDrawn) << "winding " << winding;
        }
    }
}

TEST_F(Rasterisation, DepthRunsFromZeroToOneAndTheTestFollowsZFunc)
{
    Make(8, 8);
    // Clip-space depth outside 0..w is clipped; inside it, depth is z itself.
    struct Depth
    {
        float z;
        bool drawn;
    };
    // Values just inside and just outside each end of the range. With OpenGL's own clip range of
    // -w to w, the quad at -0.1 would be drawn.
    for (Depth d :
         {Depth{-0.1f, false}, Depth{0.001f, true}, Depth{0.999f, true}, Depth{1.1f, false}})
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        DrawQuad(d.z, 0xFFFFFFFF);
        EXPECT_EQ(ReadPicture(device).At(4, 4).r == 255, d.drawn) << "z " << d.z;
    }
    // Clearing the depth to 0.5 shows that z is stored unscaled: if -1..1 were squeezed into 0..1,
    // z 0.49 would become 0.745 and fail the test.
    for (Depth d : {Depth{0.49f, true}, Depth{0.51f, false}})
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.5f, 0);
        DrawQuad(d.z, 0xFFFFFFFF);
        EXPECT_EQ(ReadPicture(device).At(4, 4).r == 255, d.drawn) << "against 0.5, z " << d.z;
    }

    // Red near, then green far: which one the pixel shows.
    struct Case
    {
        const char* name;
        DWORD zenable, zwrite, zfunc;
        Rgba shown;
    };
    // The depth buffer starts at 1. Without writes it is still 1 when green arrives at 0.7, so
    // green passes. With GREATER neither 0.3 nor 0.7 exceeds 1, so the pixel stays black. With
    // ALWAYS green wins although it lies behind red.
    const Case cases[] = {
        {"less-equal keeps the near one", D3DZB_TRUE, TRUE, D3DCMP_LESSEQUAL, {255, 0, 0, 255}},
        {"no depth writes", D3DZB_TRUE, FALSE, D3DCMP_LESSEQUAL, {0, 255, 0, 255}},
        {"depth test off", D3DZB_FALSE, TRUE, D3DCMP_LESSEQUAL, {0, 255, 0, 255}},
        {"greater", D3DZB_TRUE, TRUE, D3DCMP_GREATER, {0, 0, 0, 255}},
        {"always", D3DZB_TRUE, TRUE, D3DCMP_ALWAYS, {0, 255, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, c.zenable);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
        device->SetRenderState(D3DRS_ZFUNC, c.zfunc);
        DrawQuad(0.3f, 0xFFFF0000);
        // The case's write setting applies to the red quad alone; it decides which depth the green
        // one is tested against.
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        DrawQuad(0.7f, 0xFF00FF00);
        EXPECT_TRUE(ColorNear(ReadPicture(device).At(4, 4), c.shown, 0));
    }
}

TEST_F(Rasterisation, WireframeAndPointFillShowOnlyEdgesAndCorners)
{
    Make(16, 16);
    // The edges run exactly through pixel centres. The fill rule keeps the top and left edges and
    // drops the right and bottom ones, so the solid quad covers 2..11 both ways, 10 * 10 = 100
    // pixels.
    const ScreenVertex quad[4] = {{2, 2, 0.5f, 1, 0xFFFFFFFF},
                                  {12, 2, 0.5f, 1, 0xFFFFFFFF},
                                  {2, 12, 0.5f, 1, 0xFFFFFFFF},
                                  {12, 12, 0.5f, 1, 0xFFFFFFFF}};
    device->SetFVF(kScreenFvf);
    int lit[3] = {};
    const DWORD modes[3] = {D3DFILL_SOLID, D3DFILL_WIREFRAME, D3DFILL_POINT};
    for (int i = 0; i < 3; ++i)
    {
        device->SetRenderState(D3DRS_FILLMODE, modes[i]);
        // Only the colour is cleared. The depth left by the previous mode equals that of the new
        // quad, and the default LESSEQUAL test lets equal depth pass.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
        Picture picture = ReadPicture(device);
        lit[i] = picture.Count({255, 255, 255, 255}, 0);
        if (modes[i] == D3DFILL_WIREFRAME)
        {
            EXPECT_TRUE(ColorNear(picture.At(2, 7), {255, 255, 255, 255}, 0)); // left edge
            EXPECT_TRUE(ColorNear(picture.At(4, 6), {0, 0, 0, 255}, 0));       // inside
        }
        if (modes[i] == D3DFILL_POINT)
        {
            EXPECT_TRUE(ColorNear(picture.At(2, 2), {255, 255, 255, 255}, 0));
        }
    }
    EXPECT_EQ(lit[0], 100);
    // Four sides and the shared diagonal of about ten pixels each make some fifty; the bounds
    // leave room for how lines treat their end pixels.
    EXPECT_GT(lit[1], 30);
    EXPECT_LT(lit[1], 60);
    // The two triangles have six corners, but two of them are shared, so four pixels light up.
    EXPECT_EQ(lit[2], 4);
}

// The first vertex is red and the last blue. OpenGL takes the flat colour from the last vertex
// unless told otherwise, so a wrong convention would fill the triangle with blue.
TEST_F(Rasterisation, FlatShadingTakesTheFirstVertexColour)
{
    Make(16, 16);
    const ColorVertex triangle[3] = {
        {-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFF00FF00}, {-1, -1, 0.5f, 0xFF0000FF}};
    device->SetFVF(kColorFvf);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex));
    Picture flat = ReadPicture(device);
    EXPECT_EQ(flat.Count({255, 0, 0, 255}, 0), 136); // the triangle's 16 + 15 + ... + 1 pixels
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    // Drawn over the flat triangle at the same depth. Pixel (4, 4) lies a quarter of the way along
    // both sides, so green and blue should each be near 64 when the colours are interpolated.
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex));
    Rgba middle = ReadPicture(device).At(4, 4);
    EXPECT_GT(middle.g, 40);
    EXPECT_GT(middle.b, 40);
}

TEST_F(Rasterisation, PixelCentresLieOnIntegerCoordinates)
{
    Make(16, 16);
    // A quad whose right edge is at x = 2.25 and bottom edge at y = 3.75 on screen covers the
    // pixel centres 0..2 and 0..3, where OpenGL's half-integer centres would give 0..1 and 0..3.
    float right = 2.0f * 2.25f / 16.0f - 1.0f;
    float bottom = 1.0f - 2.0f * 3.75f / 16.0f;
    // The left and top edges lie outside the viewport and are clipped, so only the right and
    // bottom edges decide the coverage.
    const ColorVertex quad[4] = {{-1.5f, 1.5f, 0.5f, 0xFFFFFFFF},
                                 {right, 1.5f, 0.5f, 0xFFFFFFFF},
                                 {-1.5f, bottom, 0.5f, 0xFFFFFFFF},
                                 {right, bottom, 0.5f, 0xFFFFFFFF}};
    device->SetFVF(kColorFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    Picture picture = ReadPicture(device);
    // Three columns by four rows. The checks below take the last covered corner and the first
    // pixels beyond it to the right and below.
    EXPECT_EQ(picture.Count({255, 255, 255, 255}, 0), 12);
    EXPECT_EQ(picture.At(2, 3).r, 255);
    EXPECT_EQ(picture.At(3, 0).r, 0);
    EXPECT_EQ(picture.At(0, 4).r, 0);
}

TEST_F(Rasterisation, PointMagnificationKeepsTexelsAndLinearBlendsThem)
{
    Make(8, 8);
    // Top row red and green, bottom row blue and white. Stretched over 8 by 8 pixels, each texel
    // covers a 4 by 4 block, and the enlargement brings the magnification filter into play.
    IDirect3DTexture9* texture =
        MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device->SetTexture(0, texture);
    device->SetFVF(kScreenTexFvf);
    // Texel-exact placement: the quad's edges lie half a pixel outside the pixel centres.
    const ScreenTexVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                                     {7.5f, -0.5f, 0.5f, 1, 1, 0},
                                     {-0.5f, 7.5f, 0.5f, 1, 0, 1},
                                     {7.5f, 7.5f, 0.5f, 1, 1, 1}};
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenTexVertex));
    Picture point = ReadPicture(device);
    // Pixel 3 samples u = 3.5 / 8, just left of the texel boundary at 0.5, and pixel 4 samples 4.5
    // / 8, just right of it.
    EXPECT_TRUE(ColorNear(point.At(3, 0), {255, 0, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(point.At(4, 0), {0, 255, 0, 255}, 0));
    EXPECT_TRUE(ColorNear(point.At(3, 4), {0, 0, 255, 255}, 0));
    EXPECT_EQ(point.Count({255, 0, 0, 255}, 0), 16);

    // Clamped, so that the top row does not blend with the wrapped-around bottom one.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenTexVertex));
    Picture linear = ReadPicture(device);
    // Pixel 3 of row 0 samples u = 7/16: 62.5% of the red texel and 37.5% of the green one.
    EXPECT_TRUE(ColorNear(linear.At(3, 0), {159, 96, 0, 255}, 3));
    // With linear filtering only the 2 by 2 pixels nearest the corner lie wholly in the red
    // texel's clamped zone; the others mix in a neighbour.
    EXPECT_LT(linear.Count({255, 0, 0, 255}, 0), 16);
    // Unbound first, so that the device no longer refers to the texture when the test gives up its
    // own reference.
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Rasterisation, AddressModesWrapClampMirrorAndBorder)
{
    Make(8, 8);
    // One red and one green texel side by side, so the colour tells which half of the texture u
    // was mapped to.
    IDirect3DTexture9* texture = MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    device->SetTexture(0, texture);
    device->SetFVF(kScreenTexFvf);
    device->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF0000FF);
    // u runs 0..2 across the eight pixels: pixel i samples u = (i + 0.5) / 4.
    const ScreenTexVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                                     {7.5f, -0.5f, 0.5f, 1, 2, 0},
                                     {-0.5f, 7.5f, 0.5f, 1, 0, 1},
                                     {7.5f, 7.5f, 0.5f, 1, 2, 1}};
    struct Case
    {
        DWORD mode;
        Rgba pixel4; // u = 1.125
        Rgba pixel7; // u = 1.875
    };
    const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255};
    // At u = 1.125 wrapping gives 0.125, which is red, and mirroring gives 2 - 1.125 = 0.875,
    // which is green. At 1.875 the two swap. Clamping stays on the last texel, and the border
    // colour appears for any u above 1.
    const Case cases[] = {{D3DTADDRESS_WRAP, red, green},
                          {D3DTADDRESS_CLAMP, green, green},
                          {D3DTADDRESS_MIRROR, green, red},
                          {D3DTADDRESS_BORDER, blue, blue}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenTexVertex));
        Picture picture = ReadPicture(device);
        // Pixel 1 samples u = 0.375, inside the texture, so every mode must agree on red there.
        EXPECT_TRUE(ColorNear(picture.At(1, 3), red, 0));
        EXPECT_TRUE(ColorNear(picture.At(4, 3), c.pixel4, 0));
        EXPECT_TRUE(ColorNear(picture.At(7, 3), c.pixel7, 0));
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Rasterisation, SixteenBitBackBufferQuantisesToFiveSixFive)
{
    d3d9::OffscreenDeviceOptions options;
    options.backBufferFormat = D3DFMT_R5G6B5;
    options.depthStencilFormat = D3DFMT_D16;
    Make(8, 8, options);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00797979, 1.0f, 0);
    // 0x79 keeps its top five bits for red and blue (15 -> 123) and six for green (30 -> 121).
    EXPECT_TRUE(ColorNear(ReadPicture(device).At(3, 3), {123, 121, 123, 255}, 1));

    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    ASSERT_EQ(
        device->CreateOffscreenPlainSurface(8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        D3D_OK);
    // The destination has to be a system memory surface with the size and format of the render
    // target; this gives access to the raw 16-bit pixels rather than the expanded colours checked
    // above.
    ASSERT_EQ(device->GetRenderTargetData(backBuffer, copy), D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Eight pixels of two bytes each.
    EXPECT_EQ(locked.Pitch, 16);
    // Index 9 is the second pixel of the second row. Red 15, green 30 and blue 15 pack as 15 << 11
    // | 30 << 5 | 15 = 0x7BCF.
    EXPECT_EQ(static_cast<const std::uint16_t*>(locked.pBits)[9], 0x7BCF);
    copy->UnlockRect();
    // Both surfaces were handed out with a reference of their own, which the test must give back.
    copy->Release();
    backBuffer->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(Rasterisation, MultisampledBackBufferSmoothsEdges)
{
    // Counts pixels that are neither black nor white. The triangle is white on black, so such a
    // pixel can only come from partial coverage, and red alone is enough to tell.
    auto partlyCovered = [](const Picture& picture)
    {
        int count = 0;
        for (UINT y = 0; y < picture.height; ++y)
            for (UINT x = 0; x < picture.width; ++x)
                count += picture.At(x, y).r > 0 && picture.At(x, y).r < 255;
        return count;
    };
    // The second corner lies at y = 0.3, which slants two of the edges and makes them cut through
    // many pixels.
    const ColorVertex triangle[3] = {
        {-1, 1, 0.5f, 0xFFFFFFFF}, {1, 0.3f, 0.5f, 0xFFFFFFFF}, {-1, -1, 0.5f, 0xFFFFFFFF}};
    for (D3DMULTISAMPLE_TYPE type : {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_4_SAMPLES})
    {
        SCOPED_TRACE(int(type));
        d3d9::OffscreenDeviceOptions options;
        options.multiSampleType = type;
        Make(16, 16, options);
        device->SetFVF(kColorFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex));
        int partial = partlyCovered(ReadPicture(device));
        // With one sample a pixel is covered or not, so no grey can appear. With four samples a
        // pixel on an edge may be covered in part and resolves to a grey.
        if (type == D3DMULTISAMPLE_NONE)
            EXPECT_EQ(partial, 0);
        else
            EXPECT_GT(partial, 8);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
}

TEST_F(Rasterisation, AlphaBlendingAndTheAlphaTest)
{
    Make(8, 8);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // Every quad here has the same depth and the later clears leave the depth buffer alone, so the
    // depth test is taken out of play.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha 0x80 is 128 / 255, about 0.502: red becomes 255 * 0.502 = 128 and the blue background
    // keeps 255 * 0.498 = 127.
    DrawQuad(0.5f, 0x80FF0000);
    EXPECT_TRUE(ColorNear(ReadPicture(device).At(4, 4), {128, 0, 127, 255}, 2));

    // Blending is switched off so that a pixel passing the alpha test shows the full colour and a
    // failing one keeps the background.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawQuad(0.5f, 0x80FFFFFF); // equal to the reference: fails GREATER
    EXPECT_EQ(ReadPicture(device).At(4, 4).r, 0);
    // One step above the reference, 129 against 128, is enough to pass, and the pixel becomes
    // fully white.
    DrawQuad(0.5f, 0x81FFFFFF);
    EXPECT_EQ(ReadPicture(device).At(4, 4).r, 255);
}

} // namespace
