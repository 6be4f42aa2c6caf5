// The first-person camera's turning.
#include "camera/first_person_camera.h"

#include "camera/avatar.h"

namespace
{

void TurnFrame(D3DXVECTOR3& look, D3DXVECTOR3& up, D3DXVECTOR3& right, const D3DXMATRIX& r)
{
    D3DXVec3TransformNormal(&look, &look, &r);
    D3DXVec3TransformNormal(&up, &up, &r);
    D3DXVec3TransformNormal(&right, &right, &r);
}

} // namespace

FirstPersonCamera::FirstPersonCamera(const Camera* previous)
{
    CopyFrom(previous);
}

void FirstPersonCamera::CopyFrom(const Camera* other)
{
    CopyState(other);
}

void FirstPersonCamera::Rotate(float pitch, float yaw, float roll)
{
    if (!avatar) return;
    D3DXMATRIX r;

    // Pitch about the camera's own right axis.
    if (pitch != 0.0f)
    {
        D3DXMatrixRotationAxis(&r, &right, pitch * kDegreesToRadians);
        TurnFrame(look, up, right, r);
    }

    // Yaw about the avatar's up axis.
    if (yaw != 0.0f)
    {
        D3DXMatrixRotationAxis(&r, &avatar->up, yaw * kDegreesToRadians);
        TurnFrame(look, up, right, r);
    }

    // Roll about the avatar's look axis, swinging the eye around the avatar's position.
    if (roll != 0.0f)
    {
        D3DXMatrixRotationAxis(&r, &avatar->look, roll * kDegreesToRadians);
        position -= avatar->position;
        D3DXVec3TransformCoord(&position, &position, &r);
        position += avatar->position;
        TurnFrame(look, up, right, r);
    }

    viewDirty = true;
}
