// The bounding sphere of a posed model: skinned vertices follow their bones, plain meshes
// their frames and the world matrix.
#include "model/model_bounds.h"

#include "tests/model/model_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <cmath>

using namespace modeltest;
using test_support::RecordingDevice;

namespace
{

struct PosedStrip
{
    TempXFile file{SkinnedStripText()};
    RecordingDevice device;
    AnimatedModel model;

    bool Pose(SkinningMethod method, double seconds, const D3DXMATRIX* world)
    {
        model.skinningMethod = method;
        if (FAILED(model.Load(file.Path(), D3DXMESH_MANAGED, &device, true))) return false;
        model.AdvanceTime(seconds, false, nullptr);
        model.SetWorldMatrix(world, true);
        return true;
    }
};

} // namespace

TEST(ModelBounds, TheStripInItsBindPoseAndBentWithEverySkinningMethod)
{
    for (SkinningMethod method :
         {SkinningMethod::Indexed, SkinningMethod::NonIndexed, SkinningMethod::Software})
    {
        SCOPED_TRACE(static_cast<int>(method));
        // bind pose: the box -0.5..0.5 by 0..2 by -0.5..0.5
        PosedStrip still;
        ASSERT_TRUE(still.Pose(method, 0.0, nullptr));
        const BoundingSphere bind = PosedModelBounds(still.model);
        ASSERT_FALSE(bind.empty);
        EXPECT_NEAR(bind.centre.x, 0.0f, 1e-4f);
        EXPECT_NEAR(bind.centre.y, 1.0f, 1e-4f);
        EXPECT_NEAR(bind.centre.z, 0.0f, 1e-4f);
        EXPECT_NEAR(bind.radius, std::sqrt(1.5f), 1e-4f);

        // a quarter turn of the upper bone at 0.5 s: the top ring lies one unit to the side at
        // heights 0.5..1.5, so the box is 1.5 wide and 1.5 high
        PosedStrip bent;
        ASSERT_TRUE(bent.Pose(method, 0.5, nullptr));
        const BoundingSphere posed = PosedModelBounds(bent.model);
        EXPECT_NEAR(std::fabs(posed.centre.x), 0.25f, 1e-3f);
        EXPECT_NEAR(posed.centre.y, 0.75f, 1e-3f);
        EXPECT_NEAR(posed.radius, std::sqrt(0.75f * 0.75f * 2 + 0.25f), 1e-3f);
    }
}

TEST(ModelBounds, TheWorldMatrixMovesAndScalesTheSphere)
{
    D3DXMATRIX scale, move, world;
    D3DXMatrixScaling(&scale, 1000.0f, 1000.0f, 1000.0f);
    D3DXMatrixTranslation(&move, 5.0f, -3.0f, 2.0f);
    D3DXMatrixMultiply(&world, &scale, &move);
    PosedStrip strip;
    ASSERT_TRUE(strip.Pose(SkinningMethod::AutoSelect, 0.0, &world));
    const BoundingSphere sphere = PosedModelBounds(strip.model);
    EXPECT_NEAR(sphere.centre.x, 5.0f, 1e-2f);
    EXPECT_NEAR(sphere.centre.y, 997.0f, 1e-2f);
    EXPECT_NEAR(sphere.radius, 1000.0f * std::sqrt(1.5f), 0.5f);
}

TEST(ModelBounds, AnEmptyModelHasNoSphere)
{
    AnimatedModel model;
    EXPECT_TRUE(PosedModelBounds(model).empty);
    BoundingSphereBuilder builder;
    EXPECT_TRUE(builder.Sphere().empty);
}
