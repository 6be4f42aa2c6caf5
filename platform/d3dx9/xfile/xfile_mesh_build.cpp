// From a file's Mesh object to a mesh ready for D3DX: the file's vertices keep their indices, a
// vertex seen with a second normal gets a copy at the end, polygons become triangle fans.
#include "platform/d3dx9/xfile/xfile_raw_mesh.h"

#include <sys/mman.h>

namespace d3dx::detail
{

void AdviseHugePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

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

namespace
{

// The file's vertices keep their indices; a vertex seen with a further normal gets a copy at the
// end, chained from the vertex through nextCopy. The corners become built vertices in place of
// their normal indices; normalOf gives each built vertex its normal.
void SplitByNormal(RawMesh& raw, Mesh& mesh, std::vector<std::uint32_t>& nextCopy,
                   std::vector<std::uint32_t>& normalOf)
{
    const std::uint32_t fileVertices = static_cast<std::uint32_t>(raw.positions.size());
    std::vector<std::uint32_t>& corners = raw.normalIndices;
    nextCopy.assign(fileVertices, NoIndex);
    normalOf.assign(fileVertices, NoIndex);
    for (std::size_t c = 0; c < raw.faceIndices.size(); ++c)
    {
        std::uint32_t v = raw.faceIndices[c];
        const std::uint32_t n = corners[c];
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
        corners[c] = v;
    }
}

// Vertex attributes: the file's arrays, with the copies appended.
void BuildVertexAttributes(RawMesh& raw, Mesh& mesh, bool splitByNormal,
                           const std::vector<std::uint32_t>& normalOf)
{
    const std::size_t fileVertices = raw.positions.size();
    const std::size_t builtCount = mesh.sourceVertices.size();
    auto appendCopies = [&](auto& values)
    {
        SizeFor(values, builtCount);
        for (std::size_t v = fileVertices; v < builtCount; ++v)
            values[v] = values[mesh.sourceVertices[v]];
    };
    mesh.positions = std::move(raw.positions);
    appendCopies(mesh.positions);
    mesh.normals.clear();
    if (raw.hasNormals && splitByNormal)
    {
        mesh.normals.resize(builtCount);
        for (std::size_t v = 0; v < builtCount; ++v)
            if (normalOf[v] != NoIndex) mesh.normals[v] = raw.normals[normalOf[v]];
    }
    else if (raw.hasNormals)
        mesh.normals = std::move(raw.normals);
    mesh.texcoords.clear();
    if (raw.hasTexcoords)
    {
        mesh.texcoords = std::move(raw.texcoords);
        appendCopies(mesh.texcoords);
    }
    mesh.colors.clear();
    if (raw.hasColors)
    {
        mesh.colors = std::move(raw.colors);
        appendCopies(mesh.colors);
    }
}

// Triangle fans, each triangle with its face's material; faces that are all triangles already
// are the index list. Faces of fewer than three corners make no triangle.
void BuildTriangles(RawMesh& raw, Mesh& mesh, std::vector<std::uint32_t>& built)
{
    const std::uint32_t faceCount = raw.FaceCount();
    const bool hasMaterials = !raw.faceMaterials.empty();
    if (raw.faceIndices.size() == 3 * std::size_t{faceCount})
    {
        mesh.indices = std::move(built);
        if (hasMaterials)
            mesh.attributes = std::move(raw.faceMaterials);
        else
        {
            mesh.attributes.clear();
            SizeFor(mesh.attributes, faceCount);
        }
        return;
    }
    const std::uint32_t* starts = raw.faceStarts.data();
    std::size_t triangles = 0;
    for (std::uint32_t f = 0; f < faceCount; ++f)
        if (starts[f + 1] - starts[f] > 2) triangles += starts[f + 1] - starts[f] - 2;
    mesh.indices.resize(triangles * 3);
    mesh.attributes.resize(triangles);
    std::uint32_t* index = mesh.indices.data();
    std::uint32_t* attribute = mesh.attributes.data();
    for (std::uint32_t f = 0; f < faceCount; ++f)
    {
        const std::uint32_t start = starts[f], stop = starts[f + 1];
        const std::uint32_t material = hasMaterials ? raw.faceMaterials[f] : 0;
        for (std::uint32_t k = start + 1; k + 1 < stop; ++k)
        {
            index[0] = built[start];
            index[1] = built[k];
            index[2] = built[k + 1];
            index += 3;
            *attribute++ = material;
        }
    }
}

// Influences follow every copy of their vertex.
void CopyInfluences(Mesh& mesh, const std::vector<std::uint32_t>& nextCopy)
{
    for (Bone& bone : mesh.bones)
    {
        const std::size_t count = bone.vertices.size();
        for (std::size_t i = 0; i < count; ++i)
            for (std::uint32_t v = nextCopy[bone.vertices[i]]; v != NoIndex; v = nextCopy[v])
            {
                bone.vertices.push_back(v);
                bone.weights.push_back(bone.weights[i]);
            }
    }
}

} // namespace

Result BuildMesh(RawMesh& raw, Mesh& mesh)
{
    const std::uint32_t fileVertices = static_cast<std::uint32_t>(raw.positions.size());
    // corner normals that repeat the position indices give one normal per vertex
    if (raw.hasNormals && !raw.normalsPerVertex && raw.normals.size() == fileVertices &&
        raw.normalIndices == raw.faceIndices)
        raw.normalsPerVertex = true;
    const bool splitByNormal = raw.hasNormals && !raw.normalsPerVertex;

    mesh.name = std::move(raw.name);
    mesh.hasNormals = raw.hasNormals;
    mesh.hasTexcoords = raw.hasTexcoords;
    mesh.hasColors = raw.hasColors;
    mesh.maxSkinWeightsPerVertex = raw.maxSkinWeightsPerVertex;
    mesh.maxSkinWeightsPerFace = raw.maxSkinWeightsPerFace;

    SizeFor(mesh.sourceVertices, fileVertices);
    for (std::uint32_t v = 0; v < fileVertices; ++v)
        mesh.sourceVertices[v] = v;
    std::vector<std::uint32_t> nextCopy, normalOf;
    if (splitByNormal) SplitByNormal(raw, mesh, nextCopy, normalOf);
    const std::size_t builtCount = mesh.sourceVertices.size();
    BuildVertexAttributes(raw, mesh, splitByNormal, normalOf);
    BuildTriangles(raw, mesh, splitByNormal ? raw.normalIndices : raw.faceIndices);

    // materials: the list's, or one default
    mesh.materials = std::move(raw.materials);
    mesh.effects = std::move(raw.effects);
    if (mesh.materials.empty()) mesh.materials.push_back(DefaultMaterial());
    mesh.effects.resize(mesh.materials.size());

    mesh.bones = std::move(raw.bones);
    if (!nextCopy.empty() && builtCount > fileVertices) CopyInfluences(mesh, nextCopy);
    return Result::Ok;
}

} // namespace d3dx::detail
