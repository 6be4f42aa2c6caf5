/*
 * Walks the chunks of an IWF file and builds the data objects from them. Load registers one static
 * handler per chunk type and starts the walk; a handler reads its chunk's own fields, then calls
 * ProcessChunks again for the chunks nested inside. What a nested handler needs to know about its
 * parent travels in an IwfParentContext, which is null at the top level. Counts from the file are
 * checked with RequireData before memory is set aside for them, and faults leave as IwfError, to
 * which Load adds the position.
 */
#include "iwf/iwf_reader.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "iwf/iwf_bytes.h"

// Vertices are decoded by copying their fields as they lie in the file.
static_assert(std::endian::native == std::endian::little,
              "the IWF reader needs a little-endian host");

namespace
{
// Smallest record of each list, to check a count against the chunk before allocating for it.
constexpr uint64_t minSurfaceRecord = 4;
// Flags 1 byte, count 2, components 4.
constexpr uint64_t minVertexRecord = 7;
// Count 2 bytes, flags 1, format 1.
constexpr uint64_t minIndexRecord = 4;
// An empty name's length byte, four colours of four floats and the power: 69 bytes.
constexpr uint64_t minMaterialRecord = 1 + 16 * 4 + 4;
// Source 1 byte, name length 2, format 1, data size 2; name and data may be empty.
constexpr uint64_t minTextureRecord = 1 + 2 + 1 + 2;

// Load registers the handlers with its own this pointer, which is what makes this cast valid.
IwfReader& Self(void* reader)
{
    return *static_cast<IwfReader*>(reader);
}

// The context is the address of a local variable in the enclosing handler. It stays valid because
// that handler is still inside its ProcessChunks call; it must not be kept after the nested
// handler returns.
const IwfParentContext* Parent(void* context)
{
    return static_cast<const IwfParentContext*>(context);
}

// The mesh a Surfaces, Vertices or Indices chunk belongs to, or WrongParent.
IwfMeshData& ParentMesh(const IwfParentContext* parent, uint16_t type1, uint16_t type2)
{
    // The type is tested before the cast because parentObject may also be a group. A caller that
    // accepts one parent type passes it twice.
    if (!parent || !parent->parentObject ||
        (parent->parentType != type1 && parent->parentType != type2))
        throw IwfError(IwfError::WrongParent);
    return *static_cast<IwfMeshData*>(parent->parentObject);
}

// The surfaces a Vertices or Indices chunk fills: those its Surfaces parent created, or all of
// the mesh's surfaces directly below a Mesh chunk.
std::pair<uint32_t, uint32_t> SurfaceRange(const IwfParentContext* parent, IwfMeshData& mesh)
{
    // A mesh may have several Surfaces chunks. If the first made 3 surfaces and the second 2,
    // chunks below the second get {3, 2} and fill surfaces 3 and 4 only.
    if (parent->parentType == IwfChunkType::Surfaces)
        return {parent->firstSurface, parent->surfaceCount};
    return {0, static_cast<uint32_t>(mesh.surfaces.size())};
}

// A new object appended to a list. Allocation failures anywhere in a handler reach Load, which
// reports them as OutOfMemory.
template <typename T> T& AppendNew(std::vector<std::unique_ptr<T>>& list)
{
    // The list holds pointers, so the returned reference stays good when the list grows later.
    return *list.emplace_back(std::make_unique<T>());
}

} // namespace

IwfReader::~IwfReader()
{
    Clear();
}

// Load does not call this when it fails: the objects read up to the fault stay in the lists, the
// last of them perhaps only partly filled.
void IwfReader::Clear()
{
    meshes.clear();
    entities.clear();
    groups.clear();
    textures.clear();
    materials.clear();
}

void IwfReader::Load(const char* path, uint32_t readOptions)
{
    OpenFile(path, IwfStreamMode::Read, &fileHeader);
    // The table has to cover the types in IwfChunkType: a type without a handler is skipped
    // together with its children.
    const std::pair<uint16_t, IwfChunkHandler> table[] = {
        {IwfChunkType::Group, OnGroup},         {IwfChunkType::Mesh, OnMesh},
        {IwfChunkType::Surfaces, OnSurfaces},   {IwfChunkType::Indices, OnIndices},
        {IwfChunkType::Vertices, OnVertices},   {IwfChunkType::Textures, OnTextures},
        {IwfChunkType::Materials, OnMaterials}, {IwfChunkType::Entity, OnEntity},
    };
    for (const auto& [type, handler] : table)
        if (!RegisterHandler(type, handler, this)) throw IwfError(IwfError::OutOfMemory);
    // Set before the walk, since OnGroup and Attach decide by it where objects go.
    options = readOptions;
    try
    {
        // Two nested try blocks are needed: an exception thrown from a catch clause is not seen by
        // the other clauses of the same try. The inner one turns allocation failures into
        // IwfError, and the outer one then gives these a position like the rest.
        try
        {
            ProcessChunks(nullptr);
            // The last report says that the whole file is done. A request to stop made here still
            // fails the load, although every chunk has been walked.
            if (!ReportReading(FileSize())) throw IwfError(IwfError::Cancelled);
        }
        catch (const std::bad_alloc&)
        {
            // a container that could not grow anywhere in the walk
            throw IwfError(IwfError::OutOfMemory);
        }
        catch (const std::length_error&)
        {
            throw IwfError(IwfError::OutOfMemory);
        }
    }
    catch (IwfError& error)
    {
        // The error is caught by reference, so the bare throw passes on the same object with where
        // filled in. Errors from OpenFile and RegisterHandler arise before this try and do not get
        // a position here.
        error.where = DescribePosition();
        throw;
    }
}

// Returns nullptr for a type outside the table, which DescribePosition then gives by number alone.
const char* IwfReader::ChunkTypeName(uint16_t type)
{
    switch (type)
    {
    case IwfChunkType::Group:
        return "Group";
    case IwfChunkType::Mesh:
        return "Mesh";
    case IwfChunkType::Surfaces:
        return "Surfaces";
    case IwfChunkType::Indices:
        return "Indices";
    case IwfChunkType::Vertices:
        return "Vertices";
    case IwfChunkType::Entity:
        return "Entity";
    case IwfChunkType::Materials:
        return "Materials";
    case IwfChunkType::Textures:
        return "Textures";
    }
    return nullptr;
}

std::string IwfReader::DescribePosition() const
{
    std::string text;
    if (const IwfChunkHeader* chunk = InnermostChunk())
    {
        // "0x", four digits and the terminating zero take 7 of the 8 bytes.
        char type[8];
        std::snprintf(type, sizeof type, "0x%04X", chunk->type);
        const char* name = ChunkTypeName(chunk->type);
        text = std::string("in ") +
               (name ? std::string("a ") + name + " chunk (type " : "a chunk (type ") + type +
               ") at byte " + std::to_string(chunk->startOffset) + ", ";
    }
    else
        text = "at the top level, ";
    return text + "reading byte " + std::to_string(Position());
}

// Hands a new object to its owner: the parent group when groups are kept and there is a parent,
// otherwise the flat list. Without KeepGroups the parent is ignored, so a mesh inside two groups
// lands in the same list as one at the top level. The returned pointer stays valid, because only
// the unique_ptr moves, not the object.
template <typename T>
T* IwfReader::Attach(std::unique_ptr<T> object, const IwfParentContext* parent,
                     std::vector<std::unique_ptr<T>>& list)
{
    // Taken before the move, which leaves object empty.
    T* attached = object.get();
    if ((options & IwfReadOptions::KeepGroups) && parent)
    {
        // With groups kept, only a group can own the object; a mesh nested in a mesh, for example,
        // ends here.
        if (parent->parentType != IwfChunkType::Group || !parent->parentObject)
            throw IwfError(IwfError::WrongParent);
        auto* group = static_cast<IwfGroupData*>(parent->parentObject);
        // AddChildren makes an empty slot and gives its index; the slot is filled right after, so
        // no null child remains.
        int slot = group->AddChildren(1);
        if (slot < 0) throw IwfError(IwfError::OutOfMemory);
        group->children[slot] = std::move(object);
        return attached;
    }
    list.push_back(std::move(object));
    return attached;
}

bool IwfReader::OnGroup(void* reader, const IwfChunkHeader&, void* context)
{
    IwfReader& self = Self(reader);
    if (!(self.options & IwfReadOptions::KeepGroups))
    {
        // A null context makes the children look like top-level chunks, so Attach puts them in the
        // flat lists.
        self.ProcessChunks(nullptr);
        return true;
    }
    auto group = std::make_unique<IwfGroupData>();
    self.ReadString(1, group->name);
    // The group is attached before its children are read, because they are stored through the
    // attached pointer. Its name is read earlier, so a group whose name cannot be read is freed
    // and never listed.
    IwfGroupData* attached = self.Attach(std::move(group), Parent(context), self.groups);
    IwfParentContext children{IwfChunkType::Group, attached};
    self.ProcessChunks(&children);
    return true;
}

bool IwfReader::OnMesh(void* reader, const IwfChunkHeader&, void* context)
{
    IwfReader& self = Self(reader);
    // Attached while still empty: from here on its owner frees it, also when one of the reads
    // below throws.
    IwfMeshData* mesh = self.Attach(std::make_unique<IwfMeshData>(), Parent(context), self.meshes);

    self.ReadString(1, mesh->name);
    self.SkipBytes(8);
    mesh->components = self.ReadU32();
    // The optional fields have no tags of their own: the component bits alone say which are there,
    // so each must be read in exactly this order or everything after it is read from the wrong
    // place.
    if (mesh->components & IwfMeshComponent::Matrix) self.ReadFloats(mesh->matrix, 16);
    if (mesh->components & IwfMeshComponent::Bounds)
    {
        self.ReadFloats(mesh->boundsMin, 3);
        self.ReadFloats(mesh->boundsMax, 3);
    }
    if (mesh->components & IwfMeshComponent::Style) mesh->style = self.ReadU32();
    if (mesh->components & IwfMeshComponent::CustomData)
    {
        uint16_t size = self.ReadU16();
        self.RequireData(size);
        mesh->customData.assign(size, 0);
        // Set after assign, so that the size still matches the array if the allocation throws.
        mesh->customDataSize = size;
        self.ReadBytes(mesh->customData.data(), size);
    }

    // The mesh's own fields must be read by now, as the nested chunks follow them. Surfaces and
    // Vertices handlers find the mesh through this context.
    IwfParentContext children{IwfChunkType::Mesh, mesh};
    self.ProcessChunks(&children);
    return true;
}

void IwfReader::ReadSurface(IwfSurfaceData& surface)
{
    surface.components = ReadU32();
    uint32_t bits = surface.components;
    if (bits & IwfSurfaceComponent::VectorValue) ReadFloats(surface.vectorValue, 3);
    if (bits & IwfSurfaceComponent::ByteValue) surface.byteValue = ReadU8();
    // the style flags come before the block
    if (bits & IwfSurfaceComponent::StyleFlags) surface.styleFlags = ReadU32();
    if (bits & IwfSurfaceComponent::Block) ReadBlock(&surface.block);
    // One layer count serves all the arrays. With both index bits (0x030) and 2 layers the file
    // holds the count byte, 4 bytes of texture indices and 4 of material indices. AllocateLayers
    // sizes all four arrays, so the two layer value arrays then hold two zeros each.
    if (bits & IwfSurfaceComponent::Layers)
    {
        uint8_t layers = ReadU8();
        if (surface.AllocateLayers(layers) < 0) throw IwfError(IwfError::OutOfMemory);
        const std::pair<uint32_t, std::vector<int16_t>*> arrays[] = {
            {IwfSurfaceComponent::TextureIndices, &surface.textureIndices},
            {IwfSurfaceComponent::MaterialIndices, &surface.materialIndices},
            {IwfSurfaceComponent::LayerValuesA, &surface.layerValuesA},
            {IwfSurfaceComponent::LayerValuesB, &surface.layerValuesB}};
        for (const auto& [bit, array] : arrays)
        {
            if (!(bits & bit)) continue;
            // At most 255 * 2 = 510 bytes. The span is used up before the next read, which may
            // overwrite it.
            const uint8_t* bytes = ReadSpan(size_t(layers) * 2);
            for (int k = 0; k < layers; ++k)
                (*array)[k] = static_cast<int16_t>(iwf_bytes::U16(bytes + k * 2));
        }
    }
    if (bits & IwfSurfaceComponent::CustomData)
    {
        uint16_t size = ReadU16();
        RequireData(size);
        surface.customData.assign(size, 0);
        surface.customDataSize = size;
        ReadBytes(surface.customData.data(), size);
    }
}

bool IwfReader::OnSurfaces(void* reader, const IwfChunkHeader&, void* context)
{
    IwfReader& self = Self(reader);
    IwfMeshData& mesh = ParentMesh(Parent(context), IwfChunkType::Mesh, IwfChunkType::Mesh);

    uint32_t count = self.ReadU32();
    // The constant is 64 bits wide, so the product cannot overflow for any 32-bit count.
    self.RequireData(count * minSurfaceRecord);
    // All the surfaces are created before the first is read; if a record fails, those after it
    // stay in the mesh with default values.
    int first = mesh.AddSurfaces(count);
    if (first < 0) throw IwfError(IwfError::OutOfMemory);
    for (uint32_t i = 0; i < count; ++i)
        self.ReadSurface(*mesh.surfaces[first + i]);

    // Passes on the range just added, so that nested Vertices and Indices chunks fill these
    // surfaces and not those of an earlier Surfaces chunk.
    IwfParentContext children{IwfChunkType::Surfaces, &mesh, static_cast<uint32_t>(first), count};
    self.ProcessChunks(&children);
    return true;
}

void IwfReader::ReadIndexRecord(IwfSurfaceData& surface)
{
    uint16_t count = ReadU16();
    uint8_t flags = ReadU8();
    uint8_t format = ReadU8();
    if (format != IwfRecordFormat::Indices)
    {
        // Passes over the indices so that the next surface's record is read from its start; this
        // surface keeps the indices it had.
        SkipBytes(uint64_t(count) * ((flags & IwfIndexWidth::ThirtyTwoBit) ? 4 : 2));
        return;
    }

    size_t width = (flags & IwfIndexWidth::SixteenBit) ? 2 : 4;
    // Checked before the clear below, so a count too large for the chunk leaves the old indices in
    // place.
    RequireData(uint64_t(count) * width);
    // a repeated record replaces the surface's indices; the slots are appended as AddIndices
    // would, each filled as it is added
    surface.indices.clear();
    surface.indexCount = 0;
    surface.indices.reserve(count);
    // A span cannot be larger than the input buffer, so a long record is taken in pieces: if 1000
    // indices fitted, 2500 would come as 1000, 1000 and 500.
    const size_t perSpan = IwfBufferedInput::bufferSize / width;
    for (size_t done = 0; done < count;)
    {
        size_t n = std::min<size_t>(perSpan, count - done);
        const uint8_t* bytes = ReadSpan(n * width);
        if (width == 2)
            for (size_t i = 0; i < n; ++i)
                surface.indices.push_back(iwf_bytes::U16(bytes + i * 2));
        else
            for (size_t i = 0; i < n; ++i)
                surface.indices.push_back(iwf_bytes::U32(bytes + i * 4));
        done += n;
        // Updated after each span, so that the count fits the array again before the next read can
        // throw.
        surface.indexCount = static_cast<uint16_t>(surface.indices.size());
    }
    // Stored last: format 1 is what marks indices as present, and a surface whose first record
    // breaks off keeps format 0.
    surface.indexFlags = flags;
    surface.indexFormat = format;
}

bool IwfReader::OnIndices(void* reader, const IwfChunkHeader&, void* context)
{
    IwfReader& self = Self(reader);
    const IwfParentContext* parent = Parent(context);
    IwfMeshData& mesh = ParentMesh(parent, IwfChunkType::Surfaces, IwfChunkType::Surfaces);

    self.SkipBytes(8);
    // The chunk gives no number of records: there is one for each surface of the parent, in the
    // same order.
    auto [first, count] = SurfaceRange(parent, mesh);
    self.RequireData(uint64_t(count) * minIndexRecord);
    for (uint32_t i = 0; i < count; ++i)
        self.ReadIndexRecord(*mesh.surfaces[first + i]);
    return true;
}

// How one vertex of a record lies in the file: its fields, their offsets and its size.
struct IwfReader::VertexLayout
{
    uint32_t components = 0;
    // These defaults, one set of 2 floats, hold when the record has no TexCoordLayout bit. The
    // array has room for the largest count a byte can give.
    uint8_t setCount = 1;
    uint8_t sizes[255] = {2};
    // filled by Place
    bool hasPosition = false, hasValue1 = false, hasNormal = false, hasValue3 = false,
         hasValue4 = false, hasValue5 = false, hasTexCoords = false;
    size_t value1At = 0, normalAt = 0, value3At = 0, value4At = 0, value5At = 0, texCoordsAt = 0;
    size_t texCoordFloats = 0;
    uint64_t bytes = 0;

    // Where each field lies inside one vertex, and the bytes of the whole vertex.
    void Place()
    {
        // Call this once, after components, setCount and sizes are final: texCoordFloats is added
        // up from zero. An absent field takes no room, so its offset equals that of the next one.
        // For components 0x45 (position, normal, texture coordinates) and one set of 2 floats,
        // normalAt is 12, texCoordsAt is 24 and bytes is 24 + 8 = 32.
        hasPosition = components & IwfVertexComponent::Position;
        hasValue1 = components & IwfVertexComponent::OptionalValue1;
        hasNormal = components & IwfVertexComponent::Normal;
        hasValue3 = components & IwfVertexComponent::OptionalValue3;
        hasValue4 = components & IwfVertexComponent::OptionalValue4;
        hasValue5 = components & IwfVertexComponent::OptionalValue5;
        hasTexCoords = (components & IwfVertexComponent::TexCoords) && setCount > 0;
        for (int k = 0; k < setCount; ++k)
            texCoordFloats += sizes[k];
        value1At = hasPosition ? 12 : 0;
        normalAt = value1At + (hasValue1 ? 4 : 0);
        value3At = normalAt + (hasNormal ? 12 : 0);
        value4At = value3At + (hasValue3 ? 4 : 0);
        value5At = value4At + (hasValue4 ? 4 : 0);
        texCoordsAt = value5At + (hasValue5 ? 4 : 0);
        bytes = texCoordsAt + (hasTexCoords ? 4 * uint64_t(texCoordFloats) : 0);
    }

    // Copies one vertex's fields from the file; false when its texture coordinates cannot be
    // laid out.
    bool Decode(const uint8_t* p, IwfVertexData& vertex) const
    {
        // Copied with memcpy because p may have any alignment.
        if (hasPosition) std::memcpy(vertex.position, p, 12);
        if (hasValue1) std::memcpy(&vertex.optionalValue1, p + value1At, 4);
        if (hasNormal) std::memcpy(vertex.normal, p + normalAt, 12);
        if (hasValue3) std::memcpy(&vertex.optionalValue3, p + value3At, 4);
        if (hasValue4) std::memcpy(&vertex.optionalValue4, p + value4At, 4);
        if (hasValue5) std::memcpy(&vertex.optionalValue5, p + value5At, 4);
        if (!hasTexCoords) return true;
        // The layout comes first, since it decides where the vertex keeps its floats. They lie set
        // after set there as in the file, so one copy fills all the sets.
        if (!vertex.SetTexCoordLayout(setCount, sizes)) return false;
        std::memcpy(vertex.TexCoordStorage(), p + texCoordsAt, texCoordFloats * 4);
        return true;
    }
};

void IwfReader::ReadVertexRecord(IwfSurfaceData* surface)
{
    const uint8_t flags = ReadU8();
    const uint16_t count = ReadU16();
    VertexLayout layout;
    layout.components = ReadU32();
    if (layout.components & IwfVertexComponent::TexCoordLayout)
    {
        layout.setCount = ReadU8();
        ReadBytes(layout.sizes, layout.setCount);
    }
    layout.Place();

    // vertices that carry no bytes at all can only come from a corrupt record
    if (count > 0 && layout.bytes == 0) throw IwfError(IwfError::Truncated);
    // Needs 64 bits: a vertex can take 40 + 255 * 255 * 4 = 260140 bytes, and there may be 65535
    // of them.
    RequireData(uint64_t(count) * layout.bytes);

    // a repeated record replaces the surface's vertices
    surface->vertices.clear();
    surface->vertexCount = 0;
    surface->vertices.reserve(count);
    // Filled even when the vertices have no TexCoords bit, so vertexComponents, not this array,
    // tells whether they hold texture coordinates.
    surface->texCoordSetSizes.assign(layout.sizes, layout.sizes + layout.setCount);
    surface->vertexFlags = flags;
    surface->vertexComponents = layout.components;
    surface->texCoordSetCount = layout.setCount;
    ReadVertices(*surface, layout, count);
}

void IwfReader::ReadVertices(IwfSurfaceData& surface, const VertexLayout& layout, uint16_t count)
{
    // whole vertices are decoded from spans of the input buffer; a vertex larger than the
    // buffer goes through a scratch copy
    std::vector<uint8_t> scratch;
    // Zero bytes per vertex gets this far only with a count of 0; the test avoids dividing by it.
    size_t perSpan = layout.bytes > 0 ? IwfBufferedInput::bufferSize / layout.bytes : 1;
    if (perSpan == 0)
    {
        scratch.resize(layout.bytes);
        perSpan = 1;
    }

    for (size_t done = 0; done < count;)
    {
        size_t n = std::min<size_t>(perSpan, count - done);
        const uint8_t* p;
        if (scratch.empty())
        {
            p = ReadSpan(n * layout.bytes);
        }
        else
        {
            // A vertex too large for a span is read alone; perSpan is 1, so n is 1 on this path.
            ReadBytes(scratch.data(), scratch.size());
            p = scratch.data();
        }
        // constructed and filled in one pass; vertices are appended as AddVertices would
        for (size_t i = 0; i < n; ++i, p += layout.bytes)
        {
            if (!layout.Decode(p, surface.vertices.emplace_back()))
            {
                // The vertex that failed is already in the array and is counted too, which keeps
                // vertexCount equal to the array's size.
                surface.vertexCount = static_cast<uint16_t>(surface.vertices.size());
                throw IwfError(IwfError::OutOfMemory);
            }
        }
        surface.vertexCount = static_cast<uint16_t>(surface.vertices.size());
        done += n;
    }
}

bool IwfReader::OnVertices(void* reader, const IwfChunkHeader&, void* context)
{
    IwfReader& self = Self(reader);
    const IwfParentContext* parent = Parent(context);
    IwfMeshData& mesh = ParentMesh(parent, IwfChunkType::Mesh, IwfChunkType::Surfaces);

    // With another format the rest of the chunk is left unread and the surfaces stay as they are.
    if (self.ReadU8() != IwfRecordFormat::Vertices) return true;
    self.SkipBytes(4);
    uint32_t records = self.ReadU32();
    self.RequireData(uint64_t(records) * minVertexRecord);
    // records beyond the surfaces have nothing to fill and are left unread
    auto [first, count] = SurfaceRange(parent, mesh);
    // For 5 records and 3 surfaces, 3 are read. With fewer records than surfaces, the remaining
    // surfaces keep the vertices they had.
    records = std::min(records, count);
    for (uint32_t i = 0; i < records; ++i)
        self.ReadVertexRecord(mesh.surfaces[first + i].get());
    return true;
}

bool IwfReader::OnEntity(void* reader, const IwfChunkHeader& chunk, void* context)
{
    IwfReader& self = Self(reader);
    IwfEntityData* entity =
        self.Attach(std::make_unique<IwfEntityData>(), Parent(context), self.entities);

    // The author id comes from the chunk's header, not from its body. The whole array is copied,
    // and authorIdLength says how much of it counts.
    entity->authorIdLength = chunk.authorIdLength;
    std::memcpy(entity->authorId, chunk.authorId, sizeof entity->authorId);
    entity->typeId = self.ReadU16();
    self.ReadString(1, entity->name);
    self.SkipBytes(4);
    self.ReadFloats(entity->matrix, 16);
    uint32_t size = self.ReadU32();
    // The size is a full 32-bit value, so a false one could ask for gigabytes; it is checked
    // against the chunk first.
    self.RequireData(size);
    if (!entity->AllocateData(size)) throw IwfError(IwfError::OutOfMemory);
    self.ReadBytes(entity->data.data(), size);
    return true;
}

// Takes no notice of the parent: materials go into one list for the whole file, even from inside a
// group, and a further Materials chunk appends to it.
bool IwfReader::OnMaterials(void* reader, const IwfChunkHeader&, void*)
{
    IwfReader& self = Self(reader);
    uint32_t count = self.ReadU32();
    self.RequireData(count * minMaterialRecord);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Appended before it is read, so a record that breaks off leaves a partly filled last
        // entry.
        IwfMaterialData& m = AppendNew(self.materials);
        self.ReadString(1, m.name);
        self.ReadFloats(m.diffuse, 4);
        self.ReadFloats(m.ambient, 4);
        self.ReadFloats(m.emissive, 4);
        self.ReadFloats(m.specular, 4);
        m.power = self.ReadF32();
    }
    return true;
}

bool IwfReader::OnTextures(void* reader, const IwfChunkHeader&, void*)
{
    IwfReader& self = Self(reader);
    uint32_t count = self.ReadU32();
    self.RequireData(count * minTextureRecord);
    for (uint32_t i = 0; i < count; ++i)
    {
        IwfTextureData& t = AppendNew(self.textures);
        t.source = self.ReadU8();
        self.ReadString(2, t.name);
        t.format = self.ReadU8();
        uint16_t size = self.ReadU16();
        // The check above allowed for empty names and data only, so each entry's data needs its
        // own.
        self.RequireData(size);
        t.data.assign(size, 0);
        t.dataSize = size;
        self.ReadBytes(t.data.data(), size);
    }
    return true;
}
