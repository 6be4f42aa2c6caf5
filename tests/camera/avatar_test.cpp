/*
 * Drives an Avatar through camera mode switches, turns and per-frame updates, then compares its
 * public fields and its camera with worked values. An Avatar starts with no camera, so a test that
 * needs one calls SetCameraMode first. In first-person mode velocity moves the body and the camera
 * goes with it. In orbit mode the camera trails a point offset from the body, and movement
 * requests are ignored. Tests write fields such as velocity or friction directly to set up one
 * step of Update at a time.
 */
#include "camera/avatar.h"
#include "camera/camera.h"
#include "tests/camera/camera_expect.h"

#include <cmath>
#include <gtest/gtest.h>

// Choosing the mode already in force succeeds but keeps the camera, so a pointer taken earlier
// stays usable.
TEST(Avatar, SameModeTwiceKeepsTheOneCamera)
{
    Avatar avatar;
    EXPECT_EQ(avatar.GetCamera(), nullptr);
    ASSERT_TRUE(avatar.SetCameraMode(kOrbitMode));
    Camera* camera = avatar.GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetMode(), 2u);
    EXPECT_EQ(camera->avatar, &avatar);
    EXPECT_TRUE(avatar.SetCameraMode(kOrbitMode));
    EXPECT_EQ(avatar.GetCamera(), camera);
}

// Refusal is checked both before and after a camera exists. A refused mode must not cost the
// avatar the camera it has.
TEST(Avatar, UnknownModeIsRefusedAndChangesNothing)
{
    Avatar avatar;
    EXPECT_FALSE(avatar.SetCameraMode(3));
    EXPECT_EQ(avatar.GetCamera(), nullptr);
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    Camera* camera = avatar.GetCamera();
    EXPECT_FALSE(avatar.SetCameraMode(3));
    EXPECT_FALSE(avatar.SetCameraMode(0));
    EXPECT_EQ(avatar.GetCamera(), camera);
    EXPECT_EQ(avatar.cameraMode, 1u);
}

TEST(Avatar, OrbitToFirstPersonPlacesTheBodyWhereTheCameraWasMeantToBe)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kOrbitMode));
    avatar.SetCameraOffset(D3DXVECTOR3(0, 0, -45));
    // No Update has run yet, so SetCameraOffset itself must place the orbit camera.
    ExpectVectorNear(avatar.GetCamera()->position, D3DXVECTOR3(0, 0, -45));
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    ExpectVectorNear(avatar.position, D3DXVECTOR3(0, 0, -45));
    // The offset has been folded into the body's position. It is cleared so that the eye stays at
    // z -45 through the switch.
    EXPECT_EQ(avatar.cameraOffset, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(avatar.GetCamera()->GetMode(), 1u);
    ExpectVectorNear(avatar.GetCamera()->position, D3DXVECTOR3(0, 0, -45));
}

TEST(Avatar, FirstPersonAfterATurnedOrbitStandsUprightFacingTheSameWay)
{
    // Yaw 90 and pitch 30 in orbit mode: the offset behind the pivot swings to -x and up.
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kOrbitMode));
    avatar.Rotate(30, 90, 0);
    avatar.SetCameraOffset(D3DXVECTOR3(0, 0, -20));
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    // Pitch 30 lifts (0, 0, -20) to (0, 10, -17.32), then yaw 90 carries -z over to -x.
    ExpectVectorNear(avatar.position, D3DXVECTOR3(-20 * 0.8660254f, 10, 0), 1e-4f);
    // Only the yaw survives the switch: look and right are level again, and up is exactly the y
    // axis.
    ExpectVectorNear(avatar.look, D3DXVECTOR3(1, 0, 0));
    ExpectVectorNear(avatar.right, D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(avatar.up, D3DXVECTOR3(0, 1, 0));
}

TEST(Avatar, PitchLimitReducesTheTurn)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    avatar.Rotate(80, 0, 0);
    // 80 + 20 would be 100, so the pitch stops at 89 and only the 9 degrees left may reach the
    // camera. Passing on the full 20 would let the camera drift away from the pitch field.
    avatar.Rotate(20, 0, 0);
    EXPECT_EQ(avatar.pitch, 89.0f);
    // The camera has turned 89 degrees in all: 80, then only 9.
    const D3DXVECTOR3 at89(0, -0.9998477f, 0.0174524f);
    ExpectVectorNear(avatar.GetCamera()->look, at89);
    // Already at the limit, so the turn is reduced to nothing.
    avatar.Rotate(5, 0, 0);
    EXPECT_EQ(avatar.pitch, 89.0f);
    ExpectVectorNear(avatar.GetCamera()->look, at89);
    // 89 - 200 is -111, held at -89, so the camera really turns by -178 degrees. Negative pitch
    // looks up.
    avatar.Rotate(-200, 0, 0);
    EXPECT_EQ(avatar.pitch, -89.0f);
    ExpectVectorNear(avatar.GetCamera()->look, D3DXVECTOR3(0, 0.9998477f, 0.0174524f));
    // Pitch turns the first-person camera only, never the body.
    EXPECT_EQ(avatar.look, D3DXVECTOR3(0, 0, 1));
}

TEST(Avatar, RollLimitReducesTheTurn)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    // 30 is cut to 20, which tilts up to (-sin 20, cos 20, 0).
    avatar.Rotate(0, 0, 30);
    EXPECT_EQ(avatar.roll, 20.0f);
    ExpectVectorNear(avatar.GetCamera()->up, D3DXVECTOR3(-0.3420201f, 0.9396926f, 0));
    // 20 - 50 is -30, held at -20, so the camera rolls back by 40 degrees and not by 50.
    avatar.Rotate(0, 0, -50);
    EXPECT_EQ(avatar.roll, -20.0f);
    ExpectVectorNear(avatar.GetCamera()->up, D3DXVECTOR3(0.3420201f, 0.9396926f, 0));
}

TEST(Avatar, YawWrapsIntoZeroToThreeSixty)
{
    struct Case
    {
        float start, turn, expected;
    };
    // 370 becomes 10 and -5 becomes 355, but a sum of exactly 360 stays 360. Both ends of the
    // range can therefore occur.
    const Case cases[] = {{350, 20, 10}, {5, -10, 355}, {10, 350, 360}, {0, -360, 0}};
    for (const Case& c : cases)
    {
        Avatar avatar;
        ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
        // Setting the field alone does not turn the body, which is fine here because only the yaw
        // number is compared.
        avatar.yaw = c.start;
        avatar.Rotate(0, c.turn, 0);
        EXPECT_FLOAT_EQ(avatar.yaw, c.expected) << c.start << " + " << c.turn;
    }
}

// Unlike pitch, yaw in first person turns the body too: +z goes to +x, and right goes from +x to
// -z.
TEST(Avatar, YawTurnsBodyAndCameraTogether)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    avatar.Rotate(0, 90, 0);
    ExpectVectorNear(avatar.look, D3DXVECTOR3(1, 0, 0));
    ExpectVectorNear(avatar.right, D3DXVECTOR3(0, 0, -1));
    ExpectVectorNear(avatar.GetCamera()->look, D3DXVECTOR3(1, 0, 0));
}

TEST(Avatar, OrbitYawSwingsTheCameraAroundThePivot)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kOrbitMode));
    avatar.SetCameraOffset(D3DXVECTOR3(0, 0, -20));
    // The turn moves the point the camera aims for, and Update then brings the camera there. The
    // body turns on the spot.
    avatar.Rotate(0, 90, 0);
    avatar.Update(0.1f); // lag 0: straight onto the new target
    Camera* camera = avatar.GetCamera();
    ExpectVectorNear(camera->position, D3DXVECTOR3(-20, 0, 0), 1e-4f);
    ExpectVectorNear(camera->look, D3DXVECTOR3(1, 0, 0));
    EXPECT_EQ(avatar.position, D3DXVECTOR3(0, 0, 0));
}

TEST(Avatar, SpeedLimitThenMoveThenFriction)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    avatar.velocity = D3DXVECTOR3(0, 0, 200);
    avatar.maxHorizontalSpeed = 90.0f;
    avatar.friction = 400.0f;
    // The order shows in the numbers: friction before the move would give a step of 5, and no
    // limit a step of 20.
    avatar.Update(0.1f);
    // Limited to 90, moved 9 along z, then 40 lost to friction.
    EXPECT_FLOAT_EQ(avatar.position.z, 9.0f);
    EXPECT_FLOAT_EQ(avatar.GetCamera()->position.z, 9.0f);
    EXPECT_FLOAT_EQ(avatar.velocity.z, 50.0f);
    EXPECT_EQ(avatar.velocity.x, 0.0f);
    EXPECT_EQ(avatar.velocity.y, 0.0f);
}

TEST(Avatar, FrictionStopsWithoutReversing)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    avatar.velocity = D3DXVECTOR3(3, 0, 4);
    // The speed is only 5, so the loss must stop there or the velocity would point backwards. The
    // move comes first and still covers a full step of 0.1 times the velocity.
    avatar.Update(0.1f); // friction 250 would remove 25
    ExpectVectorNear(avatar.velocity, D3DXVECTOR3(0, 0, 0));
    ExpectVectorNear(avatar.position, D3DXVECTOR3(0.3f, 0, 0.4f));
}

TEST(Avatar, VerticalAndHorizontalSpeedLimits)
{
    // The vertical share maps through arcsin times 0.6366223, which gives a touch over 1 for
    // straight up: the limit there is 100.0002, not 100.
    struct Case
    {
        D3DXVECTOR3 velocity;
        float limit;
    };
    // The limit slides from the horizontal to the vertical value with the direction: straight up
    // gives 50 + 50 * 1.000004, hence 100.000198.
    const Case cases[] = {
        {{0, 300, 0}, 100.000198f}, {{0, -300, 0}, 100.000198f}, {{300, 0, 0}, 50.0f},
        {{0, 0, -300}, 50.0f},      {{0, 40, 0}, 40.0f}, // under the limit: untouched
    };
    for (const Case& c : cases)
    {
        Avatar avatar;
        ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
        avatar.maxHorizontalSpeed = 50.0f;
        avatar.maxVerticalSpeed = 100.0f;
        // With friction left on, the speed read after Update would already be below the limit.
        avatar.friction = 0.0f;
        avatar.velocity = c.velocity;
        avatar.Update(0.1f);
        // The tolerance is a tenth of the 0.0002 excess, so a limit of exactly 100 would fail.
        EXPECT_NEAR(D3DXVec3Length(&avatar.velocity), c.limit, 2e-5f);
    }
}

TEST(Avatar, GravityAccumulatesBeforeTheLimit)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    avatar.gravity = D3DXVECTOR3(0, -10, 0);
    avatar.friction = 0.0f;
    // Gravity adds -5 to the velocity before the move, so the body already falls 2.5 in this step.
    // Moving first would leave it at 0.
    avatar.Update(0.5f);
    ExpectVectorNear(avatar.velocity, D3DXVECTOR3(0, -5, 0));
    ExpectVectorNear(avatar.position, D3DXVECTOR3(0, -2.5f, 0));
}

TEST(Avatar, MoveByDirectionFollowsCameraLookAndUprightFrame)
{
    Avatar avatar;
    ASSERT_TRUE(avatar.SetCameraMode(kFirstPersonMode));
    avatar.Rotate(89, 0, 0); // the camera looks nearly straight down; the body stays upright
    // With true as the last argument the step is added to the velocity, and the position waits for
    // Update. Forward follows the camera's look, right the body's own axis.
    avatar.MoveByDirection(Avatar::MoveForward | Avatar::MoveRight, 2.0f, true);
    ExpectVectorNear(avatar.velocity, D3DXVECTOR3(2, -2 * 0.9998477f, 2 * 0.0174524f));

    avatar.velocity = D3DXVECTOR3(0, 0, 0);
    // Opposite directions cancel out instead of one winning.
    avatar.MoveByDirection(Avatar::MoveForward | Avatar::MoveBackward, 2.0f, true);
    EXPECT_EQ(avatar.velocity, D3DXVECTOR3(0, 0, 0));

    // With false the body and camera move at once, without Update. Up is the upright y axis,
    // although the camera is pitched by 89 degrees.
    avatar.MoveByDirection(Avatar::MoveUp | Avatar::MoveLeft, 3.0f, false);
    ExpectVectorNear(avatar.position, D3DXVECTOR3(-3, 3, 0));
    ExpectVectorNear(avatar.GetCamera()->position, D3DXVECTOR3(-3, 3, 0));
}

TEST(Avatar, MovementIsIgnoredOutsideFirstPerson)
{
    Avatar avatar;
    // Here there is no camera at all yet, and the movement is dropped as well.
    avatar.AddMovement(D3DXVECTOR3(1, 1, 1), false);
    ASSERT_TRUE(avatar.SetCameraMode(kOrbitMode));
    avatar.velocity = D3DXVECTOR3(0, 0, 10);
    avatar.MoveByDirection(Avatar::MoveForward, 5.0f, false);
    avatar.AddMovement(D3DXVECTOR3(1, 1, 1), true);
    avatar.Update(0.5f);
    EXPECT_EQ(avatar.position, D3DXVECTOR3(0, 0, 0));
    // The velocity is kept whole: orbit mode applies neither the move nor the friction.
    EXPECT_EQ(avatar.velocity, D3DXVECTOR3(0, 0, 10));
}

TEST(Avatar, WithoutACameraRotateAndUpdateDoNothing)
{
    Avatar avatar;
    avatar.velocity = D3DXVECTOR3(0, 0, 10);
    avatar.Rotate(10, 10, 10);
    avatar.Update(1.0f);
    // The one call here that still takes effect: the offset is stored even when there is no camera
    // to place.
    avatar.SetCameraOffset(D3DXVECTOR3(0, 0, -5));
    EXPECT_EQ(avatar.pitch, 0.0f);
    EXPECT_EQ(avatar.yaw, 0.0f);
    EXPECT_EQ(avatar.position, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(avatar.cameraOffset, D3DXVECTOR3(0, 0, -5));
}
