// Converting matrices and triangles from Direct3D's left-handed space to glTF's right-handed one.
#include "export/handedness.h"

#include <cmath>
#include <utility>

// _33 has both indices on z, so its two negations cancel and it stays. A translation with _43 = 5
// becomes -5, and converting twice gives the matrix back.
D3DXMATRIX ToRightHanded(const D3DXMATRIX& m)
{
    // S M S negates every element with exactly one index on z.
    D3DXMATRIX r = m;
    r._13 = -r._13;
    r._23 = -r._23;
    r._43 = -r._43;
    r._31 = -r._31;
    r._32 = -r._32;
    r._34 = -r._34;
    return r;
}

std::vector<float> GltfMatrix(const D3DXMATRIX& rightHanded)
{
    const float* m = &rightHanded._11;
    return std::vector<float>(m, m + 16);
}

// The outputs are written only on success.
bool DecomposeTrs(const D3DXMATRIX& rightHanded, float translation[3], float rotation[4],
                  float scale[3])
{
    D3DXVECTOR3 s, t;
    D3DXQUATERNION q;
    if (rightHanded._14 != 0 || rightHanded._24 != 0 || rightHanded._34 != 0 ||
        rightHanded._44 != 1)
        return false;
    if (FAILED(D3DXMatrixDecompose(&s, &q, &t, &rightHanded))) return false;
    D3DXQuaternionNormalize(&q, &q);

    // Accepted only when the parts compose back to the matrix.
    D3DXMATRIX composed, scaling, rotating;
    // Row vectors are scaled first, then rotated; the translation goes straight into the fourth
    // row.
    D3DXMatrixScaling(&scaling, s.x, s.y, s.z);
    D3DXMatrixRotationQuaternion(&rotating, &q);
    D3DXMatrixMultiply(&composed, &scaling, &rotating);
    composed._41 = t.x;
    composed._42 = t.y;
    composed._43 = t.z;
    // The tolerance grows with the matrix but never drops below 1e-5: a largest element of 200
    // allows 0.002.
    float largest = 1.0f;
    for (int i = 0; i < 16; ++i)
        largest = std::fmax(largest, std::fabs((&rightHanded._11)[i]));
    for (int i = 0; i < 16; ++i)
        if (std::fabs((&composed._11)[i] - (&rightHanded._11)[i]) > 1e-5f * largest) return false;

    translation[0] = t.x, translation[1] = t.y, translation[2] = t.z;
    rotation[0] = q.x, rotation[1] = q.y, rotation[2] = q.z, rotation[3] = q.w;
    scale[0] = s.x, scale[1] = s.y, scale[2] = s.z;
    return true;
}

// Swapping the last two corners turns (0, 1, 2) into (0, 2, 1) and keeps the first corner. One or
// two leftover indices stay as they are.
void ReverseWinding(std::vector<std::uint32_t>& triangles)
{
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        std::swap(triangles[i + 1], triangles[i + 2]);
}
