// The Animation menu and its keys on the start file and on the sample scene's three rangers:
// the sets by name, pause and step, speed, restart, and the title that tells of them.
#include "tests/app/feature_fixtures.h"

#include "app/animation_info.h"
#include "model/animated_model.h"
#include "resources/resource_ids.h"

using namespace viewer_test;

namespace
{

// Times, Playing and Pose read the viewer's state without changing it, so a test can call them
// before and after a command and compare the results. Key only puts events in the queue, so a test
// pumps a frame before it looks for their effect.
class AnimationCommandsTest : public ViewerTest
{
protected:
    // Every placement's controller time.
    std::vector<double> Times() const
    {
        std::vector<double> times;
        for (uint32_t i = 0; i < app->scene->objectCount; ++i)
            if (SceneObject* object = app->scene->objects[i]; object && object->model)
            {
                // A placement without a controller of its own falls back to the one its model
                // holds; Playing picks in the same way, so both helpers look at the same
                // controllers.
                ID3DXAnimationController* controller =
                    object->controller ? object->controller : object->model->animationController;
                // The -1.0 keeps one entry for each placement that has a model, even with no
                // controller, so the size of the list counts placements.
                times.push_back(controller ? controller->GetTime() : -1.0);
            }
        return times;
    }
    // Every placement's set on track 0.
    std::vector<std::string> Playing() const
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < app->scene->objectCount; ++i)
            if (SceneObject* object = app->scene->objects[i]; object && object->model)
            {
                ID3DXAnimationController* controller =
                    object->controller ? object->controller : object->model->animationController;
                ID3DXAnimationSet* set = nullptr;
                // GetTrackAnimationSet hands out a reference that has to be released. A placement
                // with no set on the track is skipped, so this list can be shorter than the one
                // from Times.
                if (controller && SUCCEEDED(controller->GetTrackAnimationSet(0, &set)) && set)
                {
                    // The name is copied into a string before Release, since the pointer belongs
                    // to the set.
                    names.push_back(set->GetName());
                    set->Release();
                }
            }
        return names;
    }
    // The pose: the first model's frame matrices, after the last frame.
    std::vector<float> Pose() const
    {
        std::vector<float> values;
        AnimatedModel* model = app->scene->objectCount ? app->scene->objects[0]->model : nullptr;
        if (!model) return values;
        // The frame tree is walked with an explicit stack. Missing children and siblings are
        // pushed as null and dropped by the check below, so no test is needed where they are
        // pushed.
        std::vector<D3DXFRAME*> pending{model->rootFrame};
        while (!pending.empty())
        {
            auto* frame = static_cast<ModelFrame*>(pending.back());
            pending.pop_back();
            if (!frame) continue;
            // The sixteen floats of the matrix lie one after another from _11, so each frame adds
            // a fixed run of 16 values.
            values.insert(values.end(), &frame->combinedMatrix._11,
                          &frame->combinedMatrix._11 + 16);
            // The child is pushed last and so visited first. The order depends on the tree alone,
            // which lets two poses of the same model be compared value by value.
            pending.push_back(frame->pFrameSibling);
            pending.push_back(frame->pFrameFirstChild);
        }
        return values;
    }
    void Key(SDL_Scancode scancode, SDL_Keycode key)
    {
        PushKey(scancode, key, true);
        PushKey(scancode, key, false);
    }
};

TEST_F(AnimationCommandsTest, TheMenuListsTheSetsAndChoosingOnePlaysItFromItsStart)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->animationSetNames, (std::vector<std::string>{"Walk", "Idle"}));
    ASSERT_EQ(app->animationSetName, "Walk");
    char text[64] = {};
    // Menu ids follow the order of animationSetNames: the set at index i has the id
    // ID_ANIMATION_SET_FIRST + i, so Idle is the first id plus 1.
    GetMenuStringA(app->menu, ID_ANIMATION_SET_FIRST + 1, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Idle");
    EXPECT_TRUE(Checked(ID_ANIMATION_SET_FIRST));

    ASSERT_TRUE(Pump(20));
    const std::vector<float> walking = Pose();
    Command(ID_ANIMATION_SET_FIRST + 1);
    ASSERT_TRUE(Pump(1));
    // The list has a single entry because the start file has one placement.
    EXPECT_EQ(Playing(), (std::vector<std::string>{"Idle"}));
    EXPECT_TRUE(Checked(ID_ANIMATION_SET_FIRST + 1));
    EXPECT_FALSE(Checked(ID_ANIMATION_SET_FIRST));
    EXPECT_NE(Pose(), walking);
}

TEST_F(AnimationCommandsTest, PauseHoldsThePoseAndStepMovesItOneThirtiethOfASecond)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(3));
    Key(SDL_SCANCODE_SPACE, SDLK_SPACE);
    ASSERT_TRUE(Pump(1));
    EXPECT_TRUE(app->paused);
    EXPECT_TRUE(Checked(ID_ANIMATION_PAUSE));
    EXPECT_FALSE(Grayed(ID_ANIMATION_STEP));
    // Taken after the frame that handled the key, so the pausing frame itself cannot count as
    // movement.
    const std::vector<double> held = Times();
    const std::vector<float> pose = Pose();
    ASSERT_TRUE(Pump(10));
    // Exact comparison is meant here: a held controller must not advance at all, not even by a
    // rounding error.
    EXPECT_EQ(Times(), held);
    EXPECT_EQ(Pose(), pose);
    EXPECT_NE(Title().find("Walk paused"), std::string::npos) << Title();

    Key(SDL_SCANCODE_PERIOD, SDLK_PERIOD);
    ASSERT_TRUE(Pump(1));
    // Stops the test before the index below could reach into an empty list.
    ASSERT_EQ(Times().size(), 1u);
    EXPECT_NEAR(Times()[0], held[0] + 1.0 / 30.0, 1e-6);
    EXPECT_NE(Pose(), pose);

    // playing again: time runs, stepping does nothing
    Key(SDL_SCANCODE_SPACE, SDLK_SPACE);
    ASSERT_TRUE(Pump(1));
    EXPECT_FALSE(app->paused);
    EXPECT_TRUE(Grayed(ID_ANIMATION_STEP));
    EXPECT_EQ(Title().find("paused"), std::string::npos);
    const double playing = Times()[0];
    // Called directly because the menu item is grey at this point. No frame is pumped in between,
    // so a changed time could only come from this call.
    app->StepAnimation();
    EXPECT_EQ(Times()[0], playing);
}

TEST_F(AnimationCommandsTest, BracketsChangeTheSpeedWithinQuarterAndFourTimes)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(2));
    // Each row starts from the speed the row before left behind, so their order matters. One press
    // doubles or halves: 1 to 2, then five presses stop at 4, three lead down over 2 and 1 to 0.5,
    // four stop at 0.25, and two lead back to 1.
    const struct
    {
        SDL_Scancode scancode;
        SDL_Keycode key;
        int presses;
        double speed;
        const char* title;
    } steps[] = {
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 1, 2.0, "Walk x2"},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 5, 4.0, "Walk x4"},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 3, 0.5, "Walk x1/2"},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 4, 0.25, "Walk x1/4"},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 2, 1.0, nullptr},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.speed);
        for (int i = 0; i < step.presses; ++i)
            Key(step.scancode, step.key);
        // Lets the key presses take effect first, so that all six measured frames run at the new
        // speed.
        ASSERT_TRUE(Pump(1));
        const double before = Times()[0];
        ASSERT_TRUE(Pump(6));
        // Six frames of 1/60 second are 0.1 seconds of real time: at x4 the controller moves 0.4,
        // at x1/4 only 0.025.
        EXPECT_NEAR(Times()[0] - before, 6.0 / 60.0 * step.speed, 1e-4);
        // At normal speed the title carries no animation note, so even the separator must be
        // absent.
        if (step.title)
            EXPECT_NE(Title().find(step.title), std::string::npos) << Title();
        else
            EXPECT_EQ(Title().find(" - "), std::string::npos) << Title();
    }
}

TEST_F(AnimationCommandsTest, EveryCommandActsOnEveryPlacementOfAScene)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app->OpenPath("Data/Sample Scene.iwf"));
    ASSERT_EQ(Times().size(), 3u);
    ASSERT_TRUE(Pump(12));
    // Twelve frames come to about 0.2 seconds, well past the 0.1 asked of each ranger.
    for (double time : Times())
        EXPECT_GT(time, 0.1);

    // Both commands come before the next frame, so the time is set back and held there; the three
    // frames that follow must leave it at exactly zero.
    Command(ID_ANIMATION_RESTART);
    Command(ID_ANIMATION_PAUSE);
    ASSERT_TRUE(Pump(3));
    EXPECT_EQ(Times(), (std::vector<double>(3, 0.0)));

    // The set's index is looked up by name because the menu id is built from it.
    const auto idle = std::find(app->animationSetNames.begin(), app->animationSetNames.end(),
                                std::string("Idle"));
    ASSERT_NE(idle, app->animationSetNames.end());
    Command(ID_ANIMATION_SET_FIRST + UINT(idle - app->animationSetNames.begin()));
    Command(ID_ANIMATION_STEP);
    ASSERT_TRUE(Pump(1));
    EXPECT_EQ(Playing(), (std::vector<std::string>(3, "Idle")));
    // Still paused, so the pumped frame adds nothing: the time is the new set's start plus one
    // step.
    for (double time : Times())
        EXPECT_NEAR(time, 1.0 / 30.0, 1e-6);
}

TEST_F(AnimationCommandsTest, AFileWithoutAnimationSetsShowsThemGreyed)
{
    Scratch folder("no-sets");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(app->OpenPath(folder.Write("cube.x", CubeText(1.0f, 0.0f)).c_str()));
    EXPECT_TRUE(app->animationSetNames.empty());
    EXPECT_TRUE(Grayed(ID_ANIMATION_SET_FIRST));
    // the commands have nothing to act on and change nothing
    Command(ID_ANIMATION_RESTART);
    Command(ID_ANIMATION_SET_FIRST);
    ASSERT_TRUE(Pump(2));
    EXPECT_EQ(app->scene->objectCount, 1u);
}

} // namespace
