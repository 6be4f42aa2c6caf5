/*
 * Poses a model with the program's own animation and software skinning and reads the vertices
 * back, which gives the tests a reference that owes nothing to the glTF reader. PoseOfModel loads
 * the model, plays a set if one is asked for, draws once and hands the root frame to Collect.
 * Collect has to come last, because it reads the skinned meshes and combined matrices that the
 * earlier steps leave in the frames.
 */
#include "tests/export/morlith_pose.h"

#include "mesh/indexed_mesh.h"
#include "model/animated_model.h"
#include "tests/support/recording_device/recording_device.h"

#include <cstring>

namespace gltf_test
{
namespace
{

// Walks siblings in a loop and children by recursion, a frame's own containers first. Callers pair
// containers with exported meshes by position, so this order matters.
void Collect(D3DXFRAME* frame, MorlithPose& pose)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        for (D3DXMESHCONTAINER* base = frame->pMeshContainer; base; base = base->pNextMeshContainer)
        {
            auto* container = static_cast<ModelMeshContainer*>(base);
            PosedContainer posed;
            ID3DXMesh* mesh = container->mesh ? container->mesh->GetMesh() : nullptr;
            const bool read = ReadMesh(mesh, posed.arrays);
            if (mesh) mesh->Release();
            // Containers without a readable mesh or without faces are left out and take no
            // position in the list.
            if (!read || posed.arrays.indices.empty()) continue;
            const size_t count = posed.arrays.positions.size();
            if (container->pSkinInfo && container->skinnedMesh)
            {
                posed.bones = container->pSkinInfo->GetNumBones();
                void* data = nullptr;
                const DWORD stride = container->skinnedMesh->GetNumBytesPerVertex();
                if (SUCCEEDED(container->skinnedMesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
                {
                    for (size_t v = 0; v < count; ++v)
                    {
                        float p[3];
                        // The position is read from the first 12 bytes of each vertex; the stride
                        // steps over whatever follows it.
                        std::memcpy(p, static_cast<const BYTE*>(data) + v * stride, sizeof p);
                        // Negating z turns left-handed coordinates into right-handed ones: (1, 2,
                        // 3) becomes (1, 2, -3).
                        posed.positions.push_back({p[0], p[1], -p[2]});
                    }
                    container->skinnedMesh->UnlockVertexBuffer();
                }
            }
            else
            {
                const D3DXMATRIX& world = static_cast<ModelFrame*>(frame)->combinedMatrix;
                for (const D3DXVECTOR3& p : posed.arrays.positions)
                {
                    D3DXVECTOR3 moved;
                    D3DXVec3TransformCoord(&moved, &p, &world);
                    posed.positions.push_back({moved.x, moved.y, -moved.z});
                }
            }
            pose.containers.push_back(std::move(posed));
        }
        Collect(frame->pFrameFirstChild, pose);
    }
}

} // namespace

MorlithPose PoseOfModel(const std::string& path, int set, double seconds)
{
    MorlithPose pose;
    test_support::RecordingDevice device;
    AnimatedModel model;
    model.skinningMethod = SkinningMethod::Software;
    // A failed load returns with loaded still false and no containers.
    if (FAILED(model.Load(path.c_str(), D3DXMESH_SYSTEMMEM, &device, true))) return pose;
    pose.loaded = true;
    if (ID3DXAnimationController* controller = model.animationController)
    {
        pose.animationSets = controller->GetNumAnimationSets();
        for (UINT i = 0; i < pose.animationSets; ++i)
        {
            ID3DXAnimationSet* each = nullptr;
            if (FAILED(controller->GetAnimationSet(i, &each)) || !each) continue;
            pose.periods.push_back(each->GetPeriod());
            pose.setNames.push_back(each->GetName() ? each->GetName() : "");
            each->Release();
        }
        ID3DXAnimationSet* chosen = nullptr;
        if (set >= 0 && SUCCEEDED(controller->GetAnimationSet(set, &chosen)) && chosen)
        {
            controller->SetTrackAnimationSet(0, chosen);
            // The track starts at 0, so advancing by the given seconds lands on that time of the
            // set.
            controller->SetTrackPosition(0, 0.0);
            controller->SetTrackEnable(0, TRUE);
            chosen->Release();
            model.ResetTime(false);
            model.AdvanceTime(seconds, false, nullptr);
        }
    }
    // An identity world matrix keeps the vertices in the model's own space.
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    model.SetWorldMatrix(&identity, true);
    model.Draw();
    Collect(model.rootFrame, pose);
    return pose;
}

} // namespace gltf_test
