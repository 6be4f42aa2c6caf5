// Drawing a posed model: the walk over the frames, each container by its skinning method, and
// the bone overlay.
#include "model/animated_model.h"

#include "mesh/indexed_mesh.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

ModelFrame* AsFrame(D3DXFRAME* frame)
{
    return static_cast<ModelFrame*>(frame);
}

ModelMeshContainer* AsContainer(D3DXMESHCONTAINER* container)
{
    return static_cast<ModelMeshContainer*>(container);
}

const D3DXMATRIX& Identity()
{
    static const D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return identity;
}

// The bone's offset followed by its frame's transform to world space.
D3DXMATRIX SkinningMatrix(const ModelMeshContainer* container, DWORD bone)
{
    D3DXMATRIX skinning;
    D3DXMatrixMultiply(&skinning, &container->boneOffsetMatrices[bone],
                       container->boneMatrixPointers[bone]);
    return skinning;
}

bool Passes(DWORD attributeId, int filter)
{
    return filter < 0 || attributeId == static_cast<DWORD>(filter);
}

const D3DXBONECOMBINATION* Combinations(const ModelMeshContainer* container)
{
    return container->boneCombinations ? static_cast<const D3DXBONECOMBINATION*>(
                                             container->boneCombinations->GetBufferPointer())
                                       : nullptr;
}

// How many BoneId entries each combination of the table holds, as far as its buffer goes.
DWORD TableSlots(const ModelMeshContainer* container, DWORD wanted)
{
    const DWORD count = container->boneCombinationCount;
    if (!container->boneCombinations || count == 0) return 0;
    const DWORD size = container->boneCombinations->GetBufferSize();
    const DWORD records = count * static_cast<DWORD>(sizeof(D3DXBONECOMBINATION));
    if (size <= records) return 0;
    return std::min(wanted, (size - records) / (count * static_cast<DWORD>(sizeof(DWORD))));
}

// Turns a chain of siblings round in place; the new first frame is the old last one.
ModelFrame* Reversed(ModelFrame* first)
{
    D3DXFRAME* previous = nullptr;
    for (D3DXFRAME* f = first; f;)
    {
        D3DXFRAME* next = f->pFrameSibling;
        f->pFrameSibling = previous;
        previous = f;
        f = next;
    }
    return AsFrame(previous);
}

// Visits the frame, its siblings and all their descendants in drawing order: a frame, then its
// siblings' trees, then its children. So a chain's frames come first, then the trees below its
// last frame back to those below its first. Siblings are looped over and only the nesting, which
// the loader bounds, recurses; the chain is walked back by turning it round and back again, after
// every frame of it was visited.
template <typename Visit> void WalkFrames(ModelFrame* frame, const Visit& visit)
{
    for (ModelFrame* f = frame; f; f = AsFrame(f->pFrameSibling))
        visit(f);
    ModelFrame* last = Reversed(frame);
    for (ModelFrame* f = last; f; f = AsFrame(f->pFrameSibling))
        if (f->pFrameFirstChild) WalkFrames(AsFrame(f->pFrameFirstChild), visit);
    Reversed(last);
}

constexpr DWORD kLineVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr D3DCOLOR kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

} // namespace

void AnimatedModel::Draw()
{
    if (rootFrame) DrawFrame(rootFrame, -1);
}

void AnimatedModel::DrawAttribute(int attributeId)
{
    if (rootFrame) DrawFrame(rootFrame, attributeId);
}

void AnimatedModel::DrawFrame(ModelFrame* frame, int attributeFilter)
{
    if (!device) return;
    WalkFrames(frame,
               [&](ModelFrame* f)
               {
                   for (auto* container = AsContainer(f->pMeshContainer); container;
                        container = AsContainer(container->pNextMeshContainer))
                       DrawMeshContainer(container, f, attributeFilter);
               });
}

void AnimatedModel::DrawMeshContainer(ModelMeshContainer* container, ModelFrame* frame,
                                      int attributeFilter)
{
    if (!container || !container->mesh || !device) return;
    if (!container->pSkinInfo)
    {
        // The world is the frame's, set again for each container: a skinned container before it
        // overwrote it (the world is the first blend matrix).
        device->SetTransform(D3DTS_WORLD, frame ? &frame->combinedMatrix : &Identity());
        if (attributeFilter >= 0)
            container->mesh->DrawSubset(static_cast<DWORD>(attributeFilter), -1);
        else
            container->mesh->DrawAllSubsets();
        return;
    }
    // A skinned container without its bones cannot be posed.
    if (!container->boneMatrixPointers || !container->boneOffsetMatrices) return;
    switch (container->skinningMethod)
    {
    case SkinningMethod::Indexed:
        DrawIndexed(container, attributeFilter);
        break;
    case SkinningMethod::NonIndexed:
        DrawNonIndexed(container, attributeFilter);
        break;
    case SkinningMethod::Software:
        DrawSoftware(container, attributeFilter);
        break;
    default:
        break;
    }
}

void AnimatedModel::DrawIndexed(ModelMeshContainer* container, int attributeFilter)
{
    const D3DXBONECOMBINATION* combinations = Combinations(container);
    const DWORD bones = container->pSkinInfo->GetNumBones();
    const DWORD palette = TableSlots(container, container->paletteSize);
    if (container->useSoftwareVertexProcessing) device->SetSoftwareVertexProcessing(TRUE);

    // Influences per vertex: one means no weights at all; none draws unblended.
    const DWORD influences = container->maxInfluences;
    const DWORD blend = influences == 0   ? D3DVBF_DISABLE
                        : influences == 1 ? D3DVBF_0WEIGHTS
                                          : std::min<DWORD>(influences - 1, D3DVBF_3WEIGHTS);
    device->SetRenderState(D3DRS_VERTEXBLEND, blend);
    if (influences != 0) device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);

    for (DWORD i = 0; combinations && i < container->boneCombinationCount; ++i)
    {
        const D3DXBONECOMBINATION& combination = combinations[i];
        if (!Passes(combination.AttribId, attributeFilter)) continue;
        // The palette: entry j is the matrix of the bone the combination puts there.
        bool anyBone = false;
        for (DWORD j = 0; j < palette; ++j)
        {
            const DWORD bone = combination.BoneId[j];
            if (bone == D3DX_NO_BONE || bone >= bones) continue;
            const D3DXMATRIX skinning = SkinningMatrix(container, bone);
            device->SetTransform(D3DTS_WORLDMATRIX(j), &skinning);
            anyBone = true;
        }
        // Faces that no bone moves have no place to be drawn.
        if (anyBone) container->mesh->DrawSubset(i, static_cast<int>(combination.AttribId));
    }

    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (container->useSoftwareVertexProcessing) device->SetSoftwareVertexProcessing(FALSE);
}

void AnimatedModel::DrawNonIndexed(ModelMeshContainer* container, int attributeFilter)
{
    const D3DXBONECOMBINATION* combinations = Combinations(container);
    const DWORD bones = container->pSkinInfo->GetNumBones();
    const DWORD count =
        combinations && container->combinationOrder ? container->boneCombinationCount : 0;
    const DWORD slots = TableSlots(container, container->maxInfluences);
    for (DWORD i = 0; i < count; ++i)
    {
        // The combinations past the device's blend matrices come last, in software.
        if (i == container->hardwareCombinationCount) device->SetSoftwareVertexProcessing(TRUE);
        const DWORD c = container->combinationOrder[i];
        const D3DXBONECOMBINATION& combination = combinations[c];
        if (!Passes(combination.AttribId, attributeFilter)) continue;

        // The last slot that holds a bone sets how many matrices blend.
        DWORD last = D3DX_NO_BONE;
        for (DWORD j = 0; j < slots; ++j)
        {
            const DWORD bone = combination.BoneId[j];
            if (bone != D3DX_NO_BONE && bone < bones) last = j;
        }
        if (last == D3DX_NO_BONE) continue;
        for (DWORD j = 0; j <= last; ++j)
        {
            const DWORD bone = combination.BoneId[j];
            if (bone == D3DX_NO_BONE || bone >= bones) continue;
            const D3DXMATRIX skinning = SkinningMatrix(container, bone);
            device->SetTransform(D3DTS_WORLDMATRIX(j), &skinning);
        }
        device->SetRenderState(D3DRS_VERTEXBLEND, std::min<DWORD>(last, D3DVBF_3WEIGHTS));
        container->mesh->DrawSubset(c, static_cast<int>(combination.AttribId));
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (container->hardwareCombinationCount < count) device->SetSoftwareVertexProcessing(FALSE);
}

void AnimatedModel::DrawSoftware(ModelMeshContainer* container, int attributeFilter)
{
    ID3DXBaseMesh* source = container->mesh->GetMesh();
    if (!source) source = container->mesh->GetProgressiveMesh();
    if (!source || !container->skinnedMesh)
    {
        if (source) source->Release();
        return;
    }

    // Skin the bind pose into the copy, in world space, while the frames are posed.
    ID3DXSkinInfo* skin = container->pSkinInfo;
    const DWORD bones = skin->GetNumBones();
    const bool layoutsMatch = skin->GetFVF() == source->GetFVF() &&
                              container->skinnedMesh->GetFVF() == source->GetFVF() &&
                              skin->GetNumVertices() <= source->GetNumVertices() &&
                              skin->GetNumVertices() <= container->skinnedMesh->GetNumVertices();
    if (container->posed && layoutsMatch && skinningMatrices && skinningMatrixCapacity >= bones)
    {
        for (DWORD i = 0; i < bones; ++i)
            skinningMatrices[i] = SkinningMatrix(container, i);
        void* from = nullptr;
        void* to = nullptr;
        if (SUCCEEDED(source->LockVertexBuffer(D3DLOCK_READONLY, &from)))
        {
            if (SUCCEEDED(container->skinnedMesh->LockVertexBuffer(0, &to)))
            {
                skin->UpdateSkinnedMesh(skinningMatrices, nullptr, from, to);
                container->skinnedMesh->UnlockVertexBuffer();
            }
            source->UnlockVertexBuffer();
        }
    }

    // The copy is drawn with the container's records, then the bind pose goes back.
    device->SetTransform(D3DTS_WORLD, &Identity());
    container->mesh->AttachMesh(container->skinnedMesh, nullptr, true);
    if (attributeFilter >= 0)
        container->mesh->DrawSubset(static_cast<DWORD>(attributeFilter), -1);
    else
        container->mesh->DrawAllSubsets();
    container->mesh->AttachMesh(source, nullptr, true);
    source->Release();
}

void AnimatedModel::DrawSkeleton(ModelFrame* frame)
{
    if (!frame) frame = rootFrame;
    if (!frame || !device) return;
    // The overlay is drawn in its own colours, whatever texture the meshes left bound: every
    // bone's lines in world space, then one draw over everything.
    device->SetTexture(0, nullptr);
    overlayLines.clear();
    WalkFrames(frame,
               [&](ModelFrame* f)
               {
                   for (auto* container = AsContainer(f->pMeshContainer); container;
                        container = AsContainer(container->pNextMeshContainer))
                       if (container->pSkinInfo) AddBoneLines(container);
               });
    if (overlayLines.empty()) return;
    device->SetTransform(D3DTS_WORLD, &Identity());
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetFVF(kLineVertexFvf);
    device->DrawPrimitiveUP(D3DPT_LINELIST, UINT(overlayLines.size() / 2), overlayLines.data(),
                            sizeof(OverlayVertex));
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

void AnimatedModel::AddBoneLines(ModelMeshContainer* container)
{
    if (!container->boneFrames) return;
    const DWORD bones = container->pSkinInfo->GetNumBones();
    // Each bone's lines are written in place; the bones that draw nothing are given back after.
    constexpr std::size_t kBoneVertices = 18;
    const std::size_t first = overlayLines.size();
    overlayLines.resize(first + kBoneVertices * bones);
    OverlayVertex* out = overlayLines.data() + first;
    for (DWORD i = 0; i < bones; ++i)
    {
        const ModelFrame* bone = container->boneFrames[i];
        if (!bone || !bone->pFrameFirstChild) continue;
        const ModelFrame* child = AsFrame(bone->pFrameFirstChild);
        const D3DXVECTOR3 a(bone->combinedMatrix._41, bone->combinedMatrix._42,
                            bone->combinedMatrix._43);
        const D3DXVECTOR3 b(child->combinedMatrix._41, child->combinedMatrix._42,
                            child->combinedMatrix._43);
        // A bone at the same point as its child has no direction to draw.
        const D3DXVECTOR3 toChild = b - a;
        const float length = D3DXVec3Length(&toChild);
        if (!(length > 1e-6f) || !std::isfinite(length)) continue;

        // The bone's axes: z from a towards b, x and y across it as a camera at a looking at b
        // has them.
        const D3DXVECTOR3 z = toChild / length;
        const D3DXVECTOR3 up = std::fabs(z.y) > 0.9f ? D3DXVECTOR3(0, 0, -1) : D3DXVECTOR3(0, 1, 0);
        D3DXVECTOR3 x, y;
        D3DXVec3Cross(&x, &up, &z);
        D3DXVec3Normalize(&x, &x);
        D3DXVec3Cross(&y, &z, &x);

        // A pyramid in bone space, its apex at the child, placed in world space: the bone's
        // axis, the edges from the base's corners to the apex, then the base.
        const float h = boneBase;
        const D3DXVECTOR3 apex = b, origin = a;
        const D3DXVECTOR3 top = a + h * y, right = a + h * x, bottom = a - h * y, left = a - h * x;
        auto line = [&out](const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DCOLOR color)
        {
            *out++ = {from.x, from.y, from.z, color};
            *out++ = {to.x, to.y, to.z, color};
        };
        line(origin, apex, kRed);
        for (const D3DXVECTOR3* corner : {&top, &right, &bottom, &left})
            line(*corner, apex, kBlue);
        line(top, right, kGreen);
        line(right, bottom, kGreen);
        line(bottom, left, kGreen);
        line(left, top, kGreen);
    }
    overlayLines.resize(std::size_t(out - overlayLines.data()));
}
