// Reading a Direct3D mesh and writing its subsets as the primitives of one glTF mesh.
#include "export/mesh_export.h"

#include "export/handedness.h"
#include "platform/d3d9/fvf_layout.h"
#include "json/json_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Reads a Direct3D mesh into plain arrays and writes those arrays as one glTF mesh. Reading
// decodes the vertex format, copies vertices, indices and attribute ids out of the locked buffers
// and drops invalid faces; the arrays keep Direct3D's space and winding. Writing goes through the
// attribute ids: each subset gets its own vertex list, and both its streams and its renumbered
// triangles are built from that one list. The change to right-handed space and the reversed
// winding happen in this second step, so they must not be applied to the arrays beforehand.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

D3DXVECTOR3 Read3(const BYTE* at)
{
    // Copied bytewise because a vertex's fields need not lie at addresses aligned for float.
    float v[3];
    std::memcpy(v, at, sizeof v);
    return D3DXVECTOR3(Finite(v[0]), Finite(v[1]), Finite(v[2]));
}

// Faces by attribute id: the mesh's attribute buffer, else its attribute table.
bool ReadAttributes(ID3DXBaseMesh* mesh, DWORD faces, std::vector<DWORD>& attributes)
{
    // Faces that nothing below assigns stay in subset 0.
    attributes.assign(faces, 0);
    DWORD ranges = 0;
    // The first call, without a buffer, asks for the number of ranges. A table that has any
    // decides alone; the attribute buffer is read just when there is none.
    if (SUCCEEDED(mesh->GetAttributeTable(nullptr, &ranges)) && ranges > 0)
    {
        std::vector<D3DXATTRIBUTERANGE> table(ranges);
        if (FAILED(mesh->GetAttributeTable(table.data(), &ranges))) return false;
        // A range with FaceStart 10 and FaceCount 5 sets faces 10 to 14; the second bound stops at
        // the end of the array if the table reaches further.
        for (const D3DXATTRIBUTERANGE& range : table)
            for (DWORD f = range.FaceStart; f < range.FaceStart + range.FaceCount && f < faces; ++f)
                attributes[f] = range.AttribId;
        return true;
    }
    ID3DXMesh* plain = nullptr;
    if (FAILED(mesh->QueryInterface(IID_ID3DXMesh, reinterpret_cast<void**>(&plain))) || !plain)
        return true; // no table and no buffer: one subset
    DWORD* data = nullptr;
    // A failed lock is not an error: the ids remain zero and the mesh is exported as one subset.
    if (SUCCEEDED(plain->LockAttributeBuffer(D3DLOCK_READONLY, &data)) && data)
    {
        std::copy(data, data + faces, attributes.begin());
        plain->UnlockAttributeBuffer();
    }
    // Gives back the reference that QueryInterface added.
    plain->Release();
    return true;
}

// One subset's vertices as glTF's attribute streams, in its right-handed space.
struct PrimitiveStreams
{
    // The streams run in parallel: entry i of each filled one belongs to the subset's vertex i. A
    // stream the mesh lacks stays empty, and WriteAttributes then leaves its attribute out.
    std::vector<float> positions, normals, texCoords, weights;
    std::vector<std::uint16_t> colors, jointIndices;
    // Set as soon as one joint index exceeds 255, since the indices then no longer fit in bytes.
    bool wideJoints = false;
};

PrimitiveStreams GatherStreams(const MeshArrays& arrays, const std::vector<VertexJoints>* joints,
                               const std::vector<std::uint32_t>& vertices)
{
    PrimitiveStreams out;
    for (std::uint32_t v : vertices)
    {
        const D3DXVECTOR3 p = ToRightHanded(arrays.positions[v]);
        out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
        if (!arrays.normals.empty())
        {
            D3DXVECTOR3 n = ToRightHanded(arrays.normals[v]);
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // glTF normals must have unit length, so one too short to normalise is replaced by +y.
            n = length > 1e-12f ? n / length : D3DXVECTOR3(0, 1, 0);
            out.normals.insert(out.normals.end(), {n.x, n.y, n.z});
        }
        if (!arrays.texCoords.empty())
            out.texCoords.insert(out.texCoords.end(),
                                 {arrays.texCoords[v * 2], arrays.texCoords[v * 2 + 1]});
        if (!arrays.colors.empty())
        {
            // A D3DCOLOR holds alpha in the top byte, while glTF wants red, green, blue, alpha:
            // 0x80FF4020 becomes 255, 64, 32, 128.
            const std::uint32_t c = arrays.colors[v];
            out.colors.insert(out.colors.end(),
                              {std::uint16_t((c >> 16) & 255), std::uint16_t((c >> 8) & 255),
                               std::uint16_t(c & 255), std::uint16_t(c >> 24)});
        }
        if (joints)
        {
            const VertexJoints& j = (*joints)[v];
            for (int k = 0; k < 4; ++k)
            {
                out.jointIndices.push_back(j.joints[k]);
                out.weights.push_back(j.weights[k]);
                out.wideJoints = out.wideJoints || j.joints[k] > 255;
            }
        }
    }
    return out;
}

// The subset's triangles in its own vertex numbering, wound as glTF's front faces are.
std::vector<std::uint32_t> SubsetTriangles(const MeshArrays& arrays, DWORD attribute,
                                           const std::vector<std::uint32_t>& vertices)
{
    // Maps mesh vertex numbers to subset ones: with vertices 2, 5 and 9, vertex 5 becomes 1. The
    // zeros for other vertices are not read, because the list must hold every vertex this subset's
    // faces use.
    std::vector<std::uint32_t> local(arrays.positions.size(), 0);
    for (std::uint32_t i = 0; i < vertices.size(); ++i)
        local[vertices[i]] = i;
    std::vector<std::uint32_t> triangles;
    for (size_t f = 0; f < arrays.attributes.size(); ++f)
        if (arrays.attributes[f] == attribute)
            for (int k = 0; k < 3; ++k)
                triangles.push_back(local[arrays.indices[f * 3 + k]]);
    // Mirroring into right-handed space turns the triangles' facing around, so the winding is
    // reversed to match.
    ReverseWinding(triangles);
    return triangles;
}

// The attributes object: an accessor for each stream the subset has.
void WriteAttributes(GltfDocument& document, const PrimitiveStreams& streams, size_t vertexCount,
                     bool skinned, JsonWriter& json)
{
    json.Key("attributes").BeginObject();
    // glTF requires minimum and maximum on POSITION, unlike the other attributes written here.
    json.Key("POSITION")
        .Int(document.AddFloatAccessor(streams.positions.data(), vertexCount, 3,
                                       GltfTarget::Vertices, true));
    if (!streams.normals.empty())
        json.Key("NORMAL").Int(document.AddFloatAccessor(streams.normals.data(), vertexCount, 3,
                                                         GltfTarget::Vertices, false));
    if (!streams.texCoords.empty())
        json.Key("TEXCOORD_0")
            .Int(document.AddFloatAccessor(streams.texCoords.data(), vertexCount, 2,
                                           GltfTarget::Vertices, false));
    // The channels are 0 to 255 and are written as normalised values, so 255 reads as 1.
    if (!streams.colors.empty())
        json.Key("COLOR_0").Int(
            document.AddUnsignedAccessor(streams.colors, true, true, GltfTarget::Vertices));
    if (skinned)
    {
        json.Key("JOINTS_0")
            .Int(document.AddUnsignedAccessor(streams.jointIndices, !streams.wideJoints, false,
                                              GltfTarget::Vertices));
        json.Key("WEIGHTS_0")
            .Int(document.AddFloatAccessor(streams.weights.data(), vertexCount, 4,
                                           GltfTarget::Vertices, false));
    }
    json.EndObject();
}

} // namespace

bool ReadMesh(ID3DXBaseMesh* mesh, MeshArrays& arrays)
{
    // Old contents are dropped first. On failure the arrays may hold vertices without faces, so
    // they are to be used only after true.
    arrays = MeshArrays{};
    if (!mesh) return false;
    d3d9::FvfLayout layout;
    // Positions already transformed to screen space cannot be placed in a scene, so just plain xyz
    // vertices are accepted.
    if (!d3d9::DecodeFvf(mesh->GetFVF(), &layout) || layout.position != d3d9::PositionKind::Xyz)
        return false;
    const DWORD vertexCount = mesh->GetNumVertices(), faceCount = mesh->GetNumFaces();
    const DWORD stride = mesh->GetNumBytesPerVertex();
    // A larger stride is fine, as vertices are stepped by the mesh's own stride; a smaller one
    // would make the field reads run past the vertex.
    if (stride < layout.stride) return false;

    void* vertexData = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertexData)) || !vertexData) return false;
    const auto* vertices = static_cast<const BYTE*>(vertexData);
    // A first texture set with a single coordinate cannot fill TEXCOORD_0 and counts as none.
    const bool hasTexCoords = layout.texCount > 0 && layout.texSize[0] >= 2;
    for (DWORD v = 0; v < vertexCount; ++v)
    {
        const BYTE* vertex = vertices + size_t(v) * stride;
        arrays.positions.push_back(Read3(vertex + layout.positionOffset));
        if (layout.normalOffset >= 0) arrays.normals.push_back(Read3(vertex + layout.normalOffset));
        if (hasTexCoords)
        {
            float uv[2];
            std::memcpy(uv, vertex + layout.texOffset[0], sizeof uv);
            arrays.texCoords.push_back(Finite(uv[0]));
            arrays.texCoords.push_back(Finite(uv[1]));
        }
        if (layout.diffuseOffset >= 0)
        {
            std::uint32_t color;
            std::memcpy(&color, vertex + layout.diffuseOffset, sizeof color);
            arrays.colors.push_back(color);
        }
    }
    // The vertices are copied by now, so the buffer is unlocked before any later step can return
    // early.
    mesh->UnlockVertexBuffer();

    void* indexData = nullptr;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexData)) || !indexData) return false;
    // Without this option the indices are 16 bits wide; both widths are brought to 32 bits below.
    const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    std::vector<DWORD> attributes;
    std::vector<std::uint32_t> all(size_t(faceCount) * 3);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = wide ? static_cast<const std::uint32_t*>(indexData)[i]
                      : static_cast<const std::uint16_t*>(indexData)[i];
    mesh->UnlockIndexBuffer();
    if (!ReadAttributes(mesh, faceCount, attributes)) return false;

    for (DWORD f = 0; f < faceCount; ++f)
    {
        const std::uint32_t* face = &all[size_t(f) * 3];
        // With 10 vertices, a face (3, 4, 10) is skipped. Its attribute is skipped with it, which
        // keeps attributes[f] in step with the three indices from f * 3.
        if (face[0] >= vertexCount || face[1] >= vertexCount || face[2] >= vertexCount) continue;
        arrays.indices.insert(arrays.indices.end(), face, face + 3);
        arrays.attributes.push_back(attributes[f]);
    }
    return true;
}

std::vector<std::uint32_t> SubsetVertices(const MeshArrays& arrays, DWORD attribute)
{
    // Marking the vertices and then collecting the marks gives each used vertex once, in ascending
    // order, however many faces share it.
    std::vector<bool> used(arrays.positions.size(), false);
    for (size_t f = 0; f < arrays.attributes.size(); ++f)
        if (arrays.attributes[f] == attribute)
            for (int k = 0; k < 3; ++k)
                used[arrays.indices[f * 3 + k]] = true;
    std::vector<std::uint32_t> vertices;
    for (std::uint32_t v = 0; v < used.size(); ++v)
        if (used[v]) vertices.push_back(v);
    return vertices;
}

int AddMesh(GltfDocument& document, const std::string& name, const MeshArrays& arrays,
            const std::vector<VertexJoints>* joints,
            const std::function<int(DWORD attribute)>& materialOf)
{
    // A sorted copy without duplicates gives the subsets: 2, 0, 2, 1 becomes 0, 1, 2. The arrays
    // keep their face order.
    std::vector<DWORD> ids(arrays.attributes);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.empty()) return -1; // a glTF mesh has at least one primitive

    JsonWriter json;
    json.BeginObject();
    if (!name.empty()) json.Key("name").String(name);
    json.Key("primitives").BeginArray();
    // one primitive per attribute id, with the vertices its faces use
    for (DWORD id : ids)
    {
        // Streams and triangles must both be built from this same list, or the indices would point
        // at the wrong vertices.
        const std::vector<std::uint32_t> vertices = SubsetVertices(arrays, id);
        const PrimitiveStreams streams = GatherStreams(arrays, joints, vertices);
        const std::vector<std::uint32_t> triangles = SubsetTriangles(arrays, id, vertices);
        json.BeginObject();
        WriteAttributes(document, streams, vertices.size(), joints != nullptr, json);
        json.Key("indices").Int(document.AddIndexAccessor(triangles));
        // Asked once for each id present; a negative answer leaves the primitive without a
        // material.
        const int material = materialOf(id);
        if (material >= 0) json.Key("material").Int(material);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return document.AddMesh(json.Text());
}
