// Vertex blending against the same vertices blended on the CPU: n weights over n + 1 world
// matrices, or matrices picked from the 256-entry palette by the vertex's indices.
#include "tests/support/device/test_device.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using testdevice::ColorNear;
using testdevice::Picture;
using testdevice::ReadPicture;

// One pixel spans 2 / 32 = 0.0625 units, so positions in steps of 1/16 land on whole pixels: x =
// 0.25 gives 1.25 * 16 = 20.
constexpr UINT kSize = 32;

D3DMATRIX Translation(float x, float y, float z)
{
    // Direct3D multiplies row vectors from the left, so the offset sits in the fourth row, not the
    // fourth column.
    D3DMATRIX m = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}};
    return m;
}

// Scales x and y but leaves z alone, so points at depth 0.5 stay there whatever the scale.
D3DMATRIX ScaleTranslation(float s, float x, float y)
{
    D3DMATRIX m = {{{s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, x, y, 0, 1}}};
    return m;
}

// The row vector p times m.
void Transform(const float p[3], const D3DMATRIX& m, float out[3])
{
    // The point counts as having w = 1, which adds the fourth row in full. The fourth column is
    // left out, which holds for the affine matrices used here.
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}

// Where a point at (x, y) under identity view and projection lands, in pixels.
void ScreenOf(const float p[3], float* x, float* y)
{
    *x = (p[0] + 1.0f) * 0.5f * kSize;
    *y = (1.0f - p[1]) * 0.5f * kSize;
}

// Gives each test its own 32 by 32 device, cleared to black, with view and projection left at
// identity. The tests draw white points, work out the same positions on the CPU and compare the
// two through ExpectPoints.
class VertexBlend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        made = testdevice::MakeDevice(kSize, kSize);
        MORLITH_REQUIRE_DEVICE(made);
        device = made->Device();
        // Without lighting the white vertex colour reaches the target as it is, which the search
        // for white pixels relies on.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The points share a depth, so the depth test is turned off to keep it from deciding which
        // ones appear.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }

    // Each expected point lit the pixel at its position (within half a pixel, for points
    // that fall between pixels), and nothing else is lit.
    void ExpectPoints(const std::vector<std::array<float, 3>>& expected)
    {
        Picture picture = ReadPicture(device);
        for (const auto& p : expected)
        {
            float x, y;
            ScreenOf(p.data(), &x, &y);
            bool found = false;
            // Searches the whole picture for a lit pixel near the point. The 0.51 limit lets a
            // position halfway between two pixels match either one: 10.5 accepts 10 and 11.
            for (UINT py = 0; py < kSize; ++py)
                for (UINT px = 0; px < kSize; ++px)
                    if (picture.At(px, py).r == 255 && std::fabs(float(px) - x) <= 0.51f &&
                        std::fabs(float(py) - y) <= 0.51f)
                        found = true;
            EXPECT_TRUE(found) << "no point at " << p[0] << ", " << p[1] << " (pixel " << x << ", "
                               << y << ")";
        }
        // One white pixel per point is required, so expected points must be on screen and fall on
        // different pixels. Points left over from an earlier draw would break the count.
        EXPECT_EQ(picture.Count({255, 255, 255, 255}, 0), int(expected.size()));
    }

    // Owns the device; the plain pointer below borrows it and is valid as long as this is.
    std::unique_ptr<d3d9::OffscreenDevice> made;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(VertexBlend, WeightsBlendOverOneMoreWorldMatrixThanGiven)
{
    const D3DMATRIX worlds[4] = {Translation(0.25f, 0, 0), ScaleTranslation(0.5f, -0.25f, 0.125f),
                                 Translation(0, -0.5f, 0), ScaleTranslation(2, 0, 0.25f)};
    for (int i = 0; i < 4; ++i)
        device->SetTransform(D3DTS_WORLDMATRIX(DWORD(i)), &worlds[i]);

    // XYZB3: three float weights per vertex.
    struct Vertex
    {
        // The stride is 28 bytes: three position floats, three weights and a colour. The format
        // fixes three weights in the vertex even when the render state uses fewer.
        float x, y, z;
        float weights[3];
        D3DCOLOR color;
    };
    // With three weights the first vertex gives the fourth matrix 1 - 0.875 = 0.125. It lands at
    // (-0.4375, 0.5), pixel (9, 8). With one weight, two halves give (-0.375, 0.4375), pixel (10,
    // 9).
    const Vertex vertices[4] = {{-0.5f, 0.5f, 0.5f, {0.5f, 0.25f, 0.125f}, 0xFFFFFFFF},
                                {0.25f, -0.25f, 0.5f, {1.0f, 0.0f, 0.0f}, 0xFFFFFFFF},
                                {0.0f, 0.0f, 0.5f, {0.0f, 0.5f, 0.5f}, 0xFFFFFFFF},
                                {0.5f, 0.25f, 0.5f, {0.25f, 0.25f, 0.25f}, 0xFFFFFFFF}};
    device->SetFVF(D3DFVF_XYZB3 | D3DFVF_DIFFUSE);
    for (DWORD weights : {DWORD(D3DVBF_1WEIGHTS), DWORD(D3DVBF_2WEIGHTS), DWORD(D3DVBF_3WEIGHTS),
                          DWORD(D3DVBF_0WEIGHTS)})
    {
        SCOPED_TRACE(weights);
        // Points from the previous pass would otherwise be counted as extra white pixels.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_VERTEXBLEND, weights);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 4, vertices, sizeof(Vertex)), D3D_OK);
        // The flags for one to three weights equal their number, but D3DVBF_0WEIGHTS is 256 and
        // has to be mapped to 0.
        int n = weights == D3DVBF_0WEIGHTS ? 0 : int(weights);
        std::vector<std::array<float, 3>> expected;
        for (const Vertex& v : vertices)
        {
            const float p[3] = {v.x, v.y, v.z};
            float blended[3] = {0, 0, 0};
            float sum = 0;
            for (int k = 0; k <= n; ++k)
            {
                // The last matrix takes what the given weights leave of 1. With n = 0 the loop
                // runs once with a weight of 1, so world 0 alone moves the point.
                float w = k < n ? v.weights[k] : 1.0f - sum;
                sum += w;
                float t[3];
                Transform(p, worlds[k], t);
                for (int c = 0; c < 3; ++c)
                    blended[c] += w * t[c];
            }
            expected.push_back({blended[0], blended[1], blended[2]});
        }
        ExpectPoints(expected);
    }
}

TEST_F(VertexBlend, IndexedBlendingPicksMatricesFromThePalette)
{
    // Scattered and out of order, up to the last entry 255, so using the position in this list in
    // place of the palette index would pick wrong matrices.
    const DWORD slots[4] = {10, 200, 37, 255};
    const D3DMATRIX worlds[4] = {Translation(0.5f, 0, 0), Translation(-0.5f, 0.25f, 0),
                                 ScaleTranslation(0.5f, 0, -0.5f), Translation(0.25f, 0.25f, 0)};
    for (int i = 0; i < 4; ++i)
        device->SetTransform(D3DTS_WORLDMATRIX(slots[i]), &worlds[i]);

    // XYZB3 with LASTBETA_UBYTE4: two weights, then four matrix indices.
    struct Vertex
    {
        float x, y, z;
        float weights[2];
        // The four bytes take the place of the third float weight, so the vertex is still 28 bytes
        // long.
        BYTE indices[4];
        D3DCOLOR color;
    };
    // The first vertex gets half of matrix 10, a quarter of 200 and the remaining quarter of 37.
    // That gives (0.125, -0.0625), pixel (18, 17). Two weights blend three matrices, so the fourth
    // index is not used.
    const Vertex vertices[3] = {{0, 0, 0.5f, {0.5f, 0.25f}, {10, 200, 37, 0}, 0xFFFFFFFF},
                                {0.25f, 0.5f, 0.5f, {0.0f, 0.75f}, {255, 37, 10, 0}, 0xFFFFFFFF},
                                {-0.5f, -0.25f, 0.5f, {1.0f, 0.0f}, {200, 10, 255, 0}, 0xFFFFFFFF}};
    // Finds the CPU copy of a palette entry. The first three indices of each vertex are in slots,
    // so the fallback at the end is not reached by the loop below.
    auto matrixOf = [&](BYTE index) -> const D3DMATRIX&
    {
        for (int i = 0; i < 4; ++i)
            if (slots[i] == index) return worlds[i];
        return worlds[0];
    };
    device->SetFVF(D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
    // Indices take effect with this switch on; without it the weights would apply to matrices 0, 1
    // and 2.
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 3, vertices, sizeof(Vertex)), D3D_OK);
    std::vector<std::array<float, 3>> expected;
    for (const Vertex& v : vertices)
    {
        const float p[3] = {v.x, v.y, v.z};
        float blended[3] = {0, 0, 0};
        const float w[3] = {v.weights[0], v.weights[1], 1.0f - v.weights[0] - v.weights[1]};
        for (int k = 0; k < 3; ++k)
        {
            float t[3];
            Transform(p, matrixOf(v.indices[k]), t);
            for (int c = 0; c < 3; ++c)
                blended[c] += w[k] * t[c];
        }
        expected.push_back({blended[0], blended[1], blended[2]});
    }
    ExpectPoints(expected);

    // A palette entry changed between draws is seen by the next draw.
    const D3DMATRIX moved = Translation(0.75f, 0.5f, 0);
    device->SetTransform(D3DTS_WORLDMATRIX(200), &moved);
    // Now the first index alone counts, with a weight of 1. The third vertex has 200 there, so the
    // moved matrix takes it to (0.25, 0.25), pixel (20, 12).
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_0WEIGHTS);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &vertices[2], sizeof(Vertex));
    ExpectPoints({{-0.5f + 0.75f, -0.25f + 0.5f, 0.5f}});
}

// Makes four draws with palette changes between them and reads the picture once at the end. There
// is no clear in between, so a draw that picked up a later palette would show as a missing or
// misplaced point.
TEST_F(VertexBlend, EachDrawKeepsThePaletteItWasMadeWith)
{
    struct Vertex
    {
        float x, y, z;
        // One float weight and then the index bytes, as D3DFVF_XYZB2 with the last beta taken for
        // indices. With D3DVBF_0WEIGHTS the weight itself has no effect.
        float weight;
        BYTE indices[4];
        D3DCOLOR color;
    };
    device->SetFVF(D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_0WEIGHTS);
    const Vertex at200 = {-0.5f, -0.5f, 0.5f, 1.0f, {200, 0, 0, 0}, 0xFFFFFFFF};
    const Vertex at50 = {0.5f, -0.5f, 0.5f, 1.0f, {50, 0, 0, 0}, 0xFFFFFFFF};
    const Vertex at120 = {-0.5f, 0.5f, 0.5f, 1.0f, {120, 0, 0, 0}, 0xFFFFFFFF};

    // Entries never set, or set to the identity they held, leave points where they are.
    const D3DMATRIX identity = Translation(0, 0, 0);
    device->SetTransform(D3DTS_WORLDMATRIX(120), &identity);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &at120, sizeof(Vertex)), D3D_OK);
    // Entry 50 has not been set in this test, so it must still act as the identity.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &at50, sizeof(Vertex)), D3D_OK);
    // A change after a draw moves only the points drawn after it.
    const D3DMATRIX first = Translation(0.25f, 0, 0), second = Translation(0.75f, 0.5f, 0);
    device->SetTransform(D3DTS_WORLDMATRIX(200), &first);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &at200, sizeof(Vertex)), D3D_OK);
    device->SetTransform(D3DTS_WORLDMATRIX(200), &second);
    // The same vertex is drawn twice under different matrices: first at (-0.25, -0.5), pixel (12,
    // 24), then at (0.25, 0), pixel (20, 16). If both used the second matrix, the first pixel
    // would stay black and the count would be 3.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &at200, sizeof(Vertex)), D3D_OK);
    ExpectPoints({{-0.5f, 0.5f, 0.5f},
                  {0.5f, -0.5f, 0.5f},
                  {-0.5f + 0.25f, -0.5f, 0.5f},
                  {-0.5f + 0.75f, -0.5f + 0.5f, 0.5f}});
}

TEST_F(VertexBlend, NormalsBlendWithTheSameMatrices)
{
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // The blended normal is (-0.5, 0, -0.5), about 0.707 long. Without normalizing, the light term
    // would be 0.5 and the grey about 128 instead of 180.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // All but the diffuse colour stays zero, so the pixel shows the light's diffuse term alone.
    // The vertex carries no colour of its own.
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    // World 1 turns the normal a quarter turn about y; half of each gives a normal 45 degrees off.
    const D3DMATRIX quarterTurn = {{{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}}};
    // World 0 keeps its identity default and supplies the unturned half of the blend.
    device->SetTransform(D3DTS_WORLDMATRIX(1), &quarterTurn);
    struct Vertex
    {
        float x, y, z;
        float weight;
        float nx, ny, nz;
    };
    // The position is on the turn's axis at z 0, so both matrices leave it in place.
    const Vertex vertex = {0, 0, 0, 0.5f, 0, 0, -1};
    device->SetFVF(D3DFVF_XYZB1 | D3DFVF_NORMAL);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &vertex, sizeof(Vertex));
    // The light term is the cosine of 45 degrees, 0.7071, and 0.7071 * 255 rounds to 180. The
    // origin maps to pixel (16, 16), which is the one read below.
    int expected = int(std::lround(std::sqrt(0.5f) * 255.0f));
    EXPECT_TRUE(ColorNear(ReadPicture(device).At(16, 16), {expected, expected, expected, 255}, 2));
}

} // namespace
