// Avatar: the body the viewer moves through the scene and the owner of the current camera.
// In first-person mode (1) it flies with velocity, gravity, a direction-dependent speed limit
// and friction, carrying its FirstPersonCamera; in orbit mode (2) it stands at the origin as
// the pivot of an OrbitCamera trailing it at cameraOffset.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

class Camera;

class Avatar
{
public:
    // Direction bits of MoveByDirection.
    enum Direction : UINT
    {
        MoveForward = 0x01,
        MoveBackward = 0x02,
        MoveLeft = 0x04,
        MoveRight = 0x08,
        MoveUp = 0x10,
        MoveDown = 0x20,
    };

    Avatar() = default;
    virtual ~Avatar();
    Avatar(const Avatar&) = delete;
    Avatar& operator=(const Avatar&) = delete;

    // The current camera; none before the first SetCameraMode.
    Camera* GetCamera() const { return camera; }
    // Switches to a new camera of mode 1 or 2 that starts where the old one was; false (and
    // nothing changed) for any other mode or when the camera cannot be made.
    bool SetCameraMode(UINT mode);
    // Back to a new avatar's state: no camera, upright at the origin, no turns, no motion.
    void Reset();
    // Stores the offset and places the camera at it, turned by the accumulated angles.
    void SetCameraOffset(const D3DXVECTOR3& offset);
    // First-person mode only: adds to the velocity, or moves the body and camera at once.
    void AddMovement(const D3DXVECTOR3& movement, bool asVelocity);
    // First-person mode only: forward and back along the camera's look, the rest along the
    // avatar's upright frame.
    void MoveByDirection(UINT directions, float amount, bool asVelocity);
    // Degrees; pitch is kept within -89..89, roll within -20..20, yaw within 0..360.
    void Rotate(float pitch, float yaw, float roll);
    // One step of physics (first-person mode) and of the camera.
    void Update(float elapsed);

    Camera* camera = nullptr;
    UINT cameraMode = 0;
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 up{0, 1, 0};
    D3DXVECTOR3 right{1, 0, 0};
    D3DXVECTOR3 look{0, 0, 1};
    D3DXVECTOR3 cameraOffset{0, 0, 0};
    float pitch = 0.0f;
    float roll = 0.0f;
    float yaw = 0.0f;
    D3DXVECTOR3 velocity{0, 0, 0};
    D3DXVECTOR3 gravity{0, 0, 0};
    float maxHorizontalSpeed = 125.0f;
    float maxVerticalSpeed = 125.0f;
    float friction = 250.0f;
    float cameraLag = 0.0f;

private:
    // The accumulated yaw, pitch and roll as one rotation.
    D3DXMATRIX Orientation() const;
};
