// Three-component vectors: arithmetic, length, products and transformation by row-major matrices.
#include "platform/d3dx9/d3dx9math.h"

#include <cmath>

// Gives three-float vectors their operators and a set of pointer-based functions for length,
// products, interpolation and matrix transforms. The pointer functions that produce a vector
// finish reading their inputs before they write the result, so the output may be one of the
// inputs. They return the output pointer, which lets calls nest. Pointers are dereferenced
// unchecked and must not be null.
D3DXVECTOR3& D3DXVECTOR3::operator+=(const D3DXVECTOR3& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

D3DXVECTOR3& D3DXVECTOR3::operator-=(const D3DXVECTOR3& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

// The factor is a copy, so v *= v.x scales all three components by the old x.
D3DXVECTOR3& D3DXVECTOR3::operator*=(float s)
{
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

D3DXVECTOR3& D3DXVECTOR3::operator/=(float s)
{
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

D3DXVECTOR3 D3DXVECTOR3::operator+(const D3DXVECTOR3& v) const
{
    return {x + v.x, y + v.y, z + v.z};
}
D3DXVECTOR3 D3DXVECTOR3::operator-(const D3DXVECTOR3& v) const
{
    return {x - v.x, y - v.y, z - v.z};
}
D3DXVECTOR3 D3DXVECTOR3::operator*(float s) const
{
    return {x * s, y * s, z * s};
}
D3DXVECTOR3 D3DXVECTOR3::operator/(float s) const
{
    return {x / s, y / s, z / s};
}
D3DXVECTOR3 operator*(float s, const D3DXVECTOR3& v)
{
    return v * s;
}

// Skips the square root, which is enough for comparing lengths: (3, 4, 0) gives 25, where the
// length is 5.
float D3DXVec3LengthSq(const D3DXVECTOR3* v)
{
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

float D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(D3DXVec3LengthSq(v));
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    // The temporary keeps a and b intact until all components are computed. Swapping them negates
    // the result: x cross y is +z, y cross x is -z.
    const D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                        a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = *a + *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    *out = *a - *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s)
{
    *out = *v * s;
    return out;
}

// s is not clamped: from 2 to 6, 0.25 gives 3 and 1.5 extrapolates to 8.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s)
{
    const D3DXVECTOR3 r(a->x + s * (b->x - a->x), a->y + s * (b->y - a->y),
                        a->z + s * (b->z - a->z));
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    // A zero vector has no direction: it stays zero rather than becoming NaN.
    const float length = D3DXVec3Length(v);
    // Also taken by tiny vectors whose squares underflow to zero in float, such as components near
    // 1e-30.
    if (length == 0.0f)
    {
        *out = D3DXVECTOR3(0, 0, 0);
        return out;
    }
    *out = *v / length;
    return out;
}

// Treats v as a row vector with w = 1, so the matrix's fourth row adds the translation.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                        v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                        v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                        v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    // For an affine matrix, whose fourth column is 0, 0, 0, 1, w is 1 and the division changes
    // nothing; a projection needs it.
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}

// Takes w as 0, so translation drops out. The result is not renormalised: a uniform scale of 2
// doubles its length.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                        v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                        v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}
