// The View menu and its keys, the wheel, the requested file and dropped files: framing tiny and
// huge models, resetting the camera, zooming, the skeleton overlay.
#include "tests/app/feature_fixtures.h"

#include "resources/resource_ids.h"
#include "scene/scene_bounds.h"

#include <algorithm>

using namespace viewer_test;

namespace
{

// Holds the framing check shared by the tests and helpers that queue wheel and drop events for the
// viewer's window. A queued event takes effect in the Pump that follows, so tests pump before they
// look at the result.
class ViewCommandsTest : public ViewerTest
{
protected:
    // The framed sphere: its share of the view height, and the drawn rows.
    void ExpectFramed(const char* what)
    {
        SCOPED_TRACE(what);
        // The sphere is measured before the frame is pumped, so an animated model has moved
        // slightly by the time the camera is compared with it; the tolerances below leave room for
        // that.
        const BoundingSphere sphere = SceneBounds(*app->scene);
        ASSERT_FALSE(sphere.empty);
        ASSERT_TRUE(Pump(1));
        const float share = ShareOfViewHeight(*app->camera, sphere.centre, sphere.radius);
        // The bounds lie on either side of the two thirds that framing aims for.
        EXPECT_GE(share, 0.5f);
        EXPECT_LE(share, 0.8f);
        // the centre is in the middle of the view (the model walks on by a frame's time)
        D3DXVECTOR3 inView;
        D3DXVec3TransformCoord(&inView, &sphere.centre, &app->camera->viewMatrix);
        EXPECT_GT(inView.z, 0.0f);
        // Dividing by the depth makes the tolerance a share of the distance, equally strict for
        // tiny and huge models: 0.02 allows 0.6 units at a depth of 30 and 600 at 30000.
        EXPECT_NEAR(inView.x / inView.z, 0.0f, 0.02f);
        EXPECT_NEAR(inView.y / inView.z, 0.0f, 0.02f);
        // drawn whole, neither cut by the clip planes nor by the window's edges
        const Pixels pixels = ReadPixels();
        const auto [top, bottom] = ForegroundRows(pixels);
        ASSERT_GE(top, 0) << "nothing drawn";
        // Row 0 and the last row must stay empty, since a drawing that touches them may be cut off
        // there. The height test below rules out a thin slice left over by the clip planes.
        EXPECT_GT(top, 0);
        EXPECT_LT(bottom, int(pixels.height) - 1);
        EXPECT_GT(bottom - top, int(pixels.height) / 4);
        EXPECT_GT(pixels.ForegroundInMiddle(), 0);
    }
    void PushWheel(int notches)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = WindowId();
        event.wheel.y = notches;
        SDL_PushEvent(&event);
    }
    void PushDrop(const std::string& path)
    {
        SDL_Event event = {};
        event.type = SDL_DROPFILE;
        event.drop.windowID = WindowId();
        // With SDL 2 the receiver of a drop event frees the name with SDL_free, so the copy must
        // come from SDL's allocator and is not freed here.
        event.drop.file = SDL_strdup(path.c_str());
        SDL_PushEvent(&event);
    }
};

TEST_F(ViewCommandsTest, FrameModelFillsTwoThirdsOfTheViewForTinyAndHugeModels)
{
    Scratch folder("framing");
    const struct
    {
        // A size of 0 stands for the model from Data in place of a generated cube. The cubes
        // differ in size by a factor of two million, and both lie away from the origin, so fixed
        // clip planes or a fixed target would fail.
        const char* name;
        float size;
        float centre;
    } cases[] = {{"tiny", 0.01f, 0.2f}, {"huge", 20000.0f, -5000.0f}, {"ranger", 0, 0}};
    ASSERT_TRUE(Start());
    for (const auto& cube : cases)
    {
        if (cube.size > 0)
        {
            const std::string path =
                folder.Write(std::string(cube.name) + ".x", CubeText(cube.size, cube.centre));
            ASSERT_TRUE(app->OpenPath(path.c_str()));
        }
        else
            ASSERT_TRUE(app->OpenPath("Data/US Ranger.x"));
        // opened with Frame on Open, and again with F after turning away
        ExpectFramed(cube.name);
        // Turned away first, so that the second check passes only if F frames the model again.
        app->avatar.Rotate(10.0f, 60.0f, 0.0f);
        PushKey(SDL_SCANCODE_F, SDLK_f, true);
        PushKey(SDL_SCANCODE_F, SDLK_f, false);
        ExpectFramed(cube.name);
    }
}

TEST_F(ViewCommandsTest, EveryMenuItemHasACommandOfItsOwn)
{
    ASSERT_TRUE(Start());
    std::vector<UINT> ids;
    // A stack of menus still to visit; popups are pushed and expanded, separators skipped. The
    // visiting order does not matter because the ids are sorted afterwards.
    std::vector<HMENU> pending{app->menu};
    while (!pending.empty())
    {
        HMENU menu = pending.back();
        pending.pop_back();
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            if (HMENU popup = GetSubMenu(menu, i))
                pending.push_back(popup);
            else if (!(GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR))
                ids.push_back(GetMenuItemID(menu, i));
    }
    // Guards the uniqueness check, which an empty or half-walked list would pass too easily.
    EXPECT_GT(ids.size(), 40u);
    // Sorting puts equal ids side by side, the only place adjacent_find looks for them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a command twice";
}

TEST_F(ViewCommandsTest, FramingFromFirstPersonModeReturnsToOrbit)
{
    ASSERT_TRUE(Start());
    Command(ID_CAMERA_FIRSTPERSON);
    ASSERT_TRUE(Pump(1));
    // Mode 1 is first person and mode 2 orbit, as the commands and marks around these checks show.
    ASSERT_EQ(app->camera->GetMode(), 1u);
    Command(ID_VIEW_FRAMEMODEL);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(app->camera->GetMode(), 2u);
    EXPECT_TRUE(Checked(ID_CAMERA_ORBIT));
    ExpectFramed("ranger");
}

TEST_F(ViewCommandsTest, ResetCameraReturnsToTheStartUpView)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    const D3DXVECTOR3 start = app->camera->GetPosition();
    const Pixels before = ReadPixels();

    Command(ID_VIEW_FRAMEMODEL);
    ASSERT_TRUE(Pump(1));
    app->avatar.Rotate(-20.0f, 33.0f, 0.0f);
    ASSERT_TRUE(Pump(1));
    // Framing must have moved the near plane, or finding it at its default after the reset would
    // prove nothing.
    EXPECT_NE(app->nearPlane, ViewerApp::kNearPlane);

    PushKey(SDL_SCANCODE_HOME, SDLK_HOME, true);
    PushKey(SDL_SCANCODE_HOME, SDLK_HOME, false);
    ASSERT_TRUE(Pump(1));
    const D3DXVECTOR3 reset = app->camera->GetPosition();
    EXPECT_NEAR(reset.x, start.x, 1e-3f);
    EXPECT_NEAR(reset.y, start.y, 1e-3f);
    EXPECT_NEAR(reset.z, start.z, 1e-3f);
    EXPECT_FLOAT_EQ(app->avatar.cameraOffset.z, -45.0f);
    EXPECT_FLOAT_EQ(app->avatar.pitch, 25.0f);
    EXPECT_FLOAT_EQ(app->avatar.yaw, 145.0f);
    EXPECT_FLOAT_EQ(app->camera->nearPlane, ViewerApp::kNearPlane);
    EXPECT_FLOAT_EQ(app->camera->farPlane, ViewerApp::kFarPlane);
    EXPECT_FLOAT_EQ(app->nearestOrbit, ViewerApp::kNearestOrbit);
    // the same picture as at start-up, one frame of animation on
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), before.ForegroundInMiddle() / 2);
}

TEST_F(ViewCommandsTest, TheWheelZoomsInOrbitModeWithinTheNearestDistance)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    PushWheel(1);
    ASSERT_TRUE(Pump(1));
    // One notch forward takes a tenth off the distance: -45 becomes -40.5.
    EXPECT_NEAR(app->avatar.cameraOffset.z, -45.0f * 0.9f, 1e-3f);
    PushWheel(-2);
    ASSERT_TRUE(Pump(1));
    // Two notches back in one event multiply by 1.2 in a single step, giving -48.6; two separate
    // steps of 1.1 would give about -49.0.
    EXPECT_NEAR(app->avatar.cameraOffset.z, -45.0f * 0.9f * 1.2f, 1e-3f);
    // Far more zoom than the distance can take, so the offset must stop exactly at the nearest
    // orbit.
    for (int i = 0; i < 40; ++i)
        PushWheel(3);
    ASSERT_TRUE(Pump(1));
    EXPECT_FLOAT_EQ(app->avatar.cameraOffset.z, ViewerApp::kNearestOrbit);

    // first person: the wheel leaves the camera alone
    Command(ID_CAMERA_FIRSTPERSON);
    ASSERT_TRUE(Pump(1));
    const D3DXVECTOR3 offset = app->avatar.cameraOffset;
    PushWheel(2);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(app->avatar.cameraOffset, offset);
}

TEST_F(ViewCommandsTest, TheSkeletonKeyTogglesTheBoneOverlay)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Checked(ID_VIEW_SKELETON));
    ASSERT_TRUE(Pump(1));
    // Draws is a running count, so the draws of one frame are the difference across one Pump.
    const std::uint64_t before = Draws();
    ASSERT_TRUE(Pump(1));
    const std::uint64_t withBones = Draws() - before;

    PushKey(SDL_SCANCODE_B, SDLK_b, true);
    PushKey(SDL_SCANCODE_B, SDLK_b, false);
    ASSERT_TRUE(Pump(1));
    EXPECT_FALSE(Checked(ID_VIEW_SKELETON));
    EXPECT_FALSE(app->scene->drawSkeletons);
    // Counted only from here, after the frame that handled the key, so that the measured frame
    // runs wholly without the overlay.
    const std::uint64_t middle = Draws();
    ASSERT_TRUE(Pump(1));
    // the start model's overlay, one line list of all its bones, is gone
    EXPECT_EQ(withBones - (Draws() - middle), 1u);

    Command(ID_VIEW_SKELETON);
    ASSERT_TRUE(Pump(1));
    EXPECT_TRUE(app->scene->drawSkeletons);
}

TEST_F(ViewCommandsTest, TheRequestedFileOpensFramedInPlaceOfTheStartFile)
{
    Scratch folder("requested");
    const std::string cube = folder.Write("cube.x", CubeText(2.0f, 100.0f));
    // Built by hand in place of Start, because requestedFile has to be set before Initialize reads
    // it.
    app = std::make_unique<ViewerApp>();
    app->requestedFile = cube;
    ASSERT_TRUE(app->Initialize());
    EXPECT_EQ(std::string(app->filePath), cube);
    EXPECT_EQ(app->scene->modelCount, 1u);
    // The orbit's centre has moved to the cube, which was generated around 100.
    EXPECT_NEAR(app->avatar.position.x, 100.0f, 1e-3f);
    ExpectFramed("requested");
    ASSERT_FALSE(app->recentFiles.empty());
    EXPECT_EQ(app->recentFiles.front(), cube);
}

TEST_F(ViewCommandsTest, ARequestedFileThatDoesNotLoadEndsStartUpWithItsReason)
{
    Scratch folder("requested-bad");
    const std::string broken = folder.Write("broken.x", "xof 0303txt 0032\nFrame {");
    app = std::make_unique<ViewerApp>();
    app->requestedFile = broken;
    EXPECT_FALSE(app->Initialize());
    ASSERT_EQ(win32::ShownMessageBoxes().size(), 1u);
    // Only the start of the message is fixed; the reason after the colon is left open.
    EXPECT_EQ(win32::ShownMessageBoxes()[0].text.rfind("Could not open " + broken + ": ", 0), 0u);
    // A file that failed to load must not enter the recent list.
    EXPECT_TRUE(app->recentFiles.empty());
}

TEST_F(ViewCommandsTest, ADroppedFileOpensAsFileOpenDoes)
{
    Scratch folder("drop");
    // The space in the name checks that the dropped path is taken whole.
    const std::string cube = folder.Write("dropped cube.x", CubeText(3.0f, -7.0f));
    ASSERT_TRUE(Start());
    PushDrop(cube);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(std::string(app->filePath), cube);
    EXPECT_EQ(app->lastFolder, folder.path.string());
    ExpectFramed("dropped");

    // a file that does not load empties the scene, keeps the path and says why
    const std::string bad = folder.Write("bad.x", "not a model");
    PushDrop(bad);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(std::string(app->filePath), cube);
    EXPECT_EQ(app->scene->objectCount, 0u);
    // One box for both drops: the good file showed none.
    ASSERT_EQ(win32::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(win32::ShownMessageBoxes()[0].text.rfind("Could not open " + bad + ": ", 0), 0u);
}

} // namespace
