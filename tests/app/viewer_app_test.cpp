/*
 * Starts a ViewerApp in-process and checks it from outside: its fields, window title, render
 * states, draw counts, back buffer and recorded message boxes. A test first calls Start(); frames
 * then come from Pump(n), which moves the fixture's clock on by 1/60 second a frame, or from
 * app->Run(), which returns only because a quit was queued or scheduled beforehand. Input goes in
 * as SDL events or menu picks and takes effect when the message queue is next handled. Two tests
 * make start-up itself fail and check that nothing it created is left behind.
 */
#include "tests/app/viewer_fixture.h"

#include "resources/resource_ids.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using viewer_test::ViewerTest;

namespace
{

// Runs the test body in another working directory and returns to the old one.
class WorkingDirectory
{
public:
    // The old directory is read in the initialiser, before the change, so the destructor has a
    // place to return to. If the change throws, the object was never built and the working
    // directory is as before.
    explicit WorkingDirectory(const std::filesystem::path& directory)
        : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

} // namespace

TEST_F(ViewerTest, StartUpLoadsTheStartFileAndOrbitsIt)
{
    ASSERT_TRUE(Start());
    EXPECT_STREQ(app->filePath, "Data\\US Ranger.x");
    EXPECT_EQ(app->scene->modelCount, 1u);
    EXPECT_EQ(app->scene->objectCount, 1u);
    EXPECT_TRUE(app->settings.windowed);
    EXPECT_TRUE(app->active);
    EXPECT_EQ(app->textureFormat, D3DFMT_DXT3);

    // orbit mode, 45 units out, turned by pitch 25 and yaw 145, a 70 degree lens
    ASSERT_NE(app->camera, nullptr);
    // The app points at the avatar's own camera, not at a second one.
    EXPECT_EQ(app->camera, app->avatar.GetCamera());
    EXPECT_EQ(app->camera->GetMode(), 2u);
    EXPECT_FLOAT_EQ(app->avatar.cameraOffset.z, -45.0f);
    EXPECT_FLOAT_EQ(app->avatar.pitch, 25.0f);
    EXPECT_FLOAT_EQ(app->avatar.yaw, 145.0f);
    EXPECT_FLOAT_EQ(app->avatar.maxHorizontalSpeed, 0.0f);
    EXPECT_FLOAT_EQ(app->avatar.friction, 0.0f);
    EXPECT_FLOAT_EQ(app->camera->fieldOfView, 70.0f);
    const D3DXVECTOR3 position = app->camera->GetPosition();
    // Turning the offset by pitch and yaw changes its direction but not its length, so the
    // distance from the origin must still be 45; the tolerance covers float rounding.
    EXPECT_NEAR(
        std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z),
        45.0f, 1e-3f);

    // the viewport is the client area below the menu bar
    RECT client = {};
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    GetClientRect(app->window, &client);
    EXPECT_EQ(app->viewportWidth, client.right);
    EXPECT_EQ(app->viewportHeight, client.bottom);
    EXPECT_EQ(app->camera->viewport.Width, DWORD(client.right));
    EXPECT_EQ(app->camera->viewport.Height, DWORD(client.bottom));
    EXPECT_FLOAT_EQ(app->camera->nearPlane, 1.01f);
    EXPECT_FLOAT_EQ(app->camera->farPlane, 5000.0f);

    EXPECT_EQ(GetMenu(app->window), app->menu);
    EXPECT_TRUE(Checked(ID_FILLMODE_SOLID));
    EXPECT_TRUE(Checked(ID_CAMERA_ORBIT));
    EXPECT_FALSE(Checked(ID_CAMERA_FIRSTPERSON));
    EXPECT_EQ(Title(), "Morlith");
    EXPECT_TRUE(win32::ShownMessageBoxes().empty());
}

TEST_F(ViewerTest, AFrameDrawsTheModelOnTheGreyBackground)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(2));
    const viewer_test::Pixels pixels = ReadPixels();
    // The size is asserted before any pixel is looked at, because Pixels::At does not check its
    // range and a failed read would leave the buffer empty.
    ASSERT_EQ(pixels.width, UINT(app->viewportWidth));
    ASSERT_EQ(pixels.height, UINT(app->viewportHeight));
    EXPECT_TRUE(pixels.IsBackground(2, 2));
    EXPECT_TRUE(pixels.IsBackground(pixels.width - 3, pixels.height - 3));
    // Only the middle third of the width and of the height is counted: in a 300 x 300 view, the
    // 10000 pixels from 100 to 199 each way.
    EXPECT_GT(pixels.ForegroundInMiddle(), 200);
    // the fixed states every frame relies on
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0x000D0D0Du);
    // RenderState() starts from 0xDEADBEEF, so a query that fails to write a value cannot pass for
    // a match.
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 1u);
}

TEST_F(ViewerTest, RunDrawsFramesBackToBackUntilQuit)
{
    ASSERT_TRUE(Start());
    const std::uint64_t drawsBefore = Draws();
    const int ticksBefore = ticks;
    // The fixture's counter posts WM_QUIT on the 30th reading from here, which is what ends Run.
    // The time it returns does not move meanwhile, since only Pump advances it.
    quitAfterTicks = ticksBefore + 30;
    EXPECT_EQ(app->Run(), 0);
    // every pass with an empty queue was a frame, each with draw calls
    EXPECT_EQ(ticks, quitAfterTicks);
    // The quit is posted during the 30th reading, so only the 29 frames before it are counted on
    // to have drawn.
    EXPECT_GE(Draws(), drawsBefore + 29);
}

TEST_F(ViewerTest, TitleShowsTheFrameRateOnceTheClockPublishesOne)
{
    ASSERT_TRUE(Start());
    // 30 frames are 30000 counts at 60000 a second, half a second, too early for a rate. The 40
    // that follow bring the total to 70 frames, about 1.17 seconds.
    ASSERT_TRUE(Pump(30));
    EXPECT_EQ(Title(), "Morlith");
    ASSERT_TRUE(Pump(40));
    const UINT rate = app->clock.GetFrameRate();
    EXPECT_GE(rate, 59u);
    EXPECT_LE(rate, 62u);
    EXPECT_EQ(Title(), "Morlith : " + std::to_string(rate) + " FPS : US Ranger.x");
    EXPECT_EQ(app->lastShownFrameRate, rate);
}

TEST_F(ViewerTest, WithoutADeviceNothingIsDrawnButTheTitleStillFollowsTheRate)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    IDirect3DDevice9* device = app->device;
    const std::uint64_t draws = Draws();
    app->device = nullptr;
    ASSERT_TRUE(Pump(70));
    // Put back before Draws() asks the device for its count and before TearDown shuts the app
    // down, which has to release it.
    app->device = device;
    EXPECT_EQ(Draws(), draws);
    EXPECT_EQ(Title(),
              "Morlith : " + std::to_string(app->clock.GetFrameRate()) + " FPS : US Ranger.x");
}

TEST_F(ViewerTest, EscapeQuitsThroughTheNormalShutdown)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    EXPECT_EQ(app->Run(), 0);

    // the test's own references show that shutdown released each object exactly once
    IDirect3DDevice9* device = app->device;
    IDirect3D9* direct3d = app->direct3d;
    // Copied now because Shutdown clears app->window, and the handle is still needed to ask
    // whether the window exists.
    HWND window = app->window;
    device->AddRef();
    direct3d->AddRef();
    EXPECT_TRUE(app->Shutdown());
    // A count of 0 means the test held the last reference; one that shutdown forgot would leave 1.
    // The device goes first, since a Direct3D 9 device holds a reference to the object that
    // created it.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(direct3d->Release(), 0u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(app->menu, nullptr);
    EXPECT_EQ(app->filePath, nullptr);
    EXPECT_EQ(app->scene->objectCount, 0u);
    // a second shutdown does nothing
    EXPECT_TRUE(app->Shutdown());
}

TEST_F(ViewerTest, FileExitClosesTheWindowAndQuits)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(win32::ChooseMenuItem(app->window, ID_FILE_EXIT));
    EXPECT_EQ(app->Run(), 0);
    // closing only quits: the window lives until shutdown
    EXPECT_TRUE(IsWindow(app->window));
    EXPECT_TRUE(app->Shutdown());
    EXPECT_EQ(app->window, nullptr);
}

TEST_F(ViewerTest, OtherKeysAndEnterWithoutShiftDoNothing)
{
    ASSERT_TRUE(Start());
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
    PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, false);
    PushKey(SDL_SCANCODE_A, SDLK_a, true);
    PushKey(SDL_SCANCODE_A, SDLK_a, false);
    // Pump returns false once WM_QUIT is taken, so this also shows that none of these keys quits.
    EXPECT_TRUE(Pump(3));
    EXPECT_TRUE(app->settings.windowed);
    EXPECT_EQ(GetMenu(app->window), app->menu);
}

TEST_F(ViewerTest, MinimisingStopsDrawingAndRestoringResumesIt)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(2));
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(Pump(1));
    EXPECT_FALSE(app->active);
    const std::uint64_t draws = Draws();
    const int ticksBefore = ticks;
    // 80 frames are 1.33 seconds, long enough for the title to change if the viewer were active.
    ASSERT_TRUE(Pump(80));
    EXPECT_EQ(Draws(), draws);
    // the clock kept ticking, but the title was not touched
    EXPECT_EQ(ticks, ticksBefore + 80);
    EXPECT_EQ(Title(), "Morlith");

    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    ASSERT_TRUE(Pump(2));
    EXPECT_TRUE(app->active);
    EXPECT_GT(Draws(), draws);
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), 200);
    // The clock counted through the minimised time, so a rate is ready to show within two frames
    // of restoring.
    EXPECT_NE(Title(), "Morlith");
}

TEST_F(ViewerTest, ALostDeviceIsResetWhenItCanBeAndTheStatesApplied)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(1));
    ASSERT_EQ(d3d9::SimulateDeviceLoss(app->device), S_OK);
    ASSERT_TRUE(Pump(1));
    EXPECT_TRUE(app->deviceLost);

    // nothing is drawn while the device cannot be reset
    const std::uint64_t draws = Draws();
    ASSERT_TRUE(Pump(5));
    EXPECT_TRUE(app->deviceLost);
    EXPECT_EQ(Draws(), draws);

    // stray states show that the reset applies every render state again
    app->device->SetRenderState(D3DRS_AMBIENT, 0);
    app->device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
    ASSERT_EQ(d3d9::AllowDeviceReset(app->device), S_OK);
    // This one frame must reset the device, apply the states and draw, as the checks below expect
    // all three.
    ASSERT_TRUE(Pump(1));
    EXPECT_FALSE(app->deviceLost);
    EXPECT_EQ(RenderState(D3DRS_AMBIENT), 0x000D0D0Du);
    EXPECT_EQ(SamplerState(D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_GT(Draws(), draws);
    ASSERT_TRUE(Pump(1));
    EXPECT_GT(ReadPixels().ForegroundInMiddle(), 200);
}

TEST_F(ViewerTest, AMissingStartFileEndsStartUpWithItsReason)
{
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("morlith-empty-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    testing::internal::CaptureStderr();
    {
        // The inner block ends before the folder is removed, so the process has left the directory
        // by the time it is deleted.
        WorkingDirectory inEmpty(empty);
        EXPECT_FALSE(Start());
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    std::filesystem::remove_all(empty);
    // The fixture's hook answers a box with IDOK at once, so the failed start-up returns without
    // waiting for a user.
    const auto boxes = win32::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Could not open Data\\US Ranger.x: not found");
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    // Searched for rather than compared whole, so other output on stderr does not matter.
    EXPECT_NE(errors.find("morlith: " + boxes[0].text + "\n"), std::string::npos) << errors;
    // start-up shut everything down again
    EXPECT_EQ(app->device, nullptr);
    EXPECT_EQ(app->direct3d, nullptr);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(app->filePath, nullptr);
}

TEST_F(ViewerTest, ADeviceThatCannotBeMadeEndsStartUpWithAFatalError)
{
    // no device type passes the viewer's rules, so no settings are found and creation fails
    d3d9::SetCapsOverride([](D3DCAPS9& caps) { caps.RasterCaps = 0; });
    // Counted before and after, because a null app->window alone would not show that the window
    // was really destroyed.
    const std::size_t windows = win32::detail::TopLevelWindows().size();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Start());
    const std::string errors = testing::internal::GetCapturedStderr();
    const auto boxes = win32::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Device creation failed. The application will now exit.");
    EXPECT_NE(errors.find("morlith: Device creation failed. The application will now exit.\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(boxes[0].caption, "Fatal Error!");
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
    // the window made before the device failed is gone with everything else
    EXPECT_EQ(win32::detail::TopLevelWindows().size(), windows);
    EXPECT_EQ(app->window, nullptr);
    EXPECT_EQ(app->device, nullptr);
    EXPECT_EQ(app->direct3d, nullptr);
}
