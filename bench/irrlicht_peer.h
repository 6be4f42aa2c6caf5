// The Irrlicht peer of the frame benchmarks (frame_rate.irrlicht.cpp, built as C++17: Irrlicht's
// headers are not valid C++20): one .x file shown in a window by Irrlicht's OpenGL driver with
// the viewer's lights and filtering, one frame per call.
#pragma once

// Where the peer's camera stands: eye, target, vertical field of view (degrees), clip planes.
struct PeerCamera
{
    float eye[3];
    float target[3];
    float fieldOfView;
    float nearPlane;
    float farPlane;
};
// The camera that frames a bounding sphere as the viewer does.
using PeerFraming = PeerCamera (*)(const float centre[3], float radius, float aspect);

// Opens the window and the file; the camera given, else the one `frame` picks for the mesh's
// bounds, else the viewer's start-up camera of a fixed distance.
bool IrrlichtOpen(const char* path, unsigned width, unsigned height, const PeerCamera* camera,
                  PeerFraming frame);
bool IrrlichtFrame();
void IrrlichtClose();
