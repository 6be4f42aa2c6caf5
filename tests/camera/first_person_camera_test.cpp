/*
 * Checks how FirstPersonCamera::Rotate uses the attached avatar. Roll carries the camera around
 * the avatar's look axis, pitch turns it about its own right axis, and yaw about the avatar's up
 * axis. Without an avatar there are no axes to turn about, and the call changes nothing.
 */
#include "camera/avatar.h"
#include "camera/first_person_camera.h"
#include "tests/camera/camera_expect.h"

#include <gtest/gtest.h>

TEST(FirstPersonCamera, RollSwingsThePositionAroundTheAvatarsLookAxis)
{
    Avatar avatar;
    avatar.position = D3DXVECTOR3(1, 2, 3);
    FirstPersonCamera camera;
    camera.AttachAvatar(&avatar);
    camera.SetPosition(D3DXVECTOR3(1, 3, 3)); // one unit above the avatar
    camera.viewDirty = false;

    camera.Rotate(0, 0, 30);
    // The offset (0, 1, 0) from the avatar turns to (-0.5, 0.866, 0), and adding (1, 2, 3) gives
    // this position.
    ExpectVectorNear(camera.position, D3DXVECTOR3(0.5f, 2.8660254f, 3));
    ExpectVectorNear(camera.up, D3DXVECTOR3(-0.5f, 0.8660254f, 0));
    ExpectVectorNear(camera.right, D3DXVECTOR3(0.8660254f, 0.5f, 0));
    ExpectVectorNear(camera.look, D3DXVECTOR3(0, 0, 1));
    EXPECT_TRUE(camera.viewDirty);
}

TEST(FirstPersonCamera, PitchTurnsAboutItsOwnRightAndYawAboutTheAvatarsUp)
{
    Avatar avatar;
    FirstPersonCamera camera;
    camera.AttachAvatar(&avatar);
    // Pitch first, yaw second: looking down 90 degrees, then the yaw spins the frame around y.
    camera.Rotate(90, 90, 0);
    // Look lies on the yaw axis after the pitch, so the yaw leaves it alone and swings up from +z
    // to +x.
    ExpectVectorNear(camera.look, D3DXVECTOR3(0, -1, 0));
    ExpectVectorNear(camera.up, D3DXVECTOR3(1, 0, 0));
    ExpectVectorNear(camera.right, D3DXVECTOR3(0, 0, -1));
}

TEST(FirstPersonCamera, WithoutAnAvatarNothingTurns)
{
    FirstPersonCamera camera;
    // Clears the flag a new camera starts with, so the check below shows that Rotate did not raise
    // it.
    camera.UpdateView();
    camera.Rotate(10, 20, 5);
    EXPECT_EQ(camera.look, D3DXVECTOR3(0, 0, 1));
    EXPECT_FALSE(camera.viewDirty);
}
