// FirstPersonCamera (kFirstPersonMode): sits where the avatar is and turns with it.
#pragma once

#include "camera/camera.h"

class FirstPersonCamera : public Camera
{
public:
    // Starts as a copy of the previous camera, or with the initial values when there is none.
    explicit FirstPersonCamera(const Camera* previous = nullptr);

    // Pitch about its own right axis, yaw about the avatar's up, roll about the avatar's look
    // (the roll also swings the position around the avatar); degrees, already limited.
    void Rotate(float pitch, float yaw, float roll) override;
    void CopyFrom(const Camera* other) override;
    UINT GetMode() const override { return kFirstPersonMode; }
};
