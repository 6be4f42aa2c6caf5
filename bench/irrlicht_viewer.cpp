// irrlicht-viewer FILE: a small Irrlicht 1.8 OpenGL viewer, the peer of bench-first_frame. It
// shows the .x file in an 800 x 600 window, framed as the viewer frames a model on opening (the
// same share of the view, from the avatar's start-up direction), until closed.
#include "bench/irrlicht_peer.h"
#include "camera/framing.h"

#include <cmath>
#include <cstdio>

namespace
{

// From the target towards the eye at the avatar's start-up turn (25 degrees of pitch, 145 of
// yaw).
constexpr float kStartDirection[3] = {-0.520f, 0.423f, 0.742f};
constexpr float kFieldOfView = 70.0f;

PeerCamera Frame(const float centre[3], float radius, float aspect)
{
    const OrbitFraming framing = FrameSphere(radius, kFieldOfView, aspect, 0.0f);
    PeerCamera camera = {};
    for (int i = 0; i < 3; ++i)
    {
        camera.eye[i] = centre[i] + kStartDirection[i] * framing.distance;
        camera.target[i] = centre[i];
    }
    camera.fieldOfView = kFieldOfView;
    camera.nearPlane = framing.nearPlane;
    camera.farPlane = framing.farPlane;
    return camera;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: irrlicht-viewer FILE\n");
        return 2;
    }
    if (!IrrlichtOpen(argv[1], 800, 600, nullptr, Frame))
    {
        std::fprintf(stderr, "irrlicht-viewer: %s: not loaded\n", argv[1]);
        return 1;
    }
    while (IrrlichtFrame())
    {
    }
    IrrlichtClose();
    return 0;
}
