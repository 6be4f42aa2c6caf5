// Camera: a position and a right/up/look frame turned into a left-handed view matrix, and a
// vertical field of view, viewport and clip planes turned into a perspective projection. Both
// matrices are rebuilt lazily when their inputs changed. The first-person and orbit cameras
// derive from it; the avatar that owns the camera drives it.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

class Avatar;

// Degrees to radians, as a 32-bit float.
inline constexpr float kDegreesToRadians = 0.017453292f;

// The camera modes an avatar can take (Avatar::SetCameraMode, Camera::GetMode).
inline constexpr UINT kFirstPersonMode = 1;
inline constexpr UINT kOrbitMode = 2;

class Camera
{
public:
    Camera();
    virtual ~Camera() = default;

    virtual void AttachAvatar(Avatar* avatar);
    virtual void DetachAvatar();
    virtual void SetPosition(const D3DXVECTOR3& position);
    virtual void Move(const D3DXVECTOR3& delta);
    // Angles in degrees; the base camera does not turn.
    virtual void Rotate(float pitch, float yaw, float roll);
    // One frame of following the avatar; the base camera stays where it is.
    virtual void Update(float elapsed, float lag);
    // Takes over the state of another camera; the base camera copies nothing.
    virtual void CopyFrom(const Camera* other);
    // kFirstPersonMode or kOrbitMode.
    virtual UINT GetMode() const = 0;

    // Stores the viewport (MinZ 0, MaxZ 1) and clip planes; hands the viewport to the device
    // when one is given.
    void SetViewport(DWORD x, DWORD y, DWORD width, DWORD height, float nearClip, float farClip,
                     IDirect3DDevice9* device);
    void SetFieldOfView(float degrees);
    // The projection, rebuilt first if its inputs changed. A viewport of height 0 (a minimised
    // window) has no aspect ratio: the previous projection is kept until the height is known.
    const D3DXMATRIX& UpdateProjection();
    void ApplyProjectionTransform(IDirect3DDevice9* device);
    // The view, rebuilt first (re-orthonormalising the frame) if the camera moved or turned.
    const D3DXMATRIX& UpdateView();
    void ApplyViewTransform(IDirect3DDevice9* device);
    // Re-aims the camera at a point with the avatar's up vector; needs an attached avatar.
    void LookAt(const D3DXVECTOR3& target);
    const D3DXVECTOR3& GetPosition() const { return position; }

    Avatar* avatar = nullptr;
    D3DXMATRIX viewMatrix;
    D3DXMATRIX projectionMatrix;
    bool viewDirty = true;
    bool projectionDirty = true;
    float fieldOfView = 60.0f;
    float nearPlane = 1.0f;
    float farPlane = 100.0f;
    D3DVIEWPORT9 viewport = {0, 0, 640, 480, 0.0f, 1.0f};
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 up{0, 1, 0};
    D3DXVECTOR3 look{0, 0, 1};
    D3DXVECTOR3 right{1, 0, 0};

protected:
    // The copy shared by both kinds of camera: place, frame, lens and viewport, not the avatar.
    void CopyState(const Camera* other);
};
