// Tolerant comparisons of D3DX vectors, matrices and quaternions for the math tests.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

// Absolute and per component. Floats above 512 lie further apart than this, so such values must
// match exactly.
inline constexpr float kMathTolerance = 1e-5f;

inline void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                             float tolerance = kMathTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected,
                             float tolerance = kMathTolerance)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance)
                << "element _" << row + 1 << column + 1;
}

// Compares signs as well, so q and -q count as different; use ExpectSameRotation where either will
// do.
inline void ExpectQuaternionNear(const D3DXQUATERNION& actual, const D3DXQUATERNION& expected,
                                 float tolerance = kMathTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// The same rotation: q or -q.
inline void ExpectSameRotation(const D3DXQUATERNION& actual, const D3DXQUATERNION& expected)
{
    // A negative dot product means the two have opposite signs. For (0, 0, -1, 0) against (0, 0,
    // 1, 0) it is -1, so the expected value is negated before comparing.
    const float sign = D3DXQuaternionDot(&actual, &expected) < 0.0f ? -1.0f : 1.0f;
    ExpectQuaternionNear(actual, D3DXQUATERNION(sign * expected.x, sign * expected.y,
                                                sign * expected.z, sign * expected.w));
}
