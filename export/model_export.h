// One .x model in a glTF document: its meshes, materials and skins written once, its frame
// hierarchy placed as often as a scene places the model, and each animation set as one
// animation that drives every placement.
//
//   ModelWriter writer(document, materials, model);   // model loaded with Software skinning
//   writer.Place(world);                               // once per placement
//   writer.AddAnimations();
//
// Frames become nodes (names kept, the transform as translation, rotation and scale where it
// is one, else as a matrix); a frame's first plain mesh container sits on its node and further
// ones on child nodes; a skinned container becomes a node at the scene's root (glTF ignores a
// skinned mesh node's own transform) with one skin per placement: the bone frames as joints and
// the bone offsets as inverse bind matrices.
#pragma once

#include "export/gltf_document.h"
#include "export/material_export.h"
#include "export/mesh_export.h"
#include "model/animated_model.h"

#include <map>
#include <string>
#include <vector>

class ModelAnimationSet;

class ModelWriter
{
public:
    ModelWriter(GltfDocument& document, MaterialTable& materials, AnimatedModel& model);

    // A placement of the model under the world matrix (Direct3D's space); the node that holds
    // it, or -1 when the model has no frames. The root node joins the scene.
    int Place(const D3DXMATRIX& world);
    // One animation per animation set, with channels for every placement.
    void AddAnimations();

private:
    struct ContainerMesh
    {
        ModelMeshContainer* container;
        int mesh;
    };
    void WriteMeshes(D3DXFRAME* frame);
    // The glTF mesh of a container, or -1.
    int MeshOf(const D3DXMESHCONTAINER* container) const;
    int PlaceFrame(D3DXFRAME* frame, std::map<const D3DXFRAME*, int>& nodes);
    int AddSkin(ModelMeshContainer* container, const std::map<const D3DXFRAME*, int>& nodes);
    int MaterialOf(ModelMeshContainer* container, DWORD attribute);
    void AddAnimation(ModelAnimationSet& set);

    GltfDocument& document;
    MaterialTable& materials;
    AnimatedModel& model;
    std::string directory;
    std::vector<ContainerMesh> meshes; // frames depth first

    std::vector<std::map<const D3DXFRAME*, int>> placements;
};

// The node's transform from a right-handed matrix: translation, rotation and scale where they
// compose to it (always for an animated node, which glTF requires), else the matrix.
void SetNodeTransform(GltfNode& node, const D3DXMATRIX& rightHanded, bool forceTrs);
