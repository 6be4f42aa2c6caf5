/*
 * Feeds key, button and motion events to the viewer and checks how the avatar and its camera
 * respond in first person and orbit mode. Events are only queued by the push helpers, and each
 * test pumps frames before it reads the avatar. The mode decides what the same input does: arrows
 * move the body only in first person, and a right drag zooms the orbit but tilts and rolls the
 * first person view. Three pixels of drag count as one degree or one unit throughout.
 */
#include "tests/app/viewer_fixture.h"

#include "resources/resource_ids.h"

#include <cmath>

using viewer_test::ViewerTest;

namespace
{

float Length(const D3DXVECTOR3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A point inside the client area, in SDL window coordinates.
constexpr int kDragX = 300;
constexpr int kDragY = 300;

} // namespace

TEST_F(ViewerTest, CameraCommandsSwitchModesAndResetTheBody)
{
    ASSERT_TRUE(Start());
    Command(ID_CAMERA_FIRSTPERSON);
    ASSERT_TRUE(Pump(1));
    // Checked after each switch, since the viewer's camera pointer must stay the one the avatar
    // holds.
    ASSERT_EQ(app->camera, app->avatar.GetCamera());
    EXPECT_EQ(app->camera->GetMode(), 1u);
    EXPECT_TRUE(Checked(ID_CAMERA_FIRSTPERSON));
    EXPECT_FALSE(Checked(ID_CAMERA_ORBIT));
    EXPECT_FLOAT_EQ(app->avatar.friction, 400.0f);
    EXPECT_FLOAT_EQ(app->avatar.maxHorizontalSpeed, 90.0f);
    EXPECT_FLOAT_EQ(app->avatar.cameraOffset.z, 0.0f);

    Command(ID_CAMERA_ORBIT);
    ASSERT_TRUE(Pump(1));
    ASSERT_EQ(app->camera, app->avatar.GetCamera());
    EXPECT_EQ(app->camera->GetMode(), 2u);
    EXPECT_TRUE(Checked(ID_CAMERA_ORBIT));
    EXPECT_FLOAT_EQ(app->avatar.friction, 0.0f);
    EXPECT_FLOAT_EQ(app->avatar.cameraOffset.z, -20.0f);
    // An offset of -20 along z puts the camera 20 units from the body, whatever way the orbit is
    // turned.
    EXPECT_NEAR(Length(app->camera->GetPosition() - app->avatar.position), 20.0f, 1e-3f);
}

TEST_F(ViewerTest, ArrowKeysMoveTheFirstPersonBodyAndShiftRaisesTheLimit)
{
    ASSERT_TRUE(Start());
    Command(ID_CAMERA_FIRSTPERSON);
    ASSERT_TRUE(Pump(1));
    const D3DXVECTOR3 start = app->avatar.position;
    // Copied before moving, so the travel can be measured along the direction the body first
    // faced.
    const D3DXVECTOR3 look = app->camera->look;

    // accelerating by 500 against a friction of 400, the body reaches the limit of 90
    PushKey(SDL_SCANCODE_UP, SDLK_UP, true);
    // The net gain is 100 a second, so 90 is reached after 0.9 seconds, or 54 frames of 1/60
    // second; 90 frames leave room.
    ASSERT_TRUE(Pump(90));
    const D3DXVECTOR3 moved = app->avatar.position - start;
    EXPECT_GT(D3DXVec3Dot(&moved, &look), 10.0f);
    EXPECT_FLOAT_EQ(app->avatar.maxHorizontalSpeed, 90.0f);
    // the limit holds before friction takes its share of the frame
    EXPECT_GT(Length(app->avatar.velocity), 80.0f);
    // Friction takes 400/60, about 6.7, from the capped 90 in a frame, which leaves about 83 and
    // explains the bounds of 80 and 90.
    EXPECT_LE(Length(app->avatar.velocity), 90.0f);

    PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
    ASSERT_TRUE(Pump(1));
    EXPECT_FLOAT_EQ(app->avatar.maxHorizontalSpeed, 170.0f);
    EXPECT_FLOAT_EQ(app->avatar.maxVerticalSpeed, 170.0f);
    ASSERT_TRUE(Pump(60));
    EXPECT_GT(Length(app->avatar.velocity), 120.0f);

    PushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
    ASSERT_TRUE(Pump(1));
    EXPECT_FLOAT_EQ(app->avatar.maxHorizontalSpeed, 90.0f);

    // released, the body slows to a stop by friction
    PushKey(SDL_SCANCODE_UP, SDLK_UP, false);
    // From 90, friction of 400 needs about 0.23 seconds, or 14 frames, so 60 are plenty.
    ASSERT_TRUE(Pump(60));
    EXPECT_LT(Length(app->avatar.velocity), 1e-3f);
}

TEST_F(ViewerTest, ArrowKeysDoNothingInOrbitMode)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    const D3DXVECTOR3 camera = app->camera->GetPosition();
    EXPECT_NEAR(Length(camera), 45.0f, 1e-3f);
    PushKey(SDL_SCANCODE_UP, SDLK_UP, true);
    PushKey(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, true);
    ASSERT_TRUE(Pump(10));
    // The body must stay at the origin as well as the camera in its place, since moving either
    // would shift the orbit.
    EXPECT_FLOAT_EQ(Length(app->avatar.position), 0.0f);
    EXPECT_NEAR(Length(app->camera->GetPosition() - camera), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(app->avatar.maxHorizontalSpeed, 0.0f);
}

TEST_F(ViewerTest, LeftDragTurnsTheOrbitAThirdOfADegreePerPixel)
{
    ASSERT_TRUE(Start());
    PushButton(SDL_BUTTON_LEFT, true, kDragX, kDragY);
    ASSERT_TRUE(Pump(1));
    // With the mouse captured, the drag goes on when the cursor leaves the window.
    EXPECT_EQ(GetCapture(), app->window);

    PushMotion(kDragX + 30, kDragY + 15);
    ASSERT_TRUE(Pump(1));
    // 30 pixels make 10 degrees, so yaw goes from 145 to 155; 15 pixels make 5, so pitch goes from
    // 25 to 30.
    EXPECT_NEAR(app->avatar.yaw, 155.0f, 1e-3f);
    EXPECT_NEAR(app->avatar.pitch, 30.0f, 1e-3f);
    // the cursor went back to the anchor, so a still mouse turns nothing more
    ASSERT_TRUE(Pump(3));
    EXPECT_NEAR(app->avatar.yaw, 155.0f, 1e-3f);
    EXPECT_FLOAT_EQ(app->avatar.cameraOffset.z, -45.0f);

    PushButton(SDL_BUTTON_LEFT, false, kDragX, kDragY);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ViewerTest, RightDragZoomsTheOrbitButNeverNearerThanFiveUnits)
{
    ASSERT_TRUE(Start());
    PushButton(SDL_BUTTON_RIGHT, true, kDragX, kDragY);
    ASSERT_TRUE(Pump(1));

    // downward moves away
    PushMotion(kDragX, kDragY + 30);
    ASSERT_TRUE(Pump(1));
    // 30 pixels down make 10 units, from -45 to -55.
    EXPECT_NEAR(app->avatar.cameraOffset.z, -55.0f, 1e-3f);
    EXPECT_FLOAT_EQ(app->avatar.yaw, 145.0f);

    // far upward stops at the nearest distance
    PushMotion(kDragX, kDragY - 250);
    ASSERT_TRUE(Pump(1));
    // 250 pixels would be about 83 units, past the body and out on its other side, so the offset
    // is held at -5.
    EXPECT_FLOAT_EQ(app->avatar.cameraOffset.z, -5.0f);
    EXPECT_NEAR(Length(app->camera->GetPosition() - app->avatar.position), 5.0f, 1e-3f);
    PushButton(SDL_BUTTON_RIGHT, false, kDragX, kDragY);
    ASSERT_TRUE(Pump(1));
}

TEST_F(ViewerTest, BothButtonsActAsTheRightButton)
{
    ASSERT_TRUE(Start());
    PushButton(SDL_BUTTON_LEFT, true, kDragX, kDragY);
    PushButton(SDL_BUTTON_RIGHT, true, kDragX, kDragY);
    ASSERT_TRUE(Pump(1));
    PushMotion(kDragX + 30, kDragY + 30);
    ASSERT_TRUE(Pump(1));
    EXPECT_NEAR(app->avatar.cameraOffset.z, -55.0f, 1e-3f);
    // A left drag would have turned the yaw to 155; the sideways 30 pixels must have no effect.
    EXPECT_FLOAT_EQ(app->avatar.yaw, 145.0f);
}

TEST_F(ViewerTest, FirstPersonRightDragTiltsAndRollsInsteadOfTurning)
{
    ASSERT_TRUE(Start());
    Command(ID_CAMERA_FIRSTPERSON);
    ASSERT_TRUE(Pump(1));
    // Yaw and pitch are read after the switch, so the checks below do not depend on the angles
    // that first person mode starts with.
    const float yaw = app->avatar.yaw;
    const float pitch = app->avatar.pitch;
    PushButton(SDL_BUTTON_RIGHT, true, kDragX, kDragY);
    ASSERT_TRUE(Pump(1));
    PushMotion(kDragX + 15, kDragY + 30);
    ASSERT_TRUE(Pump(1));
    EXPECT_FLOAT_EQ(app->avatar.yaw, yaw);
    EXPECT_NEAR(app->avatar.pitch, pitch + 10.0f, 1e-3f);
    // 15 pixels to the right make 5 degrees of roll, with a negative sign.
    EXPECT_NEAR(app->avatar.roll, -5.0f, 1e-3f);
}
