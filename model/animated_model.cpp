// The model object: construction, the callback table, loading a .x file into a frame hierarchy,
// the bone set-up after loading, frame search and release.
#include "model/animated_model.h"

#include <cstring>
#include <new>

namespace
{

// What a bone that names no frame of the hierarchy points at.
const D3DXMATRIX& FixedBoneMatrix()
{
    // A function-local static keeps one address for the whole run, so containers can store a
    // pointer to it without owning it.
    static const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return identity;
}

// The downcast holds because HierarchyAllocator creates each container as a ModelMeshContainer;
// null stays null, which ends the container loop in SetupBoneMatrixPointers.
ModelMeshContainer* AsContainer(D3DXMESHCONTAINER* container)
{
    return static_cast<ModelMeshContainer*>(container);
}

ModelFrame* AsFrame(D3DXFRAME* frame)
{
    return static_cast<ModelFrame*>(frame);
}

} // namespace

AnimatedModel::AnimatedModel()
{
    // The one member set here, since the others that need a starting value have one in the class.
    D3DXMatrixIdentity(&worldMatrix);
}

AnimatedModel::~AnimatedModel()
{
    Release();
}

bool AnimatedModel::SetCallback(int slot, ModelCallbackFunction function, void* userData)
{
    if (slot < 0 || slot >= kModelCallbackSlotCount) return false;
    // The loaders and the mapper run while the hierarchy is being built, so a function set
    // afterwards would have missed the meshes already made.
    if (function && rootFrame) return false;
    callbacks[slot].function = function;
    callbacks[slot].userData = userData;
    return true;
}

HRESULT AnimatedModel::Load(LPCSTR path, DWORD options, IDirect3DDevice9* loadDevice,
                            bool convertAnimationSets)
{
    // A path that filePath cannot hold is refused before anything is released.
    if (!path || !loadDevice) return D3DERR_INVALIDCALL;
    const size_t pathLength = std::strlen(path);
    // An equal length is refused too, because the terminator needs a byte: the 260-byte buffer
    // takes at most 259 characters.
    if (pathLength >= sizeof(filePath)) return D3DERR_INVALIDCALL;

    Release();
    device = loadDevice;
    device->AddRef();
    meshOptions = options;

    LPD3DXFRAME loadedRoot = nullptr;
    LPD3DXANIMATIONCONTROLLER loadedController = nullptr;
    HRESULT result = S_OK;
    {
        // The inner scope ends the allocator, and frees its remap table, as soon as loading is
        // done.
        HierarchyAllocator allocator(this);
        result = D3DXLoadMeshHierarchyFromX(path, meshOptions, device, &allocator, nullptr,
                                            &loadedRoot, &loadedController);
    }
    if (FAILED(result)) return result;
    rootFrame = AsFrame(loadedRoot);
    animationController = loadedController;

    if (rootFrame)
    {
        // Waits for the finished tree, because a bone may name a frame that is created after the
        // mesh it belongs to.
        result = SetupBoneMatrixPointers(rootFrame);
        if (FAILED(result)) return result;
    }
    std::memcpy(filePath, path, pathLength + 1);
    // A file without animation is a successful load; the steps below all work on the controller.
    if (!animationController) return S_OK;

    SetControllerCapacities(0, 0, 0, 0, 0);
    if (callbacks[static_cast<int>(ModelCallbackSlot::CallbackKeyProvider)].function)
        AddCallbackKeys();
    if (convertAnimationSets)
    {
        result = ConvertAnimationSets();
        if (FAILED(result)) return result;
    }
    return S_OK;
}

// Each pointer is cleared once its object is gone, so a second call, such as the destructor's
// after an explicit Release, finds nothing to do.
void AnimatedModel::Release()
{
    // Callback data first, while the controller still holds its sets.
    ReleaseCallbackData();
    delete[] skinningMatrices;
    skinningMatrices = nullptr;
    skinningMatrixCapacity = 0;

    if (rootFrame)
    {
        // A new allocator can destroy what an earlier one made, because its destroy methods use
        // only the object passed in.
        HierarchyAllocator allocator(this);
        D3DXFrameDestroy(rootFrame, &allocator);
        rootFrame = nullptr;
    }
    if (animationController)
    {
        animationController->Release();
        animationController = nullptr;
    }
    if (device)
    {
        device->Release();
        device = nullptr;
    }
    meshOptions = 0;
    filePath[0] = '\0';
}

ModelFrame* AnimatedModel::FindFrame(LPCSTR name, ModelFrame* start)
{
    if (!start) start = rootFrame;
    if (!start || !name) return nullptr;
    return AsFrame(D3DXFrameFind(start, name));
}

// Load starts this at the root. The first failure ends the walk; arrays already attached to
// containers stay there until DestroyMeshContainer frees them.
HRESULT AnimatedModel::SetupBoneMatrixPointers(ModelFrame* frame)
{
    // Siblings in a loop and children by recursion: the depth is the tree's, not the chain's.
    for (; frame; frame = AsFrame(frame->pFrameSibling))
    {
        for (auto* container = AsContainer(frame->pMeshContainer); container;
             container = AsContainer(container->pNextMeshContainer))
        {
            ID3DXSkinInfo* skin = container->pSkinInfo;
            if (!skin) continue;
            const DWORD bones = skin->GetNumBones();

            // Every bone points at its frame's combined matrix, or at a fixed identity.
            delete[] container->boneMatrixPointers;
            delete[] container->boneFrames;
            // With zero bones one unused element is allocated, so null means only that memory ran
            // out.
            container->boneMatrixPointers = new (std::nothrow) const D3DXMATRIX*[bones ? bones : 1];
            container->boneFrames = new (std::nothrow) ModelFrame*[bones ? bones : 1];
            if (!container->boneMatrixPointers || !container->boneFrames)
            {
                delete[] container->boneMatrixPointers;
                container->boneMatrixPointers = nullptr;
                return E_OUTOFMEMORY;
            }
            for (DWORD i = 0; i < bones; ++i)
            {
                const LPCSTR boneName = skin->GetBoneName(i);
                // The search starts at the root, not at the current frame, since a skeleton may
                // sit in another branch than its mesh.
                ModelFrame* boneFrame = boneName ? FindFrame(boneName, rootFrame) : nullptr;
                container->boneFrames[i] = boneFrame;
                // Storing the address lets later changes to the combined matrix show through
                // without another set-up; it holds only while the frames exist.
                container->boneMatrixPointers[i] =
                    boneFrame ? &boneFrame->combinedMatrix : &FixedBoneMatrix();
            }

            // One software skinning buffer, as large as the largest Software bone count.
            if (container->skinningMethod == SkinningMethod::Software &&
                skinningMatrixCapacity < bones)
            {
                delete[] skinningMatrices;
                // Zeroed before allocating, so a failure never leaves a capacity without a buffer.
                // With containers of 20, 35 and 28 bones, the buffer is made for 20, replaced for
                // 35 and kept for 28.
                skinningMatrixCapacity = 0;
                skinningMatrices = new (std::nothrow) D3DXMATRIX[bones];
                if (!skinningMatrices) return E_OUTOFMEMORY;
                skinningMatrixCapacity = bones;
            }
        }
        if (frame->pFrameFirstChild)
        {
            const HRESULT result = SetupBoneMatrixPointers(AsFrame(frame->pFrameFirstChild));
            if (FAILED(result)) return result;
        }
    }
    return S_OK;
}
