// From a file's Mesh object to a mesh ready for D3DX: the file's vertices keep their indices, a
// vertex seen with a second normal gets a copy at the end, polygons become triangle fans.
#include "platform/d3dx9/xfile/xfile_raw_mesh.h"

namespace xfile::detail
{

void RawMesh::Clear()
{
    name.clear();
    positions.clear();
    faceStarts.clear();
    faceIndices.clear();
    hasNormals = normalsPerVertex = hasTexcoords = hasColors = false;
    normals.clear();
    normalIndices.clear();
    texcoords.clear();
    colors.clear();
    faceMaterials.clear();
    materials.clear();
    effects.clear();
    bones.clear();
    maxSkinWeightsPerVertex = maxSkinWeightsPerFace = 0;
}

Material DefaultMaterial()
{
    Material m;
    m.diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    return m;
}

Result BuildMesh(const RawMesh& raw, Mesh& mesh)
{
    const std::uint32_t fileVertices = static_cast<std::uint32_t>(raw.positions.size());
    const std::uint32_t faceCount = raw.FaceCount();
    const bool splitByNormal = raw.hasNormals && !raw.normalsPerVertex;

    mesh.name = raw.name;
    mesh.hasNormals = raw.hasNormals;
    mesh.hasTexcoords = raw.hasTexcoords;
    mesh.hasColors = raw.hasColors;
    mesh.maxSkinWeightsPerVertex = raw.maxSkinWeightsPerVertex;
    mesh.maxSkinWeightsPerFace = raw.maxSkinWeightsPerFace;

    // the file's vertices first, in their order
    mesh.sourceVertices.resize(fileVertices);
    for (std::uint32_t v = 0; v < fileVertices; ++v)
        mesh.sourceVertices[v] = v;
    std::vector<std::uint32_t> normalOf;
    std::vector<std::uint32_t> nextCopy(fileVertices, NoIndex);
    if (splitByNormal) normalOf.assign(fileVertices, NoIndex);

    // corners to built vertices, adding a copy for each further normal of a position
    const std::size_t cornerCount = raw.faceIndices.size();
    std::vector<std::uint32_t> corners(cornerCount);
    for (std::size_t c = 0; c < cornerCount; ++c)
    {
        std::uint32_t v = raw.faceIndices[c];
        if (splitByNormal)
        {
            const std::uint32_t n = raw.normalIndices[c];
            for (;;)
            {
                if (normalOf[v] == NoIndex) normalOf[v] = n;
                if (normalOf[v] == n) break;
                if (nextCopy[v] == NoIndex)
                {
                    const std::uint32_t copy = static_cast<std::uint32_t>(normalOf.size());
                    normalOf.push_back(n);
                    nextCopy.push_back(NoIndex);
                    mesh.sourceVertices.push_back(raw.faceIndices[c]);
                    nextCopy[v] = copy;
                }
                v = nextCopy[v];
            }
        }
        corners[c] = v;
    }

    // vertex attributes of every built vertex
    const std::size_t builtCount = mesh.sourceVertices.size();
    mesh.positions.resize(builtCount);
    for (std::size_t v = 0; v < builtCount; ++v)
        mesh.positions[v] = raw.positions[mesh.sourceVertices[v]];
    if (raw.hasNormals)
    {
        mesh.normals.resize(builtCount);
        for (std::size_t v = 0; v < builtCount; ++v)
        {
            if (!splitByNormal)
                mesh.normals[v] = raw.normals[mesh.sourceVertices[v]];
            else if (normalOf[v] != NoIndex)
                mesh.normals[v] = raw.normals[normalOf[v]];
        }
    }
    if (raw.hasTexcoords)
    {
        mesh.texcoords.resize(builtCount);
        for (std::size_t v = 0; v < builtCount; ++v)
            mesh.texcoords[v] = raw.texcoords[mesh.sourceVertices[v]];
    }
    if (raw.hasColors)
    {
        mesh.colors.resize(builtCount);
        for (std::size_t v = 0; v < builtCount; ++v)
            mesh.colors[v] = raw.colors[mesh.sourceVertices[v]];
    }

    // triangle fans, each triangle with its face's material
    mesh.indices.clear();
    mesh.attributes.clear();
    if (cornerCount >= 2 * static_cast<std::size_t>(faceCount))
    {
        mesh.indices.reserve((cornerCount - 2 * static_cast<std::size_t>(faceCount)) * 3);
        mesh.attributes.reserve(cornerCount - 2 * static_cast<std::size_t>(faceCount));
    }
    for (std::uint32_t f = 0; f < faceCount; ++f)
    {
        const std::uint32_t start = raw.faceStarts[f], stop = raw.faceStarts[f + 1];
        const std::uint32_t attribute = raw.faceMaterials.empty() ? 0 : raw.faceMaterials[f];
        for (std::uint32_t k = start + 1; k + 1 < stop; ++k)
        {
            mesh.indices.push_back(corners[start]);
            mesh.indices.push_back(corners[k]);
            mesh.indices.push_back(corners[k + 1]);
            mesh.attributes.push_back(attribute);
        }
    }

    // materials: the list's, or one default
    mesh.materials = raw.materials;
    mesh.effects = raw.effects;
    if (mesh.materials.empty()) mesh.materials.push_back(DefaultMaterial());
    mesh.effects.resize(mesh.materials.size());

    // influences follow every copy of their vertex
    mesh.bones.clear();
    mesh.bones.reserve(raw.bones.size());
    for (const Bone& source : raw.bones)
    {
        Bone& bone = mesh.bones.emplace_back();
        bone.frameName = source.frameName;
        bone.offset = source.offset;
        bone.vertices.reserve(source.vertices.size());
        bone.weights.reserve(source.weights.size());
        for (std::size_t i = 0; i < source.vertices.size(); ++i)
        {
            for (std::uint32_t v = source.vertices[i]; v != NoIndex; v = nextCopy[v])
            {
                bone.vertices.push_back(v);
                bone.weights.push_back(source.weights[i]);
            }
        }
    }
    return Result::Ok;
}

} // namespace xfile::detail
