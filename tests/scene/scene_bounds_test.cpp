// The scene's bounding sphere over every placement, and the bone overlay scaled to small models.
#include "scene/scene_bounds.h"

#include "model/animated_model.h"
#include "scene/scene.h"
#include "tests/scene/scene_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace
{

using namespace scene_fixtures;
using SceneBoundsTest = SceneFixture;

// One triangle 0.2 units across, skinned wholly to one bone with a child.
constexpr const char* kSmallSkinnedModel = R"(xof 0303txt 0032
Frame Root {
 FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
 Mesh {
  3; 0;0;0;, 0.2;0;0;, 0;0.2;0;;
  1; 3;0,1,2;;
  XSkinMeshHeader { 1; 1; 1; }
  SkinWeights { "Bone"; 3; 0,1,2; 1,1,1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
 }
 Frame Bone {
  FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
  Frame Tip { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0.2,0,1;; } }
 }
}
)";

TEST_F(SceneBoundsTest, ASmallModelsBonesAreScaledToItAndTheStartFilesKeepTheirSize)
{
    std::ofstream(folder.Path("small.x")) << kSmallSkinnedModel;
    ASSERT_TRUE(scene->LoadX(folder.Path("small.x").c_str()));
    const BoundingSphere sphere = SceneBounds(*scene);
    ASSERT_FALSE(sphere.empty);
    EXPECT_NEAR(sphere.centre.x, 0.1f, 1e-5f);
    EXPECT_NEAR(sphere.centre.y, 0.1f, 1e-5f);
    EXPECT_NEAR(sphere.radius, std::sqrt(0.02f), 1e-5f);
    EXPECT_NEAR(scene->models[0]->boneBase, 0.05f * std::sqrt(0.02f), 1e-5f);

    scene->Release();
    scene->SetDevice(&device);
    ASSERT_TRUE(scene->LoadX("Data/US Ranger.x"));
    EXPECT_FLOAT_EQ(scene->models[0]->boneBase, 0.7f);
    // thirty units tall, its middle at the origin
    const BoundingSphere ranger = SceneBounds(*scene);
    EXPECT_NEAR(ranger.radius, 15.0f, 1.5f);
    EXPECT_NEAR(ranger.centre.y, 0.0f, 1.0f);
}

TEST_F(SceneBoundsTest, AnEmptySceneHasNoSphere)
{
    EXPECT_TRUE(SceneBounds(*scene).empty);
}

} // namespace
