// The model's animation set: keys copied from a keyframed set, sampled by a resumable forward scan.
#include "model/model_animation_set.h"

#include <cmath>
#include <cstdint>
#include <new>

namespace
{

// The pair of keys around tick t, searched from `last` on: the index of the first key and the
// share of the second. A t before the key the scan starts at (a reset scan before the first key)
// leaves the scan where it is and yields the last key, so the scan still finds the later keys
// of the same loop; a t after the last key parks the scan on the last key.
template <typename Key>
bool FindInterval(const std::vector<Key>& keys, UINT& last, double t, UINT* first, float* share)
{
    const UINT count = static_cast<UINT>(keys.size());
    if (last >= count) last = 0;
    for (UINT i = last; i + 1 < count; ++i)
    {
        const double t0 = keys[i].Time, t1 = keys[i + 1].Time;
        if (t0 <= t && t1 >= t)
        {
            last = i;
            *first = i;
            // Two keys at one time: the later key holds.
            *share = t1 > t0 ? static_cast<float>((t - t0) / (t1 - t0)) : 1.0f;
            return true;
        }
    }
    if (!(t < keys[last].Time)) last = count - 1;
    return false;
}

// A track's value at tick t: between the keys around t, else the last key's. `valueOf` reads a
// key's value, `blend` goes from one value to the next by a share.
template <typename Key, typename ValueOf, typename Blend>
auto SampleTrack(const std::vector<Key>& keys, UINT& last, double t, ValueOf valueOf, Blend blend)
{
    UINT i = 0;
    float s = 0.0f;
    if (!FindInterval(keys, last, t, &i, &s)) return valueOf(keys.back());
    return blend(valueOf(keys[i]), valueOf(keys[i + 1]), s);
}

D3DXVECTOR3 VectorOf(const D3DXKEY_VECTOR3& key)
{
    return key.Value;
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float s)
{
    return D3DXVECTOR3(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z));
}

// Rotation keys are used conjugated: x, y and z negated.
D3DXQUATERNION ConjugateOf(const D3DXKEY_QUATERNION& key)
{
    return D3DXQUATERNION(-key.Value.x, -key.Value.y, -key.Value.z, key.Value.w);
}

// Between nearly equal keys the slerp blends linearly; the result is made unit again so the
// frame turns without shrinking.
D3DXQUATERNION Slerp(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float s)
{
    D3DXQUATERNION value;
    D3DXQuaternionSlerp(&value, &a, &b, s);
    const float length = std::sqrt(D3DXQuaternionDot(&value, &value));
    if (length > 0.0f && std::isfinite(length))
        value =
            D3DXQUATERNION(value.x / length, value.y / length, value.z / length, value.w / length);
    return value;
}

[[noreturn]] void Fail(HRESULT result)
{
    throw static_cast<std::int32_t>(result);
}

// Releases a borrowed interface when the scope ends, also when construction throws.
struct ReleaseOnExit
{
    IUnknown* object;
    ~ReleaseOnExit()
    {
        if (object) object->Release();
    }
};

} // namespace

HRESULT AnimationKeys::LoadFrom(ID3DXKeyframedAnimationSet* set, UINT index)
{
    if (!set || index >= set->GetNumAnimations()) return D3DERR_INVALIDCALL;
    LPCSTR animationName = nullptr;
    const HRESULT named = set->GetAnimationNameByIndex(index, &animationName);
    if (FAILED(named)) return named;
    try
    {
        name = animationName ? animationName : "";
        ticksPerSecond = set->GetSourceTicksPerSecond();
        scaleKeyCount = set->GetNumScaleKeys(index);
        rotationKeyCount = set->GetNumRotationKeys(index);
        translationKeyCount = set->GetNumTranslationKeys(index);
        scaleKeys.resize(scaleKeyCount);
        rotationKeys.resize(rotationKeyCount);
        translationKeys.resize(translationKeyCount);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }

    HRESULT result = S_OK;
    if (scaleKeyCount > 0) result = set->GetScaleKeys(index, scaleKeys.data());
    if (SUCCEEDED(result) && rotationKeyCount > 0)
        result = set->GetRotationKeys(index, rotationKeys.data());
    if (SUCCEEDED(result) && translationKeyCount > 0)
        result = set->GetTranslationKeys(index, translationKeys.data());
    return FAILED(result) ? result : S_OK;
}

HRESULT AnimationKeys::Sample(double position, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                              D3DXVECTOR3* translation)
{
    if (!scale || !rotation || !translation) return D3DERR_INVALIDCALL;
    *scale = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    *rotation = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
    *translation = D3DXVECTOR3(0.0f, 0.0f, 0.0f);

    // A step back (the next loop) restarts every scan from the first key.
    if (!std::isfinite(position)) position = 0.0;
    if (position < lastPosition)
    {
        lastScaleKey = 0;
        lastRotationKey = 0;
        lastTranslationKey = 0;
    }
    lastPosition = position;
    double t = position * ticksPerSecond;
    if (!std::isfinite(t)) t = 0.0;

    if (!scaleKeys.empty()) *scale = SampleTrack(scaleKeys, lastScaleKey, t, VectorOf, Lerp);
    if (!rotationKeys.empty())
        *rotation = SampleTrack(rotationKeys, lastRotationKey, t, ConjugateOf, Slerp);
    if (!translationKeys.empty())
        *translation = SampleTrack(translationKeys, lastTranslationKey, t, VectorOf, Lerp);
    return S_OK;
}

ModelAnimationSet::ModelAnimationSet(ID3DXAnimationSet* source)
{
    if (!source) Fail(D3DERR_INVALIDCALL);
    ID3DXKeyframedAnimationSet* keyframed = nullptr;
    const HRESULT answered = source->QueryInterface(IID_ID3DXKeyframedAnimationSet,
                                                    reinterpret_cast<void**>(&keyframed));
    if (FAILED(answered)) Fail(answered);
    if (!keyframed) Fail(E_NOINTERFACE);
    ReleaseOnExit release{keyframed};

    try
    {
        const LPCSTR sourceName = keyframed->GetName();
        hasName = sourceName != nullptr;
        if (sourceName) name = sourceName;
        period = keyframed->GetPeriod();
        ticksPerSecond = keyframed->GetSourceTicksPerSecond();

        // Callback keys, in the source's (ascending) order.
        callbackKeyCount = keyframed->GetNumCallbackKeys();
        if (callbackKeyCount > 0)
        {
            callbackKeys.resize(callbackKeyCount);
            const HRESULT copied = keyframed->GetCallbackKeys(callbackKeys.data());
            if (FAILED(copied)) Fail(copied);
        }

        // One AnimationKeys per animation, in order.
        animationCount = keyframed->GetNumAnimations();
        animations.resize(animationCount);
        for (UINT i = 0; i < animationCount; ++i)
        {
            const HRESULT loaded = animations[i].LoadFrom(keyframed, i);
            if (FAILED(loaded)) Fail(loaded);
        }
    }
    catch (const std::bad_alloc&)
    {
        Fail(E_OUTOFMEMORY);
    }
}

HRESULT ModelAnimationSet::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object, {&IID_IUnknown, &IID_ID3DXAnimationSet, &IID_ModelAnimationSet});
}

LPCSTR ModelAnimationSet::GetName()
{
    return hasName ? name.c_str() : nullptr;
}

double ModelAnimationSet::GetPeriod()
{
    return period;
}

double ModelAnimationSet::GetPeriodicPosition(double position)
{
    // A set of one pose (every key at time 0) stays at position 0.
    if (!(period > 0.0) || !std::isfinite(period) || !std::isfinite(position)) return 0.0;
    double within = std::fmod(position, period);
    if (within < 0.0) within += period;
    return within >= period ? 0.0 : within;
}

UINT ModelAnimationSet::GetNumAnimations()
{
    return animationCount;
}

HRESULT ModelAnimationSet::GetAnimationNameByIndex(UINT index, LPCSTR* out)
{
    if (!out || index >= animationCount) return D3DERR_INVALIDCALL;
    *out = animations[index].name.c_str();
    return S_OK;
}

HRESULT ModelAnimationSet::GetAnimationIndexByName(LPCSTR animationName, UINT* index)
{
    if (!animationName || !index) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < animationCount; ++i)
    {
        if (animations[i].name == animationName)
        {
            *index = i;
            return S_OK;
        }
    }
    return D3DERR_NOTFOUND;
}

HRESULT ModelAnimationSet::GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale,
                                  D3DXQUATERNION* rotation, D3DXVECTOR3* translation)
{
    if (animation >= animationCount) return D3DERR_INVALIDCALL;
    return animations[animation].Sample(periodicPosition, scale, rotation, translation);
}

HRESULT ModelAnimationSet::GetCallback(double position, DWORD flags, double* callbackPosition,
                                       LPVOID* callbackData)
{
    if (callbackKeyCount == 0 || !std::isfinite(position)) return D3DERR_NOTFOUND;
    if (!(ticksPerSecond > 0.0) || !std::isfinite(ticksPerSecond)) return D3DERR_NOTFOUND;

    // Split the position into the start of its loop and the offset within it, in ticks. A set
    // of one pose does not loop: its keys lie once, at their own times.
    const bool loops = period > 0.0 && std::isfinite(period);
    const double ticks = position * ticksPerSecond;
    const double loop = loops ? period * ticksPerSecond : 0.0;
    const double base = loops ? std::floor(position / period) * loop : 0.0;
    const double p = ticks - base;
    double start = base;

    const UINT last = callbackKeyCount - 1;
    UINT k = 0;
    if (!(flags & D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION))
    {
        // Forward: the first key at or after p, else the first key of the next loop.
        k = callbackKeyCount;
        for (UINT i = 0; i < callbackKeyCount && k == callbackKeyCount; ++i)
            if (callbackKeys[i].Time >= p) k = i;
        bool wrapped = k == callbackKeyCount;
        if (wrapped) k = 0;
        if (!wrapped && (flags & D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION) &&
            callbackKeys[k].Time == p)
        {
            ++k;
            if (k > last)
            {
                k = 0;
                wrapped = true;
            }
        }
        if (wrapped)
        {
            if (!loops) return D3DERR_NOTFOUND;
            start += loop;
        }
    }
    else
    {
        // Backward: the last key at or before p, else the last key of the previous loop.
        bool wrapped = true;
        for (UINT i = callbackKeyCount; i-- > 0 && wrapped;)
        {
            if (callbackKeys[i].Time <= p)
            {
                k = i;
                wrapped = false;
            }
        }
        if (wrapped) k = last;
        if (!wrapped && (flags & D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION) &&
            callbackKeys[k].Time == p)
        {
            if (k == 0)
            {
                k = last;
                wrapped = true;
            }
            else
                --k;
        }
        if (wrapped)
        {
            if (!loops) return D3DERR_NOTFOUND;
            start -= loop;
        }
    }

    if (callbackPosition) *callbackPosition = (callbackKeys[k].Time + start) / ticksPerSecond;
    if (callbackData) *callbackData = callbackKeys[k].pCallbackData;
    return S_OK;
}
