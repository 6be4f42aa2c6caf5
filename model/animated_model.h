// AnimatedModel: everything one .x file yields as a frame hierarchy (frames, plain and skinned
// mesh containers, the animation controller) with the world matrix that places it and the state
// that draws its skinned meshes on the device at hand.
//
//   AnimatedModel model;
//   model.SetAttributeMapper(&MapAttribute, scene);
//   if (SUCCEEDED(model.Load("Data/US Ranger.x", D3DXMESH_MANAGED, device, true)))
//   {
//       model.AdvanceTime(elapsed, false, nullptr);
//       model.SetWorldMatrix(&world, true);
//       model.DrawAttribute(attributeId);
//       model.DrawSkeleton(nullptr);
//   }
#pragma once

#include "platform/d3dx9/d3dx9.h"

#include <cstddef>
#include <vector>

class IndexedMesh;
class AnimatedModel;

// The callback table's slots.
enum class ModelCallbackSlot : int
{
    TextureLoader = 0,
    EffectLoader = 1,
    AttributeMapper = 2,
    CallbackKeyProvider = 3,
};
inline constexpr int kModelCallbackSlotCount = 4;

// The function of each slot. A texture or effect returned is borrowed: the model adds the
// reference it keeps. The provider writes at most the model's maxCallbackKeys keys, whose data
// (each a counted object or none) the model then owns, and returns how many it wrote.
using TextureLoaderFunction = IDirect3DTexture9* (*)(void* userData, LPCSTR textureFile);
using EffectLoaderFunction = ID3DXEffect* (*)(void* userData, const D3DXEFFECTINSTANCE* effect);
using AttributeMapperFunction = DWORD (*)(void* userData, LPCSTR textureFile,
                                          const D3DMATERIAL9* material,
                                          const D3DXEFFECTINSTANCE* effect);
using CallbackKeyProviderFunction = UINT (*)(void* userData, LPCSTR filePath,
                                             ID3DXKeyframedAnimationSet* set,
                                             D3DXKEY_CALLBACK* keys);
// Any of the above, as the table stores it.
using ModelCallbackFunction = void (*)();

struct ModelCallback
{
    ModelCallbackFunction function = nullptr;
    void* userData = nullptr;
};

// How skinned containers are drawn: one forced method, or chosen per container from the
// device's capabilities (AutoSelect, with optional preferences).
enum class SkinningMethod : DWORD
{
    None = 0,
    Indexed = 1,
    NonIndexed = 2,
    Software = 3,
    AutoSelect = 4,
    PreferNonIndexed = 8,
    PreferIndexed = 16,
};
constexpr SkinningMethod operator|(SkinningMethod a, SkinningMethod b)
{
    return static_cast<SkinningMethod>(static_cast<DWORD>(a) | static_cast<DWORD>(b));
}
constexpr bool HasSkinningFlag(SkinningMethod setting, SkinningMethod flag)
{
    return (static_cast<DWORD>(setting) & static_cast<DWORD>(flag)) != 0;
}

// A frame of the hierarchy with its transform to world space.
struct ModelFrame : D3DXFRAME
{
    D3DXMATRIX combinedMatrix;
};

// A mesh of a frame: the IndexedMesh that is drawn and, for skinned meshes, the bones and the
// state of the chosen skinning method.
struct ModelMeshContainer : D3DXMESHCONTAINER
{
    IndexedMesh* mesh;
    bool posed;
    SkinningMethod skinningMethod;
    D3DXMATRIX* boneOffsetMatrices;
    // One per bone: the combined matrix of the bone's frame (a fixed identity for a bone that
    // names no frame).
    const D3DXMATRIX** boneMatrixPointers;
    DWORD boneCombinationCount;
    DWORD maxInfluences;
    ID3DXBuffer* boneCombinations;
    DWORD paletteSize;
    bool useSoftwareVertexProcessing;
    DWORD* combinationOrder;
    DWORD hardwareCombinationCount;
    ID3DXMesh* skinnedMesh;
    // One per bone: the frame named like the bone, or none; the bone overlay reads it.
    ModelFrame** boneFrames;
};

// Makes and destroys the model's frames and mesh containers for the D3DX loader; lives for one
// load or one destruction.
class HierarchyAllocator final : public ID3DXAllocateHierarchy
{
public:
    explicit HierarchyAllocator(AnimatedModel* model) : model(model) {}
    ~HierarchyAllocator();
    HierarchyAllocator(const HierarchyAllocator&) = delete;
    HierarchyAllocator& operator=(const HierarchyAllocator&) = delete;

    HRESULT CreateFrame(LPCSTR name, LPD3DXFRAME* newFrame) override;
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                LPD3DXMESHCONTAINER* newMeshContainer) override;
    HRESULT DestroyFrame(LPD3DXFRAME frame) override;
    HRESULT DestroyMeshContainer(LPD3DXMESHCONTAINER meshContainer) override;

    // The method a skinned mesh is drawn with: the model's forced setting, or the choice that
    // fits the device's capabilities.
    SkinningMethod ChooseSkinningMethod(ID3DXSkinInfo* skinInfo, ID3DXMesh* mesh);
    // Converts a skinned mesh for the container's method, with the mesh's adjacency (or none);
    // the converted mesh is handed out with a reference for the caller.
    HRESULT ConvertSkinnedMesh(ModelMeshContainer* container, ID3DXMesh* mesh,
                               const DWORD* adjacency, ID3DXMesh** converted);

    AnimatedModel* model;
    DWORD* attributeRemap = nullptr;
    DWORD attributeRemapCount = 0;

private:
    HRESULT ConvertToIndexed(ModelMeshContainer* container, ID3DXMesh* mesh, const DWORD* adjacency,
                             ID3DXMesh** converted);
    HRESULT ConvertToNonIndexed(ModelMeshContainer* container, ID3DXMesh* mesh,
                                const DWORD* adjacency, ID3DXMesh** converted);
    HRESULT PrepareSoftwareSkinning(ModelMeshContainer* container, ID3DXMesh* mesh,
                                    ID3DXMesh** converted);
    HRESULT FillMeshContainer(ModelMeshContainer* container, IndexedMesh* indexedMesh,
                              const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                              const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                              const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                              IDirect3DDevice9** cloneDevice, DWORD** remap);
};

class AnimatedModel
{
public:
    AnimatedModel();
    virtual ~AnimatedModel();
    AnimatedModel(const AnimatedModel&) = delete;
    AnimatedModel& operator=(const AnimatedModel&) = delete;

    // Back to the empty state: callback data, frames, containers, controller and device
    // released. The callback table, world matrix and settings stay.
    virtual void Release();
    // The world matrix (identity for none); with update, every frame's combined matrix.
    virtual void SetWorldMatrix(const D3DXMATRIX* matrix, bool update);
    virtual void ResetTime(bool update);
    virtual void AdvanceTime(double seconds, bool update, ID3DXAnimationCallbackHandler* handler);
    // Draws every subset, or only those of one attribute id, of every container; the frames
    // must have been posed (SetWorldMatrix with update).
    virtual void Draw();
    virtual void DrawAttribute(int attributeId);
    // The bone overlay: nine unlit lines per bone that has a child, over everything.
    virtual void DrawSkeleton(ModelFrame* frame);

    // Stores a callback; refused for a slot out of range, or a non-empty function while a
    // hierarchy is loaded. Clearing is always allowed.
    bool SetCallback(int slot, ModelCallbackFunction function, void* userData);
    // One setter per slot, taking only that slot's function; nullptr clears the slot.
    bool SetTextureLoader(TextureLoaderFunction function, void* userData)
    {
        return SetSlot(ModelCallbackSlot::TextureLoader, function, userData);
    }
    bool SetEffectLoader(EffectLoaderFunction function, void* userData)
    {
        return SetSlot(ModelCallbackSlot::EffectLoader, function, userData);
    }
    bool SetAttributeMapper(AttributeMapperFunction function, void* userData)
    {
        return SetSlot(ModelCallbackSlot::AttributeMapper, function, userData);
    }
    bool SetCallbackKeyProvider(CallbackKeyProviderFunction function, void* userData)
    {
        return SetSlot(ModelCallbackSlot::CallbackKeyProvider, function, userData);
    }

    // Loads a .x file (releasing what was loaded before). D3DERR_INVALIDCALL for a missing path
    // or device, or a path longer than filePath holds (the model then stays as it was).
    HRESULT Load(LPCSTR path, DWORD options, IDirect3DDevice9* device, bool convertAnimationSets);
    LPCSTR GetFilePath() const { return filePath; }
    // Depth first from the frame (the root for none): the frame, its siblings' trees, its
    // children's; names compare case-sensitively.
    ModelFrame* FindFrame(LPCSTR name, ModelFrame* start);
    HRESULT SetupBoneMatrixPointers(ModelFrame* frame);

    // Animation.
    void UpdateFrameMatrices(ModelFrame* frame, const D3DXMATRIX* parent);
    HRESULT SetControllerCapacities(UINT animationSets, UINT tracks, UINT animationOutputs,
                                    UINT events, UINT maxKeys);
    // Hands the controller (and its reference) to the caller.
    ID3DXAnimationController* TakeAnimationController();
    void SetAnimationController(ID3DXAnimationController* controller, bool apply);
    HRESULT AddCallbackKeys();
    void ReleaseCallbackData();
    HRESULT ConvertAnimationSets();

    // Drawing.
    void DrawFrame(ModelFrame* frame, int attributeFilter);
    void DrawMeshContainer(ModelMeshContainer* container, ModelFrame* frame, int attributeFilter);

    ModelFrame* rootFrame = nullptr;
    ID3DXAnimationController* animationController = nullptr;
    IDirect3DDevice9* device = nullptr;
    ModelCallback callbacks[kModelCallbackSlotCount] = {};
    char filePath[260] = {};
    D3DXMATRIX worldMatrix;
    DWORD meshOptions = 0;
    SkinningMethod skinningMethod = SkinningMethod::AutoSelect;
    UINT minTracks = 2;
    UINT minAnimationSets = 1;
    UINT minAnimationOutputs = 1;
    UINT minEvents = 30;
    UINT maxCallbackKeys = 1024;
    // Half-diagonal of the bone overlay's pyramid bases, in world units.
    float boneBase = 0.7f;
    D3DXMATRIX* skinningMatrices = nullptr;
    UINT skinningMatrixCapacity = 0;

private:
    // The bone overlay's vertices, in world space, kept between frames.
    struct OverlayVertex
    {
        float x, y, z;
        D3DCOLOR color;
    };
    std::vector<OverlayVertex> overlayLines;

    void DrawIndexed(ModelMeshContainer* container, int attributeFilter);
    void DrawNonIndexed(ModelMeshContainer* container, int attributeFilter);
    void DrawSoftware(ModelMeshContainer* container, int attributeFilter);
    // Appends the container's bones to the overlay's lines.
    void AddBoneLines(ModelMeshContainer* container);
    // The sets taken out of the controller in order, each with a reference; none on failure.
    HRESULT TakeAnimationSets(ID3DXAnimationSet*** sets, UINT* count);
    void ReturnAnimationSets(ID3DXAnimationSet** sets, UINT count);
    // Stores a slot's function in the table's one pointer type.
    template <typename Function>
    bool SetSlot(ModelCallbackSlot slot, Function* function, void* userData)
    {
        return SetCallback(static_cast<int>(slot),
                           reinterpret_cast<ModelCallbackFunction>(function), userData);
    }
};
