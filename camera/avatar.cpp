// The avatar's camera modes, turning limits and first-person physics.
#include "camera/avatar.h"

#include "camera/camera.h"
#include "camera/first_person_camera.h"
#include "camera/orbit_camera.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

// Maps arcsin of the vertical share of the motion (0 to pi/2) onto 0 to about 1.
constexpr float kArcToFraction = 0.6366223f;

void Turn(D3DXVECTOR3& v, const D3DXMATRIX& r)
{
    D3DXVec3TransformNormal(&v, &v, &r);
}

// Adds a turn to an accumulated angle kept within -limit..limit, and cuts the turn by what
// the angle overshot.
void LimitTurn(float& angle, float& turn, float limit)
{
    angle += turn;
    if (angle > limit)
    {
        turn -= angle - limit;
        angle = limit;
    }
    if (angle < -limit)
    {
        turn -= angle + limit;
        angle = -limit;
    }
}

} // namespace

Avatar::~Avatar()
{
    delete camera;
}

D3DXMATRIX Avatar::Orientation() const
{
    D3DXMATRIX r;
    D3DXMatrixRotationYawPitchRoll(&r, yaw * kDegreesToRadians, pitch * kDegreesToRadians,
                                   roll * kDegreesToRadians);
    return r;
}

void Avatar::Reset()
{
    delete camera;
    camera = nullptr;
    cameraMode = 0;
    position = D3DXVECTOR3(0, 0, 0);
    up = D3DXVECTOR3(0, 1, 0);
    right = D3DXVECTOR3(1, 0, 0);
    look = D3DXVECTOR3(0, 0, 1);
    cameraOffset = D3DXVECTOR3(0, 0, 0);
    pitch = roll = yaw = 0.0f;
    velocity = D3DXVECTOR3(0, 0, 0);
}

bool Avatar::SetCameraMode(UINT mode)
{
    if (camera && cameraMode == mode) return true;

    Camera* next = nullptr;
    if (mode == kFirstPersonMode)
    {
        next = new (std::nothrow) FirstPersonCamera(camera);
        if (!next) return false;

        // The body takes the place where the orbit camera was meant to be, standing upright
        // and facing the same compass direction.
        const D3DXMATRIX r = Orientation();
        D3DXVec3TransformCoord(&position, &cameraOffset, &r);
        cameraOffset = D3DXVECTOR3(0, 0, 0);
        up = D3DXVECTOR3(0, 1, 0);
        look.y = 0.0f;
        right.y = 0.0f;
        D3DXVec3Normalize(&look, &look);
        D3DXVec3Normalize(&right, &right);
    }
    else if (mode == kOrbitMode)
    {
        next = new (std::nothrow) OrbitCamera(camera);
        if (!next) return false;

        // The pivot is the origin; the avatar takes over the old camera's frame.
        position = D3DXVECTOR3(0, 0, 0);
        if (camera)
        {
            look = camera->look;
            up = camera->up;
            right = camera->right;
        }
    }
    else
    {
        return false;
    }

    cameraMode = mode;
    next->AttachAvatar(this);
    delete camera;
    camera = next;
    return true;
}

void Avatar::SetCameraOffset(const D3DXVECTOR3& offset)
{
    cameraOffset = offset;
    const D3DXMATRIX r = Orientation();
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &offset, &r);
    if (camera) camera->SetPosition(position + p);
}

void Avatar::AddMovement(const D3DXVECTOR3& movement, bool asVelocity)
{
    if (cameraMode != kFirstPersonMode) return;
    if (asVelocity)
    {
        velocity += movement;
        return;
    }
    position += movement;
    if (camera) camera->Move(movement);
}

void Avatar::MoveByDirection(UINT directions, float amount, bool asVelocity)
{
    if (cameraMode != kFirstPersonMode || !camera) return;
    D3DXVECTOR3 d(0, 0, 0);
    if (directions & MoveForward) d += camera->look * amount;
    if (directions & MoveBackward) d -= camera->look * amount;
    if (directions & MoveRight) d += right * amount;
    if (directions & MoveLeft) d -= right * amount;
    if (directions & MoveUp) d += up * amount;
    if (directions & MoveDown) d -= up * amount;
    if (directions != 0) AddMovement(d, asVelocity);
}

void Avatar::Rotate(float x, float y, float z)
{
    if (!camera) return;

    // Limit the accumulated pitch and roll, turning only by what is left within the limits.
    if (x != 0.0f) LimitTurn(pitch, x, 89.0f);
    if (y != 0.0f)
    {
        yaw += y;
        if (yaw > 360.0f) yaw -= 360.0f;
        if (yaw < 0.0f) yaw += 360.0f;
    }
    if (z != 0.0f) LimitTurn(roll, z, 20.0f);

    camera->Rotate(x, y, z);

    // Turn the avatar's own axes: in orbit mode yaw about the world's up and pitch about its
    // right; otherwise only yaw about its own up (pitch and roll turn the camera alone).
    D3DXMATRIX r;
    if (cameraMode == kOrbitMode)
    {
        if (y != 0.0f)
        {
            const D3DXVECTOR3 worldUp(0, 1, 0);
            D3DXMatrixRotationAxis(&r, &worldUp, y * kDegreesToRadians);
            Turn(look, r);
            Turn(right, r);
            Turn(up, r);
        }
        if (x != 0.0f)
        {
            D3DXMatrixRotationAxis(&r, &right, x * kDegreesToRadians);
            Turn(look, r);
            Turn(up, r);
        }
    }
    else if (y != 0.0f)
    {
        D3DXMatrixRotationAxis(&r, &up, y * kDegreesToRadians);
        Turn(look, r);
        Turn(right, r);
    }

    // Re-orthonormalise.
    D3DXVec3Normalize(&look, &look);
    D3DXVec3Cross(&right, &up, &look);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&up, &look, &right);
    D3DXVec3Normalize(&up, &up);
}

void Avatar::Update(float t)
{
    if (!camera) return;
    if (cameraMode != kFirstPersonMode)
    {
        camera->Update(t, cameraLag);
        return;
    }

    velocity += gravity * t;

    // The speed limit blends from horizontal to vertical with the climb angle of the motion.
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &velocity);
    const float f = std::asin(std::min(std::fabs(direction.y), 1.0f)) * kArcToFraction;
    const float limit = maxHorizontalSpeed + (maxVerticalSpeed - maxHorizontalSpeed) * f;
    float speed = D3DXVec3Length(&velocity);
    if (speed > limit) velocity *= limit / speed;

    const D3DXVECTOR3 d = velocity * t;
    position += d;
    camera->Move(d);

    camera->Update(t, cameraLag);

    // Friction slows the body towards rest and never reverses it.
    speed = D3DXVec3Length(&velocity);
    const float loss = std::min(t * friction, speed);
    D3DXVECTOR3 against = -velocity;
    D3DXVec3Normalize(&against, &against);
    velocity += against * loss;
}
