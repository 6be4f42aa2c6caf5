// The framing distance and clip planes for a bounding sphere.
#include "camera/framing.h"

#include "camera/camera.h"

#include <algorithm>
#include <cmath>

namespace
{

// How many times over the framed distance the far plane reaches.
constexpr float kFarReach = 8.0f;
// The depth range's far-to-near ratio.
constexpr float kDepthRatio = 10000.0f;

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

FramingPlanes FramingClipPlanes(float radius, float distance)
{
    const float farPlane = std::max((distance + radius) * kFarReach, 1e-3f);
    return {farPlane / kDepthRatio, farPlane};
}
