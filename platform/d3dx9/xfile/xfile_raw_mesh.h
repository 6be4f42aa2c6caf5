// A Mesh object as the file gives it, before vertices are split by their normals and faces are
// cut into triangles.
#pragma once

#include "platform/d3dx9/xfile/xfile_model.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

namespace d3dx::detail
{

// Asks for huge pages behind a large block that has not been touched yet: filling it then
// takes a page fault per 2 MiB rather than per 4 KiB.
void AdviseHugePages(void* data, std::size_t bytes);

// Resizes a vector to count elements, large new storage backed by huge pages.
template <class T> void SizeFor(std::vector<T>& values, std::size_t count)
{
    if (count > values.capacity() && count * sizeof(T) >= (std::size_t{4} << 20))
    {
        values.reserve(count);
        AdviseHugePages(values.data(), count * sizeof(T));
    }
    values.resize(count);
}

struct RawMesh
{
    std::string name;
    std::vector<D3DXVECTOR3> positions;
    // Face f has the corners faceIndices[faceStarts[f]] up to faceIndices[faceStarts[f + 1]].
    std::vector<std::uint32_t> faceStarts;
    std::vector<std::uint32_t> faceIndices;
    // Normal indices per corner (normalIndices), or one normal per file vertex.
    bool hasNormals = false;
    bool normalsPerVertex = false;
    std::vector<D3DXVECTOR3> normals;
    std::vector<std::uint32_t> normalIndices;
    bool hasTexcoords = false;
    std::vector<D3DXVECTOR2> texcoords;
    bool hasColors = false;
    std::vector<std::uint32_t> colors;
    // Material index per face once the list is complete; empty without a material list.
    std::vector<std::uint32_t> faceMaterials;
    std::vector<Material> materials;
    std::vector<EffectInstance> effects;
    // Bones with file vertex indices.
    std::vector<Bone> bones;
    std::uint32_t maxSkinWeightsPerVertex = 0;
    std::uint32_t maxSkinWeightsPerFace = 0;

    void Clear();
    std::uint32_t FaceCount() const
    {
        return faceStarts.empty() ? 0 : static_cast<std::uint32_t>(faceStarts.size() - 1);
    }
};

// The material of a mesh without a material list.
Material DefaultMaterial();

// Splits vertices that carry several normals, cuts faces into triangle fans, gives every
// triangle its face's material and every copy of a vertex its influences.
// The raw mesh is used up.
Result BuildMesh(RawMesh& raw, Mesh& mesh);

} // namespace d3dx::detail
