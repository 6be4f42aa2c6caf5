/*
 * Checks the D3DX quaternion functions against hand values and against the matrix functions, which
 * must describe the same rotations in the same order. Components are stored as x, y, z, w, with
 * the sine of half the angle along the axis and the cosine in w. Since q and -q are the same
 * rotation, tests where the sign is free compare with ExpectSameRotation or go through matrices.
 */
#include "platform/d3dx9/d3dx9math.h"
#include "tests/platform/d3dx9/math/math_expect.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{

constexpr float kHalf = 0.70710678f; // sin 45 degrees
constexpr float kQuarter = D3DX_PI / 2;

} // namespace

TEST(Quaternions, BasicsMatchHandValues)
{
    D3DXQUATERNION q;
    EXPECT_EQ(*D3DXQuaternionIdentity(&q), D3DXQUATERNION(0, 0, 0, 1));
    const D3DXQUATERNION a(1, 2, 3, 4), b(5, 6, 7, 8);
    EXPECT_FLOAT_EQ(D3DXQuaternionDot(&a, &b), 70);
    EXPECT_EQ(*D3DXQuaternionConjugate(&q, &a), D3DXQUATERNION(-1, -2, -3, 4));
    // The length of (0, 0, 3, 4) is 5. A zero quaternion has no direction and must stay zero
    // instead of being divided by its length.
    const D3DXQUATERNION c(0, 0, 3, 4), zero;
    ExpectQuaternionNear(*D3DXQuaternionNormalize(&q, &c), D3DXQUATERNION(0, 0, 0.6f, 0.8f));
    EXPECT_EQ(*D3DXQuaternionNormalize(&q, &zero), zero);
}

TEST(Quaternions, RotationAxisNormalisesTheAxis)
{
    const D3DXVECTOR3 z(0, 0, 3), y(0, -2, 0);
    D3DXQUATERNION q;
    ExpectQuaternionNear(*D3DXQuaternionRotationAxis(&q, &z, kQuarter),
                         D3DXQUATERNION(0, 0, kHalf, kHalf));
    // Half of a half turn is 90 degrees, so the sine is 1 and w is about 0. The axis keeps its
    // sign but loses its length of 2.
    ExpectQuaternionNear(*D3DXQuaternionRotationAxis(&q, &y, D3DX_PI), D3DXQUATERNION(0, -1, 0, 0));
}

TEST(Quaternions, MultiplyAppliesTheFirstRotationFirst)
{
    // A quarter turn about x, then about y: y goes to z, then z to x.
    const D3DXQUATERNION aboutX(kHalf, 0, 0, kHalf), aboutY(0, kHalf, 0, kHalf);
    D3DXQUATERNION q;
    // The order shows in the sign of z: with the factors swapped it would be +0.5.
    D3DXQuaternionMultiply(&q, &aboutX, &aboutY);
    ExpectQuaternionNear(q, D3DXQUATERNION(0.5f, 0.5f, -0.5f, 0.5f));

    // Agrees with the product of the matrices, in the same order.
    D3DXMATRIX mq, mx, my;
    D3DXMatrixRotationQuaternion(&mq, &q);
    D3DXMatrixRotationQuaternion(&mx, &aboutX);
    D3DXMatrixRotationQuaternion(&my, &aboutY);
    ExpectMatrixNear(mq, mx * my);

    // The output may be an input.
    q = aboutX;
    D3DXQuaternionMultiply(&q, &q, &aboutY);
    ExpectQuaternionNear(q, D3DXQUATERNION(0.5f, 0.5f, -0.5f, 0.5f));
}

TEST(Quaternions, YawPitchRollAgreesWithTheMatrix)
{
    // Each row holds yaw, pitch and roll in that order.
    const float angles[][3] = {{kQuarter, 0, 0}, {0.3f, -0.7f, 1.1f}, {2.5f, 0.4f, -2.0f}};
    for (const auto& a : angles)
    {
        D3DXQUATERNION q;
        D3DXMATRIX fromQuaternion, direct;
        D3DXQuaternionRotationYawPitchRoll(&q, a[0], a[1], a[2]);
        D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
        D3DXMatrixRotationYawPitchRoll(&direct, a[0], a[1], a[2]);
        // Comparing matrices avoids the question of which sign the quaternion has.
        ExpectMatrixNear(fromQuaternion, direct);
    }
    D3DXQUATERNION yaw;
    D3DXQuaternionRotationYawPitchRoll(&yaw, kQuarter, 0, 0);
    ExpectQuaternionNear(yaw, D3DXQUATERNION(0, kHalf, 0, kHalf));
}

TEST(Quaternions, RotationMatrixRecoversEachBranch)
{
    // A turn of 90 degrees (positive trace), half turns about each axis (each diagonal branch)
    // and the 120 degree turn about (1, 1, 1) (zero trace).
    struct Case
    {
        D3DXMATRIX m;
        D3DXQUATERNION q;
    };
    // The half turns have w = 0, so a method that divides by w would fail on them; x, y or z must
    // be taken from the largest diagonal element instead.
    const Case cases[] = {
        {D3DXMATRIX(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), {0, 0, kHalf, kHalf}},
        {D3DXMATRIX(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), {1, 0, 0, 0}},
        {D3DXMATRIX(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), {0, 1, 0, 0}},
        {D3DXMATRIX(-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), {0, 0, 1, 0}},
        {D3DXMATRIX(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1), {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        D3DXQUATERNION q;
        D3DXQuaternionRotationMatrix(&q, &c.m);
        ExpectSameRotation(q, c.q);
    }
}

TEST(Quaternions, RotationMatrixRoundTripsArbitraryRotations)
{
    const float angles[][3] = {{0.3f, -0.7f, 1.1f}, {3.0f, 0.1f, 0.2f}, {-1.5f, 1.4f, 3.1f}};
    for (const auto& a : angles)
    {
        D3DXMATRIX m, back;
        D3DXQUATERNION q;
        D3DXMatrixRotationYawPitchRoll(&m, a[0], a[1], a[2]);
        D3DXQuaternionRotationMatrix(&q, &m);
        // The matrix conversion assumes a unit quaternion, so the length is checked before going
        // back.
        EXPECT_NEAR(D3DXQuaternionDot(&q, &q), 1.0f, kMathTolerance);
        D3DXMatrixRotationQuaternion(&back, &q);
        ExpectMatrixNear(back, m);
    }
}

TEST(Quaternions, SlerpTakesTheShorterArc)
{
    const D3DXQUATERNION identity(0, 0, 0, 1), quarterZ(0, 0, kHalf, kHalf);
    const D3DXQUATERNION quarterZFlipped(0, 0, -kHalf, -kHalf);
    const D3DXQUATERNION eighthZ(0, 0, 0.38268343f, 0.92387953f);
    D3DXQUATERNION q;
    // Half of 90 degrees is 45, stored as the sine and cosine of 22.5 degrees.
    ExpectQuaternionNear(*D3DXQuaternionSlerp(&q, &identity, &quarterZ, 0.5f), eighthZ);
    // The same rotation written as -q still turns the short way, by 45 degrees.
    D3DXQuaternionSlerp(&q, &identity, &quarterZFlipped, 0.5f);
    // The dot product with the identity is negative, so one end has to be negated; which one
    // decides the sign of the result.
    ExpectSameRotation(q, eighthZ);
    ExpectQuaternionNear(*D3DXQuaternionSlerp(&q, &identity, &quarterZ, 0), identity);
    ExpectQuaternionNear(*D3DXQuaternionSlerp(&q, &identity, &quarterZ, 1), quarterZ);
}

TEST(Quaternions, SlerpOfNearlyEqualRotationsStaysFinite)
{
    // In float the dot product is exactly 1, so the angle comes out as 0 and dividing by its sine
    // would give NaN. The midpoint is simply half of 1e-4.
    const D3DXQUATERNION a(0, 0, 0, 1), b(0, 0, 1e-4f, 1);
    D3DXQUATERNION q = a;
    // Also covers an output that is the first input.
    D3DXQuaternionSlerp(&q, &q, &b, 0.5f);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
    ExpectQuaternionNear(q, D3DXQUATERNION(0, 0, 5e-5f, 1));
}
