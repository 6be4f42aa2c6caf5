// Per-vertex lighting against Direct3D's published formulas. Each vertex is drawn as a point on
// its own pixel with identity transforms, so the pixel holds exactly that vertex's lit colour.
#include "tests/support/device/test_device.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using testdevice::ColorNear;
using testdevice::Rgba;

// Width and height of the target, and so also the largest number of vertices that fit in one row
// of points.
constexpr UINT kSize = 16;

// Field order and packing must match D3DFVF_XYZ | D3DFVF_NORMAL, because DrawPoints passes
// sizeof(Vertex) as the stride.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
};

// The diffuse colour comes after the normal because the vertex format fixes the order of elements,
// whatever the order of the flags.
struct ColoredLitVertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
};

struct Vec3
{
    float x, y, z;
};

Vec3 Sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The vector must not be zero, since its length is the divisor.
Vec3 Normalized(Vec3 v)
{
    float length = std::sqrt(Dot(v, v));
    return {v.x / length, v.y / length, v.z / length};
}

// The object-space x of pixel column i (and y of row j) under identity transforms.
float PixelX(int i)
{
    // Direct3D 9 puts pixel centres on whole coordinates, so no half-pixel shift is added: column
    // 0 gives -1 and column 8 gives 0.
    return 2.0f * float(i) / kSize - 1.0f;
}
float PixelY(int j)
{
    // Rows count downwards while y points up, hence the flipped sign: row 0 gives 1 and row 8
    // gives 0.
    return 1.0f - 2.0f * float(j) / kSize;
}

// Clamps before scaling, as an over-bright sum saturates in the target. 0.5 becomes 127.5 and
// rounds up to 128. Alpha is fixed at 255, which fits the opaque materials and vertex colours used
// here.
Rgba ToRgba(float r, float g, float b)
{
    auto channel = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {channel(r), channel(g), channel(b), 255};
}

D3DCOLORVALUE Color(float r, float g, float b, float a = 1.0f)
{
    return {r, g, b, a};
}

// Gives each test a fresh device with cleared targets. Lighting is on by default in Direct3D 9, so
// a test only has to set the material, the light and the states it is about.
class Lighting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        made = testdevice::MakeDevice(kSize, kSize);
        MORLITH_REQUIRE_DEVICE(made);
        device = made->Device();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // With the depth test off, a point is never rejected because of one drawn earlier on the
        // same pixel.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }

    // Draws one point per vertex; vertex k sits on pixel (k, row).
    template <class Vertex>
    testdevice::Picture DrawPoints(std::vector<Vertex> vertices, int row, DWORD fvf)
    {
        // The vector is a copy, so the caller's vertices keep their placeholder x and y; a test
        // that needs the real position must compute it with PixelX and PixelY itself. The z and
        // the normal are used as given.
        for (std::size_t k = 0; k < vertices.size(); ++k)
        {
            vertices[k].x = PixelX(int(k));
            vertices[k].y = PixelY(row);
        }
        device->SetFVF(fvf);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(vertices.size()), vertices.data(),
                                          sizeof(Vertex)),
                  D3D_OK);
        return testdevice::ReadPicture(device);
    }

    // Owns the device; the raw pointer below is taken from it and is not released by the fixture.
    std::unique_ptr<d3d9::OffscreenDevice> made;
    IDirect3DDevice9* device = nullptr;
};

// Expected colour is emissive + material ambient * (global ambient + light ambient) + material
// diffuse * light diffuse * N.L. Every factor differs between channels, so a swapped channel or a
// missing term shows up.
TEST_F(Lighting, DirectionalLightMatchesTheFormula)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = Color(0.8f, 0.6f, 0.4f);
    material.Ambient = Color(0.5f, 0.25f, 1.0f);
    material.Emissive = Color(0.05f, 0.1f, 0.0f);
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Color(1.0f, 0.5f, 0.75f);
    light.Ambient = Color(0.1f, 0.2f, 0.1f);
    light.Direction = {1.0f, 0.0f, 2.0f}; // not unit length: the device normalises it
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(0x40, 0x20, 0x00));

    // With the light along (1, 0, 2), N.L is about 0.894, 0.447, 0, 0.447 and -0.894. The third
    // normal is edge-on and the last faces away, so both must show emissive and ambient light
    // only.
    const Vec3 normals[] = {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0.6f, 0, -0.8f}, {0, 0, 1}};
    std::vector<LitVertex> vertices;
    for (Vec3 n : normals)
        vertices.push_back({0, 0, 0.5f, n.x, n.y, n.z});
    testdevice::Picture picture = DrawPoints(vertices, 3, D3DFVF_XYZ | D3DFVF_NORMAL);

    // N.L needs the direction towards the light, the reverse of the direction the light travels.
    Vec3 toLight = Normalized({-1.0f, 0.0f, -2.0f});
    float ga[3] = {0x40 / 255.0f, 0x20 / 255.0f, 0.0f};
    for (std::size_t k = 0; k < vertices.size(); ++k)
    {
        float lambert = std::max(Dot(normals[k], toLight), 0.0f);
        // For the first normal, red is 0.05 + 0.5 * (0.251 + 0.1) + 0.8 * 0.894 = 0.941, or 240 of
        // 255.
        Rgba expected = ToRgba(0.05f + 0.5f * (ga[0] + 0.1f) + 0.8f * 1.0f * lambert,
                               0.1f + 0.25f * (ga[1] + 0.2f) + 0.6f * 0.5f * lambert,
                               0.0f + 1.0f * (ga[2] + 0.1f) + 0.4f * 0.75f * lambert);
        EXPECT_TRUE(ColorNear(picture.At(UINT(k), 3), expected, 2)) << "normal " << k;
    }
}

// The points lie in a row one unit in front of the light, so the distance is sqrt(x * x + 1) and
// grows towards both ends of the row.
TEST_F(Lighting, PointLightAttenuatesWithDistanceAndStopsAtRange)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = Color(1, 1, 1);
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = Color(1, 1, 1);
    light.Position = {0.0f, 0.0f, -0.5f};
    light.Range = 1.2f;
    light.Attenuation0 = 0.5f;
    light.Attenuation1 = 0.5f;
    light.Attenuation2 = 1.0f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    // Normals point at the light, so N.L is 1 and the colour is the attenuation alone.
    std::vector<LitVertex> vertices(kSize);
    Vec3 lightPosition = {0.0f, 0.0f, -0.5f};
    std::vector<Vec3> positions;
    for (UINT k = 0; k < kSize; ++k)
    {
        // Must repeat the position DrawPoints will write, with the same row 8 and the same z as
        // the vertex, or the normal and the expected distance would belong to another point.
        Vec3 p = {PixelX(int(k)), PixelY(8), 0.5f};
        Vec3 n = Normalized(Sub(lightPosition, p));
        vertices[k] = {0, 0, 0.5f, n.x, n.y, n.z};
        positions.push_back(p);
    }
    testdevice::Picture picture = DrawPoints(vertices, 8, D3DFVF_XYZ | D3DFVF_NORMAL);
    int beyondRange = 0;
    for (UINT k = 0; k < kSize; ++k)
    {
        float d =
            std::sqrt(Dot(Sub(lightPosition, positions[k]), Sub(lightPosition, positions[k])));
        // In column 8 the distance is 1, giving 1 / (0.5 + 0.5 + 1) = 0.5. Past the range the
        // light is cut off at once rather than faded out.
        float attenuation = d > 1.2f ? 0.0f : 1.0f / (0.5f + 0.5f * d + d * d);
        beyondRange += d > 1.2f;
        EXPECT_TRUE(ColorNear(picture.At(k, 8), ToRgba(attenuation, attenuation, attenuation), 2))
            << "distance " << d;
    }
    // Makes sure the row really crosses the range. Columns 0 to 2, 14 and 15 do: column 2 has x =
    // -0.75 and a distance of 1.25.
    EXPECT_GT(beyondRange, 0);
}

// Attenuation is constant at 1, the range is far beyond the points and the normals face the light,
// so the pixel shows the cone factor alone.
TEST_F(Lighting, SpotLightConeFollowsThetaPhiAndFalloff)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = Color(1, 1, 1);
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_SPOT;
    light.Diffuse = Color(1, 1, 1);
    light.Position = {0.0f, 0.0f, -1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Range = 100.0f;
    light.Attenuation0 = 1.0f;
    light.Theta = 0.5f;
    light.Phi = 1.5f;
    light.Falloff = 2.0f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    std::vector<LitVertex> vertices(kSize);
    Vec3 lightPosition = {0.0f, 0.0f, -1.0f};
    for (UINT k = 0; k < kSize; ++k)
    {
        Vec3 p = {PixelX(int(k)), PixelY(8), 0.0f};
        Vec3 n = Normalized(Sub(lightPosition, p));
        vertices[k] = {0, 0, 0.0f, n.x, n.y, n.z};
    }
    testdevice::Picture picture = DrawPoints(vertices, 8, D3DFVF_XYZ | D3DFVF_NORMAL);
    // Theta and Phi are full cone angles, while rho is the cosine of the angle from the axis, so
    // each is halved before taking the cosine.
    float cosTheta = std::cos(0.25f);
    float cosPhi = std::cos(0.75f);
    int inner = 0, outer = 0, between = 0;
    for (UINT k = 0; k < kSize; ++k)
    {
        Vec3 p = {PixelX(int(k)), PixelY(8), 0.0f};
        float rho = Dot(Normalized(Sub(p, lightPosition)), {0, 0, 1});
        // Full light inside the inner cone, none outside the outer one, and a power curve with the
        // Falloff exponent 2 between them. In column 4, x = -0.5 and rho is 0.894, so the factor
        // is ((0.894 - 0.732) / (0.969 - 0.732)) squared, about 0.47.
        float spot = rho > cosTheta  ? 1.0f
                     : rho <= cosPhi ? 0.0f
                                     : std::pow((rho - cosPhi) / (cosTheta - cosPhi), 2.0f);
        inner += rho > cosTheta;
        outer += rho <= cosPhi;
        between += rho > cosPhi && rho <= cosTheta;
        EXPECT_TRUE(ColorNear(picture.At(k, 8), ToRgba(spot, spot, spot), 2)) << "rho " << rho;
    }
    // The three counts show that the row samples every region of the cone: five columns inside,
    // one outside and ten between. The falloff needs several samples, as one or two would not pin
    // down the curve.
    EXPECT_GT(inner, 0);
    EXPECT_GT(outer, 0);
    EXPECT_GT(between, 2);
}

TEST_F(Lighting, SpecularHighlightOnlyWithSpecularEnable)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = Color(0.2f, 0.2f, 0.2f);
    material.Specular = Color(1.0f, 0.5f, 0.25f);
    material.Power = 8.0f;
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Color(1, 1, 1);
    light.Specular = Color(1, 1, 1);
    light.Direction = {0.3f, 0.0f, 1.0f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);

    std::vector<LitVertex> vertices(6);
    // All six normals face the light, so the expected highlight needs no separate rule for
    // surfaces turned away. The first and last are equal but sit on different pixels, so only the
    // direction to the eye differs between them.
    const Vec3 normals[6] = {{0, 0, -1},        {-0.2f, 0, -0.98f}, {0.2f, 0, -0.98f},
                             {0, 0.3f, -0.95f}, {-0.5f, 0, -0.87f}, {0, 0, -1}};
    for (int k = 0; k < 6; ++k)
    {
        Vec3 n = Normalized(normals[k]);
        vertices[k] = {0, 0, 0.5f, n.x, n.y, n.z};
    }
    for (BOOL specular : {FALSE, TRUE})
    {
        SCOPED_TRACE(specular ? "specular on" : "specular off");
        device->SetRenderState(D3DRS_SPECULARENABLE, specular);
        // Removes the previous pass, so that its points cannot be taken for the result of this
        // one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        testdevice::Picture picture = DrawPoints(vertices, 5, D3DFVF_XYZ | D3DFVF_NORMAL);
        Vec3 toLight = Normalized({-0.3f, 0.0f, -1.0f});
        for (int k = 0; k < 6; ++k)
        {
            Vec3 p = {PixelX(k), PixelY(5), 0.5f};
            Vec3 n = Normalized(normals[k]);
            float lambert = std::max(Dot(n, toLight), 0.0f);
            float highlight = 0.0f;
            if (specular)
            {
                // Local viewer: the half vector of the directions to the eye and to the light.
                Vec3 toEye = Normalized({-p.x, -p.y, -p.z});
                // The view transform is identity, which puts the eye at the origin; the direction
                // to it therefore changes from vertex to vertex.
                Vec3 half =
                    Normalized({toEye.x + toLight.x, toEye.y + toLight.y, toEye.z + toLight.z});
                highlight = std::pow(std::max(Dot(n, half), 0.0f), 8.0f);
            }
            // The highlight is added on top of the diffuse part, scaled by the material's specular
            // colour of 1, 0.5 and 0.25. Sums above 1 are clamped in ToRgba.
            Rgba expected = ToRgba(0.2f * lambert + highlight, 0.2f * lambert + 0.5f * highlight,
                                   0.2f * lambert + 0.25f * highlight);
            EXPECT_TRUE(ColorNear(picture.At(UINT(k), 5), expected, 2)) << "vertex " << k;
        }
    }
}

// The material is blue and the vertex orange, so the pixel tells which one was used as the diffuse
// source. The normal faces the light, N.L is 1, and the source colour arrives unscaled.
TEST_F(Lighting, VertexColourIsTheDiffuseSourceUnlessColorVertexIsOff)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = Color(0.0f, 0.0f, 1.0f);
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Color(1, 1, 1);
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    std::vector<ColoredLitVertex> vertices = {{0, 0, 0.5f, 0, 0, -1, 0xFFFF8000}};
    DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
    EXPECT_TRUE(ColorNear(DrawPoints(vertices, 0, fvf).At(0, 0), {255, 128, 0, 255}, 2));
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    EXPECT_TRUE(ColorNear(DrawPoints(vertices, 0, fvf).At(0, 0), {0, 0, 255, 255}, 2));
}

// No light is set, and the tolerance is 0 because the vertex colour should pass through without
// any arithmetic. Without a diffuse element in the format the colour defaults to opaque white.
TEST_F(Lighting, LightingOffUsesTheVertexColourOrWhite)
{
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    std::vector<ColoredLitVertex> colored = {{0, 0, 0.5f, 0, 0, -1, 0xFF336699}};
    EXPECT_TRUE(
        ColorNear(DrawPoints(colored, 0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE).At(0, 0),
                  {0x33, 0x66, 0x99, 255}, 0));
    std::vector<LitVertex> plain = {{0, 0, 0.5f, 0, 0, -1}};
    EXPECT_TRUE(ColorNear(DrawPoints(plain, 1, D3DFVF_XYZ | D3DFVF_NORMAL).At(0, 1),
                          {255, 255, 255, 255}, 0));
}

TEST_F(Lighting, NormalizeNormalsRescalesLongNormals)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = Color(0.3f, 0.3f, 0.3f);
    device->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Color(1, 1, 1);
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    // A normal of length 2 doubles N.L, so the diffuse 0.3 comes out as 0.6 until normalisation
    // brings it back to 0.3. The small diffuse value keeps the doubled result below the clamp at
    // 1.
    std::vector<LitVertex> vertices = {{0, 0, 0.5f, 0, 0, -2.0f}};
    EXPECT_TRUE(ColorNear(DrawPoints(vertices, 0, D3DFVF_XYZ | D3DFVF_NORMAL).At(0, 0),
                          ToRgba(0.6f, 0.6f, 0.6f), 2));
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    EXPECT_TRUE(ColorNear(DrawPoints(vertices, 1, D3DFVF_XYZ | D3DFVF_NORMAL).At(0, 1),
                          ToRgba(0.3f, 0.3f, 0.3f), 2));
}

TEST_F(Lighting, EnabledLightNeverSetIsTheDefaultWhiteLightAlongZ)
{
    D3DMATERIAL9 material = {};
    material.Diffuse = Color(0.5f, 0.25f, 1.0f);
    device->SetMaterial(&material);
    // Enabling an index that was never set makes the device create a default light there:
    // directional, white, along +z. The normal faces it, so the pixel shows the material's diffuse
    // colour unchanged.
    ASSERT_EQ(device->LightEnable(3, TRUE), D3D_OK);
    D3DLIGHT9 light = {};
    ASSERT_EQ(device->GetLight(3, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    std::vector<LitVertex> vertices = {{0, 0, 0.5f, 0, 0, -1}};
    EXPECT_TRUE(ColorNear(DrawPoints(vertices, 0, D3DFVF_XYZ | D3DFVF_NORMAL).At(0, 0),
                          ToRgba(0.5f, 0.25f, 1.0f), 2));
    // Disabled, it no longer lights.
    device->LightEnable(3, FALSE);
    EXPECT_TRUE(
        ColorNear(DrawPoints(vertices, 1, D3DFVF_XYZ | D3DFVF_NORMAL).At(0, 1), {0, 0, 0, 255}, 0));
}

} // namespace
