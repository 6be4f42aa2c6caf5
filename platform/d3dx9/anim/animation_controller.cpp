// The animation controller: registered outputs and animation sets, tracks that play the sets,
// and the blend of the enabled tracks written into the outputs as time advances.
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

constexpr UINT kUnbound = 0xFFFFFFFFu;
constexpr int kNoSet = -1;
// Callback keys one track may report in one advance; bounds a set whose search does not move on.
constexpr int kMaxCallbacksPerTrack = 4096;
// Tracks are allocated with the controller; a larger count is refused.
constexpr UINT kMaxTracks = 65536;

// The pointers belong to the caller and are written through on each advance, so their targets must
// outlive the registration. A null pointer leaves that part out.
struct AnimationOutput
{
    std::string name;
    D3DXMATRIX* matrix;
    D3DXVECTOR3* scale;
    D3DXQUATERNION* rotation;
    D3DXVECTOR3* translation;
};

// A registered set with the animation that drives each output (kUnbound for none), found by
// name once.
struct RegisteredSet
{
    // One reference is held for as long as the entry is in the list.
    ID3DXAnimationSet* set;
    // Parallel to the controller's outputs: entry i belongs to output i, so both must grow
    // together.
    std::vector<UINT> animationOfOutput;
};

struct Track
{
    D3DXTRACK_DESC desc{D3DXPRIORITY_LOW, 1.0f, 1.0f, 0.0, TRUE};
    // An index into the controller's sets, not a pointer, so removing a set has to renumber the
    // tracks.
    int setIndex = kNoSet;
    // Position inside the set's period for the pose being written.
    double periodicPosition = 0.0;
};

// Weighted blend of the poses of one priority.
struct PoseBlend
{
    float weight = 0.0f;
    D3DXVECTOR3 scale;
    D3DXQUATERNION rotation;
    D3DXVECTOR3 translation;

    // Keeps a running weighted average. Weights 1, 1 and 2 give shares 1, 1/2 and 1/2, so the
    // poses end up counting 1/4, 1/4 and 1/2. The first pose has share 1 and is copied, because
    // the members hold no values before it. The weight must be above zero, or the first share
    // would be 0 / 0. With three or more rotations the result can depend on the order in which
    // they are added.
    void Add(float w, const D3DXVECTOR3& s, const D3DXQUATERNION& r, const D3DXVECTOR3& t)
    {
        weight += w;
        const float share = w / weight;
        if (share >= 1.0f)
        {
            scale = s;
            rotation = r;
            translation = t;
            return;
        }
        D3DXVec3Lerp(&scale, &scale, &s, share);
        D3DXQuaternionSlerp(&rotation, &rotation, &r, share);
        D3DXVec3Lerp(&translation, &translation, &t, share);
    }
};

// Any failure, or an index past the set's animations, becomes kUnbound, so a bound index was in
// range when it was looked up.
UINT BindAnimation(ID3DXAnimationSet* set, const std::string& outputName)
{
    UINT index = kUnbound;
    if (FAILED(set->GetAnimationIndexByName(outputName.c_str(), &index)) ||
        index >= set->GetNumAnimations())
        return kUnbound;
    return index;
}

bool IsFinite(double value)
{
    return std::isfinite(value);
}

// Outputs and sets are kept in registration order and tied together by the binding table of each
// set, filled when either side is registered. A track refers to a set by index and carries its own
// position, speed and weight. The setters only change this state; AdvanceTime alone moves the
// tracks and writes the outputs, so a changed weight or position shows at the next advance, and an
// advance by 0 is enough to show it.
class AnimationController final : public d3d9::ComObject<ID3DXAnimationController>
{
public:
    AnimationController(UINT maxOutputs, UINT maxSets, UINT maxTracks, UINT maxEvents)
        : maxOutputs(maxOutputs), maxSets(maxSets), maxEvents(maxEvents), tracks(maxTracks)
    {
    }

    // IUnknown; the reference count is ComObject's.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, object, {&IID_IUnknown, &IID_ID3DXAnimationController});
    }

    // Capacities.
    UINT GetMaxNumAnimationOutputs() override { return maxOutputs; }
    UINT GetMaxNumAnimationSets() override { return maxSets; }
    UINT GetMaxNumTracks() override { return static_cast<UINT>(tracks.size()); }
    UINT GetMaxNumEvents() override { return maxEvents; }

    HRESULT RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                    D3DXQUATERNION* rotation, D3DXVECTOR3* translation) override;
    HRESULT RegisterAnimationSet(LPD3DXANIMATIONSET set) override;
    HRESULT UnregisterAnimationSet(LPD3DXANIMATIONSET set) override;
    UINT GetNumAnimationSets() override { return static_cast<UINT>(sets.size()); }
    // The caller receives a reference of its own and must release it. The result is cleared before
    // the index is checked, so a bad index leaves null.
    HRESULT GetAnimationSet(UINT index, LPD3DXANIMATIONSET* set) override
    {
        if (!set) return D3DERR_INVALIDCALL;
        *set = nullptr;
        if (index >= sets.size()) return D3DERR_INVALIDCALL;
        *set = sets[index].set;
        (*set)->AddRef();
        return S_OK;
    }
    HRESULT GetAnimationSetByName(LPCSTR name, LPD3DXANIMATIONSET* set) override
    {
        if (!name || !set) return D3DERR_INVALIDCALL;
        *set = nullptr;
        // When several sets share a name, the one registered first is returned; sets without a
        // name are passed over.
        for (const RegisteredSet& registered : sets)
        {
            const LPCSTR setName = registered.set->GetName();
            if (setName && std::strcmp(setName, name) == 0)
            {
                *set = registered.set;
                (*set)->AddRef();
                return S_OK;
            }
        }
        return D3DERR_NOTFOUND;
    }

    HRESULT AdvanceTime(double timeDelta, LPD3DXANIMATIONCALLBACKHANDLER handler) override;
    // Rewinds disabled tracks too. Nothing is sampled or reported here, so the outputs keep their
    // last pose until the next AdvanceTime.
    HRESULT ResetTime() override
    {
        time = 0.0;
        for (Track& track : tracks)
            track.desc.Position = 0.0;
        return S_OK;
    }
    double GetTime() override { return time; }

    // Tracks.
    HRESULT SetTrackAnimationSet(UINT track, LPD3DXANIMATIONSET set) override;
    HRESULT GetTrackAnimationSet(UINT track, LPD3DXANIMATIONSET* set) override
    {
        if (!set) return D3DERR_INVALIDCALL;
        *set = nullptr;
        if (track >= tracks.size()) return D3DERR_INVALIDCALL;
        // A track without a set is not an error: the result is null with S_OK.
        if (tracks[track].setIndex != kNoSet)
        {
            *set = sets[tracks[track].setIndex].set;
            (*set)->AddRef();
        }
        return S_OK;
    }
    HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) override
    {
        if (track >= tracks.size() || priority > D3DXPRIORITY_HIGH) return D3DERR_INVALIDCALL;
        tracks[track].desc.Priority = priority;
        return S_OK;
    }
    HRESULT SetTrackSpeed(UINT track, FLOAT speed) override
    {
        if (track >= tracks.size() || !IsFinite(speed)) return D3DERR_INVALIDCALL;
        tracks[track].desc.Speed = speed;
        return S_OK;
    }
    HRESULT SetTrackWeight(UINT track, FLOAT weight) override
    {
        // Zero is allowed: such a track adds nothing to the pose but still moves on and reports
        // its callbacks. Negative weights are refused because they would push the shares in
        // PoseBlend outside 0 to 1.
        if (track >= tracks.size() || !IsFinite(weight) || weight < 0.0f) return D3DERR_INVALIDCALL;
        tracks[track].desc.Weight = weight;
        return S_OK;
    }
    HRESULT SetTrackPosition(UINT track, double position) override
    {
        if (track >= tracks.size() || !IsFinite(position)) return D3DERR_INVALIDCALL;
        tracks[track].desc.Position = position;
        return S_OK;
    }
    HRESULT SetTrackEnable(UINT track, BOOL enable) override
    {
        if (track >= tracks.size()) return D3DERR_INVALIDCALL;
        tracks[track].desc.Enable = enable ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT SetTrackDesc(UINT track, LPD3DXTRACK_DESC desc) override
    {
        if (track >= tracks.size() || !desc) return D3DERR_INVALIDCALL;
        // All fields are checked before the first is stored, so a refused description leaves the
        // track as it was.
        if (desc->Priority > D3DXPRIORITY_HIGH || !IsFinite(desc->Weight) || desc->Weight < 0.0f ||
            !IsFinite(desc->Speed) || !IsFinite(desc->Position))
            return D3DERR_INVALIDCALL;
        tracks[track].desc = *desc;
        tracks[track].desc.Enable = desc->Enable ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT GetTrackDesc(UINT track, LPD3DXTRACK_DESC desc) override
    {
        if (track >= tracks.size() || !desc) return D3DERR_INVALIDCALL;
        *desc = tracks[track].desc;
        return S_OK;
    }
    HRESULT SetPriorityBlend(FLOAT blendWeight) override
    {
        // The clamp would let a NaN through, so it is refused first. At 0 the low priority pose
        // wins and at 1 the high one, when both exist.
        if (!IsFinite(blendWeight)) return D3DERR_INVALIDCALL;
        priorityBlend = std::clamp(blendWeight, 0.0f, 1.0f);
        return S_OK;
    }
    FLOAT GetPriorityBlend() override { return priorityBlend; }

    HRESULT CloneAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                     UINT maxNumTracks, UINT maxNumEvents,
                                     ID3DXAnimationController** clone) override;

private:
    ~AnimationController() override
    {
        for (RegisteredSet& registered : sets)
            registered.set->Release();
    }

    // Sets are compared by pointer, so two sets with the same name count as different.
    int FindSet(ID3DXAnimationSet* set) const
    {
        for (size_t i = 0; i < sets.size(); ++i)
            if (sets[i].set == set) return static_cast<int>(i);
        return kNoSet;
    }
    void ReportCallbacks(UINT trackIndex, const Track& track, double from, double to,
                         LPD3DXANIMATIONCALLBACKHANDLER handler);
    void WriteOutput(size_t outputIndex);

    UINT maxOutputs;
    UINT maxSets;
    UINT maxEvents;
    std::vector<AnimationOutput> outputs;
    std::vector<RegisteredSet> sets;
    std::vector<Track> tracks;
    double time = 0.0;
    float priorityBlend = 0.5f;
};

HRESULT AnimationController::RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix,
                                                     D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                                                     D3DXVECTOR3* translation)
{
    if (!name) return D3DERR_INVALIDCALL;
    // A known name only gets new targets. The bindings depend on the name alone and stay as they
    // are, and this works even when the controller is full.
    for (AnimationOutput& output : outputs)
    {
        if (output.name == name)
        {
            output.matrix = matrix;
            output.scale = scale;
            output.rotation = rotation;
            output.translation = translation;
            return S_OK;
        }
    }
    if (outputs.size() >= maxOutputs) return D3DERR_INVALIDCALL;

    // Make room everywhere first, so that a failed allocation changes nothing.
    try
    {
        outputs.reserve(outputs.size() + 1);
        for (RegisteredSet& registered : sets)
            registered.animationOfOutput.reserve(outputs.size() + 1);
        outputs.push_back({name, matrix, scale, rotation, translation});
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // The room reserved above means these appends cannot fail, so no set is left with fewer
    // bindings than there are outputs.
    for (RegisteredSet& registered : sets)
        registered.animationOfOutput.push_back(BindAnimation(registered.set, outputs.back().name));
    return S_OK;
}

HRESULT AnimationController::RegisterAnimationSet(LPD3DXANIMATIONSET set)
{
    // Registering the same set twice is an error here; SetTrackAnimationSet looks the set up first
    // and so can reuse it.
    if (!set || FindSet(set) != kNoSet || sets.size() >= maxSets) return D3DERR_INVALIDCALL;
    try
    {
        RegisteredSet registered{set, {}};
        registered.animationOfOutput.reserve(outputs.size());
        for (const AnimationOutput& output : outputs)
            registered.animationOfOutput.push_back(BindAnimation(set, output.name));
        sets.push_back(std::move(registered));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    // The reference is taken only once the entry is stored, so the failure path has nothing to
    // release.
    set->AddRef();
    return S_OK;
}

HRESULT AnimationController::UnregisterAnimationSet(LPD3DXANIMATIONSET set)
{
    const int index = set ? FindSet(set) : kNoSet;
    if (index == kNoSet) return D3DERR_INVALIDCALL;

    // Tracks playing the set stop; tracks of later sets follow their set down one place.
    for (Track& track : tracks)
    {
        if (track.setIndex == index)
            track.setIndex = kNoSet;
        else if (track.setIndex > index)
            --track.setIndex;
    }
    sets.erase(sets.begin() + index);
    // This may destroy the set, so it comes after the last use of the entry.
    set->Release();
    return S_OK;
}

// A set not yet registered is registered on the way and takes up one of the maxSets places, so
// this fails when they are full. The track's position, speed and weight carry over to the new set,
// and the set it played before stays registered.
HRESULT AnimationController::SetTrackAnimationSet(UINT track, LPD3DXANIMATIONSET set)
{
    if (track >= tracks.size()) return D3DERR_INVALIDCALL;
    if (!set)
    {
        tracks[track].setIndex = kNoSet;
        return S_OK;
    }
    int index = FindSet(set);
    if (index == kNoSet)
    {
        const HRESULT result = RegisterAnimationSet(set);
        if (FAILED(result)) return result;
        index = static_cast<int>(sets.size() - 1);
    }
    tracks[track].setIndex = index;
    return S_OK;
}

void AnimationController::ReportCallbacks(UINT trackIndex, const Track& track, double from,
                                          double to, LPD3DXANIMATIONCALLBACKHANDLER handler)
{
    // Keys in (from, to] moving forward, in [to, from) moving backward, each reported once.
    ID3DXAnimationSet* set = sets[track.setIndex].set;
    // Leaving out the starting end and including the other lets advances join up: a key at 1 is
    // reported by the move from 0 to 1 and not again by the move from 1 to 2.
    const bool forward = to > from;
    const DWORD flags = D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION |
                        (forward ? 0u : DWORD{D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION});
    double position = from;
    for (int step = 0; step < kMaxCallbacksPerTrack; ++step)
    {
        double keyPosition = 0.0;
        LPVOID data = nullptr;
        if (FAILED(set->GetCallback(position, flags, &keyPosition, &data))) return;
        if (!IsFinite(keyPosition) || (forward ? keyPosition > to : keyPosition < to)) return;

        // A key returned again (rounding, keys sharing a time) is stepped over, not reported.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(position));
        if (forward ? keyPosition <= position + tolerance : keyPosition >= position - tolerance)
        {
            position += forward ? 2.0 * tolerance : -2.0 * tolerance;
            continue;
        }
        // The handler runs in the middle of the advance: later tracks have not moved yet and no
        // output has been written.
        handler->HandleCallback(trackIndex, data);
        position = keyPosition;
    }
}

// Relies on AdvanceTime having set periodicPosition for the tracks. Tracks are first averaged
// within their priority, then the two averages are mixed.
void AnimationController::WriteOutput(size_t outputIndex)
{
    PoseBlend low, high;
    for (const Track& track : tracks)
    {
        // The test on the weight keeps zero away from PoseBlend::Add, which divides by the sum.
        if (track.setIndex == kNoSet || !track.desc.Enable || !(track.desc.Weight > 0.0f)) continue;
        const RegisteredSet& registered = sets[track.setIndex];
        const UINT animation = registered.animationOfOutput[outputIndex];
        if (animation == kUnbound) continue;
        D3DXVECTOR3 scale, translation;
        D3DXQUATERNION rotation;
        // A set that fails to give a pose is left out, and the remaining tracks share its weight.
        if (FAILED(registered.set->GetSRT(track.periodicPosition, animation, &scale, &rotation,
                                          &translation)))
            continue;
        PoseBlend& blend = track.desc.Priority == D3DXPRIORITY_HIGH ? high : low;
        blend.Add(track.desc.Weight, scale, rotation, translation);
    }

    // Outputs that no playing track animates keep their values.
    if (low.weight <= 0.0f && high.weight <= 0.0f) return;
    // With one priority present its pose is used whole and priorityBlend plays no part. Weights
    // are relative, so a lone track of weight 0.25 still gives its full pose.
    PoseBlend pose = high.weight > 0.0f ? high : low;
    if (low.weight > 0.0f && high.weight > 0.0f)
    {
        // Only priorityBlend decides the mix here: at 0.5 both sides count half, even if the low
        // tracks weigh 3 in total and the high ones 1.
        D3DXVec3Lerp(&pose.scale, &low.scale, &high.scale, priorityBlend);
        D3DXQuaternionSlerp(&pose.rotation, &low.rotation, &high.rotation, priorityBlend);
        D3DXVec3Lerp(&pose.translation, &low.translation, &high.translation, priorityBlend);
    }

    const AnimationOutput& output = outputs[outputIndex];
    if (output.scale) *output.scale = pose.scale;
    if (output.rotation) *output.rotation = pose.rotation;
    if (output.translation) *output.translation = pose.translation;
    if (output.matrix)
    {
        // Scale, then rotation, then translation: the rows of the rotation scaled, the
        // translation in the last row.
        D3DXMATRIX& m = *output.matrix;
        // This writes the whole matrix, so it must come before the scaling and the translation.
        // With scale (2, 1, 1), no rotation and translation (5, 0, 0), the point (1, 0, 0) ends up
        // at (7, 0, 0).
        D3DXMatrixRotationQuaternion(&m, &pose.rotation);
        const float factors[3] = {pose.scale.x, pose.scale.y, pose.scale.z};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m.m[row][column] *= factors[row];
        m._41 = pose.translation.x;
        m._42 = pose.translation.y;
        m._43 = pose.translation.z;
    }
}

// Works in three passes: move the tracks and report callbacks, convert the positions to periodic
// ones, then write the outputs. The last pass blends all tracks together, so each of them must
// have been moved and converted by then.
HRESULT AnimationController::AdvanceTime(double timeDelta, LPD3DXANIMATIONCALLBACKHANDLER handler)
{
    if (!IsFinite(timeDelta)) return D3DERR_INVALIDCALL;
    time += timeDelta;

    // Move the enabled tracks on and report the callback keys they pass.
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        Track& track = tracks[i];
        if (track.setIndex == kNoSet || !track.desc.Enable) continue;
        const double from = track.desc.Position;
        // A track of speed 2 goes from 1 to 2 when time advances by 0.5; a negative speed plays
        // backward. The position is not wrapped to the period, which lets ReportCallbacks compare
        // keys along one continuous line.
        const double to = from + timeDelta * static_cast<double>(track.desc.Speed);
        // If the sum overflows the track stays where it was, and the test below then finds no
        // movement to report.
        if (IsFinite(to)) track.desc.Position = to;
        if (handler && track.desc.Position != from)
            ReportCallbacks(static_cast<UINT>(i), track, from, track.desc.Position, handler);
    }

    // Sample every playing track once per output and write the blend.
    for (Track& track : tracks)
    {
        if (track.setIndex == kNoSet) continue;
        // Done once per track, as the result is the same for all outputs. Disabled tracks are
        // converted too, but WriteOutput skips them.
        const double periodic = sets[track.setIndex].set->GetPeriodicPosition(track.desc.Position);
        track.periodicPosition = IsFinite(periodic) ? periodic : 0.0;
    }
    for (size_t i = 0; i < outputs.size(); ++i)
        WriteOutput(i);
    return S_OK;
}

HRESULT AnimationController::CloneAnimationController(UINT maxNumAnimationOutputs,
                                                      UINT maxNumAnimationSets, UINT maxNumTracks,
                                                      UINT maxNumEvents,
                                                      ID3DXAnimationController** clone)
{
    if (!clone) return D3DERR_INVALIDCALL;
    *clone = nullptr;
    // Outputs and sets must all fit, since the tracks and bindings refer to them by index; only
    // tracks may be cut off.
    if (maxNumAnimationOutputs < outputs.size() || maxNumAnimationSets < sets.size() ||
        maxNumTracks > kMaxTracks)
        return D3DERR_INVALIDCALL;

    AnimationController* copy = nullptr;
    try
    {
        copy = new AnimationController(maxNumAnimationOutputs, maxNumAnimationSets, maxNumTracks,
                                       maxNumEvents);
        // The target pointers are copied as well, so the clone writes into the same matrices and
        // vectors as this controller.
        copy->outputs = outputs;
        copy->sets.reserve(sets.size());
        for (const RegisteredSet& registered : sets)
        {
            // Copying the bindings can throw, so the reference is taken after the entry is in
            // place. On failure the clone's destructor then releases exactly the references taken
            // so far.
            copy->sets.push_back(registered);
            registered.set->AddRef();
        }
    }
    catch (const std::bad_alloc&)
    {
        if (copy) copy->Release();
        return E_OUTOFMEMORY;
    }

    // The clone starts where this controller stands; tracks beyond its capacity are dropped.
    std::copy_n(tracks.begin(), std::min(tracks.size(), copy->tracks.size()), copy->tracks.begin());
    // The track indices copied above stay valid because the sets were copied in the same order.
    copy->time = time;
    copy->priorityBlend = priorityBlend;
    *clone = copy;
    return S_OK;
}

} // namespace

HRESULT D3DXCreateAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                      UINT maxNumTracks, UINT maxNumEvents,
                                      LPD3DXANIMATIONCONTROLLER* controller)
{
    if (!controller) return D3DERR_INVALIDCALL;
    *controller = nullptr;
    // The tracks are allocated at once, unlike outputs and sets, whose maximums are only limits
    // checked at registration.
    if (maxNumTracks > kMaxTracks) return D3DERR_INVALIDCALL;
    try
    {
        *controller = new AnimationController(maxNumAnimationOutputs, maxNumAnimationSets,
                                              maxNumTracks, maxNumEvents);
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        // The exception is turned into a result code, so running out of memory does not throw into
        // the caller, and the controller pointer stays null.
        return E_OUTOFMEMORY;
    }
}
