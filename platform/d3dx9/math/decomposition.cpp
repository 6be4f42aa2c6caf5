// Splitting an affine matrix into scale, rotation and translation.
#include "platform/d3dx9/d3dx9math.h"

HRESULT D3DXMatrixDecompose(D3DXVECTOR3* scale, D3DXQUATERNION* rotation, D3DXVECTOR3* translation,
                            const D3DXMATRIX* m)
{
    // Translation is the fourth row; each scale is the length of one of the first three rows.
    D3DXVECTOR3 rows[3] = {D3DXVECTOR3(m->_11, m->_12, m->_13), D3DXVECTOR3(m->_21, m->_22, m->_23),
                           D3DXVECTOR3(m->_31, m->_32, m->_33)};
    D3DXVECTOR3 s(D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2]));
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f) return D3DERR_INVALIDCALL;

    // A mirroring matrix keeps a proper rotation by carrying the reflection in the x scale.
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &rows[0], &rows[1]);
    if (D3DXVec3Dot(&cross, &rows[2]) < 0.0f) s.x = -s.x;

    // The rotation is what is left once the scale is divided out of each row.
    rows[0] /= s.x;
    rows[1] /= s.y;
    rows[2] /= s.z;
    const D3DXMATRIX pure(rows[0].x, rows[0].y, rows[0].z, 0, rows[1].x, rows[1].y, rows[1].z, 0,
                          rows[2].x, rows[2].y, rows[2].z, 0, 0, 0, 0, 1);
    if (scale) *scale = s;
    if (rotation) D3DXQuaternionRotationMatrix(rotation, &pure);
    if (translation) *translation = D3DXVECTOR3(m->_41, m->_42, m->_43);
    return D3D_OK;
}
