// The model's own animation set: periodic positions, sampling by resumable forward scan,
// callback searches and the published interface's results.
#include "model/model_animation_set.h"

#include "tests/platform/d3dx9/anim/anim_fixtures.h"
#include "tests/platform/d3dx9/math/math_expect.h"

#include <cmath>
#include <cstdint>

namespace
{

ComPtr<ModelAnimationSet> Convert(ID3DXAnimationSet* source)
{
    return ComPtr<ModelAnimationSet>(new ModelAnimationSet(source));
}

D3DXKEY_QUATERNION RotationKey(float time, float axisX, float axisY, float axisZ, float angle)
{
    D3DXQUATERNION q;
    const D3DXVECTOR3 axis(axisX, axisY, axisZ);
    D3DXQuaternionRotationAxis(&q, &axis, angle);
    return {time, q};
}

struct Pose
{
    D3DXVECTOR3 scale;
    D3DXQUATERNION rotation;
    D3DXVECTOR3 translation;
};

Pose Sample(ID3DXAnimationSet* set, double position, UINT animation = 0)
{
    Pose pose;
    EXPECT_EQ(set->GetSRT(position, animation, &pose.scale, &pose.rotation, &pose.translation),
              S_OK);
    return pose;
}

float TranslationX(ID3DXAnimationSet* set, double position)
{
    return Sample(set, position).translation.x;
}

bool HasNaN(const Pose& pose)
{
    const float values[] = {pose.scale.x,      pose.scale.y,       pose.scale.z,
                            pose.rotation.x,   pose.rotation.y,    pose.rotation.z,
                            pose.rotation.w,   pose.translation.x, pose.translation.y,
                            pose.translation.z};
    for (float v : values)
        if (std::isnan(v)) return true;
    return false;
}

} // namespace

TEST(ModelAnimationSet, CopiesNamePeriodAndAnimationsOfTheSource)
{
    auto source = MakeSet(10.0, D3DXPLAY_ONCE,
                          {Moving("hip", {{0, 0}, {20, 2}}), Moving("knee", {{0, 1}})}, {}, "Walk");
    auto set = Convert(source.get());
    EXPECT_STREQ(set->GetName(), "Walk");
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 2.0);
    EXPECT_EQ(set->GetNumAnimations(), 2u);
    LPCSTR name = nullptr;
    ASSERT_EQ(set->GetAnimationNameByIndex(1, &name), S_OK);
    EXPECT_STREQ(name, "knee");

    UINT index = 99;
    EXPECT_EQ(set->GetAnimationIndexByName("knee", &index), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(set->GetAnimationIndexByName("Knee", &index), D3DERR_NOTFOUND);
    EXPECT_EQ(set->GetAnimationIndexByName(nullptr, &index), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetAnimationIndexByName("knee", nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetAnimationNameByIndex(2, &name), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetAnimationNameByIndex(0, nullptr), D3DERR_INVALIDCALL);
}

TEST(ModelAnimationSet, AnswersItsThreeInterfacesButNotTheKeyframedOne)
{
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {Moving("a", {{0, 0}})});
    auto set = Convert(source.get());
    EXPECT_EQ(set->AddRef(), 2u);
    EXPECT_EQ(set->Release(), 1u);

    for (const IID& iid : {IID_IUnknown, IID_ID3DXAnimationSet, IID_ModelAnimationSet})
    {
        void* object = nullptr;
        ASSERT_EQ(set->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<ID3DXAnimationSet*>(set.get()));
        set->Release();
    }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(set->QueryInterface(IID_ID3DXKeyframedAnimationSet, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST(ModelAnimationSet, ConstructionFromASetWithoutKeysThrowsTheQueryResult)
{
    // A converted set does not answer the keyframed interface, so it cannot be converted again.
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {Moving("a", {{0, 0}})});
    auto converted = Convert(source.get());
    try
    {
        ComPtr<ModelAnimationSet> again(new ModelAnimationSet(converted.get()));
        ADD_FAILURE() << "construction succeeded";
    }
    catch (std::int32_t result)
    {
        EXPECT_EQ(result, E_NOINTERFACE);
    }
    EXPECT_EQ(converted->AddRef(), 2u);
    converted->Release();
}

TEST(ModelAnimationSet, PeriodicPositionLoops)
{
    auto source = MakeSet(1.0, D3DXPLAY_ONCE, {Moving("a", {{0, 0}, {2, 1}})});
    auto set = Convert(source.get());
    const struct
    {
        double position, expected;
    } cases[] = {{-0.5, 1.5}, {4.5, 0.5}, {0.0, 0.0}, {2.0, 0.0}, {1.25, 1.25}, {-4.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(set->GetPeriodicPosition(c.position), c.expected) << c.position;
}

TEST(ModelAnimationSet, SinglePoseSetStaysAtPositionZero)
{
    // Every key at time 0: the period is 0 and nothing may divide by it.
    auto source = MakeSet(30.0, D3DXPLAY_LOOP, {Moving("a", {{0, 3}})}, {{0.0f, nullptr}});
    auto set = Convert(source.get());
    ASSERT_EQ(set->GetPeriod(), 0.0);
    for (double position : {0.0, 0.25, 7.0, -3.0})
    {
        EXPECT_EQ(set->GetPeriodicPosition(position), 0.0);
        const Pose pose = Sample(set.get(), set->GetPeriodicPosition(position));
        EXPECT_FALSE(HasNaN(pose));
        EXPECT_FLOAT_EQ(pose.translation.x, 3.0f);
    }

    // Its callback key lies once, at time 0.
    double at = -1.0;
    ASSERT_EQ(set->GetCallback(0.0, 0, &at, nullptr), S_OK);
    EXPECT_EQ(at, 0.0);
    EXPECT_EQ(set->GetCallback(0.0, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, &at, nullptr),
              D3DERR_NOTFOUND);
    EXPECT_EQ(set->GetCallback(5.0, 0, &at, nullptr), D3DERR_NOTFOUND);
}

TEST(ModelAnimationSet, RotationIsTheSlerpOfTheConjugatedKeys)
{
    AnimationKeysFixture turning{"a", {}, {}, {}};
    const D3DXKEY_QUATERNION q0 = RotationKey(0, 0, 1, 0, 0.3f);
    const D3DXKEY_QUATERNION q1 = RotationKey(10, 1, 0, 0, 1.4f);
    turning.rotation = {q0, q1};
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {turning});
    auto set = Convert(source.get());

    D3DXQUATERNION c0(-q0.Value.x, -q0.Value.y, -q0.Value.z, q0.Value.w);
    D3DXQUATERNION c1(-q1.Value.x, -q1.Value.y, -q1.Value.z, q1.Value.w);
    D3DXQUATERNION expected;
    D3DXQuaternionSlerp(&expected, &c0, &c1, 0.5f);
    const Pose pose = Sample(set.get(), 5.0);
    ExpectQuaternionNear(pose.rotation, expected);
    ExpectVectorNear(pose.scale, D3DXVECTOR3(1, 1, 1));
    ExpectVectorNear(pose.translation, D3DXVECTOR3(0, 0, 0));
}

TEST(ModelAnimationSet, RotationBetweenNearlyEqualKeysStaysUnit)
{
    // Keys a degree apart fall in the slerp's linear range, whose blend is shorter than one.
    AnimationKeysFixture turning{"a", {}, {}, {}};
    turning.rotation = {RotationKey(0, 0, 1, 0, 0.0f), RotationKey(10, 0, 1, 0, 0.0175f)};
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {turning});
    auto set = Convert(source.get());
    const D3DXQUATERNION q = Sample(set.get(), 5.0).rotation;
    EXPECT_NEAR(D3DXQuaternionDot(&q, &q), 1.0f, 1e-6f);
    EXPECT_NEAR(2 * std::asin(std::fabs(q.y)), 0.00875f, 1e-5f);
}

TEST(ModelAnimationSet, StepBackRestartsTheScanAndFindsTheRightKeys)
{
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {Moving("a", {{0, 0}, {1, 10}, {2, 20}, {3, 30}})});
    auto set = Convert(source.get());
    EXPECT_FLOAT_EQ(TranslationX(set.get(), 2.5), 25.0f);
    EXPECT_EQ(set->animations[0].lastTranslationKey, 2u);
    EXPECT_FLOAT_EQ(TranslationX(set.get(), 0.5), 5.0f);
    EXPECT_EQ(set->animations[0].lastTranslationKey, 0u);
    EXPECT_FLOAT_EQ(TranslationX(set.get(), 1.0), 10.0f);
    EXPECT_FLOAT_EQ(TranslationX(set.get(), 3.0), 30.0f);
}

TEST(ModelAnimationSet, TrackStartingLateYieldsItsLastKeyBeforeItsFirstAndPlaysAfterIt)
{
    // Keys at 10 and 20 ticks in a set whose period runs to 30 through another track.
    auto source = MakeSet(1.0, D3DXPLAY_LOOP,
                          {Moving("late", {{10, 1}, {20, 3}}), Moving("long", {{0, 0}, {30, 0}})});
    auto set = Convert(source.get());
    EXPECT_FLOAT_EQ(TranslationX(set.get(), 5.0), 3.0f);
    // The same loop goes on forward: the late track moves once its keys begin.
    EXPECT_FLOAT_EQ(TranslationX(set.get(), 15.0), 2.0f);
    EXPECT_FLOAT_EQ(TranslationX(set.get(), 25.0), 3.0f);
}

TEST(ModelAnimationSet, KeysSharingATimeNeverYieldNaN)
{
    AnimationKeysFixture stepped = Moving("a", {{0, 0}, {5, 1}, {5, 4}, {10, 4}});
    stepped.rotation = {RotationKey(5, 0, 1, 0, 0.5f), RotationKey(5, 0, 1, 0, 1.0f)};
    stepped.scale = {{5, D3DXVECTOR3(1, 1, 1)}, {5, D3DXVECTOR3(2, 2, 2)}};
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {stepped});
    auto set = Convert(source.get());
    for (double position : {0.0, 2.5, 5.0, 7.5, 10.0, 5.0})
        EXPECT_FALSE(HasNaN(Sample(set.get(), position))) << position;

    // On the shared time the later key holds.
    const Pose onStep = Sample(set.get(), 5.0);
    EXPECT_FLOAT_EQ(onStep.translation.x, 1.0f);
    EXPECT_FLOAT_EQ(onStep.scale.x, 2.0f);
    const D3DXKEY_QUATERNION later = RotationKey(5, 0, 1, 0, 1.0f);
    ExpectSameRotation(onStep.rotation, D3DXQUATERNION(-later.Value.x, -later.Value.y,
                                                       -later.Value.z, later.Value.w));
}

TEST(ModelAnimationSet, GetSRTRefusesAnIndexOutOfRangeAndMissingOutputs)
{
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {Moving("a", {{0, 0}, {1, 1}})});
    auto set = Convert(source.get());
    D3DXVECTOR3 s, t;
    D3DXQUATERNION r;
    EXPECT_EQ(set->GetSRT(0.5, 1, &s, &r, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetSRT(0.5, 0, nullptr, &r, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetSRT(0.5, 0, &s, nullptr, &t), D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetSRT(0.5, 0, &s, &r, nullptr), D3DERR_INVALIDCALL);
}

TEST(ModelAnimationSet, PosesEqualTheKeyframedSetsAtEveryTime)
{
    AnimationKeysFixture arm = Moving("arm", {{0, 0}, {7, 2}, {19, -1}, {40, 5}});
    arm.rotation = {RotationKey(0, 0, 0, 1, 0.0f), RotationKey(13, 0, 0, 1, 1.2f),
                    RotationKey(40, 1, 1, 0, 2.5f)};
    arm.scale = {
        {0, D3DXVECTOR3(1, 1, 1)}, {25, D3DXVECTOR3(2, 0.5f, 1)}, {40, D3DXVECTOR3(1, 1, 1)}};
    auto source = MakeSet(20.0, D3DXPLAY_LOOP, {arm});
    auto set = Convert(source.get());

    // Three loops forward in uneven steps, then jumps back and forth.
    std::vector<double> positions;
    for (double p = 0.0; p < 6.0; p += 0.037)
        positions.push_back(p);
    for (double p : {1.3, 0.2, 1.9, 1.9, 0.0, 2.0})
        positions.push_back(p);
    for (double position : positions)
    {
        const Pose ours = Sample(set.get(), set->GetPeriodicPosition(position));
        const Pose theirs = Sample(source.get(), source->GetPeriodicPosition(position));
        SCOPED_TRACE(position);
        ExpectVectorNear(ours.scale, theirs.scale);
        ExpectSameRotation(ours.rotation, theirs.rotation);
        ExpectVectorNear(ours.translation, theirs.translation);
    }
}

TEST(ModelAnimationSet, CallbackSearchForwardAndBackwardAcrossLoops)
{
    int a = 0, b = 0, c = 0;
    // Ticks per second 10, keys at 0.2 s, 0.5 s and 0.8 s, period 1 s.
    auto source = MakeSet(10.0, D3DXPLAY_LOOP, {Moving("x", {{0, 0}, {10, 1}})},
                          {{2.0f, &a}, {5.0f, &b}, {8.0f, &c}});
    auto set = Convert(source.get());
    const DWORD excluding = D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION;
    const DWORD behind = D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION;
    const struct
    {
        double from;
        DWORD flags;
        double position;
        void* data;
    } cases[] = {
        {0.0, 0, 0.2, &a},                   // the first key at or after 0
        {0.5, 0, 0.5, &b},                   // a key exactly at the start counts
        {0.5, excluding, 0.8, &c},           // unless excluded
        {0.9, 0, 1.2, &a},                   // past the last key: the next loop's first
        {0.8, excluding, 1.2, &a},           // excluding the last key wraps too
        {2.3, 0, 2.5, &b},                   // in a later loop
        {0.1, behind, -0.2, &c},             // before the first key: the previous loop's last
        {0.6, behind, 0.5, &b},              // the last key at or before the start
        {0.5, behind | excluding, 0.2, &a},  // excluding the key at the start
        {0.2, behind | excluding, -0.2, &c}, // excluding the first key wraps back
        {-0.5, 0, -0.5, &b},                 // a negative position lies in its own loop
    };
    for (const auto& k : cases)
    {
        double position = -99.0;
        void* data = nullptr;
        SCOPED_TRACE(k.from);
        ASSERT_EQ(set->GetCallback(k.from, k.flags, &position, &data), S_OK);
        EXPECT_NEAR(position, k.position, 1e-6);
        EXPECT_EQ(data, k.data);
    }
    // Both outputs are optional.
    EXPECT_EQ(set->GetCallback(0.0, 0, nullptr, nullptr), S_OK);
}

TEST(ModelAnimationSet, SetWithoutCallbackKeysFindsNone)
{
    auto source = MakeSet(1.0, D3DXPLAY_LOOP, {Moving("x", {{0, 0}, {1, 1}})});
    auto set = Convert(source.get());
    double position = 0.0;
    EXPECT_EQ(set->GetCallback(0.0, 0, &position, nullptr), D3DERR_NOTFOUND);
}
