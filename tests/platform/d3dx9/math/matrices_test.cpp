/*
 * Checks the D3DX matrix functions against values worked out by hand: products, inverses,
 * rotations, and view and projection matrices. The cases fix the conventions the rest of the math
 * relies on: vectors are rows, the left factor applies first, and the axes are left-handed.
 * Rotations are tested by turning a vector with Turn and looking where it lands. Several tests
 * also pass one matrix as both input and output.
 */
#include "platform/d3dx9/d3dx9math.h"
#include "tests/platform/d3dx9/math/math_expect.h"

#include <gtest/gtest.h>

namespace
{

constexpr float kQuarter = D3DX_PI / 2;

// Each row is the one before plus 4, so the rows are dependent and the matrix also serves as a
// singular one.
const D3DXMATRIX kCounting(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);

// Uses the upper 3x3 part only, so a translation in the matrix would not affect the result.
D3DXVECTOR3 Turn(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

} // namespace

TEST(Matrices, MultiplyIsRowTimesColumn)
{
    D3DXMATRIX out;
    // The first element is 1*1 + 2*5 + 3*9 + 4*13 = 90.
    D3DXMatrixMultiply(&out, &kCounting, &kCounting);
    ExpectMatrixNear(out, D3DXMATRIX(90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426,
                                     484, 542, 600));
}

TEST(Matrices, ProductAppliesTheLeftMatrixFirst)
{
    D3DXMATRIX move, scale;
    D3DXMatrixTranslation(&move, 1, 2, 3);
    D3DXMatrixScaling(&scale, 2, 3, 4);
    // Moving first means the offset is scaled too: (1*2, 2*3, 3*4) = (2, 6, 12). In the other
    // order it stays (1, 2, 3).
    ExpectMatrixNear(move * scale, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1));
    ExpectMatrixNear(scale * move, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1));

    // The output may be an input.
    D3DXMatrixMultiply(&move, &move, &scale);
    ExpectMatrixNear(move, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1));
}

TEST(Matrices, IdentityAndTranspose)
{
    D3DXMATRIX m;
    EXPECT_FALSE(D3DXMatrixIsIdentity(&m));
    D3DXMatrixIdentity(&m);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&m));
    D3DXMATRIX t = kCounting;
    // In place, so elements must not be overwritten before they are read.
    D3DXMatrixTranspose(&t, &t);
    EXPECT_EQ(t, D3DXMATRIX(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(Matrices, InverseMatchesHandValues)
{
    struct Case
    {
        D3DXMATRIX m, inverse;
        float determinant;
    };
    // The determinants are 2*4*8 = 64, 1*4 - 2*3 = -2 and 2 * (1*4 - 2*3) = -4. In the first case
    // the inverse offset is the negated offset over the scale: -1/2, -2/4, -3/8.
    const Case cases[] = {
        {D3DXMATRIX(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1),
         D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1), 64},
        {D3DXMATRIX(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
         D3DXMATRIX(-2, 1, 0, 0, 1.5f, -0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), -2},
        {D3DXMATRIX(2, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 1, 2, 3, 1),
         D3DXMATRIX(0.5f, 0, 0, 0, 0, -2, 1, 0, 0, 1.5f, -0.5f, 0, -0.5f, -0.5f, -0.5f, 1), -4},
    };
    for (const Case& c : cases)
    {
        D3DXMATRIX out;
        float determinant = 0;
        // Success is reported by returning the output pointer; a singular matrix gives null
        // instead.
        ASSERT_EQ(D3DXMatrixInverse(&out, &determinant, &c.m), &out);
        EXPECT_FLOAT_EQ(determinant, c.determinant);
        EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&c.m), c.determinant);
        ExpectMatrixNear(out, c.inverse);
        ExpectMatrixNear(c.m * out, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    }
}

TEST(Matrices, InverseInPlace)
{
    D3DXMATRIX m(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1);
    // The determinant output is optional.
    ASSERT_EQ(D3DXMatrixInverse(&m, nullptr, &m), &m);
    ExpectMatrixNear(
        m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1));
}

TEST(Matrices, SingularMatrixHasNoInverse)
{
    // Filled with sevens to show that a failed inverse leaves the output alone, though the
    // determinant is still written.
    D3DXMATRIX out(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
    const D3DXMATRIX untouched = out;
    float determinant = 1;
    EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &kCounting), nullptr);
    EXPECT_EQ(determinant, 0.0f);
    EXPECT_EQ(out, untouched);
    const D3DXMATRIX zero;
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
}

TEST(Matrices, QuarterTurnsAboutEachAxisAreLeftHanded)
{
    struct Case
    {
        D3DXMATRIX m;
        D3DXVECTOR3 from, to;
    };
    D3DXMATRIX x, y, z, axis, axisZ, yp, pr, ypr;
    const D3DXVECTOR3 longZ(0, 0, 2), diagonal(1, 1, 1);
    D3DXMatrixRotationX(&x, kQuarter);
    D3DXMatrixRotationY(&y, kQuarter);
    D3DXMatrixRotationZ(&z, kQuarter);
    // The axis has length 2, so the turn only comes out right if the function normalises it.
    D3DXMatrixRotationAxis(&axisZ, &longZ, kQuarter);
    // A third of a turn about the diagonal moves x to y, y to z and z to x.
    D3DXMatrixRotationAxis(&axis, &diagonal, 2 * D3DX_PI / 3);
    // Roll first, then pitch, then yaw.
    D3DXMatrixRotationYawPitchRoll(&yp, kQuarter, kQuarter, 0);
    D3DXMatrixRotationYawPitchRoll(&pr, 0, kQuarter, kQuarter);
    D3DXMatrixRotationYawPitchRoll(&ypr, kQuarter, kQuarter, kQuarter);
    // With all three angles, x rolls to y, pitches to z and yaws back to x, while z is untouched
    // by roll, pitches to -y and stays there under yaw.
    const Case cases[] = {
        {x, {0, 1, 0}, {0, 0, 1}},     {x, {0, 0, 1}, {0, -1, 0}},   {y, {0, 0, 1}, {1, 0, 0}},
        {y, {1, 0, 0}, {0, 0, -1}},    {z, {1, 0, 0}, {0, 1, 0}},    {z, {0, 1, 0}, {-1, 0, 0}},
        {axisZ, {1, 0, 0}, {0, 1, 0}}, {axis, {1, 0, 0}, {0, 1, 0}}, {axis, {0, 1, 0}, {0, 0, 1}},
        {yp, {0, 1, 0}, {1, 0, 0}},    {pr, {1, 0, 0}, {0, 0, 1}},   {ypr, {0, 0, 1}, {0, -1, 0}},
        {ypr, {1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases)
        ExpectVectorNear(Turn(c.m, c.from), c.to);
}

TEST(Matrices, LookAtLHPutsTheTargetOnPositiveZ)
{
    D3DXMATRIX view;
    const D3DXVECTOR3 up(0, 1, 0);
    const D3DXVECTOR3 eye(0, 0, -5), origin(0, 0, 0);
    D3DXMatrixLookAtLH(&view, &eye, &origin, &up);
    // The eye is 5 behind the origin, so the origin ends up at z = 5 in view space.
    ExpectMatrixNear(view, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1));

    // Looking along +x, the right-hand side is -z.
    const D3DXVECTOR3 ahead(1, 0, 0);
    D3DXMatrixLookAtLH(&view, &origin, &ahead, &up);
    ExpectMatrixNear(view, D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1));
}

TEST(Matrices, PerspectiveFovLHMapsNearAndFarToZeroAndOne)
{
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, kQuarter, 2.0f, 1.0f, 101.0f);
    // The y scale is 1 / tan(45 degrees) = 1 and x is that over the aspect of 2. The depth scale
    // is 101 / (101 - 1) = 1.01.
    ExpectMatrixNear(projection,
                     D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
    // At the far point x becomes 2 * 0.5 = 1 and w is the depth 101, which gives x = 1 / 101 after
    // the divide.
    const D3DXVECTOR3 near(0, 0, 1), far(2, 0, 101);
    D3DXVECTOR3 out;
    ExpectVectorNear(*D3DXVec3TransformCoord(&out, &near, &projection), D3DXVECTOR3(0, 0, 0));
    ExpectVectorNear(*D3DXVec3TransformCoord(&out, &far, &projection),
                     D3DXVECTOR3(1.0f / 101, 0, 1));
}

TEST(Matrices, OrthoLH)
{
    D3DXMATRIX projection;
    D3DXMatrixOrthoLH(&projection, 4, 2, 1, 11);
    // Scales are 2 / 4, 2 / 2 and 1 / (11 - 1); the depth offset is -1 / 10, so z = 1 maps to 0.
    ExpectMatrixNear(projection,
                     D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, -0.1f, 1));
}

TEST(Matrices, RotationQuaternionMatchesAxisRotations)
{
    const float h = 0.70710678f;
    struct Case
    {
        D3DXQUATERNION q;
        D3DXVECTOR3 from, to;
    };
    // Four halves are the 120 degree turn about (1, 1, 1), which takes x to y.
    const Case cases[] = {
        {{h, 0, 0, h}, {0, 1, 0}, {0, 0, 1}}, {{0, h, 0, h}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, h, h}, {1, 0, 0}, {0, 1, 0}}, {{0.5f, 0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0, 1}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        D3DXMATRIX m;
        D3DXMatrixRotationQuaternion(&m, &c.q);
        ExpectVectorNear(Turn(m, c.from), c.to);
        EXPECT_FLOAT_EQ(m._44, 1.0f);
    }
}
