// Tolerant comparisons of vectors and matrices for the camera tests.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

#include <gtest/gtest.h>

// The tolerance is absolute and applies to each component, so tests with larger coordinates pass a
// wider one. A miss does not end the test.
inline void ExpectVectorNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected,
                             float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectMatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected,
                             float tolerance = 1e-5f)
{
    // Indices are printed from 1, so m[3][2] is reported as _43, like the D3DMATRIX field names.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance)
                << "element _" << row + 1 << column + 1;
}
