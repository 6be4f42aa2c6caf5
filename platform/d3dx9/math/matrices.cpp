// Row-major 4x4 matrices for row vectors: products, inverse, and the rotation, view and
// projection builders, all left-handed.
#include "platform/d3dx9/d3dx9math.h"

#include <cmath>

// Works on plain matrix values with no state shared between calls, so the functions can be used in
// any order. The operators go through D3DXMatrixMultiply, and the determinant and the inverse both
// rest on Cofactors. Functions with an out matrix return that pointer so that calls can be nested;
// D3DXMatrixInverse alone may return null instead. Since vectors are rows, a product applies its
// left factor first and translation sits in the fourth row.
D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                       float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                       float m43, float m44)
    : D3DMATRIX{}
{
    _11 = m11, _12 = m12, _13 = m13, _14 = m14;
    _21 = m21, _22 = m22, _23 = m23, _24 = m24;
    _31 = m31, _32 = m32, _33 = m33, _34 = m34;
    _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

// Passes this as both output and left factor, which relies on the temporary inside
// D3DXMatrixMultiply. The other matrix is applied after this one.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other)
{
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const
{
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &other);
    return r;
}

// Compares exactly, with no tolerance. As floats, 0 and -0 count as equal, while a matrix holding
// a NaN is not even equal to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (m[row][column] != other.m[row][column]) return false;
    return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The comparison is exact, so a matrix that is an identity apart from rounding, such as a product
// with a computed inverse, can fail the test.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    return *m == identity;
}

// The order of the factors matters. Scaling by 2 and then translating by 3 along x takes x = 1 to
// 5; with the factors swapped it becomes (1 + 3) * 2 = 8.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // Computed into a temporary so that out may be a or b.
    D3DXMATRIX r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            r.m[row][column] = a->m[row][0] * b->m[0][column] + a->m[row][1] * b->m[1][column] +
                               a->m[row][2] * b->m[2][column] + a->m[row][3] * b->m[3][column];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Built aside so that out may be m; writing in place would overwrite elements that are still
    // to be read.
    D3DXMATRIX r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            r.m[row][column] = m->m[column][row];
    *out = r;
    return out;
}

namespace
{

// The cofactor matrix of m (cofactor[i][j] belongs to element m[i][j]).
D3DXMATRIX Cofactors(const D3DXMATRIX& a)
{
    const float(&m)[4][4] = a.m;
    // 2x2 minors of the lower two rows and of the upper two rows.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    // Both groups number their column pairs alike: 0 is columns 0 and 1, 1 is 0 and 2, 2 is 0 and
    // 3, 3 is 1 and 2, 4 is 1 and 3, 5 is 2 and 3.
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];

    D3DXMATRIX c;
    // The first two rows of cofactors combine the other upper row with the lower minors, and the
    // last two rows combine the other lower row with the upper minors. The sign is negative where
    // row plus column is odd.
    c.m[0][0] = m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3;
    c.m[0][1] = -(m[1][0] * c5 - m[1][2] * c2 + m[1][3] * c1);
    c.m[0][2] = m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0;
    c.m[0][3] = -(m[1][0] * c3 - m[1][1] * c1 + m[1][2] * c0);
    c.m[1][0] = -(m[0][1] * c5 - m[0][2] * c4 + m[0][3] * c3);
    c.m[1][1] = m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1;
    c.m[1][2] = -(m[0][0] * c4 - m[0][1] * c2 + m[0][3] * c0);
    c.m[1][3] = m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0;
    c.m[2][0] = m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3;
    c.m[2][1] = -(m[3][0] * s5 - m[3][2] * s2 + m[3][3] * s1);
    c.m[2][2] = m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0;
    c.m[2][3] = -(m[3][0] * s3 - m[3][1] * s1 + m[3][2] * s0);
    c.m[3][0] = -(m[2][1] * s5 - m[2][2] * s4 + m[2][3] * s3);
    c.m[3][1] = m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1;
    c.m[3][2] = -(m[2][0] * s4 - m[2][1] * s2 + m[2][3] * s0);
    c.m[3][3] = m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0;
    return c;
}

} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    // Expansion along the first row.
    const D3DXMATRIX c = Cofactors(*m);
    // For a scaling by 2, 3 and 4 the first cofactor is 12 and the other terms are zero, giving
    // 24.
    return m->_11 * c._11 + m->_12 * c._12 + m->_13 * c._13 + m->_14 * c._14;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m)
{
    const D3DXMATRIX c = Cofactors(*m);
    // Expanded here rather than through D3DXMatrixDeterminant, which would work out the cofactors
    // a second time.
    const float det = m->_11 * c._11 + m->_12 * c._12 + m->_13 * c._13 + m->_14 * c._14;
    // Written before the test, so the caller gets the value even when there is no inverse.
    if (determinant) *determinant = det;
    // Out is left untouched in this case. Only an exact zero, an infinity or a NaN is refused; a
    // tiny determinant still goes through and gives very large elements.
    if (det == 0.0f || !std::isfinite(det)) return nullptr;

    // The inverse is the transposed cofactor matrix over the determinant.
    const float scale = 1.0f / det;
    D3DXMATRIX r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            r.m[row][column] = c.m[column][row] * scale;
    *out = r;
    return out;
}

// The offset reaches a row vector through its fourth component: a point with w = 1 moves, a
// direction with w = 0 does not.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

// A factor of zero gives a matrix for which D3DXMatrixInverse returns null.
D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z)
{
    *out = D3DXMATRIX(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
    return out;
}

// Angles are in radians. A positive quarter turn takes +y to +z.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive quarter turn takes +z to +x, which is why the minus sign is in the first row here.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive quarter turn takes +x to +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The axis may have any nonzero length, as it is normalised into a local copy. An axis of (0, 0,
// 5) gives the same matrix as D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle)
{
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                      t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                      t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, 0, 0,
                      0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll)
{
    // Roll about z first, then pitch about x, then yaw about y.
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = z * x * y;
    return out;
}

// Expects a unit quaternion; another length would bring in scale or distortion. With z = w =
// 0.7071 the first row becomes (0, 1, 0), the quarter turn about z.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    const float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0,
                      1);
    return out;
}

// The target must differ from the eye and up must not be parallel to the view direction, or an
// axis has zero length. With the eye at (0, 0, -5) looking at the origin and up along y, the axes
// are those of the world and the origin lands at z = 5.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // The camera's axes: z towards the target, x to the right of up, y completing the frame.
    D3DXVECTOR3 zaxis = *at - *eye, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    // Needs no normalising, being the cross product of two perpendicular unit vectors.
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z,
                      zaxis.z, 0, -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye),
                      -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

// The near and far distances must differ and aspect must not be zero. The 1 in the third row
// copies z into w for the perspective divide. With near 1 and far 101, depth is 1.01: z = 1 gives
// 0, and z = 101 gives 101 / 101 = 1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear,
                                       float zFar)
{
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    // A vertical field of 90 degrees gives a yScale of 1, and an aspect of 2 then halves the x
    // scale to 0.5.
    const float xScale = yScale / aspect;
    const float depth = zFar / (zFar - zNear);
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zNear * depth, 0);
    return out;
}

// Leaves w at 1, so size does not change with distance. With a width of 800, x = 400 maps to 1;
// with near 1 and far 101, z is scaled by 0.01 and shifted by -0.01, so the range maps to 0 to 1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar)
{
    *out = D3DXMATRIX(2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1.0f / (zFar - zNear), 0,
                      0, 0, zNear / (zNear - zFar), 1);
    return out;
}
