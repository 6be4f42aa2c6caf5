/*
 * Turns the contents of an IwfReader into a report, either as JSON or as plain text for people.
 * Both forms walk the meshes, materials, textures and entities in the reader's order and only read
 * from it. The JSON form goes down to the single surface and adds its values to a writer owned by
 * the caller, so every object and array opened here is also closed here. The text form returns a
 * string and gives vertex and index counts summed per mesh and over the whole file.
 */
#include "tools/iwf_report.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Limits the index sample of each surface so that large meshes do not swamp the report; indexCount
// still gives the stated total.
constexpr size_t shownIndices = 6;

// A template, so lists with different integer element types can share it. An empty list becomes an
// empty array.
template <typename T> void IntArray(JsonWriter& json, const std::vector<T>& values)
{
    json.BeginArray();
    for (T v : values)
        json.Int(v);
    json.EndArray();
}

// Writes one complete object. Each Key must be followed by exactly one value, which is why the
// arrays start right after their keys.
void WriteSurface(JsonWriter& json, const IwfSurfaceData& s)
{
    json.BeginObject();
    json.Key("components").UInt(s.components);
    json.Key("styleFlags").UInt(s.styleFlags);
    json.Key("layerCount").UInt(s.layerCount);
    json.Key("textureIndices");
    IntArray(json, s.textureIndices);
    json.Key("materialIndices");
    IntArray(json, s.materialIndices);
    json.Key("vertexFlags").UInt(s.vertexFlags);
    json.Key("vertexComponents").UInt(s.vertexComponents);
    json.Key("vertexCount").UInt(s.vertexCount);
    json.Key("texCoordSetSizes");
    IntArray(json, s.texCoordSetSizes);
    json.Key("indexFlags").UInt(s.indexFlags);
    json.Key("indexFormat").UInt(s.indexFormat);
    json.Key("indexCount").UInt(s.indexCount);
    json.Key("firstIndices").BeginArray();
    // Bounded by the indices actually held, not by indexCount: a surface with 36 shows six, one
    // with 3 shows all three, one with none an empty array.
    for (size_t i = 0; i < std::min(shownIndices, s.indices.size()); ++i)
        json.UInt(s.indices[i]);
    json.EndArray();
    json.Key("firstPosition");
    // The key is already written, so a surface without vertices needs null as its value;
    // vertices[0] would not exist.
    if (s.vertices.empty())
        json.Null();
    else
        json.FloatArray(s.vertices[0].position, 3);
    json.EndObject();
}

std::string Quoted(const std::string& s)
{
    return JsonQuote(s);
}

// The format may use up to four numbers, all as floating point; arguments it does not use are
// ignored, so Format(" power %g\n", 2.5) gives " power 2.5". Results longer than 127 characters
// are cut off, so keep formats short and pass no names through here.
std::string Format(const char* format, double a = 0, double b = 0, double c = 0, double d = 0)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}
} // namespace

// Adds a single object, so the caller must have the writer at a place where a value may stand, for
// example after a key.
void WriteIwfJson(JsonWriter& json, const IwfReader& reader)
{
    json.BeginObject();
    json.Key("version").UInt(reader.fileHeader.version);

    json.Key("meshes").BeginArray();
    for (const auto& mesh : reader.meshes)
    {
        json.BeginObject();
        json.Key("name").String(mesh->name);
        json.Key("components").UInt(mesh->components);
        json.Key("surfaces").BeginArray();
        for (const auto& surface : mesh->surfaces)
            WriteSurface(json, *surface);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();

    json.Key("materials").BeginArray();
    for (const auto& m : reader.materials)
    {
        json.BeginObject();
        json.Key("name").String(m->name);
        json.Key("diffuse").FloatArray(m->diffuse, 4);
        json.Key("ambient").FloatArray(m->ambient, 4);
        json.Key("emissive").FloatArray(m->emissive, 4);
        json.Key("specular").FloatArray(m->specular, 4);
        json.Key("power").Float(m->power);
        json.EndObject();
    }
    json.EndArray();

    json.Key("textures").BeginArray();
    for (const auto& t : reader.textures)
    {
        json.BeginObject();
        json.Key("source").UInt(t->source);
        json.Key("name").String(t->name);
        json.Key("format").UInt(t->format);
        // Only the size of the data is reported, not the bytes themselves; the same goes for
        // entities below.
        json.Key("dataSize").UInt(t->dataSize);
        json.EndObject();
    }
    json.EndArray();

    json.Key("entities").BeginArray();
    for (const auto& e : reader.entities)
    {
        json.BeginObject();
        json.Key("typeId").UInt(e->typeId);
        json.Key("name").String(e->name);
        // The author is a run of bytes with its own length, so the view is built from both and
        // needs no terminating zero.
        json.Key("author").String(
            std::string_view(reinterpret_cast<const char*>(e->authorId), e->authorIdLength));
        json.Key("dataSize").UInt(e->dataSize);
        json.Key("matrix").FloatArray(e->matrix, 16);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

std::string IwfSummary(const IwfReader& reader)
{
    char version[32];
    // Eight hex digits with leading zeros: a version of 258 appears as 0x00000102, whereas the
    // JSON form passes it on as a plain number.
    std::snprintf(version, sizeof version, "0x%08X", reader.fileHeader.version);
    std::string out = std::string("IWF version ") + version + "\n";

    size_t totalVertices = 0, totalIndices = 0;
    out += "meshes: " + std::to_string(reader.meshes.size()) + "\n";
    for (size_t i = 0; i < reader.meshes.size(); ++i)
    {
        const IwfMeshData& mesh = *reader.meshes[i];
        // Starts again at zero for each mesh. The sums use the counts stated by the surfaces, so
        // surfaces of 4 and 24 vertices give 28 for the mesh, which is then added to the file's
        // total.
        size_t vertices = 0, indices = 0;
        for (const auto& s : mesh.surfaces)
        {
            vertices += s->vertexCount;
            indices += s->indexCount;
        }
        totalVertices += vertices;
        totalIndices += indices;
        // The number in brackets is the position in the reader's list, and so also in the matching
        // JSON array.
        out += "  [" + std::to_string(i) + "] " + Quoted(mesh.name) + ": " +
               std::to_string(mesh.surfaces.size()) + " surfaces, " + std::to_string(vertices) +
               " vertices, " + std::to_string(indices) + " indices\n";
    }
    out += "  total: " + std::to_string(totalVertices) + " vertices, " +
           std::to_string(totalIndices) + " indices\n";

    out += "materials: " + std::to_string(reader.materials.size()) + "\n";
    for (size_t i = 0; i < reader.materials.size(); ++i)
    {
        const IwfMaterialData& m = *reader.materials[i];
        // Two calls, because the diffuse colour already uses all four numbers that Format accepts.
        out += "  [" + std::to_string(i) + "] " + Quoted(m.name) +
               Format(" diffuse (%g, %g, %g, %g)", m.diffuse[0], m.diffuse[1], m.diffuse[2],
                      m.diffuse[3]) +
               Format(" power %g\n", m.power);
    }

    out += "textures: " + std::to_string(reader.textures.size()) + "\n";
    for (size_t i = 0; i < reader.textures.size(); ++i)
    {
        const IwfTextureData& t = *reader.textures[i];
        out += "  [" + std::to_string(i) + "] " + Quoted(t.name) + " source " +
               std::to_string(t.source) + ", format " + std::to_string(t.format) + ", " +
               std::to_string(t.dataSize) + " bytes of data\n";
    }

    out += "entities: " + std::to_string(reader.entities.size()) + "\n";
    for (size_t i = 0; i < reader.entities.size(); ++i)
    {
        const IwfEntityData& e = *reader.entities[i];
        // Copied by length, as in the JSON form. An empty author drops the " by " part from the
        // line instead of printing empty quotes.
        std::string author(reinterpret_cast<const char*>(e.authorId), e.authorIdLength);
        // The position comes from matrix elements 12 to 14, the first three numbers of the last
        // group of four; with 5, 0 and -3 there, the line ends in "at (5, 0, -3)".
        out += "  [" + std::to_string(i) + "] type " + std::to_string(e.typeId) + " " +
               Quoted(e.name) + (author.empty() ? "" : " by " + Quoted(author)) + ", " +
               std::to_string(e.dataSize) + " bytes of data" +
               Format(" at (%g, %g, %g)\n", e.matrix[12], e.matrix[13], e.matrix[14]);
    }
    return out;
}
