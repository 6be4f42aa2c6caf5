// IwfReader: reads a whole IWF file into the data objects, chunk by chunk, with the options that
// choose what is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "iwf/iwf_chunk_stream.h"
#include "iwf/iwf_data.h"

// Bits of IwfReader::options.
struct IwfReadOptions
{
    // Group chunks become IwfGroupData objects owning what they hold; without it groups leave
    // no object and their contents are read as if they stood at the top level.
    static constexpr uint32_t KeepGroups = 1;
};

// What a handler hands to the handlers of its chunk's children.
struct IwfParentContext
{
    uint16_t parentType = 0;
    IwfObjectData* parentObject = nullptr;
    // Below a Surfaces chunk: the mesh surfaces that chunk created, which its Vertices and
    // Indices children fill by position.
    uint32_t firstSurface = 0;
    uint32_t surfaceCount = 0;
};

// Reads a whole IWF file into lists of data objects, in file order. Load throws an IwfError on
// any failure; what was read before it stays in the lists until Clear or destruction.
class IwfReader : public IwfChunkStream
{
public:
    IwfReader() = default;
    ~IwfReader() override;

    void Load(const char* path, uint32_t readOptions = 0);
    // Where reading stood, in words: the innermost chunk and the byte being read.
    std::string DescribePosition() const;
    // The name of a chunk type the reader knows ("Mesh"), or none.
    static const char* ChunkTypeName(uint16_t type);
    // Deletes every object in the five lists.
    void Clear();

    std::vector<std::unique_ptr<IwfMeshData>> meshes;
    std::vector<std::unique_ptr<IwfTextureData>> textures;
    std::vector<std::unique_ptr<IwfMaterialData>> materials;
    std::vector<std::unique_ptr<IwfEntityData>> entities;
    std::vector<std::unique_ptr<IwfGroupData>> groups; // top-level groups (KeepGroups only)
    uint32_t options = 0;
    IwfFileHeader fileHeader; // the first 16 bytes of the file, as Load read them

private:
    static bool OnGroup(void* reader, const IwfChunkHeader& chunk, void* context);
    static bool OnMesh(void* reader, const IwfChunkHeader& chunk, void* context);
    static bool OnSurfaces(void* reader, const IwfChunkHeader& chunk, void* context);
    static bool OnIndices(void* reader, const IwfChunkHeader& chunk, void* context);
    static bool OnVertices(void* reader, const IwfChunkHeader& chunk, void* context);
    static bool OnEntity(void* reader, const IwfChunkHeader& chunk, void* context);
    static bool OnMaterials(void* reader, const IwfChunkHeader& chunk, void* context);
    static bool OnTextures(void* reader, const IwfChunkHeader& chunk, void* context);

    // Hands a new mesh, entity or group to its parent group or to the reader's list.
    template <typename T>
    T* Attach(std::unique_ptr<T> object, const IwfParentContext* parent,
              std::vector<std::unique_ptr<T>>& list);
    void ReadSurface(IwfSurfaceData& surface);
    void ReadVertexRecord(IwfSurfaceData* surface);
    struct VertexLayout;
    void ReadVertices(IwfSurfaceData& surface, const VertexLayout& layout, uint16_t count);
    void ReadIndexRecord(IwfSurfaceData& surface);
};
