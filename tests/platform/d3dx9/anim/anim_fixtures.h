// Small keyframed sets for the animation tests, owned through a releasing pointer.
#pragma once

#include "platform/d3dx9/d3dx9anim_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// unique_ptr does not call its deleter for a null pointer, so no null check is needed here.
struct ReleaseInterface
{
    void operator()(IUnknown* object) const { object->Release(); }
};
// Takes over the reference a create call hands out and adds none of its own. Use get() to lend the
// object and do not call Release on it as well.
template <typename T> using ComPtr = std::unique_ptr<T, ReleaseInterface>;

// One animation's keys, in ticks.
struct AnimationKeysFixture
{
    // Not copied here, so the text must live at least until MakeSet has registered the keys.
    const char* name;
    std::vector<D3DXKEY_VECTOR3> scale;
    std::vector<D3DXKEY_QUATERNION> rotation;
    std::vector<D3DXKEY_VECTOR3> translation;
};

// Creates the set with room for exactly the given animations, then registers their keys in list
// order, which needs the set to exist first. The returned pointer owns the creation reference.
inline ComPtr<ID3DXKeyframedAnimationSet>
MakeSet(double ticksPerSecond, D3DXPLAYBACK_TYPE playback,
        const std::vector<AnimationKeysFixture>& animations,
        const std::vector<D3DXKEY_CALLBACK>& callbacks = {}, const char* name = "set")
{
    ID3DXKeyframedAnimationSet* set = nullptr;
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet(name, ticksPerSecond, playback,
                                              static_cast<UINT>(animations.size()),
                                              static_cast<UINT>(callbacks.size()),
                                              callbacks.empty() ? nullptr : callbacks.data(), &set),
              S_OK);
    for (const AnimationKeysFixture& a : animations)
    {
        EXPECT_EQ(set->RegisterAnimationSRTKeys(
                      a.name, static_cast<UINT>(a.scale.size()),
                      static_cast<UINT>(a.rotation.size()), static_cast<UINT>(a.translation.size()),
                      a.scale.data(), a.rotation.data(), a.translation.data(), nullptr),
                  S_OK);
    }
    return ComPtr<ID3DXKeyframedAnimationSet>(set);
}

// An animation that only moves, from translation keys {time, x}.
inline AnimationKeysFixture Moving(const char* name, std::vector<std::pair<float, float>> keys)
{
    // Scale and rotation keep no keys, so they are registered with a count of 0. Times are ticks:
    // at 10 ticks per second, {10, 10} is x = 10 after one second.
    AnimationKeysFixture a{name, {}, {}, {}};
    for (auto [time, x] : keys)
        a.translation.push_back({time, D3DXVECTOR3(x, 0, 0)});
    return a;
}
