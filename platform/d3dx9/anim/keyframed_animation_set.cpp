// The keyframed animation set: per-animation scale, rotation and translation keys in ticks, and
// callback keys, sampled by time with linear and spherical interpolation.
#include "platform/d3d9/com_object.h"
#include "platform/d3dx9/d3dx9anim_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{

struct KeyframedAnimation
{
    std::string name;
    std::vector<D3DXKEY_VECTOR3> scaleKeys;
    std::vector<D3DXKEY_QUATERNION> rotationKeys;
    std::vector<D3DXKEY_VECTOR3> translationKeys;
};

// A callback key placed on the playing cycle: ping-pong sets visit their keys forward and then
// backward, so their cycle holds the keys twice.
struct CycleCallback
{
    double time;
    LPVOID data;
};

template <typename Key> bool TimesAreFinite(const Key* keys, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        if (!std::isfinite(keys[i].Time)) return false;
    return true;
}

template <typename Key> std::vector<Key> SortedCopy(const Key* keys, UINT count)
{
    std::vector<Key> copy(keys, keys + count);
    std::stable_sort(copy.begin(), copy.end(),
                     [](const Key& a, const Key& b) { return a.Time < b.Time; });
    return copy;
}

template <typename Key> float LastTime(const std::vector<Key>& keys)
{
    return keys.empty() ? 0.0f : keys.back().Time;
}

// The pair of keys around tick t and the share of the second one. Before the first key and after
// the last one the nearest key holds (second = first); keys sharing a time are stepped over, so
// the divisor is never 0.
template <typename Key>
void FindKeys(const std::vector<Key>& keys, double t, size_t* first, size_t* second, float* share)
{
    *share = 0.0f;
    if (t <= keys.front().Time)
    {
        *first = *second = 0;
        return;
    }
    if (t >= keys.back().Time)
    {
        *first = *second = keys.size() - 1;
        return;
    }
    const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                       [](double time, const Key& key) { return time < key.Time; });
    *second = static_cast<size_t>(next - keys.begin());
    *first = *second - 1;
    const double t0 = keys[*first].Time, t1 = keys[*second].Time;
    *share = static_cast<float>(std::clamp((t - t0) / (t1 - t0), 0.0, 1.0));
}

D3DXVECTOR3 SampleVector(const std::vector<D3DXKEY_VECTOR3>& keys, double t)
{
    size_t first, second;
    float share;
    FindKeys(keys, t, &first, &second, &share);
    D3DXVECTOR3 value;
    D3DXVec3Lerp(&value, &keys[first].Value, &keys[second].Value, share);
    return value;
}

// Rotations are the conjugates of the stored keys (row-vector convention of the .x file).
D3DXQUATERNION SampleRotation(const std::vector<D3DXKEY_QUATERNION>& keys, double t)
{
    size_t first, second;
    float share;
    FindKeys(keys, t, &first, &second, &share);
    D3DXQUATERNION a, b, value;
    D3DXQuaternionConjugate(&a, &keys[first].Value);
    D3DXQuaternionConjugate(&b, &keys[second].Value);
    D3DXQuaternionSlerp(&value, &a, &b, share);
    return value;
}

class KeyframedAnimationSet final : public d3d9::ComObject<ID3DXKeyframedAnimationSet>
{
public:
    KeyframedAnimationSet(LPCSTR name, double ticksPerSecond, D3DXPLAYBACK_TYPE playback,
                          UINT maxAnimations, std::vector<D3DXKEY_CALLBACK> callbackKeys)
        : hasName(name != nullptr), name(name ? name : ""), ticksPerSecond(ticksPerSecond),
          playback(playback), maxAnimations(maxAnimations), callbackKeys(std::move(callbackKeys))
    {
        UpdatePeriod();
    }

    // IUnknown; the reference count is ComObject's.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, object,
                     {&IID_IUnknown, &IID_ID3DXAnimationSet, &IID_ID3DXKeyframedAnimationSet});
    }

    // ID3DXAnimationSet.
    LPCSTR GetName() override { return hasName ? name.c_str() : nullptr; }
    double GetPeriod() override { return period; }
    double GetPeriodicPosition(double position) override;
    UINT GetNumAnimations() override { return static_cast<UINT>(animations.size()); }
    HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* out) override
    {
        if (!out || index >= animations.size()) return D3DERR_INVALIDCALL;
        *out = animations[index].name.c_str();
        return S_OK;
    }
    HRESULT GetAnimationIndexByName(LPCSTR animationName, UINT* index) override
    {
        if (!animationName || !index) return D3DERR_INVALIDCALL;
        for (size_t i = 0; i < animations.size(); ++i)
        {
            if (animations[i].name == animationName)
            {
                *index = static_cast<UINT>(i);
                return S_OK;
            }
        }
        return D3DERR_NOTFOUND;
    }
    HRESULT GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale,
                   D3DXQUATERNION* rotation, D3DXVECTOR3* translation) override;
    HRESULT GetCallback(double position, DWORD flags, double* callbackPosition,
                        LPVOID* callbackData) override;

    // ID3DXKeyframedAnimationSet.
    D3DXPLAYBACK_TYPE GetPlaybackType() override { return playback; }
    double GetSourceTicksPerSecond() override { return ticksPerSecond; }
    UINT GetNumScaleKeys(UINT animation) override
    {
        return animation < animations.size() ? Count(animations[animation].scaleKeys) : 0;
    }
    HRESULT GetScaleKeys(UINT animation, LPD3DXKEY_VECTOR3 keys) override
    {
        if (animation >= animations.size()) return D3DERR_INVALIDCALL;
        return CopyOut(animations[animation].scaleKeys, keys);
    }
    UINT GetNumRotationKeys(UINT animation) override
    {
        return animation < animations.size() ? Count(animations[animation].rotationKeys) : 0;
    }
    HRESULT GetRotationKeys(UINT animation, LPD3DXKEY_QUATERNION keys) override
    {
        if (animation >= animations.size()) return D3DERR_INVALIDCALL;
        return CopyOut(animations[animation].rotationKeys, keys);
    }
    UINT GetNumTranslationKeys(UINT animation) override
    {
        return animation < animations.size() ? Count(animations[animation].translationKeys) : 0;
    }
    HRESULT GetTranslationKeys(UINT animation, LPD3DXKEY_VECTOR3 keys) override
    {
        if (animation >= animations.size()) return D3DERR_INVALIDCALL;
        return CopyOut(animations[animation].translationKeys, keys);
    }
    UINT GetNumCallbackKeys() override { return Count(callbackKeys); }
    HRESULT GetCallbackKeys(LPD3DXKEY_CALLBACK keys) override
    {
        return CopyOut(callbackKeys, keys);
    }

    HRESULT RegisterAnimationSRTKeys(LPCSTR animationName, UINT numScaleKeys, UINT numRotationKeys,
                                     UINT numTranslationKeys, const D3DXKEY_VECTOR3* scaleKeys,
                                     const D3DXKEY_QUATERNION* rotationKeys,
                                     const D3DXKEY_VECTOR3* translationKeys,
                                     DWORD* animationIndex) override;
    HRESULT UnregisterAnimation(UINT index) override
    {
        if (index >= animations.size()) return D3DERR_INVALIDCALL;
        animations.erase(animations.begin() + index);
        UpdatePeriod();
        BuildCallbackCycle();
        return S_OK;
    }

    // Reserves the callback cycle and places the keys on it; called once, after construction.
    void PrepareCallbackCycle()
    {
        callbackCycle.reserve(2 * callbackKeys.size());
        BuildCallbackCycle();
    }

private:
    ~KeyframedAnimationSet() override = default;

    template <typename Key> static UINT Count(const std::vector<Key>& keys)
    {
        return static_cast<UINT>(keys.size());
    }
    template <typename Key> static HRESULT CopyOut(const std::vector<Key>& keys, Key* out)
    {
        if (!out) return D3DERR_INVALIDCALL;
        std::copy(keys.begin(), keys.end(), out);
        return S_OK;
    }

    // Places the callback keys on the playing cycle, whose length follows the period.
    void BuildCallbackCycle();

    // The period ends at the last key of any kind.
    void UpdatePeriod()
    {
        float last = LastTime(callbackKeys);
        for (const KeyframedAnimation& animation : animations)
            last = std::max({last, LastTime(animation.scaleKeys), LastTime(animation.rotationKeys),
                             LastTime(animation.translationKeys)});
        period = std::max(0.0, static_cast<double>(last) / ticksPerSecond);
    }

    bool hasName;
    std::string name;
    double ticksPerSecond;
    D3DXPLAYBACK_TYPE playback;
    UINT maxAnimations;
    std::vector<KeyframedAnimation> animations;
    std::vector<D3DXKEY_CALLBACK> callbackKeys;
    // Callback keys in the order one cycle meets them, with the cycle's length, both in ticks;
    // a cycle of 0 means the keys are met once, at their own times.
    std::vector<CycleCallback> callbackCycle;
    double callbackCycleTicks = 0.0;
    double period = 0.0;
};

double KeyframedAnimationSet::GetPeriodicPosition(double position)
{
    if (period <= 0.0 || !std::isfinite(position)) return 0.0;
    switch (playback)
    {
    case D3DXPLAY_ONCE:
        return std::clamp(position, 0.0, period);
    case D3DXPLAY_PINGPONG:
    {
        // Forward over the first period of each cycle of two, backward over the second.
        const double cycle = 2.0 * period;
        double within = std::fmod(position, cycle);
        if (within < 0.0) within += cycle;
        return within > period ? cycle - within : within;
    }
    case D3DXPLAY_LOOP:
    default:
    {
        double within = std::fmod(position, period);
        if (within < 0.0) within += period;
        return within >= period ? 0.0 : within;
    }
    }
}

HRESULT KeyframedAnimationSet::GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale,
                                      D3DXQUATERNION* rotation, D3DXVECTOR3* translation)
{
    if (animation >= animations.size() || !scale || !rotation || !translation)
        return D3DERR_INVALIDCALL;
    const KeyframedAnimation& keys = animations[animation];
    const double t = std::isfinite(periodicPosition) ? periodicPosition * ticksPerSecond : 0.0;

    // Kinds without keys keep the identity.
    *scale = keys.scaleKeys.empty() ? D3DXVECTOR3(1, 1, 1) : SampleVector(keys.scaleKeys, t);
    *rotation = keys.rotationKeys.empty() ? D3DXQUATERNION(0, 0, 0, 1)
                                          : SampleRotation(keys.rotationKeys, t);
    *translation =
        keys.translationKeys.empty() ? D3DXVECTOR3(0, 0, 0) : SampleVector(keys.translationKeys, t);
    return S_OK;
}

void KeyframedAnimationSet::BuildCallbackCycle()
{
    // The storage was reserved at creation for two passes over the keys: nothing allocates here.
    const double periodTicks = period * ticksPerSecond;
    callbackCycle.clear();
    callbackCycleTicks = playback == D3DXPLAY_ONCE || periodTicks <= 0.0 ? 0.0
                         : playback == D3DXPLAY_PINGPONG                 ? 2.0 * periodTicks
                                                                         : periodTicks;
    for (const D3DXKEY_CALLBACK& key : callbackKeys)
    {
        double time = key.Time;
        if (playback == D3DXPLAY_LOOP && callbackCycleTicks > 0.0)
        {
            // A key at the end of the period is met where the next loop starts.
            time -= std::floor(time / callbackCycleTicks) * callbackCycleTicks;
            if (time >= callbackCycleTicks) time = 0.0;
        }
        else if (playback == D3DXPLAY_PINGPONG)
            time = std::max(time, 0.0);
        callbackCycle.push_back({time, key.pCallbackData});
    }

    // The way back of a ping-pong cycle meets the inner keys again in reverse order; keys on the
    // turning points are met once.
    if (playback == D3DXPLAY_PINGPONG && callbackCycleTicks > 0.0)
    {
        for (size_t i = callbackKeys.size(); i-- > 0;)
        {
            const double time = callbackKeys[i].Time;
            if (time > 0.0 && time < periodTicks)
                callbackCycle.push_back({2.0 * periodTicks - time, callbackKeys[i].pCallbackData});
        }
    }

    // Keep the cycle in time order (stable: keys sharing a time keep their order).
    for (size_t i = 1; i < callbackCycle.size(); ++i)
        for (size_t j = i; j > 0 && callbackCycle[j].time < callbackCycle[j - 1].time; --j)
            std::swap(callbackCycle[j], callbackCycle[j - 1]);
}

HRESULT KeyframedAnimationSet::GetCallback(double position, DWORD flags, double* callbackPosition,
                                           LPVOID* callbackData)
{
    if (callbackCycle.empty() || !std::isfinite(position)) return D3DERR_NOTFOUND;
    const bool excluding = (flags & D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION) != 0;
    const bool behind = (flags & D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION) != 0;

    // Split the position into the start of its cycle and the offset within it, in ticks. Keys
    // within a rounding error of the offset count as on it, so that searching again from a
    // returned position moves on.
    const double ticks = position * ticksPerSecond;
    const double cycle = callbackCycleTicks;
    double base = cycle > 0.0 ? std::floor(ticks / cycle) * cycle : 0.0;
    const double offset = ticks - base;
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(ticks));

    const size_t count = callbackCycle.size();
    size_t found = count;
    if (!behind)
    {
        for (size_t i = 0; i < count && found == count; ++i)
        {
            const double time = callbackCycle[i].time;
            if (excluding ? time > offset + tolerance : time >= offset - tolerance) found = i;
        }
        if (found == count)
        {
            if (cycle <= 0.0) return D3DERR_NOTFOUND;
            found = 0;
            base += cycle;
        }
    }
    else
    {
        for (size_t i = count; i-- > 0 && found == count;)
        {
            const double time = callbackCycle[i].time;
            if (excluding ? time < offset - tolerance : time <= offset + tolerance) found = i;
        }
        if (found == count)
        {
            if (cycle <= 0.0) return D3DERR_NOTFOUND;
            found = count - 1;
            base -= cycle;
        }
    }

    if (callbackPosition) *callbackPosition = (callbackCycle[found].time + base) / ticksPerSecond;
    if (callbackData) *callbackData = callbackCycle[found].data;
    return S_OK;
}

HRESULT KeyframedAnimationSet::RegisterAnimationSRTKeys(
    LPCSTR animationName, UINT numScaleKeys, UINT numRotationKeys, UINT numTranslationKeys,
    const D3DXKEY_VECTOR3* scaleKeys, const D3DXKEY_QUATERNION* rotationKeys,
    const D3DXKEY_VECTOR3* translationKeys, DWORD* animationIndex)
{
    if (!animationName || animations.size() >= maxAnimations) return D3DERR_INVALIDCALL;
    if ((numScaleKeys && !scaleKeys) || (numRotationKeys && !rotationKeys) ||
        (numTranslationKeys && !translationKeys))
        return D3DERR_INVALIDCALL;
    if (!TimesAreFinite(scaleKeys, numScaleKeys) ||
        !TimesAreFinite(rotationKeys, numRotationKeys) ||
        !TimesAreFinite(translationKeys, numTranslationKeys))
        return D3DERR_INVALIDCALL;
    UINT existing;
    if (GetAnimationIndexByName(animationName, &existing) == S_OK) return D3DERR_INVALIDCALL;

    try
    {
        KeyframedAnimation animation;
        animation.name = animationName;
        animation.scaleKeys = SortedCopy(scaleKeys, numScaleKeys);
        animation.rotationKeys = SortedCopy(rotationKeys, numRotationKeys);
        animation.translationKeys = SortedCopy(translationKeys, numTranslationKeys);
        animations.push_back(std::move(animation));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    if (animationIndex) *animationIndex = static_cast<DWORD>(animations.size() - 1);

    // A longer animation lengthens the cycle on which the callback keys lie.
    UpdatePeriod();
    BuildCallbackCycle();
    return S_OK;
}

} // namespace

HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR name, double ticksPerSecond,
                                        D3DXPLAYBACK_TYPE playback, UINT numAnimations,
                                        UINT numCallbackKeys, const D3DXKEY_CALLBACK* callbackKeys,
                                        LPD3DXKEYFRAMEDANIMATIONSET* animationSet)
{
    if (!animationSet) return D3DERR_INVALIDCALL;
    *animationSet = nullptr;
    if (!std::isfinite(ticksPerSecond) || ticksPerSecond <= 0.0) return D3DERR_INVALIDCALL;
    if (playback != D3DXPLAY_LOOP && playback != D3DXPLAY_ONCE && playback != D3DXPLAY_PINGPONG)
        return D3DERR_INVALIDCALL;
    if (numCallbackKeys && !callbackKeys) return D3DERR_INVALIDCALL;
    if (!TimesAreFinite(callbackKeys, numCallbackKeys)) return D3DERR_INVALIDCALL;

    try
    {
        auto* set = new KeyframedAnimationSet(name, ticksPerSecond, playback, numAnimations,
                                              SortedCopy(callbackKeys, numCallbackKeys));
        try
        {
            set->PrepareCallbackCycle();
        }
        catch (const std::bad_alloc&)
        {
            set->Release();
            return E_OUTOFMEMORY;
        }
        *animationSet = set;
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
}
