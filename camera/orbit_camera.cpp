// The orbit camera's pursuit of its place behind the avatar.
#include "camera/orbit_camera.h"

#include "camera/avatar.h"

#include <algorithm>

OrbitCamera::OrbitCamera(const Camera* previous)
{
    CopyFrom(previous);
}

void OrbitCamera::CopyFrom(const Camera* other)
{
    CopyState(other);
}

void OrbitCamera::Move(const D3DXVECTOR3&) {}

void OrbitCamera::Update(float elapsed, float lag)
{
    if (!avatar) return;

    // The fraction of the remaining way covered this frame.
    float t = 1.0f;
    if (lag != 0.0f) t = (1.0f / lag) * elapsed;

    // The target: the camera offset turned into the avatar's frame, from the avatar's position.
    const D3DXMATRIX orientation(avatar->right.x, avatar->right.y, avatar->right.z, 0, avatar->up.x,
                                 avatar->up.y, avatar->up.z, 0, avatar->look.x, avatar->look.y,
                                 avatar->look.z, 0, 0, 0, 0, 1);
    D3DXVECTOR3 offset;
    D3DXVec3TransformCoord(&offset, &avatar->cameraOffset, &orientation);
    const D3DXVECTOR3 target = avatar->position + offset;

    D3DXVECTOR3 delta = target - position, direction;
    const float distance = D3DXVec3Length(&delta);
    D3DXVec3Normalize(&direction, &delta);

    // Close enough: snap onto the target.
    float step = std::min(distance * t, distance);
    if (distance < 0.01f) step = distance;
    if (!(step > 0.0f)) return;

    position += direction * step;
    LookAt(avatar->position);
    viewDirty = true;
}
