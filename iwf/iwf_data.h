// The IWF data objects: meshes, surfaces, vertices, entities, groups, materials and textures as
// the file stores them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// In-memory objects an IwfReader fills from a file. They hold the file's values as stored and
// interpret nothing. Every object owns its strings, arrays and children. Count fields that the
// file carries (vertexCount, indexCount, ...) are kept equal to the size of the array they count.

// The chunk types the reader has handlers for; any other type is skipped with its children.
struct IwfChunkType
{
    static constexpr uint16_t Group = 0x10;
    static constexpr uint16_t Mesh = 0x20;
    static constexpr uint16_t Surfaces = 0x30;
    static constexpr uint16_t Indices = 0x40;
    static constexpr uint16_t Vertices = 0x50;
    static constexpr uint16_t Entity = 0x80;
    static constexpr uint16_t Materials = 0x90;
    static constexpr uint16_t Textures = 0xA0;
};

// Entity type ids (IwfEntityData::typeId) of the payloads the scene reads; the sky box and
// reference entities carry the author id "QUIRN".
struct IwfEntityType
{
    static constexpr uint16_t Light = 16;
    static constexpr uint16_t SkyBox = 514;
    static constexpr uint16_t Reference = 515;
};

// Bits of IwfMeshData::components: which of the mesh record's optional fields the file holds.
struct IwfMeshComponent
{
    static constexpr uint32_t Matrix = 0x01;
    static constexpr uint32_t Bounds = 0x02;
    static constexpr uint32_t Style = 0x04;
    static constexpr uint32_t CustomData = 0x08;
};

// Bits of IwfSurfaceData::components: which of the surface record's optional fields it holds.
struct IwfSurfaceComponent
{
    static constexpr uint32_t VectorValue = 0x001;
    static constexpr uint32_t ByteValue = 0x002;
    static constexpr uint32_t Block = 0x004;
    static constexpr uint32_t StyleFlags = 0x008;
    static constexpr uint32_t TextureIndices = 0x010;
    static constexpr uint32_t MaterialIndices = 0x020;
    static constexpr uint32_t LayerValuesA = 0x040;
    static constexpr uint32_t LayerValuesB = 0x080;
    // any of the four per-layer arrays, which share one layer count
    static constexpr uint32_t Layers = 0x0F0;
    static constexpr uint32_t CustomData = 0x100;
};

// Bits of IwfSurfaceData::styleFlags that the scene interprets.
struct IwfSurfaceStyle
{
    static constexpr uint32_t Hidden = 0x01;   // the surface is not drawn
    static constexpr uint32_t TwoSided = 0x08; // seen from both sides
};

// Bits of IwfSurfaceData::vertexComponents: the fields each vertex of the record holds.
struct IwfVertexComponent
{
    static constexpr uint32_t Position = 0x01;
    static constexpr uint32_t OptionalValue1 = 0x02;
    static constexpr uint32_t Normal = 0x04;
    static constexpr uint32_t OptionalValue3 = 0x08;
    static constexpr uint32_t OptionalValue4 = 0x10;
    static constexpr uint32_t OptionalValue5 = 0x20;
    static constexpr uint32_t TexCoords = 0x40;
    // the record gives its set count and set sizes; without it, one set of 2 floats
    static constexpr uint32_t TexCoordLayout = 0x80;
};

// The format bytes of vertex and index records that the reader understands.
struct IwfRecordFormat
{
    static constexpr uint8_t Vertices = 1;
    static constexpr uint8_t Indices = 1;
};

// Bits 0 and 1 of IwfSurfaceData::indexFlags: the width of the indices in the file.
struct IwfIndexWidth
{
    static constexpr uint8_t SixteenBit = 0x01;
    static constexpr uint8_t ThirtyTwoBit = 0x02;
};

// How a surface's vertices or indices make triangles: indexFlags AND IndexKindMask, or, without
// indices, vertexFlags AND VertexKindMask.
struct IwfPrimitiveKind
{
    static constexpr uint32_t TriangleStrip = 4;
    static constexpr uint32_t TriangleList = 8;
    static constexpr uint32_t TriangleFan = 16;
    static constexpr uint8_t IndexKindMask = 0xFC;
    static constexpr uint8_t VertexKindMask = 0xFE;
};

// Values of IwfTextureData::source.
struct IwfTextureSource
{
    static constexpr uint8_t ExternalFile = 1; // an image file named by the entry
};

// Base of the objects that are created on the heap and deleted through it.
class IwfObjectData
{
public:
    virtual ~IwfObjectData() = default;
};

// A sized block of bytes carried by a surface: a kind byte and the bytes.
struct IwfDataBlock
{
    uint8_t kind = 0;
    uint16_t size = 0;
    std::vector<uint8_t> bytes; // size bytes; empty when size is 0
};

// One vertex of a surface. Which fields the file supplied is the surface's vertexComponents:
// bit 0 position, 1 optionalValue1, 2 normal, 3..5 optionalValue3..5, 6 texture coordinates.
class IwfVertexData
{
public:
    IwfVertexData() = default;
    IwfVertexData(const IwfVertexData& other);
    IwfVertexData(IwfVertexData&& other) noexcept;
    IwfVertexData& operator=(const IwfVertexData& other);
    IwfVertexData& operator=(IwfVertexData&& other) noexcept;
    ~IwfVertexData()
    {
        if (onHeap) delete[] heap;
    }

    float position[3] = {0, 0, 0};
    uint32_t optionalValue1 = 0;
    float normal[3] = {0, 0, 0};
    uint32_t optionalValue3 = 0;
    uint32_t optionalValue4 = 0;
    uint32_t optionalValue5 = 0;
    uint8_t texCoordSetCount = 0; // number of sets laid out for this vertex

    // Frees any existing sets and lays out setCount sets, set k holding sizes[k] floats (zero).
    // False when the storage cannot be allocated (the vertex then has no sets).
    bool SetTexCoordLayout(uint8_t setCount, const uint8_t* sizes)
    {
        // the common small layout of a new vertex is set up in place
        if (!onHeap && sizes && setCount <= inlineSets)
        {
            unsigned total = 0;
            for (int k = 0; k < setCount; ++k)
                total += sizes[k];
            if (total <= inlineFloats)
            {
                for (int k = 0; k < inlineSets; ++k)
                    inlineSizes[k] = k < setCount ? sizes[k] : 0;
                for (float& f : inlineFloatData)
                    f = 0;
                texCoordSetCount = setCount;
                return true;
            }
        }
        return SetLargeTexCoordLayout(setCount, sizes);
    }
    // The floats of set k, or nullptr for a set of size 0 or k beyond the count.
    float* TexCoords(uint8_t set);
    const float* TexCoords(uint8_t set) const;
    // Floats in set k (0 beyond the count).
    uint8_t TexCoordSize(uint8_t set) const;
    // The floats of every set, set after set (as they are stored in a file).
    float* TexCoordStorage() { return Floats(); }

private:
    // Layouts of up to inlineSets sets and inlineFloats floats live in the vertex itself, so
    // that reading a mesh allocates nothing per vertex and a vertex stays 64 bytes; a larger
    // layout keeps its sizes and floats in one heap block in place of the inline floats.
    static constexpr int inlineSets = 4;
    static constexpr int inlineFloats = 4;
    static size_t SizeWords(uint8_t setCount) { return (setCount + 3u) / 4u; }
    bool SetLargeTexCoordLayout(uint8_t setCount, const uint8_t* sizes);
    void FreeSets()
    {
        if (onHeap) delete[] heap;
        onHeap = false;
        texCoordSetCount = 0;
    }
    // Everything but the texture coordinates.
    void CopyFields(const IwfVertexData& other);
    void CopySets(const IwfVertexData& other);
    const uint8_t* Sizes() const
    {
        return onHeap ? reinterpret_cast<const uint8_t*>(heap) : inlineSizes;
    }
    float* Floats() { return onHeap ? heap + SizeWords(texCoordSetCount) : inlineFloatData; }
    const float* Floats() const
    {
        return onHeap ? heap + SizeWords(texCoordSetCount) : inlineFloatData;
    }

    bool onHeap = false;
    uint8_t inlineSizes[inlineSets] = {0, 0, 0, 0};
    union
    {
        float inlineFloatData[inlineFloats] = {0, 0, 0, 0};
        float* heap; // sizes packed into the first words, then the floats
    };
};

class IwfSurfaceData : public IwfObjectData
{
public:
    ~IwfSurfaceData() override = default;

    // Appends n default vertices, keeping the existing ones with their texture coordinates.
    // Returns the index of the first new vertex, or -1 (nothing changed) when the allocation
    // fails or the count would pass 65535.
    int AddVertices(uint32_t n);
    // Appends n index slots (zero); the index of the first new slot, or -1 as above.
    int AddIndices(uint32_t n);
    // Gives each of the four per-layer arrays n zero entries; 0, or -1 when allocation fails.
    int AllocateLayers(uint8_t n);

    // bit 0 vectorValue, 1 byteValue, 2 block, 3 styleFlags, 4 textureIndices,
    // 5 materialIndices, 6 layerValuesA, 7 layerValuesB, 8 customData
    uint32_t components = 0;
    float vectorValue[3] = {0, 0, 0};
    uint8_t byteValue = 0;
    uint32_t styleFlags = 0;
    IwfDataBlock block;
    uint8_t layerCount = 0;
    std::vector<int16_t> textureIndices; // layerCount entries each, or none
    std::vector<int16_t> materialIndices;
    std::vector<int16_t> layerValuesA;
    std::vector<int16_t> layerValuesB;
    uint16_t customDataSize = 0;
    std::vector<uint8_t> customData;
    uint32_t vertexComponents = 0;
    uint8_t vertexFlags = 0; // AND 0xFE: 4 triangle strip, 8 triangle list, 16 triangle fan
    uint16_t vertexCount = 0;
    uint8_t texCoordSetCount = 0;
    std::vector<uint8_t> texCoordSetSizes; // floats per set, texCoordSetCount entries
    uint8_t indexFormat = 0;               // indices are present only when 1
    uint8_t indexFlags = 0; // bits 0-1 width in the file (1: 16-bit, 2: 32-bit); AND 0xFC kind
    uint16_t indexCount = 0;
    std::vector<IwfVertexData> vertices; // vertexCount entries
    std::vector<uint32_t> indices;       // indexCount entries, 16-bit indices widened
};

class IwfMeshData : public IwfObjectData
{
public:
    IwfMeshData();
    ~IwfMeshData() override = default;

    // Appends n default surfaces; the index of the first new one, or -1 when an allocation
    // fails (the surfaces created before the failure stay).
    int AddSurfaces(uint32_t n);

    std::string name;
    uint32_t components = 0; // bit 0 matrix, 1 bounds, 2 style, 3 customData
    float matrix[16];        // identity unless supplied
    float boundsMin[3];      // 9999999 on every axis unless supplied
    float boundsMax[3];      // -9999999 on every axis unless supplied
    uint32_t style = 0;
    uint16_t customDataSize = 0;
    std::vector<uint8_t> customData;
    std::vector<std::unique_ptr<IwfSurfaceData>> surfaces;
};

class IwfEntityData : public IwfObjectData
{
public:
    IwfEntityData();
    ~IwfEntityData() override = default;

    // Frees any existing data and allocates size zero bytes; false when that fails.
    bool AllocateData(uint32_t size);
    // typeId equals typeIdToMatch, and, for a length of 0 or more, authorIdLength equals it,
    // and, with bytes given and an author id present, the author id equals the bytes.
    bool IsType(uint16_t typeIdToMatch, int16_t authorLength, const uint8_t* authorBytes) const;
    // authorIdLength equals length, and the length is 0 or the author id equals the bytes.
    bool HasAuthor(uint8_t length, const uint8_t* bytes) const;

    uint8_t authorIdLength = 0;
    uint8_t authorId[255] = {};
    uint16_t typeId = 0;
    std::string name;
    float matrix[16]; // identity unless read
    uint32_t dataSize = 0;
    std::vector<uint8_t> data;
};

class IwfGroupData : public IwfObjectData
{
public:
    ~IwfGroupData() override = default;

    // Appends n empty child slots; the index of the first (the old count), or -1.
    int AddChildren(uint32_t n);

    std::string name;
    std::vector<std::unique_ptr<IwfObjectData>> children; // meshes, entities and groups
};

struct IwfMaterialData
{
    std::string name;
    float diffuse[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    float ambient[4] = {0, 0, 0, 0};
    float emissive[4] = {0, 0, 0, 0};
    float specular[4] = {0, 0, 0, 0};
    float power = 0;
};

struct IwfTextureData
{
    uint8_t source = 0; // 1: an external image file named by name
    std::string name;
    uint8_t format = 0;
    uint16_t dataSize = 0;
    std::vector<uint8_t> data;
};
