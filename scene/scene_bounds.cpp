// Bounding sphere of everything placed in the scene, and the bone overlay's scale.
#include "scene/scene_bounds.h"

#include "model/animated_model.h"
#include "scene/scene.h"

#include <algorithm>

namespace
{

// The base is a twentieth of the model's radius, capped at 0.7: radius 10 gives 0.5, and from
// radius 14 upwards it stays 0.7.
constexpr float kStandardBoneBase = 0.7f;
constexpr float kBoneBaseShare = 0.05f;

void ForEachScenePoint(Scene& scene, const PointVisitor& visit)
{
    for (uint32_t i = 0; i < scene.objectCount; ++i)
    {
        SceneObject* object = scene.objects[i];
        if (!object) continue;
        if (object->mesh)
        {
            // both come with a reference of ours
            ID3DXBaseMesh* mesh = object->mesh->GetMesh();
            // A mesh object may hold only the progressive form, which is then used instead.
            if (!mesh) mesh = object->mesh->GetProgressiveMesh();
            ForEachMeshVertex(mesh, object->world, visit);
            if (mesh) mesh->Release();
        }
        else if (object->model)
        {
            // Placements can share one model, so this object's controller and matrix are applied
            // before its vertices are read.
            if (object->controller) object->model->SetAnimationController(object->controller, true);
            object->model->SetWorldMatrix(&object->world, true);
            ForEachPosedVertex(*object->model, visit);
        }
    }
}

} // namespace

BoundingSphere SceneBounds(Scene& scene)
{
    BoundingSphereBuilder builder;
    // Two passes are needed, because the radius is measured from a centre known only once the box
    // is complete.
    ForEachScenePoint(scene, [&](const D3DXVECTOR3& p) { builder.AddToBox(p); });
    ForEachScenePoint(scene, [&](const D3DXVECTOR3& p) { builder.AddToRadius(p); });
    return builder.Sphere();
}

void ScaleBoneOverlay(AnimatedModel& model)
{
    // Posed without a placement, so the scale depends on the model alone.
    model.SetWorldMatrix(nullptr, true);
    const BoundingSphere sphere = PosedModelBounds(model);
    model.boneBase = sphere.empty ? kStandardBoneBase
                                  : std::min(kStandardBoneBase, sphere.radius * kBoneBaseShare);
    // The negated test catches NaN as well as a zero radius.
    if (!(model.boneBase > 0.0f)) model.boneBase = kStandardBoneBase;
}
