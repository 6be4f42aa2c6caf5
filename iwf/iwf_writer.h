// A small IWF writer for fixtures, tools and benchmarks: build a tree of chunks in memory, then
// take its bytes or save it. Two levels:
//  - iwf_writer::Chunk is one raw chunk (type, author id, own data bytes, children) with knobs
//    to break its framing on purpose (wrong lengths, markers, sibling flags);
//  - Mesh, Surface, Vertex, Material, Texture, Entity describe content, and the *Chunk
//    functions turn them into chunks laid out as the reader expects.
// Example:
//   iwf_writer::File file;
//   file.Add(iwf_writer::MaterialsChunk({material}));
//   file.Add(iwf_writer::MeshChunk(mesh));
//   file.Save(path);
#pragma once

#include "iwf/iwf_chunk_stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iwf_writer
{
// Little-endian byte output.
class Bytes
{
public:
    Bytes& U8(uint8_t v);
    Bytes& U16(uint16_t v);
    Bytes& U32(uint32_t v);
    Bytes& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    Bytes& F32(float v);
    Bytes& Floats(const float* v, size_t count);
    Bytes& Raw(const void* data, size_t count);
    Bytes& Raw(const std::vector<uint8_t>& data) { return Raw(data.data(), data.size()); }
    Bytes& Zeros(size_t count);
    // A string with a 1-byte length (or 2-byte when lengthWidth is 2), no terminator.
    Bytes& String(std::string_view text, int lengthWidth = 1);

    std::vector<uint8_t> data;
};

// One chunk: header, own data, children, footer.
class Chunk
{
public:
    explicit Chunk(uint16_t chunkType, std::string_view author = {})
        : type(chunkType), authorId(author)
    {
    }

    // Adds a child and returns it (valid until the next AddChild on this chunk).
    Chunk& AddChild(Chunk child);

    uint16_t type;
    std::string authorId;
    Bytes data; // own data
    std::vector<Chunk> children;

    // Framing faults, for malformed fixtures. Unset values are computed.
    int64_t contentLengthOverride = -1;
    int64_t dataLengthOverride = -1;
    int32_t siblingFlagOverride = -1; // default: lastSibling for the last chunk of a level, else 0
    bool breakHeadMarker = false;
    bool breakFootMarker = false;
};

// A whole file: the 24-byte header and the top-level chunks.
class File
{
public:
    Chunk& Add(Chunk chunk);
    std::vector<uint8_t> Serialize() const;
    // Writes the bytes to path; false when the file cannot be written.
    bool Save(const std::string& path) const;

    uint32_t version = IwfChunkStream::minVersion;
    std::vector<Chunk> chunks;
};

// Appends one chunk (and its children) to out; last marks the last chunk of its level.
void SerializeChunk(const Chunk& chunk, bool last, std::vector<uint8_t>& out);
// Writes bytes to a file; false on failure.
bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct Vertex
{
    float position[3] = {0, 0, 0};
    uint32_t optionalValue1 = 0;
    float normal[3] = {0, 0, 0};
    uint32_t optionalValue3 = 0;
    uint32_t optionalValue4 = 0;
    uint32_t optionalValue5 = 0;
    // The floats of every set of non-zero size, set after set; missing floats are written as 0.
    std::vector<float> texCoords;
};

struct Surface
{
    // Surface record. components says which fields are written (bit 0 vectorValue, 1 byteValue,
    // 2 block, 3 styleFlags, 4..7 the layer arrays, 8 customData).
    uint32_t components = 0;
    float vectorValue[3] = {0, 0, 0};
    uint8_t byteValue = 0;
    uint32_t styleFlags = 0;
    uint8_t blockKind = 0;
    std::vector<uint8_t> blockBytes;
    uint8_t layerCount = 0;              // written when any of bits 4 to 7 is set
    std::vector<int16_t> textureIndices; // layerCount entries are written (padded with 0)
    std::vector<int16_t> materialIndices;
    std::vector<int16_t> layerValuesA;
    std::vector<int16_t> layerValuesB;
    std::vector<uint8_t> customData;

    // Vertex record. vertexComponents: bit 0 position, 1 optionalValue1, 2 normal,
    // 3..5 optionalValue3..5, 6 texture coordinates, 7 explicit set sizes (texCoordSetSizes);
    // without bit 7 the layout is one set of two floats.
    uint8_t vertexFlags = 8;
    uint32_t vertexComponents = 0x45;
    std::vector<uint8_t> texCoordSetSizes;
    std::vector<Vertex> vertices;

    // Index record. indexFlags bit 0: 16-bit indices, else 32-bit; the rest is the primitive
    // kind (8 triangle list). indexFormat 1 is the only format with indices; any other is
    // written as indices.size() values of 4 bytes (flags bit 1) or 2 bytes to be skipped.
    uint8_t indexFlags = 8 | 1;
    uint8_t indexFormat = 1;
    std::vector<uint32_t> indices;
};

struct Mesh
{
    std::string name;
    std::string authorId;
    // bit 0 matrix, 1 bounds, 2 style, 3 customData
    uint32_t components = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    uint32_t style = 0;
    std::vector<uint8_t> customData;
    std::vector<Surface> surfaces;
    // Where the Vertices chunk goes: below the Surfaces chunk (default) or directly below the
    // Mesh chunk.
    bool verticesUnderMesh = false;
};

struct Material
{
    std::string name;
    float diffuse[4] = {1, 1, 1, 1};
    float ambient[4] = {0, 0, 0, 1};
    float emissive[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float power = 0;
};

struct Texture
{
    uint8_t source = 1; // 1: external image file named by name
    std::string name;
    uint8_t format = 0;
    std::vector<uint8_t> data;
};

struct Entity
{
    uint16_t typeId = 0;
    std::string name;
    std::string authorId; // in the chunk header
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<uint8_t> data; // raw payload bytes, written as stored
};

// The 80-byte light record.
struct LightRecord
{
    int32_t type = 0; // 0 point, 1 spot, 2 directional, 3 ignored by the scene
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {0, 0, 0, 0};
    float ambient[4] = {0, 0, 0, 0};
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0;
    float attenuation1 = 0;
    float attenuation2 = 0;
    float theta = 0;
    float phi = 0;
};

// A light entity; the caller puts the position in the matrix's translation row and the
// direction in its third row.
Entity LightEntity(std::string_view name, const LightRecord& light);
// The sky box entity "Sky": six texture names in face order +Z, -Z, -X, +X, +Y, -Y.
Entity SkyBoxEntity(const std::array<std::string, 6>& faces);
// A reference entity naming a file (kind 1: an external .x model); the matrix places it.
Entity ReferenceEntity(std::string_view name, std::string_view file, uint32_t kind = 1);

// The own data of each record kind, for building chunks by hand.
void WriteSurfaceRecord(Bytes& out, const Surface& surface);
void WriteVertexRecord(Bytes& out, const Surface& surface);
void WriteIndexRecord(Bytes& out, const Surface& surface);

// A Mesh chunk with a Surfaces chunk (when there are surfaces) holding one Vertices and one
// Indices chunk.
Chunk MeshChunk(const Mesh& mesh);
Chunk SurfacesChunk(const std::vector<Surface>& surfaces);
Chunk VerticesChunk(const std::vector<Surface>& surfaces, uint8_t format = 1);
Chunk IndicesChunk(const std::vector<Surface>& surfaces);
Chunk MaterialsChunk(const std::vector<Material>& materials);
Chunk TexturesChunk(const std::vector<Texture>& textures);
Chunk EntityChunk(const Entity& entity);
// A Group chunk with a name; add its contents with AddChild.
Chunk GroupChunk(std::string_view name, std::string_view authorId = {});
} // namespace iwf_writer
