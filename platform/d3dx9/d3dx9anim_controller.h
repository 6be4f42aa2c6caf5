// D3DX animation: animation sets (the published interface, and keyframed sets that hold the keys
// of a .x file), the animation controller that blends sets on tracks into frame matrices, and
// the handler it calls for callback keys.
//
// Rotation convention. Rotation keys hold the quaternions exactly as the .x file stores them
// (the file's w, x, y, z read into Value.w, x, y, z, nothing negated). With row vectors the
// rotation of a frame is the conjugate of a stored key, so a keyframed set's GetSRT returns the
// conjugate of the interpolated keys, that is the spherical interpolation of the conjugated keys.
// The controller builds each frame's matrix as scale * D3DXMatrixRotationQuaternion(GetSRT's
// rotation) * translation. A set of one's own that samples the conjugates of the stored keys
// (GetRotationKeys) therefore poses the frames exactly as the keyframed set does.
//
// Positions. A track position is in seconds and grows without bound; GetPeriodicPosition maps it
// into one period for GetSRT. GetCallback takes and returns track positions (not periodic ones).
#pragma once

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx9/d3dx9math.h"

// How a keyframed set maps track positions into its period.
enum D3DXPLAYBACK_TYPE : DWORD
{
    D3DXPLAY_LOOP = 0,
    D3DXPLAY_ONCE = 1,
    D3DXPLAY_PINGPONG = 2,
};

// Flags of ID3DXAnimationSet::GetCallback.
enum D3DXCALLBACK_SEARCH_FLAGS : DWORD
{
    // A key exactly at the start position is skipped.
    D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION = 0x01,
    // Search towards earlier positions instead of later ones.
    D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION = 0x02,
};

enum D3DXPRIORITY_TYPE : DWORD
{
    D3DXPRIORITY_LOW = 0,
    D3DXPRIORITY_HIGH = 1,
};

// Keys; Time is in the set's ticks.
struct D3DXKEY_VECTOR3
{
    FLOAT Time;
    D3DXVECTOR3 Value;
};
struct D3DXKEY_QUATERNION
{
    FLOAT Time;
    D3DXQUATERNION Value;
};
struct D3DXKEY_CALLBACK
{
    FLOAT Time;
    LPVOID pCallbackData;
};
using LPD3DXKEY_VECTOR3 = D3DXKEY_VECTOR3*;
using LPD3DXKEY_QUATERNION = D3DXKEY_QUATERNION*;
using LPD3DXKEY_CALLBACK = D3DXKEY_CALLBACK*;

// One track of a controller. Position is in seconds of the set's time.
struct D3DXTRACK_DESC
{
    D3DXPRIORITY_TYPE Priority;
    FLOAT Weight;
    FLOAT Speed;
    double Position;
    BOOL Enable;
};
using LPD3DXTRACK_DESC = D3DXTRACK_DESC*;

inline constexpr IID IID_ID3DXAnimationSet = {
    0x698CFB3F, 0x9289, 0x4D95, {0x9A, 0x57, 0x33, 0xA9, 0x4B, 0x5A, 0x65, 0xF9}};
inline constexpr IID IID_ID3DXKeyframedAnimationSet = {
    0x3D4C2E1A, 0x6B57, 0x4A0E, {0x9F, 0x31, 0x8C, 0x02, 0x55, 0xD1, 0x7E, 0x4B}};
inline constexpr IID IID_ID3DXAnimationController = {
    0x8E1F0C62, 0x2A9D, 0x4C13, {0xB7, 0x48, 0x5D, 0x60, 0x3E, 0x91, 0xC4, 0x27}};

// An animation set: named animations (one per animated frame) sampled at periodic positions.
struct ID3DXAnimationSet : IUnknown
{
    virtual LPCSTR GetName() = 0;
    // Length of one period in seconds.
    virtual double GetPeriod() = 0;
    // A track position mapped into [0, period] as the set plays.
    virtual double GetPeriodicPosition(double position) = 0;
    virtual UINT GetNumAnimations() = 0;
    virtual HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* name) = 0;
    virtual HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) = 0;
    // Scale, rotation and translation of one animation at a periodic position.
    virtual HRESULT GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale,
                           D3DXQUATERNION* rotation, D3DXVECTOR3* translation) = 0;
    // The next callback key from a track position (see D3DXCALLBACK_SEARCH_FLAGS); the key's
    // track position and data are written where asked for. D3DERR_NOTFOUND when there is none.
    // Keys sharing a time are found as the first of them.
    virtual HRESULT GetCallback(double position, DWORD flags, double* callbackPosition,
                                LPVOID* callbackData) = 0;
};
using LPD3DXANIMATIONSET = ID3DXAnimationSet*;

// An animation set that holds scale, rotation and translation keys per animation, and callback
// keys, in ticks.
struct ID3DXKeyframedAnimationSet : ID3DXAnimationSet
{
    virtual D3DXPLAYBACK_TYPE GetPlaybackType() = 0;
    virtual double GetSourceTicksPerSecond() = 0;

    // Key counts and copies; an index out of range gives 0 keys or D3DERR_INVALIDCALL. The
    // arrays must hold the count of keys.
    virtual UINT GetNumScaleKeys(UINT animation) = 0;
    virtual HRESULT GetScaleKeys(UINT animation, LPD3DXKEY_VECTOR3 keys) = 0;
    virtual UINT GetNumRotationKeys(UINT animation) = 0;
    virtual HRESULT GetRotationKeys(UINT animation, LPD3DXKEY_QUATERNION keys) = 0;
    virtual UINT GetNumTranslationKeys(UINT animation) = 0;
    virtual HRESULT GetTranslationKeys(UINT animation, LPD3DXKEY_VECTOR3 keys) = 0;
    virtual UINT GetNumCallbackKeys() = 0;
    virtual HRESULT GetCallbackKeys(LPD3DXKEY_CALLBACK keys) = 0;

    // Adds one animation with copies of its keys, each kind sorted by time here (an array may be
    // none when its count is 0). The set's period grows to its last key. The new index is
    // written when asked for. D3DERR_INVALIDCALL when the set's animation count is reached, the
    // name is missing or taken, or a key time is not finite.
    virtual HRESULT RegisterAnimationSRTKeys(LPCSTR name, UINT numScaleKeys, UINT numRotationKeys,
                                             UINT numTranslationKeys,
                                             const D3DXKEY_VECTOR3* scaleKeys,
                                             const D3DXKEY_QUATERNION* rotationKeys,
                                             const D3DXKEY_VECTOR3* translationKeys,
                                             DWORD* animationIndex) = 0;
    virtual HRESULT UnregisterAnimation(UINT index) = 0;
};
using LPD3DXKEYFRAMEDANIMATIONSET = ID3DXKeyframedAnimationSet*;

// Called by ID3DXAnimationController::AdvanceTime for every callback key a track passes.
struct ID3DXAnimationCallbackHandler
{
    virtual HRESULT HandleCallback(UINT track, LPVOID callbackData) = 0;

protected:
    ~ID3DXAnimationCallbackHandler() = default;
};
using LPD3DXANIMATIONCALLBACKHANDLER = ID3DXAnimationCallbackHandler*;

// Plays animation sets on tracks and writes the blended result into registered outputs.
struct ID3DXAnimationController : IUnknown
{
    virtual UINT GetMaxNumAnimationOutputs() = 0;
    virtual UINT GetMaxNumAnimationSets() = 0;
    virtual UINT GetMaxNumTracks() = 0;
    virtual UINT GetMaxNumEvents() = 0;

    // An output animated by the animations of that name: any of the four pointers may be none;
    // the matrix receives scale * rotation * translation. Registering a name again replaces its
    // pointers.
    virtual HRESULT RegisterAnimationOutput(LPCSTR name, D3DXMATRIX* matrix, D3DXVECTOR3* scale,
                                            D3DXQUATERNION* rotation, D3DXVECTOR3* translation) = 0;

    // Registration binds the set's animations to the outputs by name and holds a reference;
    // unregistering releases it and takes the set off every track.
    virtual HRESULT RegisterAnimationSet(LPD3DXANIMATIONSET set) = 0;
    virtual HRESULT UnregisterAnimationSet(LPD3DXANIMATIONSET set) = 0;
    virtual UINT GetNumAnimationSets() = 0;
    // The set at an index in registration order, with a reference added for the caller.
    virtual HRESULT GetAnimationSet(UINT index, LPD3DXANIMATIONSET* set) = 0;
    virtual HRESULT GetAnimationSetByName(LPCSTR name, LPD3DXANIMATIONSET* set) = 0;

    // Moves global time and every enabled track's position on (by the time times the track's
    // speed), calls the handler for the callback keys each enabled track passes (in (old, new]
    // positions, each once), and writes the outputs. Enabled tracks of one priority blend by
    // their relative weights; when both priorities play, the priority blend shares them out.
    // Outputs no playing track animates keep their values. Advancing by 0 writes the current
    // pose. Nothing is allocated.
    virtual HRESULT AdvanceTime(double timeDelta, LPD3DXANIMATIONCALLBACKHANDLER handler) = 0;
    // Global time and every track position back to 0.
    virtual HRESULT ResetTime() = 0;
    virtual double GetTime() = 0;

    // Tracks. A set put on a track is registered first when it is not yet. Every track starts
    // enabled, with weight 1, speed 1, position 0, low priority and no set.
    virtual HRESULT SetTrackAnimationSet(UINT track, LPD3DXANIMATIONSET set) = 0;
    // The track's set with a reference added, or none.
    virtual HRESULT GetTrackAnimationSet(UINT track, LPD3DXANIMATIONSET* set) = 0;
    virtual HRESULT SetTrackPriority(UINT track, D3DXPRIORITY_TYPE priority) = 0;
    virtual HRESULT SetTrackSpeed(UINT track, FLOAT speed) = 0;
    virtual HRESULT SetTrackWeight(UINT track, FLOAT weight) = 0;
    virtual HRESULT SetTrackPosition(UINT track, double position) = 0;
    virtual HRESULT SetTrackEnable(UINT track, BOOL enable) = 0;
    virtual HRESULT SetTrackDesc(UINT track, LPD3DXTRACK_DESC desc) = 0;
    virtual HRESULT GetTrackDesc(UINT track, LPD3DXTRACK_DESC desc) = 0;
    // Share of the high-priority tracks when both priorities play (0 to 1, default 0.5).
    virtual HRESULT SetPriorityBlend(FLOAT blendWeight) = 0;
    virtual FLOAT GetPriorityBlend() = 0;

    // A controller with the given capacities (each at least what the source uses) that shares
    // the registered sets and the outputs, with copies of the tracks and the time.
    virtual HRESULT CloneAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                             UINT maxNumTracks, UINT maxNumEvents,
                                             ID3DXAnimationController** clone) = 0;
};
using LPD3DXANIMATIONCONTROLLER = ID3DXAnimationController*;

// A keyframed set with no animations yet (RegisterAnimationSRTKeys adds them, up to
// numAnimations), holding copies of the callback keys (sorted by time).
HRESULT D3DXCreateKeyframedAnimationSet(LPCSTR name, double ticksPerSecond,
                                        D3DXPLAYBACK_TYPE playback, UINT numAnimations,
                                        UINT numCallbackKeys, const D3DXKEY_CALLBACK* callbackKeys,
                                        LPD3DXKEYFRAMEDANIMATIONSET* animationSet);

// A controller with room for the given numbers of outputs, sets, tracks and events.
HRESULT D3DXCreateAnimationController(UINT maxNumAnimationOutputs, UINT maxNumAnimationSets,
                                      UINT maxNumTracks, UINT maxNumEvents,
                                      LPD3DXANIMATIONCONTROLLER* controller);
