// Animating models: controller capacities and hand-over, time and the frames' combined
// matrices, callback keys through a provider and their release, and the converted sets' poses.
#include "model/animated_model.h"

#include "model/model_animation_set.h"
#include "tests/model/model_fixtures.h"
#include "tests/platform/d3dx9/math/math_expect.h"
#include "tests/support/recording_device/recording_device.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace modeltest;

namespace
{

Counted<ID3DXAnimationController> MakeController(UINT outputs, UINT sets, UINT tracks, UINT events)
{
    ID3DXAnimationController* controller = nullptr;
    EXPECT_EQ(D3DXCreateAnimationController(outputs, sets, tracks, events, &controller), S_OK);
    return Counted<ID3DXAnimationController>(controller);
}

// Every frame of a tree, depth first.
void CollectFrames(D3DXFRAME* frame, std::vector<ModelFrame*>* frames)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        frames->push_back(static_cast<ModelFrame*>(frame));
        CollectFrames(frame->pFrameFirstChild, frames);
    }
}

// A counted object that notes its releases.
class Token final : public IUnknown
{
public:
    explicit Token(int* releases) : releases(releases) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override
    {
        ++*releases;
        const ULONG left = --count;
        if (left == 0) delete this;
        return left;
    }

private:
    int* releases;
    ULONG count = 1;
};

// Writes `perSet` keys spread over the first half of each set, each with a new Token.
struct KeyProvider
{
    UINT perSet = 0;
    int releases = 0;
    int handedOut = 0;
    std::vector<std::string> paths;

    static UINT Provide(void* self, LPCSTR path, ID3DXKeyframedAnimationSet* set,
                        D3DXKEY_CALLBACK* keys)
    {
        auto* provider = static_cast<KeyProvider*>(self);
        provider->paths.push_back(path);
        const double ticks = set->GetPeriod() * set->GetSourceTicksPerSecond();
        for (UINT i = 0; i < provider->perSet; ++i)
        {
            keys[i].Time = static_cast<float>(ticks * i / (2.0 * provider->perSet));
            keys[i].pCallbackData = new Token(&provider->releases);
            ++provider->handedOut;
        }
        return provider->perSet;
    }
};

std::vector<std::string> SetNames(ID3DXAnimationController* controller)
{
    std::vector<std::string> names;
    for (UINT i = 0; i < controller->GetNumAnimationSets(); ++i)
    {
        ID3DXAnimationSet* set = nullptr;
        if (FAILED(controller->GetAnimationSet(i, &set))) continue;
        names.push_back(set->GetName() ? set->GetName() : "");
        set->Release();
    }
    return names;
}

} // namespace

TEST(ModelAnimation, CapacitiesCloneOnlyAControllerThatIsTooSmall)
{
    AnimatedModel model;
    auto large = MakeController(5, 3, 4, 40);
    model.SetAnimationController(large.get(), false);
    EXPECT_EQ(model.SetControllerCapacities(0, 0, 0, 0, 0), S_OK);
    EXPECT_EQ(model.animationController, large.get());

    auto small = MakeController(5, 3, 1, 40);
    model.SetAnimationController(small.get(), false);
    EXPECT_EQ(model.SetControllerCapacities(0, 0, 0, 0, 0), S_OK);
    ASSERT_NE(model.animationController, small.get());
    EXPECT_EQ(model.animationController->GetMaxNumTracks(), 2u);
    EXPECT_EQ(model.animationController->GetMaxNumAnimationSets(), 3u);
    EXPECT_EQ(model.animationController->GetMaxNumAnimationOutputs(), 5u);
    EXPECT_EQ(model.animationController->GetMaxNumEvents(), 40u);

    // Raised settings raise the capacities below them.
    EXPECT_EQ(model.SetControllerCapacities(0, 0, 0, 64, 16), S_OK);
    EXPECT_EQ(model.animationController->GetMaxNumEvents(), 64u);
    EXPECT_EQ(model.animationController->GetMaxNumTracks(), 2u);
    EXPECT_EQ(model.maxCallbackKeys, 16u);
}

TEST(ModelAnimation, HeldControllerHandedBackStaysAlive)
{
    AnimatedModel model;
    model.SetAnimationController(MakeController(1, 1, 2, 30).get(), false);
    ID3DXAnimationController* only = model.animationController;
    model.SetAnimationController(only, true);
    EXPECT_EQ(model.animationController, only);
    EXPECT_EQ(only->AddRef(), 2u);
    only->Release();

    ID3DXAnimationController* taken = model.TakeAnimationController();
    EXPECT_EQ(taken, only);
    EXPECT_EQ(model.animationController, nullptr);
    taken->Release();
}

TEST(ModelAnimation, EmptyModelDoesNotAdvanceAController)
{
    AnimatedModel model;
    auto controller = MakeController(1, 1, 2, 30);
    model.SetAnimationController(controller.get(), false);
    model.AdvanceTime(1.5, true, nullptr);
    model.ResetTime(true);
    EXPECT_EQ(controller->GetTime(), 0.0);
}

TEST(ModelAnimation, WorldMatrixParentsTheRootFrames)
{
    test_support::RecordingDevice device;
    AnimatedModel model;
    TempXFile strip(SkinnedStripText());
    ASSERT_EQ(model.Load(strip.Path(), D3DXMESH_MANAGED, &device, true), S_OK);

    model.SetWorldMatrix(nullptr, true);
    for (D3DXFRAME* f = model.rootFrame; f; f = f->pFrameSibling)
        ExpectMatrixNear(static_cast<ModelFrame*>(f)->combinedMatrix, f->TransformationMatrix);
    EXPECT_TRUE(FirstSkinnedContainer(model.rootFrame)->posed);

    // Tip sits two units above Lower; a world translation moves it along.
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 3, 0, 0);
    model.SetWorldMatrix(&world, true);
    const ModelFrame* tip = model.FindFrame("Tip", nullptr);
    ASSERT_NE(tip, nullptr);
    ExpectVectorNear(
        D3DXVECTOR3(tip->combinedMatrix._41, tip->combinedMatrix._42, tip->combinedMatrix._43),
        D3DXVECTOR3(3, 2, 0));
}

TEST(ModelAnimation, TakenControllerLeavesFramesUpdatableButStill)
{
    test_support::RecordingDevice device;
    AnimatedModel model;
    TempXFile strip(SkinnedStripText());
    ASSERT_EQ(model.Load(strip.Path(), D3DXMESH_MANAGED, &device, true), S_OK);
    Counted<ID3DXAnimationController> taken(model.TakeAnimationController());
    ASSERT_NE(taken, nullptr);
    const ModelFrame* upper = model.FindFrame("Upper", nullptr);
    model.AdvanceTime(0.0, true, nullptr);
    const D3DXMATRIX before = upper->combinedMatrix;
    model.AdvanceTime(0.25, true, nullptr);
    ExpectMatrixNear(upper->combinedMatrix, before);

    // Given back, it animates again.
    model.SetAnimationController(taken.get(), true);
    model.AdvanceTime(0.25, true, nullptr);
    EXPECT_GT(std::fabs(upper->combinedMatrix._12 - before._12), 0.5f);
}

TEST(ModelAnimation, ConvertedSetsPoseTheFramesAsTheKeyframedSetsDo)
{
    // The tolerance follows the size of the model: the start file is thirty units tall.
    const std::pair<std::string, float> models[] = {{StartModel(), 3e-3f},
                                                    {PublicModel("Testwuson.X"), 1e-3f}};
    for (const auto& [path, tolerance] : models)
    {
        SCOPED_TRACE(path);
        test_support::RecordingDevice device;
        AnimatedModel converted, keyframed;
        ASSERT_EQ(converted.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
        ASSERT_EQ(keyframed.Load(path.c_str(), D3DXMESH_MANAGED, &device, false), S_OK);
        std::vector<ModelFrame*> ours, theirs;
        CollectFrames(converted.rootFrame, &ours);
        CollectFrames(keyframed.rootFrame, &theirs);
        ASSERT_EQ(ours.size(), theirs.size());

        // Forward in uneven steps over several loops, then a jump back.
        std::vector<double> steps(90, 0.0437);
        steps.push_back(-1.3);
        steps.push_back(0.011);
        for (double step : steps)
        {
            converted.AdvanceTime(step, true, nullptr);
            keyframed.AdvanceTime(step, true, nullptr);
            for (size_t i = 0; i < ours.size(); ++i)
                ExpectMatrixNear(ours[i]->combinedMatrix, theirs[i]->combinedMatrix, tolerance);
            if (HasFailure()) return;
        }
    }
}

TEST(ModelAnimation, ClonedControllersAnimatePlacementsIndependently)
{
    // As the scene does: each placement has its own controller, handed over before advancing
    // and before posing.
    test_support::RecordingDevice device;
    TempXFile strip(SkinnedStripText());
    AnimatedModel shared, reference;
    ASSERT_EQ(shared.Load(strip.Path(), D3DXMESH_MANAGED, &device, true), S_OK);
    ASSERT_EQ(reference.Load(strip.Path(), D3DXMESH_MANAGED, &device, true), S_OK);
    Counted<ID3DXAnimationController> first(shared.TakeAnimationController());
    ID3DXAnimationController* clone = nullptr;
    ASSERT_EQ(first->CloneAnimationController(
                  first->GetMaxNumAnimationOutputs(), first->GetMaxNumAnimationSets(),
                  first->GetMaxNumTracks(), first->GetMaxNumEvents(), &clone),
              S_OK);
    Counted<ID3DXAnimationController> second(clone);

    const ModelFrame* upper = shared.FindFrame("Upper", nullptr);
    const ModelFrame* expected = reference.FindFrame("Upper", nullptr);
    double firstTime = 0.0, secondTime = 0.0;
    for (int frame = 0; frame < 20; ++frame)
    {
        shared.SetAnimationController(first.get(), false);
        shared.AdvanceTime(0.05, false, nullptr);
        firstTime += 0.05;
        shared.SetAnimationController(second.get(), false);
        shared.AdvanceTime(0.02, false, nullptr);
        secondTime += 0.02;

        for (auto [controller, time] :
             {std::pair{first.get(), firstTime}, std::pair{second.get(), secondTime}})
        {
            shared.SetAnimationController(controller, true);
            shared.SetWorldMatrix(nullptr, true);
            reference.ResetTime(false);
            reference.AdvanceTime(time, true, nullptr);
            ExpectMatrixNear(upper->combinedMatrix, expected->combinedMatrix, 1e-4f);
        }
    }
}

TEST(ModelAnimation, ProviderKeysJoinTheSetsAndTheirDataIsReleasedOnce)
{
    test_support::RecordingDevice device;
    TempXFile strip(SkinnedStripText());
    KeyProvider provider;
    provider.perSet = 3;
    {
        AnimatedModel model;
        ASSERT_TRUE(model.SetCallbackKeyProvider(&KeyProvider::Provide, &provider));
        ASSERT_EQ(model.Load(strip.Path(), D3DXMESH_MANAGED, &device, true), S_OK);
        ASSERT_EQ(provider.paths.size(), 2u);
        EXPECT_EQ(provider.paths[0], strip.Path());
        EXPECT_EQ(SetNames(model.animationController), (std::vector<std::string>{"Bend", "Still"}));

        // Bend's keys are reached by the search; Still holds one pose, so its keys lie once at 0.
        ID3DXAnimationSet* bend = nullptr;
        ASSERT_EQ(model.animationController->GetAnimationSet(0, &bend), S_OK);
        void* own = nullptr;
        ASSERT_EQ(bend->QueryInterface(IID_ModelAnimationSet, &own), S_OK);
        EXPECT_EQ(static_cast<ModelAnimationSet*>(own)->callbackKeyCount, 3u);
        static_cast<ModelAnimationSet*>(own)->Release();
        double at = -1;
        EXPECT_EQ(bend->GetCallback(0.1, 0, &at, nullptr), S_OK);
        EXPECT_NEAR(at, 1.0 / 6.0, 1e-6);
        bend->Release();

        // Set 0 plays on track 0.
        ID3DXAnimationSet* playing = nullptr;
        ASSERT_EQ(model.animationController->GetTrackAnimationSet(0, &playing), S_OK);
        EXPECT_STREQ(playing->GetName(), "Bend");
        playing->Release();
        EXPECT_EQ(provider.releases, 0);

        model.Release();
        EXPECT_EQ(provider.releases, provider.handedOut);
        model.Release();
    }
    EXPECT_EQ(provider.releases, 6);
}

TEST(ModelAnimation, ProviderWritingNothingLeavesTheSetsInOrder)
{
    test_support::RecordingDevice device;
    TempXFile strip(SkinnedStripText());
    KeyProvider provider;
    AnimatedModel model;
    model.SetCallbackKeyProvider(&KeyProvider::Provide, &provider);
    ASSERT_EQ(model.Load(strip.Path(), D3DXMESH_MANAGED, &device, false), S_OK);
    EXPECT_EQ(provider.paths.size(), 2u);
    EXPECT_EQ(SetNames(model.animationController), (std::vector<std::string>{"Bend", "Still"}));
    ID3DXAnimationSet* playing = nullptr;
    ASSERT_EQ(model.animationController->GetTrackAnimationSet(0, &playing), S_OK);
    EXPECT_STREQ(playing->GetName(), "Bend");
    playing->Release();
}

TEST(ModelAnimation, ConversionWithoutSetsFails)
{
    AnimatedModel model;
    EXPECT_EQ(model.ConvertAnimationSets(), D3DERR_INVALIDCALL);
    EXPECT_EQ(model.AddCallbackKeys(), D3DERR_INVALIDCALL);
    model.SetAnimationController(MakeController(1, 1, 2, 30).get(), false);
    EXPECT_EQ(model.ConvertAnimationSets(), D3DERR_INVALIDCALL);
    EXPECT_EQ(model.AddCallbackKeys(), D3DERR_INVALIDCALL);
}
