/*
 * Drives an animation controller through its public calls and checks the poses, callbacks and
 * reference counts that come out. Most tests follow one path: register an output matrix, put a set
 * on a track, then call AdvanceTime, which moves the tracks and writes the pose into the matrix.
 * Outputs are plain pointers into the test, so they have to outlive the calls that write them.
 * Looping slide sets give positions that are easy to work out by hand, and a set that counts its
 * references shows who holds it and when it goes.
 */
#include "tests/platform/d3dx9/anim/anim_fixtures.h"
#include "tests/platform/d3dx9/math/math_expect.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{

// The default capacities suit tests that don't care about limits; the others pass small or
// distinct values.
ComPtr<ID3DXAnimationController> MakeController(UINT outputs = 4, UINT sets = 4, UINT tracks = 2,
                                                UINT events = 30)
{
    ID3DXAnimationController* controller = nullptr;
    EXPECT_EQ(D3DXCreateAnimationController(outputs, sets, tracks, events, &controller), S_OK);
    return ComPtr<ID3DXAnimationController>(controller);
}

// Moves "bone" along x from 0 to 10 over one second (10 ticks per second), in a loop.
ComPtr<ID3DXKeyframedAnimationSet> SlideSet(const std::vector<D3DXKEY_CALLBACK>& callbacks = {})
{
    return MakeSet(10.0, D3DXPLAY_LOOP, {Moving("bone", {{0, 0}, {10, 10}})}, callbacks);
}

// Holds "bone" at x.
ComPtr<ID3DXKeyframedAnimationSet> HoldSet(float x)
{
    return MakeSet(10.0, D3DXPLAY_LOOP, {Moving("bone", {{0, x}})});
}

// Fills a matrix with a value no pose here produces, so a test can tell an output left alone from
// one that was written.
D3DXMATRIX Sentinel()
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = 42.0f;
    return m;
}

// An animation set that counts its references and animates "bone" to x = 7.
class CountingSet final : public ID3DXAnimationSet
{
public:
    // Make it with new: the count starts at 1 for the creator, and the last Release deletes the
    // object. The flag is written at that moment, so it must outlive every holder of the set.
    explicit CountingSet(bool* destroyed) : destroyed(destroyed) {}
    ULONG count = 1;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_ID3DXAnimationSet) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override
    {
        // The flag is set before the delete because the member is gone afterwards. For the same
        // reason 0 is returned directly, not read from count.
        if (--count == 0)
        {
            *destroyed = true;
            delete this;
            return 0;
        }
        return count;
    }
    LPCSTR GetName() override { return "counting"; }
    double GetPeriod() override { return 1.0; }
    // Positions are handed back unwrapped, so this set does not loop even though its period is 1.
    double GetPeriodicPosition(double position) override { return position; }
    UINT GetNumAnimations() override { return 1; }
    HRESULT GetAnimationNameByIndex(UINT, LPCSTR* name) override
    {
        *name = "bone";
        return S_OK;
    }
    HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) override
    {
        if (std::strcmp(name, "bone") != 0) return D3DERR_NOTFOUND;
        *index = 0;
        return S_OK;
    }
    // The same pose for any time and index, so the reference tests need no keys.
    HRESULT GetSRT(double, UINT, D3DXVECTOR3* s, D3DXQUATERNION* r, D3DXVECTOR3* t) override
    {
        *s = D3DXVECTOR3(1, 1, 1);
        *r = D3DXQUATERNION(0, 0, 0, 1);
        *t = D3DXVECTOR3(7, 0, 0);
        return S_OK;
    }
    // A search that never moves on: it returns the position it was given.
    HRESULT GetCallback(double position, DWORD, double* callbackPosition, LPVOID* data) override
    {
        // Success with the caller's own position looks like a key found right there. A caller that
        // searches on from the result would get the same answer without end.
        if (callbackPosition) *callbackPosition = position;
        if (data) *data = nullptr;
        return S_OK;
    }

private:
    // Private, so the object cannot be put on the stack or deleted from outside; Release is the
    // way to end it.
    ~CountingSet() override = default;
    bool* destroyed;
};

// Keeps the calls in the order they arrive, with track and data, so tests can compare whole
// sequences. The handler interface has no reference count, which lets it live on the stack.
struct RecordingHandler final : ID3DXAnimationCallbackHandler
{
    std::vector<std::pair<UINT, void*>> calls;
    HRESULT HandleCallback(UINT track, LPVOID data) override
    {
        calls.emplace_back(track, data);
        return S_OK;
    }
};

TEST(AnimationController, ReportsItsCapacities)
{
    // Four different numbers, so two swapped capacities would show.
    auto controller = MakeController(3, 4, 5, 6);
    EXPECT_EQ(controller->GetMaxNumAnimationOutputs(), 3u);
    EXPECT_EQ(controller->GetMaxNumAnimationSets(), 4u);
    EXPECT_EQ(controller->GetMaxNumTracks(), 5u);
    EXPECT_EQ(controller->GetMaxNumEvents(), 6u);
    EXPECT_EQ(controller->GetNumAnimationSets(), 0u);
}

TEST(AnimationController, BindsOutputsToAnimationsByName)
{
    auto controller = MakeController();
    D3DXMATRIX bone = Sentinel(), other = Sentinel(), late = Sentinel();
    ASSERT_EQ(controller->RegisterAnimationOutput("bone", &bone, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(controller->RegisterAnimationOutput("other", &other, nullptr, nullptr, nullptr),
              S_OK);
    // The animations come in another order than the outputs, so binding by index would give "bone"
    // the 5 meant for "late".
    auto set = MakeSet(10.0, D3DXPLAY_LOOP,
                       {Moving("late", {{0, 5}}), Moving("bone", {{0, 2}}), Moving("x", {{0, 1}})});
    ASSERT_EQ(controller->SetTrackAnimationSet(0, set.get()), S_OK);
    // An output registered after the set is bound too.
    ASSERT_EQ(controller->RegisterAnimationOutput("late", &late, nullptr, nullptr, nullptr), S_OK);
    // A step of zero leaves the time where it is but still evaluates the tracks and writes the
    // outputs.
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);

    D3DXMATRIX expected;
    ExpectMatrixNear(bone, *D3DXMatrixTranslation(&expected, 2, 0, 0));
    ExpectMatrixNear(late, *D3DXMatrixTranslation(&expected, 5, 0, 0));
    ExpectMatrixNear(other, Sentinel()); // nothing animates it
}

TEST(AnimationController, WritesScaleThenRotationThenTranslation)
{
    // A unit quaternion with three unequal axis parts, so a swapped axis or a missing conjugate
    // changes the matrix.
    const D3DXQUATERNION stored(0.2f, -0.4f, 0.1f, 0.8888194f);
    auto set = MakeSet(
        10.0, D3DXPLAY_LOOP,
        {{"bone", {{0, D3DXVECTOR3(2, 3, 4)}}, {{0, stored}}, {{0, D3DXVECTOR3(5, 6, 7)}}}});
    auto controller = MakeController();
    D3DXMATRIX matrix;
    D3DXVECTOR3 scale, translation;
    D3DXQUATERNION rotation;
    ASSERT_EQ(controller->RegisterAnimationOutput("bone", &matrix, &scale, &rotation, &translation),
              S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(0, set.get()), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);

    D3DXQUATERNION pose;
    // Rotation keys hold the conjugate of the rotation they stand for, so the expected pose is the
    // conjugate of the stored key.
    D3DXQuaternionConjugate(&pose, &stored);
    D3DXMATRIX s, r, t, expected;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixRotationQuaternion(&r, &pose);
    D3DXMatrixTranslation(&t, 5, 6, 7);
    // With row vectors the leftmost matrix acts first: scale, rotation, then translation. In the
    // other order the offset (5, 6, 7) would itself be scaled and turned.
    D3DXMatrixMultiply(&expected, &s, &r);
    D3DXMatrixMultiply(&expected, &expected, &t);
    ExpectMatrixNear(matrix, expected);
    ExpectVectorNear(scale, D3DXVECTOR3(2, 3, 4));
    // The separate rotation output carries the pose rotation as well, not the raw key.
    ExpectQuaternionNear(rotation, pose);
    ExpectVectorNear(translation, D3DXVECTOR3(5, 6, 7));
}

TEST(AnimationController, AdvancesTracksBySpeedLoopsAndResets)
{
    auto set = SlideSet();
    auto controller = MakeController();
    D3DXMATRIX bone;
    ASSERT_EQ(controller->RegisterAnimationOutput("bone", &bone, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(0, set.get()), S_OK);

    ASSERT_EQ(controller->AdvanceTime(0.25, nullptr), S_OK);
    // 0.25 seconds at 10 ticks per second is tick 2.5, and the slide has x equal to the tick.
    EXPECT_NEAR(bone._41, 2.5f, 1e-5f);
    ASSERT_EQ(controller->SetTrackSpeed(0, 2.0f), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.25, nullptr), S_OK);
    // At double speed the 0.25 second step moves the track by 0.5, to 0.75 or tick 7.5.
    EXPECT_NEAR(bone._41, 7.5f, 1e-5f);
    ASSERT_EQ(controller->AdvanceTime(0.25, nullptr), S_OK); // position 1.25: the next loop
    EXPECT_NEAR(bone._41, 2.5f, 1e-5f);
    // The controller's own time adds the plain steps, 3 * 0.25, whatever speed the track has.
    EXPECT_DOUBLE_EQ(controller->GetTime(), 0.75);
    D3DXTRACK_DESC desc{};
    ASSERT_EQ(controller->GetTrackDesc(0, &desc), S_OK);
    // The track position is kept unwrapped; looping happens when the set is evaluated, where 1.25
    // becomes 0.25.
    EXPECT_DOUBLE_EQ(desc.Position, 1.25);
    EXPECT_EQ(desc.Speed, 2.0f);
    // Weight and enable were not set here, so these are the values a track has once a set is put
    // on it.
    EXPECT_EQ(desc.Weight, 1.0f);
    EXPECT_TRUE(desc.Enable);

    // A disabled track stands still and writes nothing.
    ASSERT_EQ(controller->SetTrackEnable(0, FALSE), S_OK);
    bone = Sentinel();
    ASSERT_EQ(controller->AdvanceTime(0.1, nullptr), S_OK);
    ExpectMatrixNear(bone, Sentinel());
    ASSERT_EQ(controller->SetTrackEnable(0, TRUE), S_OK);

    ASSERT_EQ(controller->ResetTime(), S_OK);
    EXPECT_EQ(controller->GetTime(), 0.0);
    ASSERT_EQ(controller->GetTrackDesc(0, &desc), S_OK);
    // The reset takes the track position back to 0 along with the controller's time. The next zero
    // step then writes the pose there.
    EXPECT_EQ(desc.Position, 0.0);
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
    EXPECT_NEAR(bone._41, 0.0f, 1e-6f);
}

TEST(AnimationController, BlendsEnabledTracksByWeightAndPriority)
{
    auto near = HoldSet(0), far = HoldSet(4);
    auto controller = MakeController(4, 4, 3);
    D3DXMATRIX bone;
    ASSERT_EQ(controller->RegisterAnimationOutput("bone", &bone, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(0, near.get()), S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(1, far.get()), S_OK);
    ASSERT_EQ(controller->SetTrackWeight(1, 3.0f), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
    // Weights are relative to their sum: (1 * 0 + 3 * 4) / 4 = 3.
    EXPECT_NEAR(bone._41, 3.0f, 1e-5f);

    // High against low priority, shared by the priority blend.
    ASSERT_EQ(controller->SetTrackPriority(1, D3DXPRIORITY_HIGH), S_OK);
    ASSERT_EQ(controller->SetPriorityBlend(0.25f), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
    // Each priority group is blended by itself first, so the high one gives 4 and the low one 0.
    // The priority blend is the high group's share: 0.25 * 4 = 1.
    EXPECT_NEAR(bone._41, 1.0f, 1e-5f);

    // A disabled or weightless track drops out of the blend.
    ASSERT_EQ(controller->SetTrackEnable(0, FALSE), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
    // With no low priority track left, the high group counts in full; the blend factor no longer
    // cuts it to a quarter.
    EXPECT_NEAR(bone._41, 4.0f, 1e-5f);
    ASSERT_EQ(controller->SetTrackEnable(0, TRUE), S_OK);
    ASSERT_EQ(controller->SetTrackWeight(1, 0.0f), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
    // The far track is enabled but has no weight, so the pose comes from the near one alone.
    EXPECT_NEAR(bone._41, 0.0f, 1e-5f);
}

TEST(AnimationController, ReportsEachCallbackKeyPassedOnce)
{
    // The addresses alone serve as callback data to tell the keys apart; the values are not read.
    int a, b;
    // Ticks 2.5 and 7.5 are 0.25 and 0.75 seconds into each one second loop.
    auto set = SlideSet({{2.5f, &a}, {7.5f, &b}});
    auto controller = MakeController(4, 4, 2);
    // Track 0 stays empty, so the handler must be told the real track number, 1.
    ASSERT_EQ(controller->SetTrackAnimationSet(1, set.get()), S_OK);
    RecordingHandler handler;
    using Calls = std::vector<std::pair<UINT, void*>>;

    ASSERT_EQ(controller->AdvanceTime(0.5, &handler), S_OK);
    EXPECT_EQ(handler.calls, (Calls{{1, &a}}));
    ASSERT_EQ(controller->AdvanceTime(0.5, &handler), S_OK);
    // From 1.0 to 2.0 the track passes the first key at 1.25 and the second at 1.75. One step has
    // to report both, in order.
    ASSERT_EQ(controller->AdvanceTime(1.0, &handler), S_OK); // a whole loop
    EXPECT_EQ(handler.calls, (Calls{{1, &a}, {1, &b}, {1, &a}, {1, &b}}));

    // Backwards, from 2.0 to 1.5: only b at 1.75.
    handler.calls.clear();
    ASSERT_EQ(controller->SetTrackSpeed(1, -1.0f), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.5, &handler), S_OK);
    EXPECT_EQ(handler.calls, (Calls{{1, &b}}));

    // Without a handler time still moves.
    ASSERT_EQ(controller->AdvanceTime(0.5, nullptr), S_OK);
    // The steps add up to 0.5 + 0.5 + 1.0 + 0.5 + 0.5 = 3.0. The controller's time runs forward
    // even while the track runs backwards.
    EXPECT_DOUBLE_EQ(controller->GetTime(), 3.0);
}

TEST(AnimationController, SurvivesACallbackSearchThatDoesNotMoveOn)
{
    // Declared before the controller so that it is destroyed after it: letting go of the set
    // writes to this flag.
    bool destroyed = false;
    auto* set = new CountingSet(&destroyed);
    auto controller = MakeController();
    ASSERT_EQ(controller->SetTrackAnimationSet(0, set), S_OK);
    // From here the controller's reference alone keeps the set alive.
    set->Release();
    RecordingHandler handler;
    // The step has to come back even though each search answers with the position it was asked
    // about, and it must not report such an answer as a key.
    ASSERT_EQ(controller->AdvanceTime(0.5, &handler), S_OK);
    EXPECT_TRUE(handler.calls.empty());
}

TEST(AnimationController, RegistrationHoldsOneReferencePerSet)
{
    bool destroyed = false;
    auto* set = new CountingSet(&destroyed);
    {
        // Room for a single set. The inner scope ends the controller while the test still holds
        // its own reference to the set.
        auto controller = MakeController(4, 1, 2);
        ASSERT_EQ(controller->RegisterAnimationSet(set), S_OK);
        EXPECT_EQ(set->count, 2u);
        EXPECT_EQ(controller->RegisterAnimationSet(set), D3DERR_INVALIDCALL); // twice
        auto other = SlideSet();
        EXPECT_EQ(controller->RegisterAnimationSet(other.get()), D3DERR_INVALIDCALL); // full

        ID3DXAnimationSet* fetched = nullptr;
        ASSERT_EQ(controller->GetAnimationSet(0, &fetched), S_OK);
        EXPECT_EQ(fetched, set);
        // The getter adds a reference for the caller, so each successful fetch of a set is paired
        // with a Release.
        EXPECT_EQ(set->count, 3u);
        fetched->Release();
        EXPECT_EQ(controller->GetAnimationSet(1, &fetched), D3DERR_INVALIDCALL);
        ASSERT_EQ(controller->GetAnimationSetByName("counting", &fetched), S_OK);
        fetched->Release();

        // Unregistering releases the set and takes it off its track.
        ASSERT_EQ(controller->SetTrackAnimationSet(1, set), S_OK);
        ASSERT_EQ(controller->UnregisterAnimationSet(set), S_OK);
        EXPECT_EQ(set->count, 1u);
        // An empty track is no error: the call succeeds and returns null.
        ASSERT_EQ(controller->GetTrackAnimationSet(1, &fetched), S_OK);
        EXPECT_EQ(fetched, nullptr);
        EXPECT_EQ(controller->UnregisterAnimationSet(set), D3DERR_INVALIDCALL);

        // Registered again so that the controller has a reference to drop when the scope ends.
        ASSERT_EQ(controller->RegisterAnimationSet(set), S_OK);
    }
    // The controller's release dropped its reference.
    EXPECT_EQ(set->count, 1u);
    EXPECT_FALSE(destroyed);
    set->Release();
    EXPECT_TRUE(destroyed);
}

TEST(AnimationController, ClonesShareSetsAndOutputsButKeepTheirOwnTime)
{
    bool destroyed = false;
    auto* counting = new CountingSet(&destroyed);
    auto slide = SlideSet();
    // Two sets fill this controller: the counting one is registered directly, the slide set by
    // being put on the track.
    auto controller = MakeController(2, 2, 1, 30);
    D3DXMATRIX bone;
    ASSERT_EQ(controller->RegisterAnimationOutput("bone", &bone, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(controller->RegisterAnimationSet(counting), S_OK);
    ASSERT_EQ(controller->SetTrackAnimationSet(0, slide.get()), S_OK);
    ASSERT_EQ(controller->AdvanceTime(0.25, nullptr), S_OK);

    ID3DXAnimationController* raw = nullptr;
    // Room for one set is less than the two the source holds, so the clone is refused. Larger
    // capacities are fine, as the next call shows.
    EXPECT_EQ(controller->CloneAnimationController(2, 1, 2, 30, &raw), D3DERR_INVALIDCALL);
    ASSERT_EQ(controller->CloneAnimationController(3, 4, 2, 40, &raw), S_OK);
    ComPtr<ID3DXAnimationController> clone(raw);
    EXPECT_EQ(clone->GetMaxNumAnimationOutputs(), 3u);
    EXPECT_EQ(clone->GetMaxNumAnimationSets(), 4u);
    EXPECT_EQ(clone->GetMaxNumTracks(), 2u);
    EXPECT_EQ(clone->GetMaxNumEvents(), 40u);
    // One reference each for the test, the source and the clone.
    EXPECT_EQ(counting->count, 3u);

    // Same sets in the same order, and the track stands where the source's did.
    ASSERT_EQ(clone->GetNumAnimationSets(), 2u);
    for (UINT i = 0; i < 2; ++i)
    {
        ID3DXAnimationSet *mine = nullptr, *theirs = nullptr;
        ASSERT_EQ(controller->GetAnimationSet(i, &mine), S_OK);
        ASSERT_EQ(clone->GetAnimationSet(i, &theirs), S_OK);
        EXPECT_EQ(mine, theirs);
        mine->Release();
        theirs->Release();
    }
    EXPECT_DOUBLE_EQ(clone->GetTime(), 0.25);

    // From here each moves on alone, writing the shared output with its own pose.
    ASSERT_EQ(controller->AdvanceTime(0.5, nullptr), S_OK);
    // The source moves from 0.25 to 0.75, tick 7.5, while the clone's time stays at 0.25.
    EXPECT_NEAR(bone._41, 7.5f, 1e-5f);
    EXPECT_DOUBLE_EQ(clone->GetTime(), 0.25);
    ASSERT_EQ(clone->AdvanceTime(0.0, nullptr), S_OK);
    // The clone's zero step writes its own tick 2.5 into the same matrix, so the output shows
    // whichever controller advanced last.
    EXPECT_NEAR(bone._41, 2.5f, 1e-5f);
    ASSERT_EQ(clone->ResetTime(), S_OK);
    EXPECT_DOUBLE_EQ(controller->GetTime(), 0.75);

    // Releasing in this order lets the count fall one at a time: 3, 2, 1, and then 0 with the
    // test's own Release.
    clone.reset();
    EXPECT_EQ(counting->count, 2u);
    controller.reset();
    EXPECT_EQ(counting->count, 1u);
    counting->Release();
    EXPECT_TRUE(destroyed);
}

TEST(AnimationController, RefusesCallsBeyondItsCapacities)
{
    // With a capacity of one, index 0 is valid and index 1 is already past the end.
    auto controller = MakeController(1, 1, 1);
    D3DXMATRIX a, b;
    ASSERT_EQ(controller->RegisterAnimationOutput("a", &a, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(controller->RegisterAnimationOutput("b", &b, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // Registering a name again replaces its pointers.
    EXPECT_EQ(controller->RegisterAnimationOutput("a", &b, nullptr, nullptr, nullptr), S_OK);

    auto set = SlideSet();
    EXPECT_EQ(controller->SetTrackAnimationSet(1, set.get()), D3DERR_INVALIDCALL);
    EXPECT_EQ(controller->SetTrackWeight(1, 1.0f), D3DERR_INVALIDCALL);
    D3DXTRACK_DESC desc{};
    EXPECT_EQ(controller->GetTrackDesc(1, &desc), D3DERR_INVALIDCALL);
    // A time that is not a number is refused instead of being added to the controller's time.
    EXPECT_EQ(controller->AdvanceTime(NAN, nullptr), D3DERR_INVALIDCALL);
    ID3DXAnimationController* none = nullptr;
    // An absurd track count must come back as an error, with the output pointer still null.
    EXPECT_EQ(D3DXCreateAnimationController(1, 1, 0xFFFFFFFFu, 1, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
}

} // namespace
