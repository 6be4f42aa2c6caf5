// Posed vertex positions of a model and the bounding sphere over them.
#include "model/model_bounds.h"

#include "model/animated_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Feeds the world positions of a model's vertices to a visitor and builds a bounding sphere from
// them. ForEachPosedVertex walks the frame tree and sends rigid meshes through their frame's
// combinedMatrix and skinned ones through their bones, so the combined matrices must be up to date
// first. PosedModelBounds makes that walk twice, once for the box that gives the centre and once
// for the radius around it.
bool Finite(const D3DXVECTOR3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The mesh's vertex positions, read once while the buffer is locked.
class LockedPositions
{
public:
    // Each early return leaves the count at 0, so callers simply visit nothing. A non-null `bytes`
    // means the lock is held.
    explicit LockedPositions(ID3DXBaseMesh* locked) : mesh(locked)
    {
        if (!mesh || !(mesh->GetFVF() & D3DFVF_POSITION_MASK)) return;
        stride = mesh->GetNumBytesPerVertex();
        if (stride < sizeof(D3DXVECTOR3)) return;
        void* data = nullptr;
        if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)) || !data) return;
        bytes = static_cast<const BYTE*>(data);
        count = mesh->GetNumVertices();
    }
    ~LockedPositions()
    {
        if (bytes) mesh->UnlockVertexBuffer();
    }
    // A copy would unlock the same buffer a second time.
    LockedPositions(const LockedPositions&) = delete;
    LockedPositions& operator=(const LockedPositions&) = delete;

    DWORD Count() const { return count; }
    D3DXVECTOR3 At(DWORD index) const
    {
        D3DXVECTOR3 p;
        // The position lies at the start of a vertex: index 3 with a stride of 32 reads from byte
        // 96. The index must be below Count().
        std::memcpy(&p, bytes + std::size_t(index) * stride, sizeof p);
        return p;
    }

private:
    ID3DXBaseMesh* mesh;
    const BYTE* bytes = nullptr;
    DWORD stride = 0;
    DWORD count = 0;
};

void VisitTransformed(const D3DXVECTOR3& p, const D3DXMATRIX& m, const PointVisitor& visit)
{
    D3DXVECTOR3 world;
    D3DXVec3TransformCoord(&world, &p, &m);
    // A NaN or infinite point would spoil the box and the radius, so it is dropped.
    if (Finite(world)) visit(world);
}

// Visits a vertex once per bone that moves it, unblended. With weights that add up to 1 the
// blended position lies between these points: halves at x = 0 and x = 4 blend to 2, which a sphere
// around both contains.
void VisitSkinned(ModelMeshContainer* container, const PointVisitor& visit)
{
    ID3DXSkinInfo* skin = container->pSkinInfo;
    LockedPositions positions(container->MeshData.pMesh);
    if (positions.Count() == 0) return;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
    const DWORD bones = skin->GetNumBones();
    for (DWORD bone = 0; bone < bones; ++bone)
    {
        const DWORD influences = skin->GetNumBoneInfluences(bone);
        if (influences == 0 || !container->boneMatrixPointers[bone]) continue;
        vertices.resize(influences);
        weights.resize(influences);
        if (FAILED(skin->GetBoneInfluence(bone, vertices.data(), weights.data()))) continue;
        D3DXMATRIX skinning;
        // The offset matrix comes first: it takes the vertex into the bone's space, and the bone's
        // matrix then poses it.
        D3DXMatrixMultiply(&skinning, &container->boneOffsetMatrices[bone],
                           container->boneMatrixPointers[bone]);
        for (DWORD i = 0; i < influences; ++i)
            if (weights[i] > 0.0f && vertices[i] < positions.Count())
                VisitTransformed(positions.At(vertices[i]), skinning, visit);
    }
}

} // namespace

void BoundingSphereBuilder::AddToBox(const D3DXVECTOR3& p)
{
    if (!any)
    {
        low = high = p;
        any = true;
        return;
    }
    low = D3DXVECTOR3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = D3DXVECTOR3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
}

// Needs the finished box, because each point that widens it moves the centre. The square root
// waits until Sphere().
void BoundingSphereBuilder::AddToRadius(const D3DXVECTOR3& p)
{
    const D3DXVECTOR3 centre = (low + high) * 0.5f;
    const D3DXVECTOR3 d = p - centre;
    squaredRadius = std::max(squaredRadius, D3DXVec3Dot(&d, &d));
}

BoundingSphere BoundingSphereBuilder::Sphere() const
{
    BoundingSphere sphere;
    if (!any) return sphere;
    sphere.centre = (low + high) * 0.5f;
    sphere.radius = std::sqrt(squaredRadius);
    sphere.empty = false;
    return sphere;
}

void ForEachMeshVertex(ID3DXBaseMesh* mesh, const D3DXMATRIX& world, const PointVisitor& visit)
{
    LockedPositions positions(mesh);
    for (DWORD i = 0; i < positions.Count(); ++i)
        VisitTransformed(positions.At(i), world, visit);
}

void ForEachPosedVertex(AnimatedModel& model, const PointVisitor& visit)
{
    // depth first over siblings and children, without recursion
    std::vector<ModelFrame*> pending;
    if (model.rootFrame) pending.push_back(model.rootFrame);
    while (!pending.empty())
    {
        ModelFrame* frame = pending.back();
        pending.pop_back();
        if (frame->pFrameSibling) pending.push_back(static_cast<ModelFrame*>(frame->pFrameSibling));
        // Pushed after the sibling and so popped first, which takes the walk down before it goes
        // across.
        if (frame->pFrameFirstChild)
            pending.push_back(static_cast<ModelFrame*>(frame->pFrameFirstChild));
        for (auto* container = static_cast<ModelMeshContainer*>(frame->pMeshContainer); container;
             container = static_cast<ModelMeshContainer*>(container->pNextMeshContainer))
        {
            // A skinned container that lacks its bone arrays is left out, not treated as rigid.
            if (container->pSkinInfo && container->boneMatrixPointers &&
                container->boneOffsetMatrices)
                VisitSkinned(container, visit);
            else if (!container->pSkinInfo)
                ForEachMeshVertex(container->MeshData.pMesh, frame->combinedMatrix, visit);
        }
    }
}

// The pose must not change between the two walks, or the radius would be measured from the centre
// of another pose.
BoundingSphere PosedModelBounds(AnimatedModel& model)
{
    BoundingSphereBuilder builder;
    ForEachPosedVertex(model, [&](const D3DXVECTOR3& p) { builder.AddToBox(p); });
    ForEachPosedVertex(model, [&](const D3DXVECTOR3& p) { builder.AddToRadius(p); });
    return builder.Sphere();
}
