// Framing a bounding sphere with an orbit camera: how far out the camera stands so the sphere
// fills a share of the view, the clip planes that suit that distance, and the placing itself.
//
//   const OrbitFraming framing = FrameSphere(radius, 70.0f, 800.0f / 600.0f, 0.0f);
//   PlaceOrbitCamera(avatar, centre, framing.distance);
//   camera->SetViewport(0, 0, 800, 600, framing.nearPlane, framing.farPlane, nullptr);
#pragma once

#include "platform/d3dx9/d3dx9math.h"

class Avatar;

// The share of the view height (or width, when that is the narrower) a framed sphere fills.
inline constexpr float kFramedShare = 2.0f / 3.0f;

// The distance from the sphere's centre at which the sphere's outline spans `share` of the
// narrower side of a perspective view with the vertical field of view (degrees) and aspect
// ratio (width over height). 0 for a sphere without size.
float FramingDistance(float radius, float fieldOfViewDegrees, float aspect, float share);

struct OrbitFraming
{
    float distance;
    float nearPlane;
    float farPlane;
};
// The framing distance for kFramedShare, and clip planes for it: the far plane leaves room to
// back away several times over (and reaches at least minimumFar, e.g. for a sky box), the near
// plane keeps the depth range to 1:10000 where it can (1:100000 at most).
OrbitFraming FrameSphere(float radius, float fieldOfViewDegrees, float aspect, float minimumFar);

// Puts an orbit-mode avatar's pivot on the centre and its camera `distance` out along the
// current direction of view, aimed at the pivot.
void PlaceOrbitCamera(Avatar& avatar, const D3DXVECTOR3& centre, float distance);
