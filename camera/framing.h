// Framing a bounding sphere with an orbit camera: how far out the camera stands so the sphere
// fills a share of the view, and the clip planes that suit that distance.
//
//   const float distance = FramingDistance(radius, 70.0f, 800.0f / 600.0f, kFramedShare);
//   const FramingPlanes planes = FramingClipPlanes(radius, distance);
#pragma once

// The share of the view height (or width, when that is the narrower) a framed sphere fills.
inline constexpr float kFramedShare = 2.0f / 3.0f;

// The distance from the sphere's centre at which the sphere's outline spans `share` of the
// narrower side of a perspective view with the vertical field of view (degrees) and aspect
// ratio (width over height). 0 for a sphere without size.
float FramingDistance(float radius, float fieldOfViewDegrees, float aspect, float share);

struct FramingPlanes
{
    float nearPlane;
    float farPlane;
};
// Clip planes for a camera `distance` from the centre of a sphere: the far plane leaves room
// to back away several times over, the near plane keeps the depth range to 1:10000.
FramingPlanes FramingClipPlanes(float radius, float distance);
