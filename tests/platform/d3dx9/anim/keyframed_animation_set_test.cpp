/*
 * Exercises keyframed animation sets through the D3DX interface: mapping a position into the
 * period, sampling scale, rotation and translation, storing keys and searching callback keys. Key
 * times are in ticks while positions and periods are in seconds, so a key's position is its time
 * divided by the ticks per second given at creation. Tests build their own sets, mostly with
 * MakeSet and Moving from the fixtures, and compare the results with values worked out by hand.
 * The callback tests share kCallbacks, whose data pointers serve to tell the keys apart.
 */
#include "tests/platform/d3dx9/anim/anim_fixtures.h"
#include "tests/platform/d3dx9/math/math_expect.h"

#include <cmath>

namespace
{

// 10 ticks per second; one key at 20 ticks makes a period of 2 seconds.
ComPtr<ID3DXKeyframedAnimationSet> TwoSecondSet(D3DXPLAYBACK_TYPE playback,
                                                const std::vector<D3DXKEY_CALLBACK>& callbacks = {})
{
    // Callbacks count towards the period too, so callers must keep theirs at or before tick 20 for
    // it to stay 2 seconds.
    return MakeSet(10.0, playback, {Moving("bone", {{0, 0}, {20, 1}})}, callbacks);
}

struct PeriodicCase
{
    D3DXPLAYBACK_TYPE playback;
    // May lie outside the period, on either side; the expected value is always within 0 to 2
    // seconds.
    double position;
    double expected;
};

TEST(KeyframedAnimationSet, MapsPositionsIntoThePeriodForEachPlaybackType)
{
    // Loop wraps, so -0.5 gives 1.5 and the period end 2.0 is already 0.0 of the next loop. Once
    // clamps, so 7.0 stays at 2.0. Ping-pong repeats every 4 seconds and runs backwards in the
    // second half: 2.5 gives 4 - 2.5 = 1.5, and 4.5 gives 0.5 again.
    const PeriodicCase cases[] = {
        {D3DXPLAY_LOOP, -0.5, 1.5},    {D3DXPLAY_LOOP, 4.5, 0.5},
        {D3DXPLAY_LOOP, 2.0, 0.0},     {D3DXPLAY_LOOP, 1.25, 1.25},
        {D3DXPLAY_ONCE, -1.0, 0.0},    {D3DXPLAY_ONCE, 1.5, 1.5},
        {D3DXPLAY_ONCE, 7.0, 2.0},     {D3DXPLAY_PINGPONG, 0.5, 0.5},
        {D3DXPLAY_PINGPONG, 2.5, 1.5}, {D3DXPLAY_PINGPONG, 3.75, 0.25},
        {D3DXPLAY_PINGPONG, 4.5, 0.5}, {D3DXPLAY_PINGPONG, -0.5, 0.5},
    };
    for (const PeriodicCase& c : cases)
    {
        auto set = TwoSecondSet(c.playback);
        // The period is one pass over the keys, even for ping-pong, where going there and back
        // takes twice as long.
        EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0);
        EXPECT_NEAR(set->GetPeriodicPosition(c.position), c.expected, 1e-12)
            << "playback " << c.playback << " position " << c.position;
    }
}

TEST(KeyframedAnimationSet, PeriodEndsAtTheLastKeyOfAnyKind)
{
    // Later than any other key below: 40 ticks at 20 per second put the end of the period at 2.0
    // seconds. Its null data does not stop it from counting.
    D3DXKEY_CALLBACK late{40.0f, nullptr};
    auto set = MakeSet(
        20.0, D3DXPLAY_LOOP,
        {Moving("a", {{0, 0}, {30, 1}}), {"b", {{10, D3DXVECTOR3(1, 1, 1)}}, {}, {}}}, {late});
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0);
    // Without the callback the translation key at tick 30 is the last one, and 30 / 20 = 1.5.
    auto shorter = MakeSet(20.0, D3DXPLAY_LOOP, {Moving("a", {{0, 0}, {30, 1}})});
    EXPECT_DOUBLE_EQ(shorter->GetPeriod(), 1.5);
}

TEST(KeyframedAnimationSet, PeriodOfZeroGivesPositionZero)
{
    for (D3DXPLAYBACK_TYPE playback : {D3DXPLAY_LOOP, D3DXPLAY_ONCE, D3DXPLAY_PINGPONG})
    {
        // Having no keys and having a single key at tick 0 both lead to a period of zero. Wrapping
        // by such a period would divide by zero, so the position has to be exactly 0 for every
        // playback type.
        auto empty = MakeSet(30.0, playback, {});
        auto still = MakeSet(30.0, playback, {Moving("bone", {{0, 5}})});
        for (ID3DXAnimationSet* set : {static_cast<ID3DXAnimationSet*>(empty.get()),
                                       static_cast<ID3DXAnimationSet*>(still.get())})
        {
            EXPECT_EQ(set->GetPeriod(), 0.0);
            for (double position : {-3.0, 0.0, 2.5, 1e9})
                EXPECT_EQ(set->GetPeriodicPosition(position), 0.0);
        }
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        // A zero period still leaves the one key to sample. Moving puts its number in x, hence (5,
        // 0, 0).
        ASSERT_EQ(still->GetSRT(0.0, 0, &s, &r, &t), S_OK);
        EXPECT_EQ(t, D3DXVECTOR3(5, 0, 0));
    }
}

TEST(KeyframedAnimationSet, InterpolatesScaleAndTranslationLinearlyAndClampsAtTheEnds)
{
    // The first keys are at tick 10, not 0, which leaves a stretch from 0 to 1 second with nothing
    // before it to blend from.
    auto set = MakeSet(10.0, D3DXPLAY_LOOP,
                       {{"bone",
                         {{10, D3DXVECTOR3(1, 1, 1)}, {20, D3DXVECTOR3(3, 5, 1)}},
                         {},
                         {{10, D3DXVECTOR3(0, 0, 0)}, {20, D3DXVECTOR3(4, -8, 2)}}}});
    // At 1.25 seconds the time is 12.5 ticks, a quarter of the way from 10 to 20: scale x is 1 +
    // 0.25 * 2 = 1.5 and translation y is 0.25 * -8 = -2. Position 0.0 takes the first key.
    // Position 2.0 takes the last one although the set loops, so GetSRT uses the position as given
    // and does not wrap it to 0.
    struct Case
    {
        double position;
        D3DXVECTOR3 scale, translation;
    } cases[] = {
        {1.25, {1.5, 2, 1}, {1, -2, 0.5}},
        {0.0, {1, 1, 1}, {0, 0, 0}},
        {2.0, {3, 5, 1}, {4, -8, 2}},
        {1.9, {2.8, 4.6, 1}, {3.6, -7.2, 1.8}},
    };
    for (const Case& c : cases)
    {
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        ASSERT_EQ(set->GetSRT(c.position, 0, &s, &r, &t), S_OK);
        ExpectVectorNear(s, c.scale);
        ExpectVectorNear(t, c.translation);
        // The bone has no rotation keys, so the identity is returned.
        ExpectQuaternionNear(r, D3DXQUATERNION(0, 0, 0, 1));
    }
}

TEST(KeyframedAnimationSet, SamplesTheSphericalInterpolationOfTheConjugatedKeys)
{
    // Keys: identity, then 90 degrees about z as stored (the conjugate of the pose).
    const float h = std::sqrt(0.5f);
    auto set = MakeSet(
        10.0, D3DXPLAY_LOOP,
        {{"bone", {}, {{0, D3DXQUATERNION(0, 0, 0, 1)}, {10, D3DXQUATERNION(0, 0, h, h)}}, {}}});
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    // Tick 5 is halfway to the 90 degree key, which makes 45 degrees. A quaternion holds half the
    // angle, hence pi / 8, and z is negative because the result is the conjugate of the stored
    // keys.
    ASSERT_EQ(set->GetSRT(0.5, 0, &s, &r, &t), S_OK);
    ExpectQuaternionNear(r, D3DXQUATERNION(0, 0, -std::sin(D3DX_PI / 8), std::cos(D3DX_PI / 8)));
    ASSERT_EQ(set->GetSRT(1.0, 0, &s, &r, &t), S_OK);
    ExpectQuaternionNear(r, D3DXQUATERNION(0, 0, -h, h));
    // Without keys of their own, scale falls back to one and translation to zero.
    ExpectVectorNear(s, D3DXVECTOR3(1, 1, 1));
    ExpectVectorNear(t, D3DXVECTOR3(0, 0, 0));
}

TEST(KeyframedAnimationSet, FirstKeyOfAPublicModelRestatesItsFrameMatrix)
{
    // BCN_Epileptic.X, frame Torso: rotation key (w, x, y, z) = (0.707107, -0.707107, 0, 0) and
    // FrameTransformMatrix rows (1 0 0), (0 0 1), (0 -1 0).
    auto set = MakeSet(4800.0, D3DXPLAY_LOOP,
                       {{"Torso", {}, {{0, D3DXQUATERNION(-0.707107f, 0, 0, 0.707107f)}}, {}}});
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    // The stored x of -0.707107 comes back as +0.707107, a turn of +90 degrees about x. That takes
    // y to z, as the second matrix row says.
    ASSERT_EQ(set->GetSRT(0.0, 0, &s, &r, &t), S_OK);
    D3DXMATRIX pose;
    D3DXMatrixRotationQuaternion(&pose, &r);
    ExpectMatrixNear(pose, D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1), 1e-5f);
}

TEST(KeyframedAnimationSet, KeysSharingATimeNeverYieldNaN)
{
    const D3DXQUATERNION q(0, std::sqrt(0.5f), 0, std::sqrt(0.5f));
    // At 1 tick per second, ticks and seconds are the same number. The two scale keys at 5 span no
    // time, so a blend factor taken between them would be 0 / 0. The translation keys both sit at
    // 3, which makes that whole track zero long.
    auto set = MakeSet(1.0, D3DXPLAY_LOOP,
                       {{"bone",
                         {{0, D3DXVECTOR3(1, 1, 1)},
                          {5, D3DXVECTOR3(2, 2, 2)},
                          {5, D3DXVECTOR3(4, 4, 4)},
                          {10, D3DXVECTOR3(1, 1, 1)}},
                         {{0, q}, {5, q}, {5, q}, {10, q}},
                         {{3, D3DXVECTOR3(1, 0, 0)}, {3, D3DXVECTOR3(2, 0, 0)}}}});
    // Covers both sides of the doubled keys, the exact times, and positions before and after the
    // translation keys.
    for (double position : {0.0, 2.0, 3.0, 4.999, 5.0, 5.001, 7.5, 10.0})
    {
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        ASSERT_EQ(set->GetSRT(position, 0, &s, &r, &t), S_OK);
        for (float v : {s.x, s.y, s.z, r.x, r.y, r.z, r.w, t.x, t.y, t.z})
            EXPECT_TRUE(std::isfinite(v)) << "position " << position;
        // All rotation keys are equal, so the blend must give the conjugate of q at every
        // position; either sign is accepted.
        ExpectSameRotation(r, D3DXQUATERNION(-q.x, -q.y, -q.z, q.w));
    }
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    ASSERT_EQ(set->GetSRT(5.0, 0, &s, &r, &t), S_OK);
    EXPECT_EQ(s, D3DXVECTOR3(4, 4, 4)); // the last of the keys at that time holds from there
    // Halfway from 5 to 10 the blend starts at the second key of the pair: (4 + 1) / 2 = 2.5.
    ASSERT_EQ(set->GetSRT(7.5, 0, &s, &r, &t), S_OK);
    ExpectVectorNear(s, D3DXVECTOR3(2.5, 2.5, 2.5));
}

TEST(KeyframedAnimationSet, KeepsKeysSortedAndAnswersTheKeyGetters)
{
    ComPtr<ID3DXKeyframedAnimationSet> set;
    {
        ID3DXKeyframedAnimationSet* raw = nullptr;
        // Room for two animations is fixed here; the refusals further down depend on that number.
        ASSERT_EQ(
            D3DXCreateKeyframedAnimationSet("Walk", 4800.0, D3DXPLAY_PINGPONG, 2, 0, nullptr, &raw),
            S_OK);
        set.reset(raw);
    }
    // Given latest first, so that the getters can show the keys were sorted by time.
    const D3DXKEY_VECTOR3 scale[] = {{20, D3DXVECTOR3(2, 2, 2)}, {10, D3DXVECTOR3(1, 1, 1)}};
    const D3DXKEY_QUATERNION rotation[] = {{0, D3DXQUATERNION(0, 0, 0, 1)}};
    // Starts at a value no registration here returns, so a missing write would show.
    DWORD index = 99;
    ASSERT_EQ(set->RegisterAnimationSRTKeys("hip", 2, 1, 0, scale, rotation, nullptr, &index),
              S_OK);
    EXPECT_EQ(index, 0u);
    ASSERT_EQ(set->RegisterAnimationSRTKeys("knee", 0, 0, 0, nullptr, nullptr, nullptr, &index),
              S_OK);
    EXPECT_EQ(index, 1u);

    EXPECT_STREQ(set->GetName(), "Walk");
    EXPECT_EQ(set->GetSourceTicksPerSecond(), 4800.0);
    EXPECT_EQ(set->GetPlaybackType(), D3DXPLAY_PINGPONG);
    EXPECT_EQ(set->GetNumAnimations(), 2u);
    EXPECT_EQ(set->GetNumScaleKeys(0), 2u);
    EXPECT_EQ(set->GetNumRotationKeys(0), 1u);
    EXPECT_EQ(set->GetNumTranslationKeys(0), 0u);
    // Index 2 is out of range. The count has no way to report an error and is 0, while
    // GetScaleKeys below returns D3DERR_INVALIDCALL for the same index.
    EXPECT_EQ(set->GetNumScaleKeys(2), 0u);
    // The caller supplies the storage, which must hold as many keys as GetNumScaleKeys reports.
    D3DXKEY_VECTOR3 scaleOut[2];
    ASSERT_EQ(set->GetScaleKeys(0, scaleOut), S_OK);
    EXPECT_EQ(scaleOut[0].Time, 10.0f);
    EXPECT_EQ(scaleOut[1].Value, D3DXVECTOR3(2, 2, 2));
    D3DXKEY_QUATERNION rotationOut[1];
    ASSERT_EQ(set->GetRotationKeys(0, rotationOut), S_OK);
    EXPECT_EQ(rotationOut[0].Value, D3DXQUATERNION(0, 0, 0, 1));
    EXPECT_EQ(set->GetScaleKeys(2, scaleOut), D3DERR_INVALIDCALL);

    LPCSTR name = nullptr;
    ASSERT_EQ(set->GetAnimationNameByIndex(1, &name), S_OK);
    EXPECT_STREQ(name, "knee");
    EXPECT_EQ(set->GetAnimationNameByIndex(2, &name), D3DERR_INVALIDCALL);
    UINT found = 0;
    ASSERT_EQ(set->GetAnimationIndexByName("knee", &found), S_OK);
    EXPECT_EQ(found, 1u);
    // Names are compared with regard to case.
    EXPECT_EQ(set->GetAnimationIndexByName("Knee", &found), D3DERR_NOTFOUND);

    // Full, or the name taken: refused.
    EXPECT_EQ(set->RegisterAnimationSRTKeys("foot", 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // Frees a slot, so the next refusal can only come from the name "hip", which index 0 still
    // holds.
    ASSERT_EQ(set->UnregisterAnimation(1), S_OK);
    EXPECT_EQ(set->RegisterAnimationSRTKeys("hip", 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    // A NaN time has no place in a sorted order. Slot and name are free here, so the key alone is
    // the reason for the refusal.
    const D3DXKEY_VECTOR3 bad[] = {{NAN, D3DXVECTOR3(1, 1, 1)}};
    EXPECT_EQ(set->RegisterAnimationSRTKeys("foot", 1, 0, 0, bad, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    // The refused registration left slot 1 empty, and an empty slot cannot be sampled.
    EXPECT_EQ(set->GetSRT(0.0, 1, &s, &r, &t), D3DERR_INVALIDCALL);
}

TEST(KeyframedAnimationSet, AnswersItsInterfacesOnly)
{
    auto set = TwoSecondSet(D3DXPLAY_LOOP);
    for (const IID& iid : {IID_IUnknown, IID_ID3DXAnimationSet, IID_ID3DXKeyframedAnimationSet})
    {
        void* object = nullptr;
        ASSERT_EQ(set->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<void*>(set.get()));
        // A successful query adds a reference. Releasing it must leave just the one that set owns.
        EXPECT_EQ(set->Release(), 1u);
    }
    // Set to a non-null value first, so the check below proves that a failed query clears the
    // output.
    void* object = &object;
    EXPECT_EQ(set->QueryInterface(IID_ID3DXAnimationController, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(KeyframedAnimationSet, RefusesBadCreationArguments)
{
    ID3DXKeyframedAnimationSet* set = nullptr;
    // Ticks could not be converted to seconds at a rate of zero.
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("s", 0.0, D3DXPLAY_LOOP, 1, 0, nullptr, &set),
              D3DERR_INVALIDCALL);
    // Two callback keys are announced but the array is null.
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("s", 30.0, D3DXPLAY_LOOP, 1, 2, nullptr, &set),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("s", 30.0, static_cast<D3DXPLAYBACK_TYPE>(7), 1, 0,
                                              nullptr, &set),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(set, nullptr);
}

// Callback keys A at 5 ticks and B at 15 ticks, on a 2-second period at 10 ticks per second.
int dataA, dataB;
// Listed latest first on purpose: the set has to sort them. Only the addresses of the two ints
// matter, not their values.
const std::vector<D3DXKEY_CALLBACK> kCallbacks = {{15, &dataB}, {5, &dataA}};

struct CallbackCase
{
    D3DXPLAYBACK_TYPE playback;
    double position;
    DWORD flags;
    HRESULT result;
    // Position of the key on the unwrapped time line, so it can be negative or beyond the period.
    // Not compared when the search is expected to fail.
    double keyPosition;
    void* data;
};

TEST(KeyframedAnimationSet, FindsCallbackKeysByTheSearchFlags)
{
    constexpr DWORD kExcluding = D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION;
    constexpr DWORD kBehind = D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION;
    // Without flags the search runs forward and includes the start. From 4.6, two loops of 2
    // seconds are done and 0.6 is left, so B follows at 4 + 1.5 = 5.5. Backwards from 0.2, the
    // previous loop starts at -2 and B lies at -2 + 1.5 = -0.5. Playing once has no neighbouring
    // loops, so the same searches find nothing.
    const CallbackCase cases[] = {
        {D3DXPLAY_LOOP, 0.0, 0, S_OK, 0.5, &dataA},
        {D3DXPLAY_LOOP, 0.5, 0, S_OK, 0.5, &dataA},
        {D3DXPLAY_LOOP, 0.5, kExcluding, S_OK, 1.5, &dataB},
        {D3DXPLAY_LOOP, 1.6, 0, S_OK, 2.5, &dataA},          // the next loop
        {D3DXPLAY_LOOP, 1.5, kExcluding, S_OK, 2.5, &dataA}, // past the last key
        {D3DXPLAY_LOOP, 4.6, 0, S_OK, 5.5, &dataB},
        {D3DXPLAY_LOOP, 0.2, kBehind, S_OK, -0.5, &dataB}, // the previous loop
        {D3DXPLAY_LOOP, 1.5, kBehind, S_OK, 1.5, &dataB},
        {D3DXPLAY_LOOP, 1.5, kBehind | kExcluding, S_OK, 0.5, &dataA},
        {D3DXPLAY_ONCE, 1.6, 0, D3DERR_NOTFOUND, 0, nullptr},
        {D3DXPLAY_ONCE, 0.2, kBehind, D3DERR_NOTFOUND, 0, nullptr},
        {D3DXPLAY_ONCE, 0.7, 0, S_OK, 1.5, &dataB},
        // Ping-pong meets B again at 2.5 and A at 3.5 on the way back.
        {D3DXPLAY_PINGPONG, 1.6, 0, S_OK, 2.5, &dataB},
        {D3DXPLAY_PINGPONG, 2.5, kExcluding, S_OK, 3.5, &dataA},
        {D3DXPLAY_PINGPONG, 3.6, 0, S_OK, 4.5, &dataA},
    };
    for (const CallbackCase& c : cases)
    {
        auto set = TwoSecondSet(c.playback, kCallbacks);
        double keyPosition = -99.0;
        LPVOID data = nullptr;
        ASSERT_EQ(set->GetCallback(c.position, c.flags, &keyPosition, &data), c.result)
            << "playback " << c.playback << " position " << c.position << " flags " << c.flags;
        // The outputs are left unchecked after a failed search.
        if (c.result != S_OK) continue;
        EXPECT_NEAR(keyPosition, c.keyPosition, 1e-9) << "position " << c.position;
        EXPECT_EQ(data, c.data) << "position " << c.position;
    }
}

TEST(KeyframedAnimationSet, CallbackKeysAreCopiedSortedAndWalkableOncePerPeriod)
{
    auto set = TwoSecondSet(D3DXPLAY_LOOP, kCallbacks);
    ASSERT_EQ(set->GetNumCallbackKeys(), 2u);
    D3DXKEY_CALLBACK keys[2];
    ASSERT_EQ(set->GetCallbackKeys(keys), S_OK);
    EXPECT_EQ(keys[0].pCallbackData, &dataA);
    EXPECT_EQ(keys[1].Time, 15.0f);

    // From 0 without flags, then on from each key excluding it, until a period is covered.
    std::vector<void*> visited;
    double position = 0.0;
    LPVOID data = nullptr;
    DWORD flags = 0;
    // Position is both the start of a search and its result. The walk finds A at 0.5, then B at
    // 1.5, then A again at 2.5, which is past the period and ends it. The limit of 10 stops the
    // loop should a search fail to advance.
    while (set->GetCallback(position, flags, &position, &data) == S_OK &&
           position < set->GetPeriod() && visited.size() < 10)
    {
        visited.push_back(data);
        // Without this flag a search from 0.5 would find the key at 0.5 again.
        flags = D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION;
    }
    EXPECT_EQ(visited, (std::vector<void*>{&dataA, &dataB}));

    auto none = TwoSecondSet(D3DXPLAY_LOOP);
    // With no keys to report, null outputs are accepted.
    EXPECT_EQ(none->GetCallback(0.0, 0, nullptr, nullptr), D3DERR_NOTFOUND);
}

TEST(KeyframedAnimationSet, LoopKeyAtThePeriodEndIsMetWhereTheNextLoopStarts)
{
    int end;
    // Tick 20 is the period end, and in a loop position 2.0 maps to 0.0. The key must still be
    // found, and only once per loop.
    auto set = TwoSecondSet(D3DXPLAY_LOOP, {{20, &end}});
    double position = 0;
    LPVOID data = nullptr;
    ASSERT_EQ(set->GetCallback(1.9, 0, &position, &data), S_OK);
    EXPECT_NEAR(position, 2.0, 1e-12);
    EXPECT_EQ(data, &end);
    // Leaving out 2.0 must lead a full period on, to 4.0, and not back to the same key.
    ASSERT_EQ(
        set->GetCallback(2.0, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, &position, &data),
        S_OK);
    EXPECT_NEAR(position, 4.0, 1e-12);
}

} // namespace
