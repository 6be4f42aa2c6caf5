/*
 * Checks the state and matrices that both camera kinds share, using whichever kind is at hand.
 * Setters store values and mark the view or projection as dirty. UpdateView and UpdateProjection
 * rebuild a dirty matrix and clear its flag, and the Apply calls hand the matrices to a device.
 * Code that writes a field directly bypasses the flag, which some tests use on purpose.
 */
#include "camera/avatar.h"
#include "camera/first_person_camera.h"
#include "camera/orbit_camera.h"
#include "tests/camera/camera_expect.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

using test_support::Call;
using test_support::RecordingDevice;

namespace
{

const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

} // namespace

TEST(Camera, NewCameraLooksAlongZWithTheDefaultLens)
{
    FirstPersonCamera camera;
    ExpectMatrixNear(camera.UpdateView(), kIdentity);
    // 60 degrees, 640/480, near 1, far 100.
    const float y = 1.7320508f, x = 1.2990381f, q = 100.0f / 99.0f;
    // y is 1 / tan(30), x is y divided by 4/3, and q is far / (far - near). The last row holds -q
    // * near.
    ExpectMatrixNear(camera.UpdateProjection(),
                     D3DXMATRIX(x, 0, 0, 0, 0, y, 0, 0, 0, 0, q, 1, 0, 0, -q, 0));
    EXPECT_FALSE(camera.viewDirty);
    EXPECT_FALSE(camera.projectionDirty);
}

TEST(Camera, ViewportAndPlanesRebuildTheProjectionOnce)
{
    OrbitCamera camera;
    camera.SetViewport(0, 0, 800, 600, 1.01f, 5000.0f, nullptr);
    EXPECT_TRUE(camera.projectionDirty);
    // 800/600 is still 4:3, so only the depth terms change: 5000 / 4998.99 is 1.0002020, and times
    // 1.01 it is 1.0102041.
    const D3DXMATRIX expected(1.2990381f, 0, 0, 0, 0, 1.7320508f, 0, 0, 0, 0, 1.0002020f, 1, 0, 0,
                              -1.0102041f, 0);
    ExpectMatrixNear(camera.UpdateProjection(), expected);

    // Without a change the stored matrix comes back as it was, not rebuilt from the fields.
    camera.fieldOfView = 10.0f;
    ExpectMatrixNear(camera.UpdateProjection(), expected);
    // The setter raises the flag, so this time the lens is rebuilt: 1 / tan(45) is 1.
    camera.SetFieldOfView(90.0f);
    EXPECT_NEAR(camera.UpdateProjection()._22, 1.0f, 1e-5f);
}

TEST(Camera, ZeroHeightViewportKeepsThePreviousProjection)
{
    FirstPersonCamera camera;
    const D3DXMATRIX before = camera.UpdateProjection();
    // The aspect ratio would divide by a height of 0, so the rebuild is put off and the old matrix
    // returned.
    camera.SetViewport(0, 0, 800, 0, 1.01f, 5000.0f, nullptr);
    ExpectMatrixNear(camera.UpdateProjection(), before);
    // The flag must stay set, or the pending change would be lost.
    EXPECT_TRUE(camera.projectionDirty);
    // Once the window has a height again the projection follows it.
    camera.SetViewport(0, 0, 300, 300, 1.0f, 100.0f, nullptr);
    EXPECT_NEAR(camera.UpdateProjection()._11, 1.7320508f, 1e-5f);
}

TEST(Camera, ViewMatrixIsTheInverseOfThePlacement)
{
    // At (1, 2, 3), looking along +x: world +x is view +z and world -z is view +x.
    FirstPersonCamera camera;
    camera.SetPosition(D3DXVECTOR3(1, 2, 3));
    camera.look = D3DXVECTOR3(2, 0, 0); // not yet unit length
    camera.up = D3DXVECTOR3(0, 1, 0);
    // The last row is the negated position measured along right, up and look: 3, -2, -1.
    ExpectMatrixNear(camera.UpdateView(),
                     D3DXMATRIX(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 3, -2, -1, 1));
    // UpdateView also writes the frame back: look gets unit length, and right is recomputed as up
    // cross look.
    ExpectVectorNear(camera.right, D3DXVECTOR3(0, 0, -1));
    ExpectVectorNear(camera.look, D3DXVECTOR3(1, 0, 0));
}

TEST(Camera, TransformsGoToTheDevice)
{
    RecordingDevice device;
    FirstPersonCamera camera;
    camera.SetViewport(10, 20, 300, 200, 1.01f, 5000.0f, &device);
    camera.Move(D3DXVECTOR3(0, 0, -5));
    camera.ApplyViewTransform(&device);
    camera.ApplyProjectionTransform(&device);
    // A null device is skipped, so the log below holds just one view and one projection transform.
    camera.ApplyViewTransform(nullptr);

    D3DVIEWPORT9 viewport{};
    device.GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 10u);
    EXPECT_EQ(viewport.Y, 20u);
    EXPECT_EQ(viewport.Width, 300u);
    EXPECT_EQ(viewport.Height, 200u);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
    // Moving the camera back by 5 pushes the world forward by 5 in view space.
    ExpectMatrixNear(device.Transform(D3DTS_VIEW),
                     D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1));
    ExpectMatrixNear(device.Transform(D3DTS_PROJECTION), camera.UpdateProjection());
    ASSERT_EQ(device.CountOf(Call::SetTransform), 2u) << device.DescribeLog();
}

TEST(Camera, CopyTakesStateButNotTheAvatar)
{
    Avatar avatar;
    FirstPersonCamera first;
    first.AttachAvatar(&avatar);
    first.SetPosition(D3DXVECTOR3(4, 5, 6));
    first.look = D3DXVECTOR3(1, 0, 0);
    first.SetFieldOfView(70.0f);
    first.SetViewport(0, 0, 1024, 768, 1.01f, 5000.0f, nullptr);
    // Both flags are cleared in the source first, so the dirty flags found on the copy must have
    // been set by the copying itself.
    first.UpdateView();
    first.UpdateProjection();

    OrbitCamera orbit(&first);
    // The copy is not attached to anything until AttachAvatar is called on it.
    EXPECT_EQ(orbit.avatar, nullptr);
    EXPECT_EQ(orbit.position, D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(orbit.look, first.look);
    EXPECT_EQ(orbit.fieldOfView, 70.0f);
    EXPECT_EQ(orbit.farPlane, 5000.0f);
    EXPECT_EQ(orbit.viewport.Width, 1024u);
    EXPECT_TRUE(orbit.viewDirty);
    EXPECT_TRUE(orbit.projectionDirty);
    EXPECT_EQ(first.GetMode(), 1u);
    EXPECT_EQ(orbit.GetMode(), 2u);
}
