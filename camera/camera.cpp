// The camera's lens and view: lazy rebuilding of the projection and view matrices.
#include "camera/camera.h"

#include "camera/avatar.h"

// Turns the camera's stored place, frame and lens into matrices on demand. Changing the place or
// frame raises viewDirty, and changing the lens or viewport raises projectionDirty; UpdateView and
// UpdateProjection rebuild and clear the flag, and the Apply methods pass the result to the
// device. Code that writes the public fields directly must raise the matching flag itself, or the
// old matrix stays in use.
Camera::Camera()
{
    D3DXMatrixIdentity(&viewMatrix);
    D3DXMatrixIdentity(&projectionMatrix);
}

void Camera::AttachAvatar(Avatar* newAvatar)
{
    avatar = newAvatar;
}

void Camera::DetachAvatar()
{
    avatar = nullptr;
}

void Camera::SetPosition(const D3DXVECTOR3& newPosition)
{
    position = newPosition;
    viewDirty = true;
}

void Camera::Move(const D3DXVECTOR3& delta)
{
    position += delta;
    viewDirty = true;
}

void Camera::Rotate(float, float, float) {}

void Camera::Update(float, float) {}

void Camera::CopyFrom(const Camera*) {}

void Camera::CopyState(const Camera* other)
{
    if (!other) return;
    position = other->position;
    right = other->right;
    look = other->look;
    up = other->up;
    fieldOfView = other->fieldOfView;
    nearPlane = other->nearPlane;
    farPlane = other->farPlane;
    viewport = other->viewport;
    // The matrices are not copied, so both flags must be raised to rebuild them from the copied
    // values.
    viewDirty = true;
    projectionDirty = true;
}

void Camera::SetViewport(DWORD x, DWORD y, DWORD width, DWORD height, float nearClip, float farClip,
                         IDirect3DDevice9* device)
{
    viewport = {x, y, width, height, 0.0f, 1.0f};
    nearPlane = nearClip;
    farPlane = farClip;
    projectionDirty = true;
    if (device) device->SetViewport(&viewport);
}

void Camera::SetFieldOfView(float degrees)
{
    fieldOfView = degrees;
    projectionDirty = true;
}

const D3DXMATRIX& Camera::UpdateProjection()
{
    // Without a height there is no aspect ratio; stay dirty so the next real size rebuilds.
    if (projectionDirty && viewport.Height != 0)
    {
        // Converted before dividing, since 640 / 480 in integers would give 1 instead of about
        // 1.33.
        const float aspect = float(viewport.Width) / float(viewport.Height);
        D3DXMatrixPerspectiveFovLH(&projectionMatrix, fieldOfView * kDegreesToRadians, aspect,
                                   nearPlane, farPlane);
        projectionDirty = false;
    }
    return projectionMatrix;
}

void Camera::ApplyProjectionTransform(IDirect3DDevice9* device)
{
    if (device) device->SetTransform(D3DTS_PROJECTION, &UpdateProjection());
}

const D3DXMATRIX& Camera::UpdateView()
{
    if (viewDirty)
    {
        // Re-orthonormalise the frame, which drifts as rotations accumulate.
        D3DXVec3Normalize(&look, &look);
        // Look keeps its direction while right and then up are derived from it, so the order
        // matters: up (0,1,0) cross look (0,0,1) gives right (1,0,0).
        D3DXVec3Cross(&right, &up, &look);
        D3DXVec3Normalize(&right, &right);
        D3DXVec3Cross(&up, &look, &right);
        D3DXVec3Normalize(&up, &up);

        // The axes form the columns and the last row moves the eye to the origin: with the eye at
        // (0,0,-5) and the default frame, the world origin lands at view depth 5.
        viewMatrix = D3DXMATRIX(right.x, up.x, look.x, 0, right.y, up.y, look.y, 0, right.z, up.z,
                                look.z, 0, -D3DXVec3Dot(&position, &right),
                                -D3DXVec3Dot(&position, &up), -D3DXVec3Dot(&position, &look), 1);
        viewDirty = false;
    }
    return viewMatrix;
}

void Camera::ApplyViewTransform(IDirect3DDevice9* device)
{
    if (device) device->SetTransform(D3DTS_VIEW, &UpdateView());
}

void Camera::LookAt(const D3DXVECTOR3& target)
{
    if (!avatar) return;
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &position, &target, &avatar->up);

    // A target on the eye, or straight along up, gives no frame: keep the current one.
    const D3DXVECTOR3 newRight(m._11, m._21, m._31);
    if (D3DXVec3LengthSq(&newRight) == 0.0f) return;
    // The axes are read back from the columns, matching the layout UpdateView writes.
    right = newRight;
    up = D3DXVECTOR3(m._12, m._22, m._32);
    look = D3DXVECTOR3(m._13, m._23, m._33);
    viewDirty = true;
}
