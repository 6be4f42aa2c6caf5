// View > Frame Model and Reset Camera, and the wheel's zoom in orbit mode.
#include "app/viewer_app.h"

#include "camera/framing.h"
#include "resources/resource_ids.h"
#include "scene/scene_bounds.h"

#include <algorithm>

namespace
{

// The nearest orbit after framing: this share of the framed distance, when nearer than the
// standard limit.
constexpr float kNearestShare = 0.1f;
// Each wheel notch moves the orbit camera this share of its distance.
constexpr float kWheelStep = 0.1f;

} // namespace

bool ViewerApp::FrameModel()
{
    const BoundingSphere sphere = SceneBounds(*scene);
    if (sphere.empty || !camera) return false;
    if (camera->GetMode() != kOrbitMode) SelectOrbitMode();

    const float aspect = viewportHeight > 0 ? float(viewportWidth) / float(viewportHeight) : 1.0f;
    // a sky box keeps the standard far plane, which it was made for
    const OrbitFraming framing = FrameSphere(sphere.radius, camera->fieldOfView, aspect,
                                             scene->skyBox.GetFaceCount() > 0 ? kFarPlane : 0.0f);
    nearPlane = framing.nearPlane;
    farPlane = framing.farPlane;
    nearestOrbit = std::max(kNearestOrbit, -kNearestShare * framing.distance);
    PlaceOrbitCamera(avatar, sphere.centre, framing.distance);
    UpdateCameraViewport();
    if (device)
    {
        camera->ApplyProjectionTransform(device);
        camera->ApplyViewTransform(device);
    }
    return true;
}

void ViewerApp::ResetCamera()
{
    avatar.Reset();
    nearPlane = kNearPlane;
    farPlane = kFarPlane;
    nearestOrbit = kNearestOrbit;
    ResetAvatar();
    CheckMenuRadioItem(menu, ID_CAMERA_FIRSTPERSON, ID_CAMERA_ORBIT, ID_CAMERA_ORBIT, MF_BYCOMMAND);
    if (!camera) return;
    avatar.Update(0.0f);
    if (device)
    {
        camera->ApplyProjectionTransform(device);
        camera->ApplyViewTransform(device);
    }
}

void ViewerApp::ZoomByWheel(int delta)
{
    if (!camera || camera->GetMode() != kOrbitMode || delta == 0) return;
    const float notches = float(delta) / float(WHEEL_DELTA);
    float z = avatar.cameraOffset.z * (1.0f - kWheelStep * std::clamp(notches, -5.0f, 5.0f));
    // never nearer than the nearest orbit distance, as the right drag
    if (!(z < nearestOrbit)) z = nearestOrbit;
    // and never so far that the far plane cuts the pivot off
    z = std::max(z, -0.5f * farPlane);
    avatar.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, z));
}
