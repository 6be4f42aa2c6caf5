// Feeds arbitrary bytes to IwfReader::Load. A run passes when the load either succeeds or throws
// an IwfError, nothing is touched out of bounds, and what was read is internally consistent.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "iwf/iwf_reader.h"
#include "iwf_host/iwf_host.h"

namespace
{
// Stops the run, naming the broken invariant.
#define Check(condition)                                                                           \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
        {                                                                                          \
            std::fprintf(stderr, "invariant broken: %s\n", #condition);                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Touches every array the reader filled, at the sizes its count fields claim.
void CheckSurface(const IwfSurfaceData& s)
{
    Check(s.vertexCount == s.vertices.size());
    Check(s.indexCount == s.indices.size());
    Check(s.texCoordSetCount == s.texCoordSetSizes.size());
    Check(s.customDataSize == s.customData.size());
    Check(s.block.size == s.block.bytes.size());
    // A per-layer array may be missing altogether, but one that is present must have an entry for
    // every layer.
    for (const auto* layers :
         {&s.textureIndices, &s.materialIndices, &s.layerValuesA, &s.layerValuesB})
        Check(layers->empty() || layers->size() == s.layerCount);
    // Being volatile, it keeps the compiler from dropping the reads below, whose only purpose is
    // to touch the memory.
    volatile float sink = 0;
    for (const IwfVertexData& v : s.vertices)
        for (uint8_t k = 0; k < v.texCoordSetCount; ++k)
            if (const float* set = v.TexCoords(k))
                for (int f = 0; f < v.TexCoordSize(k); ++f)
                    sink = sink + set[f];
}

// Picks the checks by the object's real type and descends into groups, however deeply they nest.
// Null and objects of other types match no branch and pass.
void CheckObject(const IwfObjectData* object)
{
    if (const auto* mesh = dynamic_cast<const IwfMeshData*>(object))
    {
        Check(mesh->customDataSize == mesh->customData.size());
        for (const auto& surface : mesh->surfaces)
            CheckSurface(*surface);
    }
    else if (const auto* entity = dynamic_cast<const IwfEntityData*>(object))
    {
        Check(entity->dataSize == entity->data.size());
    }
    else if (const auto* group = dynamic_cast<const IwfGroupData*>(object))
    {
        for (const auto& child : group->children)
            if (child) CheckObject(child.get());
    }
}

// Built once per process. The process id in the name keeps fuzzers running side by side from
// overwriting each other's input.
const std::string& InputPath()
{
    static const std::string path =
        "/tmp/morlith-fuzz-iwf-" + std::to_string(static_cast<long>(getpid())) + ".iwf";
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Opening with "wb" truncates, so each input fully replaces the one before it in the same
    // file.
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    // A scratch file that cannot be opened says nothing about the reader, so the input is skipped,
    // not reported.
    if (!file) return 0;
    // An empty input may come with a null pointer, so nothing is written, but the empty file is
    // still loaded.
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    // the first reserved header byte, never interpreted, picks the group handling
    uint32_t options = size > 8 ? (data[8] & IwfReadOptions::KeepGroups) : 0;
    // Declared outside the try so that the checks below also cover whatever a load that threw part
    // way left behind.
    IwfFileReader reader;
    try
    {
        // Only IwfError counts as a proper refusal. An exception of another type is not caught
        // here and ends the run.
        reader.Load(InputPath().c_str(), options);
    }
    catch (const IwfError&)
    {
    }
    for (const auto& mesh : reader.meshes)
        CheckObject(mesh.get());
    for (const auto& entity : reader.entities)
        CheckObject(entity.get());
    for (const auto& group : reader.groups)
        CheckObject(group.get());
    // Unlike CheckObject, this dereferences the entry directly, so a null texture in the list
    // would crash the run.
    for (const auto& texture : reader.textures)
        Check(texture->dataSize == texture->data.size());
    return 0;
}
