// The hierarchy allocator: frames and mesh containers for the D3DX loader, with normals made
// where the file has none, materials turned into attribute records or scene attribute ids, and
// skinned meshes handed to the skinning preparation.
#include "model/animated_model.h"

#include "mesh/indexed_mesh.h"
#include "platform/host/text.h"

#include <cstring>
#include <new>

namespace
{

// A heap copy of a string, or none; false when the copy cannot be made.
bool CopyName(LPCSTR name, LPSTR* copy)
{
    *copy = nullptr;
    if (!name) return true;
    *copy = host::CopyString(name);
    return *copy != nullptr;
}

D3DMATERIAL9 WithFullAmbient(const D3DMATERIAL9& material)
{
    D3DMATERIAL9 copy = material;
    copy.Ambient = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    return copy;
}

// Releases a counted object at the end of a scope unless it was handed on.
template <class T> struct Held
{
    T* object = nullptr;
    ~Held()
    {
        if (object) object->Release();
    }
};

} // namespace

HierarchyAllocator::~HierarchyAllocator()
{
    delete[] attributeRemap;
}

HRESULT HierarchyAllocator::CreateFrame(LPCSTR name, LPD3DXFRAME* newFrame)
{
    if (!newFrame) return D3DERR_INVALIDCALL;
    *newFrame = nullptr;
    auto* frame = new (std::nothrow) ModelFrame{};
    if (!frame) return E_OUTOFMEMORY;
    if (!CopyName(name, &frame->Name))
    {
        delete frame;
        return E_OUTOFMEMORY;
    }
    D3DXMatrixIdentity(&frame->TransformationMatrix);
    *newFrame = frame;
    return S_OK;
}

HRESULT HierarchyAllocator::DestroyFrame(LPD3DXFRAME frame)
{
    if (!frame) return S_OK;
    delete[] frame->Name;
    delete static_cast<ModelFrame*>(frame);
    return S_OK;
}

HRESULT HierarchyAllocator::DestroyMeshContainer(LPD3DXMESHCONTAINER meshContainer)
{
    if (!meshContainer) return S_OK;
    auto* container = static_cast<ModelMeshContainer*>(meshContainer);
    if (container->pMaterials)
    {
        for (DWORD i = 0; i < container->NumMaterials; ++i)
            delete[] container->pMaterials[i].pTextureFilename;
        delete[] container->pMaterials;
    }
    if (container->boneCombinations) container->boneCombinations->Release();
    if (container->skinnedMesh) container->skinnedMesh->Release();
    delete[] container->boneOffsetMatrices;
    delete[] container->boneMatrixPointers;
    delete[] container->boneFrames;
    delete[] container->pAdjacency;
    delete[] container->combinationOrder;
    if (container->MeshData.pMesh) container->MeshData.pMesh->Release();
    if (container->pSkinInfo) container->pSkinInfo->Release();
    delete[] container->Name;
    delete container->mesh;
    delete container;
    return S_OK;
}

HRESULT HierarchyAllocator::CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                                const D3DXMATERIAL* materials,
                                                const D3DXEFFECTINSTANCE* effectInstances,
                                                DWORD numMaterials, const DWORD* adjacency,
                                                ID3DXSkinInfo* skinInfo,
                                                LPD3DXMESHCONTAINER* newMeshContainer)
{
    if (!newMeshContainer) return D3DERR_INVALIDCALL;
    *newMeshContainer = nullptr;
    if (!meshData || meshData->Type != D3DXMESHTYPE_MESH || !meshData->pMesh ||
        meshData->pMesh->GetFVF() == 0)
        return E_FAIL;
    if (!materials) numMaterials = 0;

    auto* container = new (std::nothrow) ModelMeshContainer{};
    if (!container) return E_OUTOFMEMORY;
    if (!CopyName(name, &container->Name))
    {
        delete container;
        return E_OUTOFMEMORY;
    }
    auto* indexedMesh = new (std::nothrow) IndexedMesh();
    if (!indexedMesh)
    {
        DestroyMeshContainer(container);
        return E_OUTOFMEMORY;
    }

    IDirect3DDevice9* cloneDevice = nullptr;
    DWORD* remap = nullptr;
    const HRESULT result =
        FillMeshContainer(container, indexedMesh, meshData, materials, effectInstances,
                          numMaterials, adjacency, skinInfo, &cloneDevice, &remap);
    if (FAILED(result))
    {
        // The container does not own the IndexedMesh until the very end.
        container->mesh = nullptr;
        DestroyMeshContainer(container);
        if (cloneDevice) cloneDevice->Release();
        delete[] remap;
        delete indexedMesh;
        return result;
    }
    *newMeshContainer = container;
    return S_OK;
}

namespace
{

// The mesh drawn: the loader's as it is when it has normals and the model's options (32-bit
// indices the loader gave it are kept either way); otherwise a copy gets them (computed from the
// loader's adjacency where the file had none). A software-skinned mesh always gets its copy:
// that copy is drawn and remapped while the loader's mesh stays the bind pose as read.
HRESULT AttachDrawnMesh(const AnimatedModel& model, IndexedMesh* indexedMesh, ID3DXMesh* loaded,
                        const DWORD* adjacency, bool softwareSkin, IDirect3DDevice9** cloneDevice,
                        ID3DXMesh** drawn)
{
    const DWORD fvf = loaded->GetFVF();
    const DWORD copyOptions = model.meshOptions | (loaded->GetOptions() & D3DXMESH_32BIT);
    *drawn = loaded;
    if ((fvf & D3DFVF_NORMAL) && loaded->GetOptions() == copyOptions && !softwareSkin)
        return indexedMesh->AttachMesh(loaded, nullptr, false);
    HRESULT result = loaded->GetDevice(cloneDevice);
    if (FAILED(result)) return result;
    ID3DXMesh* clone = nullptr;
    result = loaded->CloneMeshFVF(copyOptions, fvf | D3DFVF_NORMAL, *cloneDevice, &clone);
    if (FAILED(result)) return result;
    if (!(fvf & D3DFVF_NORMAL)) D3DXComputeNormals(clone, adjacency);
    (*cloneDevice)->Release();
    *cloneDevice = nullptr;
    result = indexedMesh->AttachMesh(clone, nullptr, false);
    clone->Release();
    if (FAILED(result)) return result;
    *drawn = indexedMesh->GetMesh();
    (*drawn)->Release(); // the IndexedMesh holds it
    return S_OK;
}

// Attribute records of the mesh's own for the materials, with their textures and effects from
// the model's loaders.
HRESULT AddAttributeRecords(const AnimatedModel& model, IndexedMesh* indexedMesh,
                            const D3DXMATERIAL* materials,
                            const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials)
{
    const int first = indexedMesh->AddAttributeRecords(numMaterials);
    if (first < 0) return E_OUTOFMEMORY;
    AttributeRecord* records = indexedMesh->GetAttributeRecords() + first;
    const ModelCallback& textures =
        model.callbacks[static_cast<int>(ModelCallbackSlot::TextureLoader)];
    const ModelCallback& effects =
        model.callbacks[static_cast<int>(ModelCallbackSlot::EffectLoader)];
    for (DWORD i = 0; i < numMaterials; ++i)
    {
        records[i].material = WithFullAmbient(materials[i].MatD3D);
        if (textures.function)
        {
            auto load = reinterpret_cast<TextureLoaderFunction>(textures.function);
            records[i].texture = load(textures.userData, materials[i].pTextureFilename);
            if (records[i].texture) records[i].texture->AddRef();
        }
        if (effects.function)
        {
            auto load = reinterpret_cast<EffectLoaderFunction>(effects.function);
            records[i].effect =
                load(effects.userData, effectInstances ? &effectInstances[i] : nullptr);
            if (records[i].effect) records[i].effect->AddRef();
        }
    }
    return S_OK;
}

// The ids of the caller's attribute table for the materials, from the attribute mapper (each
// material its own index without one); remapNeeded says whether any id changed.
HRESULT MapAttributeIds(const ModelCallback& mapper, const D3DXMATERIAL* materials,
                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                        DWORD** remap, bool* remapNeeded)
{
    *remap = new (std::nothrow) DWORD[numMaterials ? numMaterials : 1];
    if (!*remap) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < numMaterials; ++i)
        (*remap)[i] = i;
    if (!mapper.function) return S_OK;
    auto map = reinterpret_cast<AttributeMapperFunction>(mapper.function);
    for (DWORD i = 0; i < numMaterials; ++i)
    {
        const D3DMATERIAL9 material = WithFullAmbient(materials[i].MatD3D);
        (*remap)[i] = map(mapper.userData, materials[i].pTextureFilename, &material,
                          effectInstances ? &effectInstances[i] : nullptr);
        *remapNeeded = *remapNeeded || (*remap)[i] != i;
    }
    return S_OK;
}

// The skin's bone offsets, identity where the skin has none.
HRESULT CopyBoneOffsets(ModelMeshContainer* container, ID3DXSkinInfo* skinInfo)
{
    const DWORD bones = skinInfo->GetNumBones();
    container->boneOffsetMatrices = new (std::nothrow) D3DXMATRIX[bones ? bones : 1];
    if (!container->boneOffsetMatrices) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < bones; ++i)
    {
        const D3DXMATRIX* offset = skinInfo->GetBoneOffsetMatrix(i);
        if (offset)
            container->boneOffsetMatrices[i] = *offset;
        else
            D3DXMatrixIdentity(&container->boneOffsetMatrices[i]);
    }
    return S_OK;
}

// Faces (or bone combinations) take the ids the mapper gave their materials; ids beyond the
// material list stay as they are. A software-skinned container's drawn copy follows its mesh.
HRESULT RemapFaceAttributes(ModelMeshContainer* container, ID3DXMesh* current, bool blended,
                            const DWORD* remap, DWORD remapCount)
{
    if (blended)
    {
        auto* combinations =
            static_cast<D3DXBONECOMBINATION*>(container->boneCombinations->GetBufferPointer());
        for (DWORD i = 0; i < container->boneCombinationCount; ++i)
            if (combinations[i].AttribId < remapCount)
                combinations[i].AttribId = remap[combinations[i].AttribId];
        return S_OK;
    }
    DWORD* attributes = nullptr;
    const HRESULT result = current->LockAttributeBuffer(0, &attributes);
    if (FAILED(result)) return result;
    const DWORD faces = current->GetNumFaces();
    for (DWORD f = 0; f < faces; ++f)
        if (attributes[f] < remapCount) attributes[f] = remap[attributes[f]];
    DWORD* skinnedAttributes = nullptr;
    if (container->skinnedMesh && container->skinnedMesh->GetNumFaces() == faces &&
        SUCCEEDED(container->skinnedMesh->LockAttributeBuffer(0, &skinnedAttributes)))
    {
        std::memcpy(skinnedAttributes, attributes, faces * sizeof(DWORD));
        container->skinnedMesh->UnlockAttributeBuffer();
    }
    current->UnlockAttributeBuffer();
    return S_OK;
}

// The loader's adjacency, three entries per face, for a container that keeps it.
HRESULT KeepAdjacency(ModelMeshContainer* container, const DWORD* adjacency, DWORD faces)
{
    const DWORD entries = 3 * faces;
    container->pAdjacency = new (std::nothrow) DWORD[entries ? entries : 1];
    if (!container->pAdjacency) return E_OUTOFMEMORY;
    std::memcpy(container->pAdjacency, adjacency, entries * sizeof(DWORD));
    return S_OK;
}

// The loader's materials, for callers that apply them themselves.
HRESULT CopyMaterials(ModelMeshContainer* container, const D3DXMATERIAL* materials,
                      DWORD numMaterials)
{
    container->pMaterials = new (std::nothrow) D3DXMATERIAL[numMaterials]{};
    if (!container->pMaterials) return E_OUTOFMEMORY;
    container->NumMaterials = numMaterials;
    for (DWORD i = 0; i < numMaterials; ++i)
    {
        container->pMaterials[i].MatD3D = materials[i].MatD3D;
        if (!CopyName(materials[i].pTextureFilename, &container->pMaterials[i].pTextureFilename))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

HRESULT HierarchyAllocator::FillMeshContainer(
    ModelMeshContainer* container, IndexedMesh* indexedMesh, const D3DXMESHDATA* meshData,
    const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
    const DWORD* adjacency, ID3DXSkinInfo* skinInfo, IDirect3DDevice9** cloneDevice, DWORD** remap)
{
    ID3DXMesh* loaded = meshData->pMesh;
    const bool softwareSkin = skinInfo && model->skinningMethod == SkinningMethod::Software;
    ID3DXMesh* current = nullptr;
    HRESULT result = AttachDrawnMesh(*model, indexedMesh, loaded, adjacency, softwareSkin,
                                     cloneDevice, &current);
    if (FAILED(result)) return result;

    // Materials: attribute records of the mesh's own, or ids of the caller's attribute table.
    const ModelCallback& mapper =
        model->callbacks[static_cast<int>(ModelCallbackSlot::AttributeMapper)];
    bool remapNeeded = false;
    if (!mapper.function && numMaterials > 0)
        result = AddAttributeRecords(*model, indexedMesh, materials, effectInstances, numMaterials);
    else
        result =
            MapAttributeIds(mapper, materials, effectInstances, numMaterials, remap, &remapNeeded);
    if (FAILED(result)) return result;

    // Skin: bone offsets, then the mesh converted for the chosen method.
    Held<ID3DXMesh> converted;
    if (skinInfo)
    {
        container->pSkinInfo = skinInfo;
        skinInfo->AddRef();
        if (FAILED(result = CopyBoneOffsets(container, skinInfo))) return result;
        result = ConvertSkinnedMesh(container, current, adjacency, &converted.object);
        if (FAILED(result)) return result;
        result = indexedMesh->AttachMesh(converted.object, nullptr, true);
        if (FAILED(result)) return result;
        current = converted.object;
    }

    const DWORD remapCount = numMaterials;
    if (remapNeeded)
    {
        const bool blended = skinInfo && container->skinningMethod != SkinningMethod::Software;
        result = RemapFaceAttributes(container, current, blended, *remap, remapCount);
        if (FAILED(result)) return result;
    }

    // The allocator keeps the last remap table until the next one.
    delete[] attributeRemap;
    attributeRemap = *remap;
    attributeRemapCount = *remap ? remapCount : 0;
    *remap = nullptr;

    // Welding and optimising keep to the meshes whose vertex order nothing else depends on;
    // the others keep the loader's adjacency.
    if (container->skinningMethod != SkinningMethod::Software)
    {
        indexedMesh->WeldVertices(0, nullptr);
        indexedMesh->Optimize(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr);
    }
    else if (adjacency &&
             FAILED(result = KeepAdjacency(container, adjacency, current->GetNumFaces())))
        return result;

    if (!mapper.function && numMaterials > 0 &&
        FAILED(result = CopyMaterials(container, materials, numMaterials)))
        return result;

    container->mesh = indexedMesh;
    container->MeshData.Type = D3DXMESHTYPE_MESH;
    if (skinInfo)
    {
        container->MeshData.pMesh = loaded;
        loaded->AddRef();
    }
    else
        container->MeshData.pMesh = indexedMesh->GetMesh();
    container->NumMaterials = numMaterials;
    return S_OK;
}
