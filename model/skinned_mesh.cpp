// Skinned mesh preparation: the skinning method per container from the device's blending
// capabilities, and the conversion of the mesh for it.
#include "model/animated_model.h"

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

HRESULT FaceInfluences(ID3DXSkinInfo* skin, ID3DXMesh* mesh, DWORD* influences)
{
    IDirect3DIndexBuffer9* indices = nullptr;
    HRESULT result = mesh->GetIndexBuffer(&indices);
    if (FAILED(result)) return result;
    result = skin->GetMaxFaceInfluences(indices, mesh->GetNumFaces(), influences);
    indices->Release();
    return result;
}

bool IsForcedMethod(SkinningMethod method)
{
    return method == SkinningMethod::Indexed || method == SkinningMethod::NonIndexed ||
           method == SkinningMethod::Software;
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
        SUCCEEDED(FaceInfluences(skinInfo, mesh, &faceInfluences)))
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

HRESULT HierarchyAllocator::ConvertSkinnedMesh(ModelMeshContainer* container, ID3DXMesh* mesh,
                                               const DWORD* adjacency, ID3DXMesh** converted)
{
    *converted = nullptr;
    ID3DXSkinInfo* skin = container->pSkinInfo;
    if (!skin || !mesh) return D3DERR_INVALIDCALL;
    const D3DCAPS9 caps = DeviceCaps(model->device);
    container->skinningMethod = ChooseSkinningMethod(skin, mesh);

    // A forced setting that names no method is refused rather than guessed.
    if (!IsForcedMethod(container->skinningMethod)) return D3DERR_INVALIDCALL;

    if (container->skinningMethod == SkinningMethod::Indexed)
    {
        DWORD faceInfluences = 0;
        HRESULT result = FaceInfluences(skin, mesh, &faceInfluences);
        if (FAILED(result)) return result;
        faceInfluences = std::min(faceInfluences, kMaxFaceInfluences);

        // Normals take palette room too on the devices this sizes for.
        std::uint64_t capacity = std::uint64_t{caps.MaxVertexBlendMatrixIndex} + 1;
        if (mesh->GetFVF() & D3DFVF_NORMAL) capacity /= 2;
        const DWORD bones = skin->GetNumBones();
        DWORD options = kIndexedHardwareOptions;
        if (capacity < faceInfluences)
        {
            container->paletteSize = std::min(bones, kMaxPaletteSize);
            container->useSoftwareVertexProcessing = true;
            options = kIndexedSoftwareOptions;
        }
        else
        {
            container->paletteSize = static_cast<DWORD>(std::min<std::uint64_t>(capacity, bones));
            container->useSoftwareVertexProcessing = false;
        }
        return skin->ConvertToIndexedBlendedMesh(
            mesh, options, container->paletteSize, adjacency, nullptr, nullptr, nullptr,
            &container->maxInfluences, &container->boneCombinationCount,
            &container->boneCombinations, converted);
    }

    if (container->skinningMethod == SkinningMethod::NonIndexed)
    {
        HRESULT result = skin->ConvertToBlendedMesh(
            mesh, kBlendedOptions, adjacency, nullptr, nullptr, nullptr, &container->maxInfluences,
            &container->boneCombinationCount, &container->boneCombinations, converted);
        if (FAILED(result)) return result;

        // Never read past the table the conversion made.
        const DWORD tableCount = container->boneCombinations
                                     ? container->boneCombinations->GetBufferSize() /
                                           static_cast<DWORD>(sizeof(D3DXBONECOMBINATION))
                                     : 0;
        container->boneCombinationCount = std::min(container->boneCombinationCount, tableCount);
        const DWORD count = container->boneCombinationCount;
        container->combinationOrder = new (std::nothrow) DWORD[count ? count : 1];
        if (!container->combinationOrder)
        {
            (*converted)->Release();
            *converted = nullptr;
            return E_OUTOFMEMORY;
        }

        // Combinations the device can blend first, the others after them.
        const auto* combinations = static_cast<const D3DXBONECOMBINATION*>(
            container->boneCombinations->GetBufferPointer());
        DWORD next = 0;
        for (DWORD i = 0; i < count; ++i)
            if (BoneCount(combinations[i], container->maxInfluences) <= caps.MaxVertexBlendMatrices)
                container->combinationOrder[next++] = i;
        container->hardwareCombinationCount = next;
        if (next < count)
        {
            for (DWORD i = 0; i < count; ++i)
                if (BoneCount(combinations[i], container->maxInfluences) >
                    caps.MaxVertexBlendMatrices)
                    container->combinationOrder[next++] = i;

            // The tail is blended by software vertex processing, so the mesh must allow it.
            ID3DXMesh* software = nullptr;
            result = (*converted)
                         ->CloneMeshFVF((*converted)->GetOptions() | D3DXMESH_SOFTWAREPROCESSING,
                                        (*converted)->GetFVF(), model->device, &software);
            if (FAILED(result)) return result;
            (*converted)->Release();
            *converted = software;
        }
        return S_OK;
    }

    // Software: a managed copy receives the skinned vertices; the mesh itself is the bind pose.
    // The skin reads vertices in the layout of the mesh it skins (normals may have been added).
    if (skin->GetFVF() != mesh->GetFVF())
    {
        const HRESULT layout = skin->SetFVF(mesh->GetFVF());
        if (FAILED(layout)) return layout;
    }
    // The copy keeps 32-bit indices where the mesh has them.
    const DWORD options = D3DXMESH_MANAGED | (mesh->GetOptions() & D3DXMESH_32BIT);
    HRESULT result =
        mesh->CloneMeshFVF(options, mesh->GetFVF(), model->device, &container->skinnedMesh);
    if (FAILED(result)) return result;
    *converted = mesh;
    mesh->AddRef();
    return S_OK;
}
