// Direct3D's left-handed space to glTF's right-handed one: z is negated (a mirror in the xy
// plane), so a model looks the same from the mirrored camera. Positions, normals and directions
// negate z; rotations negate x and y of the quaternion; matrices become S M S with
// S = diag(1, 1, -1, 1); triangles reverse their winding (Direct3D's front faces turn clockwise,
// glTF's counter-clockwise). A Direct3D matrix (row vectors, row-major) has, element for element,
// the memory order of its column-vector form in glTF's column-major order.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

#include <cstdint>
#include <vector>

inline D3DXVECTOR3 ToRightHanded(const D3DXVECTOR3& v)
{
    return D3DXVECTOR3(v.x, v.y, -v.z);
}

inline D3DXQUATERNION ToRightHanded(const D3DXQUATERNION& q)
{
    return D3DXQUATERNION(-q.x, -q.y, q.z, q.w);
}

D3DXMATRIX ToRightHanded(const D3DXMATRIX& m);

// The 16 floats of a matrix in glTF's order.
std::vector<float> GltfMatrix(const D3DXMATRIX& rightHanded);

// Translation, rotation (x, y, z, w) and scale of a right-handed matrix; false when it is not
// an affine composition of them (a shear, a projection or a zero scale).
bool DecomposeTrs(const D3DXMATRIX& rightHanded, float translation[3], float rotation[4],
                  float scale[3]);

// Triangles with their winding reversed, three indices each.
void ReverseWinding(std::vector<std::uint32_t>& triangles);
