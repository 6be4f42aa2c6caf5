/*
 * Checks that D3DXMatrixDecompose splits a matrix into scale, rotation and translation, using a
 * hand-made matrix, a round trip, a mirror and a flattened axis.
 */
#include "platform/d3dx9/d3dx9math.h"
#include "tests/platform/d3dx9/math/math_expect.h"

#include <gtest/gtest.h>

TEST(Decomposition, SplitsScaleRotationAndTranslation)
{
    // Scale (2, 3, 4), a quarter turn about z, then a move to (5, 6, 7).
    const D3DXMATRIX m(0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1);
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    ASSERT_EQ(D3DXMatrixDecompose(&scale, &rotation, &translation, &m), D3D_OK);
    // These are the lengths of the first three rows, such as 3 for (-3, 0, 0).
    ExpectVectorNear(scale, D3DXVECTOR3(2, 3, 4));
    ExpectSameRotation(rotation, D3DXQUATERNION(0, 0, 0.70710678f, 0.70710678f));
    ExpectVectorNear(translation, D3DXVECTOR3(5, 6, 7));
}

TEST(Decomposition, RecomposesAnArbitraryTransform)
{
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, 0.5f, 2, 3);
    D3DXMatrixRotationYawPitchRoll(&r, 0.4f, -1.2f, 2.2f);
    D3DXMatrixTranslation(&t, -1, 8, 0.25f);
    // Vectors are rows, so scale applies first and translation last. The rebuilt product below
    // must keep this order.
    const D3DXMATRIX m = s * r * t;
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    ASSERT_EQ(D3DXMatrixDecompose(&scale, &rotation, &translation, &m), D3D_OK);
    D3DXMATRIX s2, r2, t2;
    D3DXMatrixScaling(&s2, scale.x, scale.y, scale.z);
    D3DXMatrixRotationQuaternion(&r2, &rotation);
    D3DXMatrixTranslation(&t2, translation.x, translation.y, translation.z);
    ExpectMatrixNear(s2 * r2 * t2, m);
}

TEST(Decomposition, MirrorKeepsAProperRotation)
{
    const D3DXMATRIX mirror(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    ASSERT_EQ(D3DXMatrixDecompose(&scale, &rotation, &translation, &mirror), D3D_OK);
    // A rotation cannot mirror, so the negative determinant has to go into the scale, here on x.
    ExpectVectorNear(scale, D3DXVECTOR3(-1, 1, 1));
    ExpectSameRotation(rotation, D3DXQUATERNION(0, 0, 0, 1));
}

TEST(Decomposition, ZeroScaleFails)
{
    // The second row is zero, so no direction for the y axis can be recovered from it.
    const D3DXMATRIX flat(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    EXPECT_EQ(D3DXMatrixDecompose(&scale, &rotation, &translation, &flat), D3DERR_INVALIDCALL);
}
