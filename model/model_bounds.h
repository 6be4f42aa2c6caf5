// The extent of what is drawn: every vertex position of a posed model in world space, and a
// bounding sphere gathered over such points.
//
//   BoundingSphereBuilder builder;
//   ForEachPosedVertex(model, [&](const D3DXVECTOR3& p) { builder.AddToBox(p); });
//   ForEachPosedVertex(model, [&](const D3DXVECTOR3& p) { builder.AddToRadius(p); });
//   const BoundingSphere sphere = builder.Sphere();
#pragma once

#include "platform/d3dx9/d3dx9math.h"

#include <functional>

class AnimatedModel;
struct ID3DXBaseMesh;

struct BoundingSphere
{
    D3DXVECTOR3 centre{0, 0, 0};
    float radius = 0.0f;
    bool empty = true;
};

// Two passes over the same points: the box first, then the farthest point from its centre.
class BoundingSphereBuilder
{
public:
    void AddToBox(const D3DXVECTOR3& point);
    void AddToRadius(const D3DXVECTOR3& point);
    BoundingSphere Sphere() const;

private:
    D3DXVECTOR3 low{0, 0, 0};
    D3DXVECTOR3 high{0, 0, 0};
    float squaredRadius = 0.0f;
    bool any = false;
};

using PointVisitor = std::function<void(const D3DXVECTOR3&)>;

// Every vertex of the model as last posed (SetWorldMatrix with update): plain meshes through
// their frame's matrix, each skinned vertex through every bone that moves it (the blended
// position lies among those). Points that are not finite are left out.
void ForEachPosedVertex(AnimatedModel& model, const PointVisitor& visit);

// Every vertex of a mesh through a matrix.
void ForEachMeshVertex(ID3DXBaseMesh* mesh, const D3DXMATRIX& world, const PointVisitor& visit);

// The model's sphere in its current pose.
BoundingSphere PosedModelBounds(AnimatedModel& model);
