/*
 * Manages the storage behind the vertices, surfaces, meshes, entities and groups of an IWF file. A
 * vertex keeps its texture coordinate sets either inside itself or in one heap block that it owns,
 * and copying, moving and lookup work on both forms. The methods that grow lists or buffers catch
 * a failed allocation and report it as -1 or false, whereas copying a vertex throws. Counts stored
 * beside a list are updated only after the list has its new size.
 */
#include "iwf/iwf_data.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace
{
constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float noBounds = 9999999.0f;
} // namespace

IwfVertexData::IwfVertexData(const IwfVertexData& other)
{
    *this = other;
}

IwfVertexData::IwfVertexData(IwfVertexData&& other) noexcept
{
    *this = std::move(other);
}

// Covers what copy and move assignment treat alike; the texture coordinate sets are handled by
// each of them.
void IwfVertexData::CopyFields(const IwfVertexData& other)
{
    std::memcpy(position, other.position, sizeof position);
    optionalValue1 = other.optionalValue1;
    std::memcpy(normal, other.normal, sizeof normal);
    optionalValue3 = other.optionalValue3;
    optionalValue4 = other.optionalValue4;
    optionalValue5 = other.optionalValue5;
}

IwfVertexData& IwfVertexData::operator=(const IwfVertexData& other)
{
    // Without this check FreeSets would drop the very sets that are to be copied.
    if (this == &other) return *this;
    FreeSets();
    CopyFields(other);
    // If this throws, the old sets are gone and the other fields already hold the new values.
    CopySets(other);
    return *this;
}

IwfVertexData& IwfVertexData::operator=(IwfVertexData&& other) noexcept
{
    if (this == &other) return *this;
    FreeSets();
    CopyFields(other);
    // the sets move with their storage
    texCoordSetCount = other.texCoordSetCount;
    onHeap = other.onHeap;
    std::memcpy(inlineSizes, other.inlineSizes, sizeof inlineSizes);
    if (onHeap)
        heap = other.heap;
    else
        std::memcpy(inlineFloatData, other.inlineFloatData, sizeof inlineFloatData);
    // The heap block now belongs to this vertex; clearing the flag keeps the other one from
    // freeing it too.
    other.onHeap = false;
    other.texCoordSetCount = 0;
    std::fill(std::begin(other.inlineFloatData), std::end(other.inlineFloatData), 0.0f);
    return *this;
}

void IwfVertexData::CopySets(const IwfVertexData& other)
{
    if (other.texCoordSetCount == 0) return;
    if (!SetTexCoordLayout(other.texCoordSetCount, other.Sizes())) throw std::bad_alloc();
    size_t total = 0;
    for (int k = 0; k < other.texCoordSetCount; ++k)
        total += other.Sizes()[k];
    // Both vertices have the same layout by now and the sets lie back to back, so one flat copy is
    // enough.
    std::memcpy(Floats(), other.Floats(), total * sizeof(float));
}

// Discards the old sets first, so a false result leaves the vertex without them. New coordinates
// start at zero.
bool IwfVertexData::SetLargeTexCoordLayout(uint8_t setCount, const uint8_t* sizes)
{
    FreeSets();
    std::fill(std::begin(inlineFloatData), std::end(inlineFloatData), 0.0f);
    if (setCount == 0) return true;
    if (!sizes) return false;

    size_t total = 0;
    // At most 255 sets of 255 floats, 65025 in all, so the sum cannot overflow.
    for (int k = 0; k < setCount; ++k)
        total += sizes[k];
    // Both limits must hold: a few large sets can need the heap just as many small ones do.
    if (setCount <= inlineSets && total <= inlineFloats)
    {
        std::memcpy(inlineSizes, sizes, setCount);
        texCoordSetCount = setCount;
        return true;
    }
    // One block holds the size bytes at its front, in SizeWords(setCount) floats, and the
    // coordinates behind them. The trailing parentheses zero it.
    float* block = new (std::nothrow) float[SizeWords(setCount) + total]();
    if (!block) return false;
    std::memcpy(block, sizes, setCount);
    heap = block;
    onHeap = true;
    texCoordSetCount = setCount;
    return true;
}

uint8_t IwfVertexData::TexCoordSize(uint8_t set) const
{
    return set < texCoordSetCount ? Sizes()[set] : 0;
}

// Null for a set that does not exist or has size 0. With sizes 2, 3 and 2, set 2 starts at float 2
// + 3 = 5.
const float* IwfVertexData::TexCoords(uint8_t set) const
{
    if (set >= texCoordSetCount) return nullptr;
    const uint8_t* sizes = Sizes();
    if (sizes[set] == 0) return nullptr;
    size_t offset = 0;
    for (int k = 0; k < set; ++k)
        offset += sizes[k];
    return Floats() + offset;
}

float* IwfVertexData::TexCoords(uint8_t set)
{
    return const_cast<float*>(static_cast<const IwfVertexData*>(this)->TexCoords(set));
}

namespace
{
// Appends n default elements to a list whose count field is 16 bits wide; the index of the
// first new one, or -1 (nothing changed) when the allocation fails or the count would overflow.
template <typename T> int AppendCounted(std::vector<T>& list, uint16_t& count, uint32_t n)
{
    size_t first = list.size();
    // Keeps the 16-bit count exact: a list of 65530 can take 5 more, but 6 are refused.
    if (first + n > 65535) return -1;
    try
    {
        list.resize(first + n);
    }
    catch (const std::exception&)
    {
        return -1;
    }
    count = static_cast<uint16_t>(list.size());
    return static_cast<int>(first);
}
} // namespace

int IwfSurfaceData::AddVertices(uint32_t n)
{
    return AppendCounted(vertices, vertexCount, n);
}

int IwfSurfaceData::AddIndices(uint32_t n)
{
    return AppendCounted(indices, indexCount, n);
}

// Replaces the four lists instead of appending, and returns 0 on success, not an index.
int IwfSurfaceData::AllocateLayers(uint8_t n)
{
    try
    {
        textureIndices.assign(n, 0);
        materialIndices.assign(n, 0);
        layerValuesA.assign(n, 0);
        layerValuesB.assign(n, 0);
    }
    catch (const std::exception&)
    {
        return -1;
    }
    layerCount = n;
    return 0;
}

IwfMeshData::IwfMeshData()
{
    std::copy(std::begin(identity), std::end(identity), matrix);
    // The box starts inside out, minimum above maximum, so it reads as empty until bounds are
    // stored.
    std::fill(std::begin(boundsMin), std::end(boundsMin), noBounds);
    std::fill(std::begin(boundsMax), std::end(boundsMax), -noBounds);
}

int IwfMeshData::AddSurfaces(uint32_t n)
{
    size_t first = surfaces.size();
    try
    {
        // Reserving first means push_back does not reallocate. If creating a surface fails, those
        // added before it stay in the list.
        surfaces.reserve(first + n);
        for (uint32_t i = 0; i < n; ++i)
            surfaces.push_back(std::make_unique<IwfSurfaceData>());
    }
    catch (const std::exception&)
    {
        return -1;
    }
    return static_cast<int>(first);
}

IwfEntityData::IwfEntityData()
{
    std::copy(std::begin(identity), std::end(identity), matrix);
}

bool IwfEntityData::AllocateData(uint32_t size)
{
    data.clear();
    data.shrink_to_fit();
    // Zero until the new bytes exist, so a failure leaves the entity with no data and a matching
    // size.
    dataSize = 0;
    try
    {
        data.assign(size, 0);
    }
    catch (const std::exception&)
    {
        return false;
    }
    dataSize = size;
    return true;
}

// A negative authorLength accepts any length and null authorBytes any id, so -1 with null compares
// the type alone. Otherwise authorBytes must hold at least authorIdLength bytes.
bool IwfEntityData::IsType(uint16_t typeIdToMatch, int16_t authorLength,
                           const uint8_t* authorBytes) const
{
    if (typeId != typeIdToMatch) return false;
    if (authorLength >= 0 && authorIdLength != authorLength) return false;
    if (authorBytes && authorIdLength > 0 &&
        std::memcmp(authorId, authorBytes, authorIdLength) != 0)
        return false;
    return true;
}

bool IwfEntityData::HasAuthor(uint8_t length, const uint8_t* bytes) const
{
    if (authorIdLength != length) return false;
    // Length 0 matches only an entity without an author id; a longer length with null bytes never
    // matches.
    return length == 0 || (bytes && std::memcmp(authorId, bytes, length) == 0);
}

int IwfGroupData::AddChildren(uint32_t n)
{
    size_t first = children.size();
    try
    {
        children.resize(first + n);
    }
    catch (const std::exception&)
    {
        return -1;
    }
    // The new children occupy the n places from this index on.
    return static_cast<int>(first);
}
