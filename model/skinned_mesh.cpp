// Skinned mesh preparation: the skinning method per container from the device's blending
// capabilities, and the conversion of the mesh for it.
#include "model/animated_model.h"

#include "platform/d3dx9/mesh_face_influences.h"

#include <algorithm>

namespace
{

// Face influences above this count as this many when the palette is sized.
constexpr DWORD kMaxFaceInfluences = 12;
constexpr DWORD kMaxPaletteSize = 256;
constexpr DWORD kIndexedHardwareOptions = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED;
constexpr DWORD kIndexedSoftwareOptions =
    D3DXMESHOPT_VERTEXCACHE | D3DXMESH_SOFTWAREPROCESSING | D3DXMESH_SYSTEMMEM;
constexpr DWORD kBlendedOptions = D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED;

D3DCAPS9 DeviceCaps(IDirect3DDevice9* device)
{
    D3DCAPS9 caps{};
    if (!device || FAILED(device->GetDeviceCaps(&caps))) caps = D3DCAPS9{};
    return caps;
}

// The bones a combination names among its first `slots` entries.
DWORD BoneCount(const D3DXBONECOMBINATION& combination, DWORD slots)
{
    DWORD count = 0;
    for (DWORD j = 0; j < slots; ++j)
        if (combination.BoneId && combination.BoneId[j] != D3DX_NO_BONE) ++count;
    return count;
}

} // namespace

SkinningMethod HierarchyAllocator::ChooseSkinningMethod(ID3DXSkinInfo* skinInfo, ID3DXMesh* mesh)
{
    const SkinningMethod setting = model->skinningMethod;
    if (!HasSkinningFlag(setting, SkinningMethod::AutoSelect)) return setting;
    const D3DCAPS9 caps = DeviceCaps(model->device);

    // Indexed fits when the palette holds the bones of any one face.
    bool indexedFits = false;
    DWORD faceInfluences = 0;
    if (caps.MaxVertexBlendMatrixIndex > 0 &&
        SUCCEEDED(D3DXGetMeshMaxFaceInfluences(skinInfo, mesh, &faceInfluences)))
        indexedFits = std::uint64_t{caps.MaxVertexBlendMatrixIndex} + 1 >= faceInfluences;

    // Non-indexed fits when the blend matrices cover the bones of any one vertex.
    DWORD vertexInfluences = 0;
    const bool nonIndexedFits = SUCCEEDED(skinInfo->GetMaxVertexInfluences(&vertexInfluences)) &&
                                caps.MaxVertexBlendMatrices >= vertexInfluences;

    if (indexedFits && nonIndexedFits)
        return HasSkinningFlag(setting, SkinningMethod::PreferNonIndexed)
                   ? SkinningMethod::NonIndexed
                   : SkinningMethod::Indexed;
    if (indexedFits) return SkinningMethod::Indexed;
    if (nonIndexedFits) return SkinningMethod::NonIndexed;
    return HasSkinningFlag(setting, SkinningMethod::PreferIndexed) ? SkinningMethod::Indexed
                                                                   : SkinningMethod::NonIndexed;
}

namespace
{

// The palette for indexed blending: sized from the device's blend matrices (normals take room
// too), or the bones themselves on software vertex processing when a face's bones do not fit.
// Returns the conversion's options.
DWORD ChoosePalette(ModelMeshContainer* container, const D3DCAPS9& caps, ID3DXSkinInfo* skin,
                    ID3DXMesh* mesh, DWORD faceInfluences)
{
    faceInfluences = std::min(faceInfluences, kMaxFaceInfluences);
    std::uint64_t capacity = std::uint64_t{caps.MaxVertexBlendMatrixIndex} + 1;
    if (mesh->GetFVF() & D3DFVF_NORMAL) capacity /= 2;
    const DWORD bones = skin->GetNumBones();
    if (capacity < faceInfluences)
    {
        container->paletteSize = std::min(bones, kMaxPaletteSize);
        container->useSoftwareVertexProcessing = true;
        return kIndexedSoftwareOptions;
    }
    container->paletteSize = static_cast<DWORD>(std::min<std::uint64_t>(capacity, bones));
    container->useSoftwareVertexProcessing = false;
    return kIndexedHardwareOptions;
}

// Combinations the device can blend first, the others after them; the count of the first.
HRESULT OrderCombinations(ModelMeshContainer* container, const D3DCAPS9& caps, DWORD* hardwareCount)
{
    // never read past the table the conversion made
    const DWORD tableCount = container->boneCombinations
                                 ? container->boneCombinations->GetBufferSize() /
                                       static_cast<DWORD>(sizeof(D3DXBONECOMBINATION))
                                 : 0;
    container->boneCombinationCount = std::min(container->boneCombinationCount, tableCount);
    const DWORD count = container->boneCombinationCount;
    container->combinationOrder = new (std::nothrow) DWORD[count ? count : 1];
    if (!container->combinationOrder) return E_OUTOFMEMORY;
    const auto* combinations =
        static_cast<const D3DXBONECOMBINATION*>(container->boneCombinations->GetBufferPointer());
    DWORD next = 0;
    for (bool blendable : {true, false})
    {
        for (DWORD i = 0; i < count; ++i)
            if ((BoneCount(combinations[i], container->maxInfluences) <=
                 caps.MaxVertexBlendMatrices) == blendable)
                container->combinationOrder[next++] = i;
        if (blendable) *hardwareCount = next;
    }
    return S_OK;
}

} // namespace

HRESULT HierarchyAllocator::ConvertToIndexed(ModelMeshContainer* container, ID3DXMesh* mesh,
                                             const DWORD* adjacency, ID3DXMesh** converted)
{
    ID3DXSkinInfo* skin = container->pSkinInfo;
    DWORD faceInfluences = 0;
    HRESULT result = D3DXGetMeshMaxFaceInfluences(skin, mesh, &faceInfluences);
    if (FAILED(result)) return result;
    const DWORD options =
        ChoosePalette(container, DeviceCaps(model->device), skin, mesh, faceInfluences);
    return skin->ConvertToIndexedBlendedMesh(mesh, options, container->paletteSize, adjacency,
                                             nullptr, nullptr, nullptr, &container->maxInfluences,
                                             &container->boneCombinationCount,
                                             &container->boneCombinations, converted);
}

HRESULT HierarchyAllocator::ConvertToNonIndexed(ModelMeshContainer* container, ID3DXMesh* mesh,
                                                const DWORD* adjacency, ID3DXMesh** converted)
{
    HRESULT result = container->pSkinInfo->ConvertToBlendedMesh(
        mesh, kBlendedOptions, adjacency, nullptr, nullptr, nullptr, &container->maxInfluences,
        &container->boneCombinationCount, &container->boneCombinations, converted);
    if (FAILED(result)) return result;
    const D3DCAPS9 caps = DeviceCaps(model->device);
    result = OrderCombinations(container, caps, &container->hardwareCombinationCount);
    if (FAILED(result))
    {
        (*converted)->Release();
        *converted = nullptr;
        return result;
    }
    if (container->hardwareCombinationCount == container->boneCombinationCount) return S_OK;

    // The tail is blended by software vertex processing, so the mesh must allow it.
    ID3DXMesh* software = nullptr;
    result = (*converted)
                 ->CloneMeshFVF((*converted)->GetOptions() | D3DXMESH_SOFTWAREPROCESSING,
                                (*converted)->GetFVF(), model->device, &software);
    if (FAILED(result)) return result;
    (*converted)->Release();
    *converted = software;
    return S_OK;
}

HRESULT HierarchyAllocator::PrepareSoftwareSkinning(ModelMeshContainer* container, ID3DXMesh* mesh,
                                                    ID3DXMesh** converted)
{
    // The skin reads vertices in the layout of the mesh it skins (normals may have been added).
    ID3DXSkinInfo* skin = container->pSkinInfo;
    if (skin->GetFVF() != mesh->GetFVF())
    {
        const HRESULT layout = skin->SetFVF(mesh->GetFVF());
        if (FAILED(layout)) return layout;
    }
    // A managed copy receives the skinned vertices; the mesh itself is the bind pose. The copy
    // keeps 32-bit indices where the mesh has them.
    const DWORD options = D3DXMESH_MANAGED | (mesh->GetOptions() & D3DXMESH_32BIT);
    HRESULT result =
        mesh->CloneMeshFVF(options, mesh->GetFVF(), model->device, &container->skinnedMesh);
    if (FAILED(result)) return result;
    *converted = mesh;
    mesh->AddRef();
    return S_OK;
}

HRESULT HierarchyAllocator::ConvertSkinnedMesh(ModelMeshContainer* container, ID3DXMesh* mesh,
                                               const DWORD* adjacency, ID3DXMesh** converted)
{
    *converted = nullptr;
    if (!container->pSkinInfo || !mesh) return D3DERR_INVALIDCALL;
    container->skinningMethod = ChooseSkinningMethod(container->pSkinInfo, mesh);
    switch (container->skinningMethod)
    {
    case SkinningMethod::Indexed:
        return ConvertToIndexed(container, mesh, adjacency, converted);
    case SkinningMethod::NonIndexed:
        return ConvertToNonIndexed(container, mesh, adjacency, converted);
    case SkinningMethod::Software:
        return PrepareSoftwareSkinning(container, mesh, converted);
    default:
        // A forced setting that names no method is refused rather than guessed.
        return D3DERR_INVALIDCALL;
    }
}
