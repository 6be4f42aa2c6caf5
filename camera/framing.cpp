// The framing distance and clip planes for a bounding sphere, and the orbit camera put there.
#include "camera/framing.h"

#include "camera/avatar.h"
#include "camera/camera.h"

#include <algorithm>
#include <cmath>

namespace
{

// How many times over the framed distance the far plane reaches.
constexpr float kFarReach = 8.0f;
// The depth range's far-to-near ratio, and the most it may become for a far minimum.
constexpr float kDepthRatio = 10000.0f;
constexpr float kLargestDepthRatio = 100000.0f;
// A point still gets a view around it.
constexpr float kSmallestRadius = 1e-3f;

} // namespace

float FramingDistance(float radius, float fieldOfViewDegrees, float aspect, float share)
{
    if (!(radius > 0.0f) || !(share > 0.0f) || !std::isfinite(radius)) return 0.0f;
    // half the narrower angle of view, as a tangent
    const float halfHeight = std::tan(fieldOfViewDegrees * kDegreesToRadians * 0.5f);
    const float halfNarrower = halfHeight * std::min(1.0f, aspect > 0.0f ? aspect : 1.0f);
    // the outline's tangent from the eye meets the view at share of its half extent
    const float outline = std::atan(std::min(share, 0.99f) * halfNarrower);
    return radius / std::sin(outline);
}

OrbitFraming FrameSphere(float radius, float fieldOfViewDegrees, float aspect, float minimumFar)
{
    radius = std::max(radius, kSmallestRadius);
    OrbitFraming framing;
    framing.distance = FramingDistance(radius, fieldOfViewDegrees, aspect, kFramedShare);
    const float reach = (framing.distance + radius) * kFarReach;
    framing.nearPlane = reach / kDepthRatio;
    framing.farPlane = std::max(reach, minimumFar);
    framing.nearPlane = std::max(framing.nearPlane, framing.farPlane / kLargestDepthRatio);
    return framing;
}

void PlaceOrbitCamera(Avatar& avatar, const D3DXVECTOR3& centre, float distance)
{
    avatar.position = centre;
    avatar.SetCameraOffset(D3DXVECTOR3(0.0f, 0.0f, -distance));
    // the camera stands where it belongs already, so it is aimed at the new pivot here
    if (Camera* camera = avatar.GetCamera()) camera->LookAt(centre);
    avatar.Update(0.0f);
}
