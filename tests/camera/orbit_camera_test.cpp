#include "camera/avatar.h"
#include "camera/orbit_camera.h"
#include "tests/camera/camera_expect.h"

#include <gtest/gtest.h>

namespace
{

// An avatar at the origin with the camera's target 10 units behind it, and an orbit camera
// 10 units to the side of that target.
struct OrbitFixture : ::testing::Test
{
    OrbitFixture()
    {
        avatar.cameraOffset = D3DXVECTOR3(0, 0, -10);
        camera.AttachAvatar(&avatar);
        camera.SetPosition(D3DXVECTOR3(10, 0, -10));
    }
    Avatar avatar;
    OrbitCamera camera;
};

} // namespace

TEST_F(OrbitFixture, CoversTheFractionElapsedOverLag)
{
    struct Case
    {
        float elapsed, lag, x;
    };
    const Case cases[] = {
        {0.1f, 0.5f, 8.0f}, // one fifth of the way
        {0.1f, 0.0f, 0.0f}, // lag 0: all the way
        {0.7f, 0.5f, 0.0f}, // elapsed beyond lag: all the way, no overshoot
    };
    for (const Case& c : cases)
    {
        camera.SetPosition(D3DXVECTOR3(10, 0, -10));
        camera.Update(c.elapsed, c.lag);
        ExpectVectorNear(camera.position, D3DXVECTOR3(c.x, 0, -10), 1e-4f);
    }
}

TEST_F(OrbitFixture, AlwaysFacesTheAvatar)
{
    camera.Update(0.1f, 0.5f); // now at (8, 0, -10)
    ExpectVectorNear(camera.look, D3DXVECTOR3(-0.6246950f, 0, 0.7808688f));
    ExpectVectorNear(camera.up, D3DXVECTOR3(0, 1, 0));
    EXPECT_TRUE(camera.viewDirty);
}

TEST_F(OrbitFixture, SnapsOnWhenCloserThanAHundredth)
{
    camera.SetPosition(D3DXVECTOR3(0.005f, 0, -10));
    camera.Update(0.001f, 100.0f); // a tiny fraction, but the gap is below 0.01
    ExpectVectorNear(camera.position, D3DXVECTOR3(0, 0, -10), 1e-6f);
}

TEST_F(OrbitFixture, AtTheTargetNothingMovesOrReAims)
{
    camera.SetPosition(D3DXVECTOR3(0, 0, -10));
    camera.look = D3DXVECTOR3(1, 0, 0);
    camera.viewDirty = false;
    camera.Update(0.1f, 0.0f);
    EXPECT_EQ(camera.position, D3DXVECTOR3(0, 0, -10));
    EXPECT_EQ(camera.look, D3DXVECTOR3(1, 0, 0));
    EXPECT_FALSE(camera.viewDirty);
}

TEST_F(OrbitFixture, TargetFollowsTheAvatarsFrame)
{
    // Facing +x, "behind" is -x.
    avatar.position = D3DXVECTOR3(1, 2, 3);
    avatar.look = D3DXVECTOR3(1, 0, 0);
    avatar.right = D3DXVECTOR3(0, 0, -1);
    camera.Update(0.1f, 0.0f);
    ExpectVectorNear(camera.position, D3DXVECTOR3(-9, 2, 3), 1e-4f);
    ExpectVectorNear(camera.look, D3DXVECTOR3(1, 0, 0));
}

TEST_F(OrbitFixture, MoveAndRotateChangeNothing)
{
    camera.viewDirty = false;
    camera.Move(D3DXVECTOR3(5, 5, 5));
    camera.Rotate(10, 20, 30);
    EXPECT_EQ(camera.position, D3DXVECTOR3(10, 0, -10));
    EXPECT_EQ(camera.look, D3DXVECTOR3(0, 0, 1));
    EXPECT_FALSE(camera.viewDirty);
}

TEST(OrbitCamera, WithoutAnAvatarUpdateDoesNothing)
{
    OrbitCamera camera;
    camera.SetPosition(D3DXVECTOR3(3, 0, 0));
    camera.Update(1.0f, 0.0f);
    EXPECT_EQ(camera.position, D3DXVECTOR3(3, 0, 0));
}

TEST(OrbitCamera, LookingAtItsOwnPositionKeepsTheFrame)
{
    Avatar avatar;
    OrbitCamera camera;
    camera.AttachAvatar(&avatar);
    camera.look = D3DXVECTOR3(1, 0, 0);
    camera.LookAt(camera.position);
    EXPECT_EQ(camera.look, D3DXVECTOR3(1, 0, 0));
}
