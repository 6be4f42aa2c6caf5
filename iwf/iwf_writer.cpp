/*
 * Turns descriptions of meshes, surfaces, materials, textures and entities into a tree of chunks,
 * and that tree into the little-endian bytes of an IWF file. The content functions append fields
 * to a chunk's own data and leave the framing to SerializeChunk, which adds markers, lengths and
 * sibling flags. Entities take one step more: the light, sky box and reference builders pack a
 * payload that EntityChunk then wraps. Counts and lengths are cast to the width of their field, so
 * callers must keep lists and strings within it.
 */
#include "iwf/iwf_writer.h"

#include "iwf/iwf_data.h"

#include <bit>
#include <cstdio>

namespace iwf_writer
{
namespace
{
// Shifting puts the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The layer arrays of a surface share one stored count, so each must come out exactly count
// entries long. Short lists are padded and long ones cut: {5, 7} with count 3 gives 5, 7, 0 in six
// bytes.
void LayerArray(Bytes& out, const std::vector<int16_t>& values, uint8_t count)
{
    for (size_t k = 0; k < count; ++k)
        out.I16(k < values.size() ? values[k] : 0);
}
} // namespace

Bytes& Bytes::U8(uint8_t v)
{
    data.push_back(v);
    return *this;
}

Bytes& Bytes::U16(uint16_t v)
{
    Put16(data, v);
    return *this;
}

Bytes& Bytes::U32(uint32_t v)
{
    Put32(data, v);
    return *this;
}

// The bit pattern goes out unchanged: 1.0f is 0x3F800000, written 00 00 80 3F.
Bytes& Bytes::F32(float v)
{
    return U32(std::bit_cast<uint32_t>(v));
}

Bytes& Bytes::Floats(const float* v, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        F32(v[i]);
    return *this;
}

// The source must not lie inside this object's own data, because the insert may move that buffer
// while copying from it.
Bytes& Bytes::Raw(const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    data.insert(data.end(), p, p + count);
    return *this;
}

Bytes& Bytes::Zeros(size_t count)
{
    data.insert(data.end(), count, 0);
    return *this;
}

// A lengthWidth other than 2 means one byte, which limits text to 255 bytes; two bytes allow
// 65535. "Sky" gives 03 53 6B 79, or 03 00 53 6B 79 with width 2.
Bytes& Bytes::String(std::string_view text, int lengthWidth)
{
    if (lengthWidth == 2)
        U16(static_cast<uint16_t>(text.size()));
    else
        U8(static_cast<uint8_t>(text.size()));
    return Raw(text.data(), text.size());
}

Chunk& Chunk::AddChild(Chunk child)
{
    children.push_back(std::move(child));
    return children.back();
}

// Framing costs 15 bytes before the data (marker 4, type 2, lengths 4 and 4, author length 1) plus
// the author id, and 6 after it. A leaf with 4 data bytes and no author id therefore takes 25
// bytes. A parent with 10 data bytes holding that leaf gets data length 10 and content length 35:
// its own header and footer are not counted, the child's are.
void SerializeChunk(const Chunk& chunk, bool last, std::vector<uint8_t>& out)
{
    // children first, so that the lengths are known
    std::vector<uint8_t> childBytes;
    // A chunk does not know its place among its siblings, so the level above works it out and
    // passes it down for the footer flag.
    for (size_t i = 0; i < chunk.children.size(); ++i)
        SerializeChunk(chunk.children[i], i + 1 == chunk.children.size(), childBytes);

    // An override changes the number written and nothing else; data and children still go out
    // whole. Zero counts as an override, which is why unset is negative.
    uint32_t dataLength = chunk.dataLengthOverride >= 0
                              ? static_cast<uint32_t>(chunk.dataLengthOverride)
                              : static_cast<uint32_t>(chunk.data.data.size());
    uint32_t contentLength =
        chunk.contentLengthOverride >= 0
            ? static_cast<uint32_t>(chunk.contentLengthOverride)
            : static_cast<uint32_t>(chunk.data.data.size() + childBytes.size());
    Put32(out,
          chunk.breakHeadMarker ? IwfChunkStream::headMarker ^ 0x20u : IwfChunkStream::headMarker);
    Put16(out, chunk.type);
    Put32(out, contentLength);
    Put32(out, dataLength);
    out.push_back(static_cast<uint8_t>(chunk.authorId.size()));
    out.insert(out.end(), chunk.authorId.begin(), chunk.authorId.end());
    out.insert(out.end(), chunk.data.data.begin(), chunk.data.data.end());
    out.insert(out.end(), childBytes.begin(), childBytes.end());
    Put32(out,
          chunk.breakFootMarker ? IwfChunkStream::footMarker ^ 0x20u : IwfChunkStream::footMarker);
    uint16_t flag = chunk.siblingFlagOverride >= 0
                        ? static_cast<uint16_t>(chunk.siblingFlagOverride)
                    : last ? IwfChunkStream::lastSibling
                           : 0;
    Put16(out, flag);
}

// The returned reference lasts until the next Add, which may move the vector's elements.
Chunk& File::Add(Chunk chunk)
{
    chunks.push_back(std::move(chunk));
    return chunks.back();
}

// The header is 4 + 4 + 16 bytes and holds no chunk count; the end of the top level shows in the
// last chunk's sibling flag.
std::vector<uint8_t> File::Serialize() const
{
    std::vector<uint8_t> out;
    Put32(out, IwfChunkStream::signature);
    Put32(out, version);
    out.insert(out.end(), 16, 0);
    for (size_t i = 0; i < chunks.size(); ++i)
        SerializeChunk(chunks[i], i + 1 == chunks.size(), out);
    return out;
}

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result matters
    // too, since buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

bool File::Save(const std::string& path) const
{
    return SaveBytes(path, Serialize());
}

// Fields do not follow bit order: styleFlags (bit 3) goes out before the block (bit 2). With no
// bits set the record is just the 4-byte mask.
void WriteSurfaceRecord(Bytes& out, const Surface& s)
{
    out.U32(s.components);
    if (s.components & IwfSurfaceComponent::VectorValue) out.Floats(s.vectorValue, 3);
    if (s.components & IwfSurfaceComponent::ByteValue) out.U8(s.byteValue);
    if (s.components & IwfSurfaceComponent::StyleFlags) out.U32(s.styleFlags);
    if (s.components & IwfSurfaceComponent::Block)
        out.U8(s.blockKind).U16(static_cast<uint16_t>(s.blockBytes.size())).Raw(s.blockBytes);
    // Layers covers bits 4 to 7, so any one of them brings the count byte. Texture indices alone
    // with layerCount 2 add 1 + 4 bytes.
    if (s.components & IwfSurfaceComponent::Layers)
    {
        out.U8(s.layerCount);
        if (s.components & IwfSurfaceComponent::TextureIndices)
            LayerArray(out, s.textureIndices, s.layerCount);
        if (s.components & IwfSurfaceComponent::MaterialIndices)
            LayerArray(out, s.materialIndices, s.layerCount);
        if (s.components & IwfSurfaceComponent::LayerValuesA)
            LayerArray(out, s.layerValuesA, s.layerCount);
        if (s.components & IwfSurfaceComponent::LayerValuesB)
            LayerArray(out, s.layerValuesB, s.layerCount);
    }
    if (s.components & IwfSurfaceComponent::CustomData)
        out.U16(static_cast<uint16_t>(s.customData.size())).Raw(s.customData);
}

// The default mask 0x45 is position, normal and texture coordinates: 12 + 12 + 8 = 32 bytes a
// vertex after a 7-byte record header.
void WriteVertexRecord(Bytes& out, const Surface& s)
{
    uint32_t c = s.vertexComponents;
    out.U8(s.vertexFlags).U16(static_cast<uint16_t>(s.vertices.size())).U32(c);
    std::vector<uint8_t> sizes = {2};
    if (c & IwfVertexComponent::TexCoordLayout)
    {
        sizes = s.texCoordSetSizes;
        out.U8(static_cast<uint8_t>(sizes.size())).Raw(sizes);
    }
    // Sets are written as one flat run of floats: sizes {2, 0, 3} give 5 floats a vertex, the
    // empty set adding none.
    size_t texCoordFloats = 0;
    for (uint8_t size : sizes)
        texCoordFloats += size;
    for (const Vertex& v : s.vertices)
    {
        if (c & IwfVertexComponent::Position) out.Floats(v.position, 3);
        if (c & IwfVertexComponent::OptionalValue1) out.U32(v.optionalValue1);
        if (c & IwfVertexComponent::Normal) out.Floats(v.normal, 3);
        if (c & IwfVertexComponent::OptionalValue3) out.U32(v.optionalValue3);
        if (c & IwfVertexComponent::OptionalValue4) out.U32(v.optionalValue4);
        if (c & IwfVertexComponent::OptionalValue5) out.U32(v.optionalValue5);
        if (c & IwfVertexComponent::TexCoords)
            for (size_t i = 0; i < texCoordFloats; ++i)
                out.F32(i < v.texCoords.size() ? v.texCoords[i] : 0.0f);
    }
}

// The same flags can mean different widths: 8 gives 32-bit values in format 1 but 16-bit ones in
// format 2. Narrow output keeps the low 16 bits of an index.
void WriteIndexRecord(Bytes& out, const Surface& s)
{
    out.U16(static_cast<uint16_t>(s.indices.size())).U8(s.indexFlags).U8(s.indexFormat);
    // format 1 says the width with bit 0; other formats are skipped by bit 1
    bool narrow = s.indexFormat == IwfRecordFormat::Indices
                      ? (s.indexFlags & IwfIndexWidth::SixteenBit) != 0
                      : (s.indexFlags & IwfIndexWidth::ThirtyTwoBit) == 0;
    for (uint32_t index : s.indices)
    {
        if (narrow)
            out.U16(static_cast<uint16_t>(index));
        else
            out.U32(index);
    }
}

Chunk SurfacesChunk(const std::vector<Surface>& surfaces)
{
    Chunk chunk(IwfChunkType::Surfaces);
    chunk.data.U32(static_cast<uint32_t>(surfaces.size()));
    for (const Surface& s : surfaces)
        WriteSurfaceRecord(chunk.data, s);
    return chunk;
}

// Surfaces without vertices still get a record, because records are matched to surfaces by
// position.
Chunk VerticesChunk(const std::vector<Surface>& surfaces, uint8_t format)
{
    Chunk chunk(IwfChunkType::Vertices);
    chunk.data.U8(format).Zeros(4).U32(static_cast<uint32_t>(surfaces.size()));
    for (const Surface& s : surfaces)
        WriteVertexRecord(chunk.data, s);
    return chunk;
}

// Unlike the Surfaces and Vertices data, this holds no record count; the records simply follow 8
// zero bytes in surface order.
Chunk IndicesChunk(const std::vector<Surface>& surfaces)
{
    Chunk chunk(IwfChunkType::Indices);
    chunk.data.Zeros(8);
    for (const Surface& s : surfaces)
        WriteIndexRecord(chunk.data, s);
    return chunk;
}

// The fixed part for the name "Box" is 4 + 8 + 4 = 16 bytes; optional fields follow in the order
// tested here.
Chunk MeshChunk(const Mesh& mesh)
{
    Chunk chunk(IwfChunkType::Mesh, mesh.authorId);
    Bytes& d = chunk.data;
    d.String(mesh.name).Zeros(8).U32(mesh.components);
    if (mesh.components & IwfMeshComponent::Matrix) d.Floats(mesh.matrix, 16);
    if (mesh.components & IwfMeshComponent::Bounds)
        d.Floats(mesh.boundsMin, 3).Floats(mesh.boundsMax, 3);
    if (mesh.components & IwfMeshComponent::Style) d.U32(mesh.style);
    if (mesh.components & IwfMeshComponent::CustomData)
        d.U16(static_cast<uint16_t>(mesh.customData.size())).Raw(mesh.customData);
    if (mesh.surfaces.empty()) return chunk;

    // the surfaces must exist before a Vertices chunk below the mesh fills them
    Chunk surfaces = SurfacesChunk(mesh.surfaces);
    if (!mesh.verticesUnderMesh) surfaces.AddChild(VerticesChunk(mesh.surfaces));
    surfaces.AddChild(IndicesChunk(mesh.surfaces));
    chunk.AddChild(std::move(surfaces));
    if (mesh.verticesUnderMesh) chunk.AddChild(VerticesChunk(mesh.surfaces));
    return chunk;
}

// After its name a material takes 17 floats, 68 bytes, so "Steel" fills 74.
Chunk MaterialsChunk(const std::vector<Material>& materials)
{
    Chunk chunk(IwfChunkType::Materials);
    chunk.data.U32(static_cast<uint32_t>(materials.size()));
    for (const Material& m : materials)
        chunk.data.String(m.name)
            .Floats(m.diffuse, 4)
            .Floats(m.ambient, 4)
            .Floats(m.emissive, 4)
            .Floats(m.specular, 4)
            .F32(m.power);
    return chunk;
}

// Names here have a 2-byte length, unlike those of meshes, materials and entities.
Chunk TexturesChunk(const std::vector<Texture>& textures)
{
    Chunk chunk(IwfChunkType::Textures);
    chunk.data.U32(static_cast<uint32_t>(textures.size()));
    for (const Texture& t : textures)
        chunk.data.U8(t.source)
            .String(t.name, 2)
            .U8(t.format)
            .U16(static_cast<uint16_t>(t.data.size()))
            .Raw(t.data);
    return chunk;
}

// The author id goes into the chunk header, not the data. The payload length has 32 bits, so it is
// not held to the 65535 bytes of custom data.
Chunk EntityChunk(const Entity& entity)
{
    Chunk chunk(IwfChunkType::Entity, entity.authorId);
    chunk.data.U16(entity.typeId)
        .String(entity.name)
        .Zeros(4)
        .Floats(entity.matrix, 16)
        .U32(static_cast<uint32_t>(entity.data.size()))
        .Raw(entity.data);
    return chunk;
}

// The payload is 4 + 3 * 16 + 7 * 4 = 80 bytes, in the order of these calls. The matrix stays
// identity until the caller sets it.
Entity LightEntity(std::string_view name, const LightRecord& light)
{
    Entity entity;
    entity.typeId = IwfEntityType::Light;
    entity.name = name;
    Bytes payload;
    payload.U32(static_cast<uint32_t>(light.type))
        .Floats(light.diffuse, 4)
        .Floats(light.specular, 4)
        .Floats(light.ambient, 4)
        .F32(light.range)
        .F32(light.falloff)
        .F32(light.attenuation0)
        .F32(light.attenuation1)
        .F32(light.attenuation2)
        .F32(light.theta)
        .F32(light.phi);
    entity.data = std::move(payload.data);
    return entity;
}

// An empty face name still writes its 2-byte length, which keeps the later faces in their places.
Entity SkyBoxEntity(const std::array<std::string, 6>& faces)
{
    Entity entity;
    entity.typeId = IwfEntityType::SkyBox;
    entity.name = "Sky";
    entity.authorId = "QUIRN";
    Bytes payload;
    payload.U32(0);
    for (const std::string& face : faces)
        payload.String(face, 2);
    entity.data = std::move(payload.data);
    return entity;
}

// The payload is 22 bytes plus the file name: 8 before it, 2 for its length and 12 zeros after.
Entity ReferenceEntity(std::string_view name, std::string_view file, uint32_t kind)
{
    Entity entity;
    entity.typeId = IwfEntityType::Reference;
    entity.name = name;
    entity.authorId = "QUIRN";
    Bytes payload;
    payload.U32(kind).U32(0).String(file, 2).Zeros(12);
    entity.data = std::move(payload.data);
    return entity;
}

Chunk GroupChunk(std::string_view name, std::string_view authorId)
{
    Chunk chunk(IwfChunkType::Group, authorId);
    chunk.data.String(name);
    return chunk;
}
} // namespace iwf_writer
