/*
 * Checks the D3DX vector functions against hand values: lengths, products, arithmetic, blending
 * and the transforms by a matrix. A vector multiplies the matrix from the left as a row, and the
 * transforms differ in how they treat the fourth component.
 */
#include "platform/d3dx9/d3dx9math.h"
#include "tests/platform/d3dx9/math/math_expect.h"

#include <gtest/gtest.h>

TEST(Vectors, LengthDotAndCrossMatchHandValues)
{
    // The squared length of v is 9 + 16 + 144 = 169, and a dot b is 4 - 10 + 18 = 12.
    const D3DXVECTOR3 v(3, 4, 12), a(1, 2, 3), b(4, -5, 6), c(4, 5, 6);
    EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&v), 169.0f);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 13.0f);
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), 12.0f);
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &a, &c);
    EXPECT_EQ(cross, D3DXVECTOR3(-3, 6, -3));
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(*D3DXVec3Cross(&cross, &x, &y), D3DXVECTOR3(0, 0, 1));
}

TEST(Vectors, CrossMayWriteOverAnInput)
{
    D3DXVECTOR3 a(1, 2, 3);
    const D3DXVECTOR3 b(4, 5, 6);
    // The result needs all the old components of a, so none may be overwritten too early.
    D3DXVec3Cross(&a, &a, &b);
    EXPECT_EQ(a, D3DXVECTOR3(-3, 6, -3));
}

TEST(Vectors, NormalizeGivesUnitLengthAndZeroStaysZero)
{
    D3DXVECTOR3 v(3, 0, 4);
    D3DXVec3Normalize(&v, &v);
    ExpectVectorNear(v, D3DXVECTOR3(0.6f, 0, 0.8f));

    const D3DXVECTOR3 zero(0, 0, 0);
    // Sevens make sure that the zero result was really written.
    D3DXVECTOR3 out(7, 7, 7);
    EXPECT_EQ(D3DXVec3Normalize(&out, &zero), &out);
    EXPECT_EQ(out, zero);
}

TEST(Vectors, ArithmeticAndLerp)
{
    const D3DXVECTOR3 a(1, 2, 3), b(10, 20, -4);
    EXPECT_EQ(a + b, D3DXVECTOR3(11, 22, -1));
    EXPECT_EQ(b - a, D3DXVECTOR3(9, 18, -7));
    EXPECT_EQ(2.0f * a, D3DXVECTOR3(2, 4, 6));
    EXPECT_EQ(b / 2.0f, D3DXVECTOR3(5, 10, -2));
    const D3DXVECTOR3 zero;
    D3DXVECTOR3 out;
    // A quarter of the way from zero to b is b / 4.
    D3DXVec3Lerp(&out, &zero, &b, 0.25f);
    ExpectVectorNear(out, D3DXVECTOR3(2.5f, 5, -1));
}

TEST(Vectors, TransformTreatsTheVectorAsARow)
{
    const D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const D3DXVECTOR3 v(1, 2, 3);
    D3DXVECTOR4 r;
    // The vector gets a w of 1, so the last row is added: x = 1*1 + 2*5 + 3*9 + 13 = 51.
    D3DXVec3Transform(&r, &v, &m);
    EXPECT_FLOAT_EQ(r.x, 51);
    EXPECT_FLOAT_EQ(r.y, 58);
    EXPECT_FLOAT_EQ(r.z, 65);
    EXPECT_FLOAT_EQ(r.w, 72);
}

TEST(Vectors, TransformCoordDividesByWAndNormalIgnoresTranslation)
{
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 10, 20, 30);
    D3DXVECTOR3 v(1, 2, 3), out;
    ExpectVectorNear(*D3DXVec3TransformCoord(&out, &v, &move), D3DXVECTOR3(11, 22, 33));
    ExpectVectorNear(*D3DXVec3TransformNormal(&out, &v, &move), D3DXVECTOR3(1, 2, 3));

    D3DXMATRIX halve;
    D3DXMatrixIdentity(&halve);
    // Every point now gets w = 2, so the divide halves the coordinates.
    halve._44 = 2;
    D3DXVec3TransformCoord(&v, &v, &halve);
    ExpectVectorNear(v, D3DXVECTOR3(0.5f, 1, 1.5f));
}
