// Loads watched as they go: the progress every loader reports, a load stopped at its first,
// middle or last report leaving the file shown as it was, and the statistics' missing textures.
#include "tests/app/feature_fixtures.h"

#include "app/loading_view.h"
#include "app/scene_statistics.h"
#include "iwf/iwf_writer.h"
#include "platform/host/load_progress.h"
#include "resources/resource_ids.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace viewer_test;

namespace
{

struct Step
{
    std::uint64_t done;
    std::uint64_t total;
    std::string what;
};

// Records every report; says stop at the report numbered stopAt (1 is the first; 0: never).
class Recorder : public host::LoadProgress
{
public:
    explicit Recorder(size_t stopAt = 0) : stopAt(stopAt) {}
    bool Report(std::uint64_t done, std::uint64_t total, const char* what) override
    {
        steps.push_back({done, total, what});
        return stopAt == 0 || steps.size() < stopAt;
    }
    size_t stopAt;
    std::vector<Step> steps;
};

std::string DataFile(const char* name)
{
    return (std::filesystem::current_path() / "Data" / name).string();
}

class LoadingViewTest : public ViewerTest
{
protected:
    // Opens the path as File > Open does while the recorder watches.
    bool OpenWatched(const std::string& path, Recorder& recorder)
    {
        host::LoadProgressScope watching(recorder);
        return app->OpenPath(path.c_str());
    }
    // The references held on the device: one for every buffer and texture alive.
    ULONG DeviceReferences() const
    {
        app->device->AddRef();
        return app->device->Release();
    }
};

TEST_F(LoadingViewTest, EveryStepGrowsToItsTotalForAModelAndAScene)
{
    ASSERT_TRUE(Start());
    for (const char* name : {"US Ranger.x", "Sample Scene.iwf"})
    {
        SCOPED_TRACE(name);
        Recorder recorder;
        ASSERT_TRUE(OpenWatched(DataFile(name), recorder));
        // each step (the reading of one file, the meshes of one build...) never goes back and
        // ends at its total
        std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> reached;
        for (const Step& step : recorder.steps)
        {
            EXPECT_LE(step.done, step.total) << step.what;
            auto [at, fresh] = reached.try_emplace({step.what, step.total}, step.done);
            if (!fresh)
            {
                EXPECT_GE(step.done, at->second) << step.what;
            }
            at->second = step.done;
        }
        for (const auto& [step, done] : reached)
            EXPECT_EQ(done, step.second) << step.first;
        for (const char* what : {"reading", "building meshes", "loading textures"})
            EXPECT_TRUE(std::any_of(recorder.steps.begin(), recorder.steps.end(),
                                    [&](const Step& s) { return s.what == what; }))
                << what;
    }
}

TEST_F(LoadingViewTest, AStoppedLoadLeavesTheFileShownAsItWas)
{
    ASSERT_TRUE(Start());
    const std::string shownPath = app->filePath;
    const char* const names[] = {"US Ranger.x", "Sample Scene.iwf"};
    std::map<std::string, size_t> reports;
    for (const char* name : names)
    {
        Recorder counting;
        ASSERT_TRUE(OpenWatched(DataFile(name), counting));
        reports[name] = counting.steps.size();
        ASSERT_GT(reports[name], 2u) << name;
    }
    // the start file again, paused at its first pose in the start-up view
    ASSERT_TRUE(app->OpenPath(shownPath.c_str()));
    app->ResetCamera();
    app->SetPaused(true);
    ASSERT_TRUE(Pump(2));
    const Pixels before = ReadPixels();
    ASSERT_GT(before.ForegroundInMiddle(), 200);
    const ULONG references = DeviceReferences();

    for (const char* name : names)
        for (size_t stopAt : {size_t(1), reports[name] / 2, reports[name]})
        {
            SCOPED_TRACE(std::string(name) + " stopped at report " + std::to_string(stopAt));
            Recorder stopping(stopAt);
            EXPECT_FALSE(OpenWatched(DataFile(name), stopping));
            EXPECT_EQ(stopping.steps.size(), stopAt);
            EXPECT_TRUE(app->loadCancelled);
            EXPECT_EQ(app->filePath, shownPath);
            EXPECT_TRUE(win32::ShownMessageBoxes().empty());
            ASSERT_TRUE(Pump(2));
            EXPECT_NE(Title().find("cancelled"), std::string::npos) << Title();
            EXPECT_EQ(app->scene->modelCount, 1u);
            EXPECT_EQ(app->scene->staticMeshCount, 0u);
            EXPECT_EQ(ReadPixels().rgba, before.rgba);
            // nothing the stopped load made holds the device
            EXPECT_EQ(DeviceReferences(), references);
        }
}

TEST_F(LoadingViewTest, EscapeOrClosingTheWindowDuringALongLoadCancelsIt)
{
    // every report slowed down, so that the load outlasts the bar's delay
    setenv(LoadingView::kSlowLoadVariable, "5", 1);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump(2));
    const std::string shownPath = app->filePath;
    const struct
    {
        const char* what;
        bool close;
    } cases[] = {{"Escape", false}, {"closing the window", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.close)
            PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        else
            PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
        // a click on a menu and a command wait for no one while the file loads
        Command(ID_FILE_OPEN);
        Recorder watching;
        EXPECT_FALSE(OpenWatched(DataFile("Sample Scene.iwf"), watching));
        if (!c.close) PushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
        EXPECT_TRUE(app->loadCancelled);
        EXPECT_EQ(app->filePath, shownPath);
        EXPECT_EQ(app->scene->staticMeshCount, 0u);
        // the menus are enabled again
        for (int i = 0; i < GetMenuItemCount(app->menu); ++i)
            EXPECT_EQ(GetMenuState(app->menu, UINT(i), MF_BYPOSITION) & MF_GRAYED, 0u) << i;
        // closing the window ends the viewer once the load has stopped; Escape does not
        EXPECT_EQ(Pump(2), !c.close);
    }
    unsetenv(LoadingView::kSlowLoadVariable);
}

TEST_F(LoadingViewTest, TheStatisticsCountEveryMissingTextureOnce)
{
    ASSERT_TRUE(Start());
    Scratch folder("missing-texture");
    // a model's material naming a texture that is not there: its entry leaves the table
    std::string cube = CubeText(2.0f, 0.0f);
    const std::string material = "    0.5;0.5;0.5;;\n   }";
    cube.replace(cube.find(material), material.size(),
                 "    0.5;0.5;0.5;;\n    TextureFilename { \"gone.png\"; }\n   }");
    // a sky box whose six faces ask for the same missing texture
    iwf_writer::File sky;
    sky.Add(iwf_writer::EntityChunk(iwf_writer::SkyBoxEntity(
        {"sky.png", "sky.png", "sky.png", "sky.png", "sky.png", "sky.png"})));
    ASSERT_TRUE(sky.Save((folder.path / "sky.iwf").string()));
    const struct
    {
        std::string path;
        unsigned triangles;
    } cases[] = {{folder.Write("cube.x", cube), 12}, {(folder.path / "sky.iwf").string(), 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(app->OpenPath(c.path.c_str()));
        const SceneCounts counts = CountScene(*app->scene);
        EXPECT_EQ(counts.texturesLoaded, 0u);
        EXPECT_EQ(counts.texturesMissing, 1u);
        EXPECT_EQ(counts.triangles, c.triangles);
    }
}

} // namespace
