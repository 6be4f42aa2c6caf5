// Meshes to glTF: the vertices and faces of a Direct3D mesh read into arrays, and written as one
// glTF mesh whose primitives are its attribute subsets.
#pragma once

#include "export/gltf_document.h"
#include "platform/d3dx9/d3dx9mesh.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MeshArrays
{
    std::vector<D3DXVECTOR3> positions;
    std::vector<D3DXVECTOR3> normals;   // none, or one per vertex
    std::vector<float> texCoords;       // none, or two per vertex
    std::vector<std::uint32_t> colors;  // none, or one D3DCOLOR (ARGB) per vertex
    std::vector<std::uint32_t> indices; // three per face, Direct3D winding
    std::vector<DWORD> attributes;      // one per face
};

// The mesh's vertices and faces; faces with an index beyond the vertices are left out. False
// when the mesh cannot be read.
bool ReadMesh(ID3DXBaseMesh* mesh, MeshArrays& arrays);

// Up to four influences of one vertex, weights summing to one.
struct VertexJoints
{
    std::uint16_t joints[4] = {0, 0, 0, 0};
    float weights[4] = {1, 0, 0, 0};
};

// One glTF mesh of the arrays, converted to right-handed space: one primitive per attribute id
// present (ascending), holding the faces of that id in order and, as its vertices, the vertices
// those faces use in ascending index order. With joints (one per vertex), JOINTS_0 and
// WEIGHTS_0. materialOf gives the glTF material of an attribute id. -1 for a mesh of no faces.
int AddMesh(GltfDocument& document, const std::string& name, const MeshArrays& arrays,
            const std::vector<VertexJoints>* joints,
            const std::function<int(DWORD attribute)>& materialOf);

// The vertices of one subset in the order the exported primitive holds them.
std::vector<std::uint32_t> SubsetVertices(const MeshArrays& arrays, DWORD attribute);
