// OrbitCamera (kOrbitMode): trails the avatar at its camera offset, catching up over the lag time,
// and always faces the avatar's position.
#pragma once

#include "camera/camera.h"

class OrbitCamera : public Camera
{
public:
    // Starts as a copy of the previous camera, or with the initial values when there is none.
    explicit OrbitCamera(const Camera* previous = nullptr);

    // The orbit camera goes only where Update takes it.
    void Move(const D3DXVECTOR3& delta) override;
    // Covers elapsed / lag of the way to its target (all of it for lag 0), snapping on when
    // closer than 0.01, then looks at the avatar.
    void Update(float elapsed, float lag) override;
    void CopyFrom(const Camera* other) override;
    UINT GetMode() const override { return kOrbitMode; }
};
