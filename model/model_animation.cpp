// Animating a model: the controller's capacities and hand-over, time, the world matrix and the
// frames' combined matrices, callback keys added after loading and their release, and the
// conversion of the controller's sets into the model's own.
#include "model/animated_model.h"

#include "model/model_animation_set.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace
{

// Moves a model through time and keeps its frame tree and animation controller in step. The
// controller writes the frames' local matrices as time advances, and UpdateFrameMatrices then
// multiplies them down the tree, from worldMatrix into each combinedMatrix. Changes to the sets
// follow one path: TakeAnimationSets empties the controller into an array, entries are swapped for
// rebuilt or converted sets, and ReturnAnimationSets registers them again and frees the array.
// AddCallbackKeys has to run before ConvertAnimationSets, because a converted set no longer
// answers the keyframed interface that adding keys needs.
ModelFrame* AsFrame(D3DXFRAME* frame)
{
    return static_cast<ModelFrame*>(frame);
}

// Bounds the release walk over a set the model does not know, whose search might not move on.
constexpr int kMaxCallbackWalk = 1 << 20;

// The answer carries a reference of its own, which the caller has to release; null means the
// object does not offer the interface.
template <typename T> T* QueryAs(IUnknown* object, REFIID iid)
{
    T* answer = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&answer)))) return nullptr;
    return answer;
}

// Callback data is treated as a COM object, so a provider has to store IUnknown pointers or null
// in its keys.
void ReleaseData(LPVOID data)
{
    if (data) static_cast<IUnknown*>(data)->Release();
}

void ReleaseKeyData(const D3DXKEY_CALLBACK* keys, UINT count)
{
    for (UINT i = 0; i < count; ++i)
        ReleaseData(keys[i].pCallbackData);
}

// Releases the data of every callback key of one set once.
void ReleaseSetCallbackData(ID3DXAnimationSet* set)
{
    // The model's own sets and keyframed sets hand out their keys: each is visited once, also
    // keys that share a time or lie on the end of the period.
    if (auto* own = QueryAs<ModelAnimationSet>(set, IID_ModelAnimationSet))
    {
        // A converted set does not answer the keyframed interface, so without this branch it would
        // fall through to the search walk below.
        for (const D3DXKEY_CALLBACK& key : own->callbackKeys)
            ReleaseData(key.pCallbackData);
        own->Release();
        return;
    }
    if (auto* keyframed = QueryAs<ID3DXKeyframedAnimationSet>(set, IID_ID3DXKeyframedAnimationSet))
    {
        std::vector<D3DXKEY_CALLBACK> keys;
        try
        {
            keys.resize(keyframed->GetNumCallbackKeys());
        }
        catch (const std::bad_alloc&)
        {
            keys.clear();
        }
        if (!keys.empty() && SUCCEEDED(keyframed->GetCallbackKeys(keys.data())))
            for (const D3DXKEY_CALLBACK& key : keys)
                ReleaseData(key.pCallbackData);
        keyframed->Release();
        return;
    }

    // Any other set: walk one period by its callback search.
    const double period = set->GetPeriod();
    double position = 0.0;
    LPVOID data = nullptr;
    // Flags of 0 search forward with the start included, so a key at time 0 is found too. For a
    // looping set with a period of 2 s and keys at 0.5 and 1.5, the walk releases both, then gets
    // 2.5 from the next loop and stops.
    HRESULT found = set->GetCallback(0.0, 0, &position, &data);
    for (int step = 0; SUCCEEDED(found) && position < period && step < kMaxCallbackWalk; ++step)
    {
        ReleaseData(data);
        const double from = position;
        found = set->GetCallback(from, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, &position,
                                 &data);
        // A search that stays in place would have the same data released again, so the walk ends
        // before the next release. The negated comparison also stops on a NaN position.
        if (SUCCEEDED(found) && !(position > from)) break;
    }
}

// Moves every animation's keys to the rebuilt set; false at the first failure.
bool CopyAnimationKeys(ID3DXKeyframedAnimationSet* from, ID3DXKeyframedAnimationSet* to)
{
    const UINT animations = from->GetNumAnimations();
    for (UINT j = 0; j < animations; ++j)
    {
        LPCSTR name = nullptr;
        if (FAILED(from->GetAnimationNameByIndex(j, &name))) return false;
        std::vector<D3DXKEY_VECTOR3> scale, translation;
        std::vector<D3DXKEY_QUATERNION> rotation;
        try
        {
            scale.resize(from->GetNumScaleKeys(j));
            rotation.resize(from->GetNumRotationKeys(j));
            translation.resize(from->GetNumTranslationKeys(j));
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        // A kind without keys skips its getter and is registered with a count of zero. The chain
        // stops at the first failure, so an animation whose keys could not be read is not
        // registered.
        const bool copied =
            (scale.empty() || SUCCEEDED(from->GetScaleKeys(j, scale.data()))) &&
            (rotation.empty() || SUCCEEDED(from->GetRotationKeys(j, rotation.data()))) &&
            (translation.empty() || SUCCEEDED(from->GetTranslationKeys(j, translation.data()))) &&
            SUCCEEDED(to->RegisterAnimationSRTKeys(
                name, static_cast<UINT>(scale.size()), static_cast<UINT>(rotation.size()),
                static_cast<UINT>(translation.size()), scale.data(), rotation.data(),
                translation.data(), nullptr));
        if (!copied) return false;
    }
    return true;
}

// The set rebuilt with the callback keys the provider gives it (at most maxKeys, written to
// `keys`), or none when it gives none or the set cannot be rebuilt. Keys no set adopted have
// their data released.
ID3DXKeyframedAnimationSet* WithCallbackKeys(ID3DXKeyframedAnimationSet* keyframed,
                                             const ModelCallback& provider, LPCSTR filePath,
                                             D3DXKEY_CALLBACK* keys, UINT maxKeys)
{
    auto provide = reinterpret_cast<CallbackKeyProviderFunction>(provider.function);
    UINT written = provide(provider.userData, filePath, keyframed, keys);
    if (written > maxKeys) written = maxKeys;
    if (written == 0) return nullptr;
    ID3DXKeyframedAnimationSet* rebuilt = nullptr;
    // A keyframed set gets its callback keys at creation, so adding some means building a new set
    // with the same name, tick rate, playback type and animation count, and then copying the
    // animations over.
    if (FAILED(D3DXCreateKeyframedAnimationSet(
            keyframed->GetName(), keyframed->GetSourceTicksPerSecond(),
            keyframed->GetPlaybackType(), keyframed->GetNumAnimations(), written, keys, &rebuilt)))
    {
        ReleaseKeyData(keys, written);
        return nullptr;
    }
    if (CopyAnimationKeys(keyframed, rebuilt)) return rebuilt;
    // the first failure keeps the old set
    rebuilt->Release();
    ReleaseKeyData(keys, written);
    return nullptr;
}

} // namespace

// A null matrix stands for the identity. With update false the frames keep their old combined
// matrices until a later update.
void AnimatedModel::SetWorldMatrix(const D3DXMATRIX* matrix, bool update)
{
    if (matrix)
        worldMatrix = *matrix;
    else
        D3DXMatrixIdentity(&worldMatrix);
    if (rootFrame && update) UpdateFrameMatrices(rootFrame, &worldMatrix);
}

void AnimatedModel::ResetTime(bool update)
{
    // Without a frame tree the controller is left alone too, so its time does not change.
    if (!rootFrame) return;
    if (animationController) animationController->ResetTime();
    if (update) UpdateFrameMatrices(rootFrame, &worldMatrix);
}

void AnimatedModel::AdvanceTime(double seconds, bool update, ID3DXAnimationCallbackHandler* handler)
{
    if (!rootFrame) return;
    // The controller writes the local matrices that the combined ones are built from, so it goes
    // first; in the other order the frames would lag one step behind.
    if (animationController) animationController->AdvanceTime(seconds, handler);
    if (update) UpdateFrameMatrices(rootFrame, &worldMatrix);
}

// Vectors are rows, so the local matrix stands on the left: a child C of root R in world W gets C
// * R * W. A null parent makes the local matrix the combined one.
void AnimatedModel::UpdateFrameMatrices(ModelFrame* frame, const D3DXMATRIX* parent)
{
    // Siblings share the parent; the depth of the recursion is the tree's.
    for (; frame; frame = AsFrame(frame->pFrameSibling))
    {
        if (parent)
            D3DXMatrixMultiply(&frame->combinedMatrix, &frame->TransformationMatrix, parent);
        else
            frame->combinedMatrix = frame->TransformationMatrix;
        // The children read the combined matrix just written, so they must come after it.
        if (frame->pFrameFirstChild)
            UpdateFrameMatrices(AsFrame(frame->pFrameFirstChild), &frame->combinedMatrix);
        for (auto* container = static_cast<ModelMeshContainer*>(frame->pMeshContainer); container;
             container = static_cast<ModelMeshContainer*>(container->pNextMeshContainer))
            container->posed = true;
    }
}

// A zero argument keeps the stored minimum, and minima are stored even while no controller is
// held. Capacities only grow: a controller with 2 tracks asked for 4 is cloned with 4, and its
// other capacities are kept or raised. maxKeys does not concern the controller; it sizes the key
// buffer in AddCallbackKeys.
HRESULT AnimatedModel::SetControllerCapacities(UINT animationSets, UINT tracks,
                                               UINT animationOutputs, UINT events, UINT maxKeys)
{
    if (animationSets) minAnimationSets = animationSets;
    if (tracks) minTracks = tracks;
    if (animationOutputs) minAnimationOutputs = animationOutputs;
    if (events) minEvents = events;
    if (maxKeys) maxCallbackKeys = maxKeys;
    if (!animationController) return S_OK;

    const UINT outputs = animationController->GetMaxNumAnimationOutputs();
    const UINT sets = animationController->GetMaxNumAnimationSets();
    const UINT trackCount = animationController->GetMaxNumTracks();
    const UINT eventCount = animationController->GetMaxNumEvents();
    if (outputs >= minAnimationOutputs && sets >= minAnimationSets && trackCount >= minTracks &&
        eventCount >= minEvents)
        return S_OK;

    ID3DXAnimationController* clone = nullptr;
    // The clone call takes outputs before sets and tracks, unlike this method's own parameters.
    const HRESULT result = animationController->CloneAnimationController(
        std::max(outputs, minAnimationOutputs), std::max(sets, minAnimationSets),
        std::max(trackCount, minTracks), std::max(eventCount, minEvents), &clone);
    // The old controller stays in use, while the raised minima remain stored for the next call.
    if (FAILED(result)) return result;
    animationController->Release();
    animationController = clone;
    return S_OK;
}

// Hands the model's reference to the caller, who has to release it. Afterwards AdvanceTime still
// rebuilds matrices but no longer animates.
ID3DXAnimationController* AnimatedModel::TakeAnimationController()
{
    ID3DXAnimationController* controller = animationController;
    animationController = nullptr;
    return controller;
}

void AnimatedModel::SetAnimationController(ID3DXAnimationController* controller, bool apply)
{
    // The new reference first, so that handing back the held controller keeps it alive.
    if (controller) controller->AddRef();
    if (animationController) animationController->Release();
    animationController = controller;
    // Advancing by zero seconds writes the current pose into the local matrices without moving
    // time. The combined matrices are not rebuilt here.
    if (controller && apply) controller->AdvanceTime(0.0, nullptr);
}

// On success the caller owns the array and one reference per non-null entry, and gives both back
// through ReturnAnimationSets. An entry stays null when its set could not be fetched.
HRESULT AnimatedModel::TakeAnimationSets(ID3DXAnimationSet*** sets, UINT* count)
{
    *sets = nullptr;
    *count = 0;
    if (!animationController) return D3DERR_INVALIDCALL;
    const UINT n = animationController->GetNumAnimationSets();
    if (n == 0) return D3DERR_INVALIDCALL;
    auto* taken = new (std::nothrow) ID3DXAnimationSet* [n] {};
    if (!taken) return E_OUTOFMEMORY;

    // Set 0, n times over: the sets leave in their order.
    for (UINT i = 0; i < n; ++i)
    {
        ID3DXAnimationSet* set = nullptr;
        if (FAILED(animationController->GetAnimationSet(0, &set)) || !set) continue;
        taken[i] = set;
        // Balanced by the Release after unregistering; what the array keeps is the reference
        // GetAnimationSet gave.
        set->AddRef();
        animationController->UnregisterAnimationSet(set);
        set->Release();
    }
    *sets = taken;
    *count = n;
    return S_OK;
}

// Takes over the array and its references. A controller must be held: both callers get the array
// from TakeAnimationSets, which fails without one.
void AnimatedModel::ReturnAnimationSets(ID3DXAnimationSet** sets, UINT count)
{
    for (UINT i = 0; i < count; ++i)
    {
        if (!sets[i]) continue;
        animationController->RegisterAnimationSet(sets[i]);
        // A registered set is held by the controller itself, so the array's reference can go.
        sets[i]->Release();
    }
    delete[] sets;

    // Set 0 plays on track 0.
    ID3DXAnimationSet* first = nullptr;
    if (SUCCEEDED(animationController->GetAnimationSet(0, &first)) && first)
    {
        animationController->SetTrackAnimationSet(0, first);
        first->Release();
    }
}

// Offers each keyframed set to the provider and swaps in the rebuilt one. Without a provider
// function the sets still leave and return, which puts set 0 on track 0.
HRESULT AnimatedModel::AddCallbackKeys()
{
    if (!animationController || animationController->GetNumAnimationSets() == 0)
        return D3DERR_INVALIDCALL;
    const ModelCallback& provider =
        callbacks[static_cast<int>(ModelCallbackSlot::CallbackKeyProvider)];
    // One buffer serves the sets in turn. It is allocated before they are taken, so a failure here
    // leaves the controller untouched.
    auto* keys = new (std::nothrow) D3DXKEY_CALLBACK[maxCallbackKeys ? maxCallbackKeys : 1];
    if (!keys) return E_OUTOFMEMORY;
    ID3DXAnimationSet** sets = nullptr;
    UINT count = 0;
    const HRESULT taken = TakeAnimationSets(&sets, &count);
    if (FAILED(taken))
    {
        delete[] keys;
        return taken;
    }

    for (UINT s = 0; s < count && provider.function; ++s)
    {
        if (!sets[s]) continue;
        auto* keyframed =
            QueryAs<ID3DXKeyframedAnimationSet>(sets[s], IID_ID3DXKeyframedAnimationSet);
        if (!keyframed) continue;
        ID3DXKeyframedAnimationSet* rebuilt =
            WithCallbackKeys(keyframed, provider, filePath, keys, maxCallbackKeys);
        keyframed->Release();
        if (rebuilt)
        {
            sets[s]->Release();
            sets[s] = rebuilt;
        }
    }

    ReturnAnimationSets(sets, count);
    delete[] keys;
    return S_OK;
}

// The pointers stay in the sets after their data is released, so a second call would release the
// same references again.
void AnimatedModel::ReleaseCallbackData()
{
    if (!animationController) return;
    const UINT count = animationController->GetNumAnimationSets();
    for (UINT i = 0; i < count; ++i)
    {
        ID3DXAnimationSet* set = nullptr;
        if (FAILED(animationController->GetAnimationSet(i, &set)) || !set) continue;
        ReleaseSetCallbackData(set);
        set->Release();
    }
}

HRESULT AnimatedModel::ConvertAnimationSets()
{
    ID3DXAnimationSet** sets = nullptr;
    UINT count = 0;
    const HRESULT taken = TakeAnimationSets(&sets, &count);
    if (FAILED(taken)) return taken;

    // A set that cannot be converted stays as it is.
    for (UINT i = 0; i < count; ++i)
    {
        if (!sets[i]) continue;
        ModelAnimationSet* own = nullptr;
        try
        {
            // The constructor throws an integer HRESULT, for instance when the source is not
            // keyframed, so the handler catches any type. Callback data pointers are copied
            // without an AddRef: the new set takes over the old one's references.
            own = new ModelAnimationSet(sets[i]);
        }
        catch (...)
        {
            own = nullptr;
        }
        if (!own) continue;
        sets[i]->Release();
        sets[i] = own;
    }
    ReturnAnimationSets(sets, count);
    return S_OK;
}
