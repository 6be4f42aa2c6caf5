// ModelAnimationSet: the model's own looping animation set, built once from a keyframed set. It
// interpolates scale and translation linearly and rotation by spherical interpolation of the
// conjugated keys, and finds keys by a forward scan that resumes where the previous sample ended.
#pragma once

#include "platform/d3d9/com_object.h"
#include "platform/d3dx9/d3dx9anim_controller.h"

#include <string>
#include <vector>

inline constexpr IID IID_ModelAnimationSet = {
    0x5B23B100, 0xE885, 0x4F63, {0xB0, 0x2E, 0x50, 0xFC, 0x99, 0xBA, 0x03, 0xDD}};

// The keys of one animation (one animated frame) and where the last sample of each kind ended.
class AnimationKeys
{
public:
    // Copies the keys of animation `index` of the set; D3DERR_INVALIDCALL for no set or an index
    // out of range, E_OUTOFMEMORY when the copies cannot be made.
    HRESULT LoadFrom(ID3DXKeyframedAnimationSet* set, UINT index);
    // The pose at a periodic position in seconds. Kinds without keys keep the identity; before
    // the first key of a kind its last key holds, as after the last one. Never yields a NaN for
    // finite keys.
    HRESULT Sample(double position, D3DXVECTOR3* scale, D3DXQUATERNION* rotation,
                   D3DXVECTOR3* translation);

    std::string name;
    std::vector<D3DXKEY_VECTOR3> scaleKeys;
    std::vector<D3DXKEY_VECTOR3> translationKeys;
    std::vector<D3DXKEY_QUATERNION> rotationKeys;
    UINT scaleKeyCount = 0;
    UINT translationKeyCount = 0;
    UINT rotationKeyCount = 0;
    double ticksPerSecond = 0.0;
    UINT lastScaleKey = 0;
    UINT lastRotationKey = 0;
    UINT lastTranslationKey = 0;
    double lastPosition = 0.0;
};

class ModelAnimationSet final : public d3d9::ComObject<ID3DXAnimationSet>
{
public:
    // Copies the name, period, callback keys and every animation's keys of the source, which
    // must answer ID3DXKeyframedAnimationSet. Throws the failing HRESULT (as a 32-bit integer).
    explicit ModelAnimationSet(ID3DXAnimationSet* source);

    // IUnknown: answers IUnknown, ID3DXAnimationSet and IID_ModelAnimationSet.
    HRESULT QueryInterface(REFIID riid, void** object) override;

    // ID3DXAnimationSet. The set always loops.
    LPCSTR GetName() override;
    double GetPeriod() override;
    double GetPeriodicPosition(double position) override;
    UINT GetNumAnimations() override;
    HRESULT GetAnimationNameByIndex(UINT index, LPCSTR* name) override;
    HRESULT GetAnimationIndexByName(LPCSTR name, UINT* index) override;
    HRESULT GetSRT(double periodicPosition, UINT animation, D3DXVECTOR3* scale,
                   D3DXQUATERNION* rotation, D3DXVECTOR3* translation) override;
    HRESULT GetCallback(double position, DWORD flags, double* callbackPosition,
                        LPVOID* callbackData) override;

    bool hasName = false;
    std::string name;
    std::vector<AnimationKeys> animations;
    UINT animationCount = 0;
    std::vector<D3DXKEY_CALLBACK> callbackKeys;
    UINT callbackKeyCount = 0;
    double period = 0.0;
    double ticksPerSecond = 0.0;

private:
    ~ModelAnimationSet() = default;
};
