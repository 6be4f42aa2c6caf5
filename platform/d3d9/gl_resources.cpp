/*
 * Implements Direct3D buffers, textures and surfaces on top of GL objects. Vertex and index
 * buffers forward to a BufferStore, which maps its GL buffer for writing, serves reads and
 * remembers index ranges and vertex arrays. A Texture keeps a system memory copy of its levels:
 * locks hand out that copy, and the unlock of a write lock uploads it. A Surface either forwards
 * to a texture level, owns plain memory or describes a back buffer. The free functions also accept
 * other implementations of the interfaces, which they reach through Lock and Unlock. GL calls need
 * the device's context, hence the calls to MakeCurrent.
 */
#include "platform/d3d9/internal/gl_resources.h"

#include "platform/d3d9/buffer_read.h"
#include "platform/d3d9/internal/gl_device.h"
#include "platform/d3d9/s3tc_blocks.h"
#include "platform/d3d9/texture_fill.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace d3d9
{

// Buffers.

namespace
{

// Indices per block of an index buffer's smallest and largest index.
constexpr UINT kIndexBlock = 1024;

// One counter serves all stores, so two stores do not share a stamp. It starts at 1, which leaves
// 0 for ContentStamp to mean a buffer it knows nothing about.
std::uint64_t NextStamp()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

} // namespace

// An indexSize of 0 marks a store without indices: it gets no index blocks, and IndexRange refuses
// it.
BufferStore::BufferStore(Device* device, UINT length, UINT indexSize)
    : owner(device), byteLength(length), indexBytes(indexSize), stamp(NextStamp())
{
    owner->MakeCurrent();
    glGenBuffers(1, &glBuffer);
    glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
    // A new buffer reads as zeros: cleared by GL where it can, else from untouched calloc pages
    // (which cost no memory of their own).
    const std::size_t bytes = length ? length : 1;
    // A zero length still gets one byte of storage. A null data pointer makes glClearBufferData
    // fill with zeros.
    if (epoxy_has_gl_extension("GL_ARB_clear_buffer_object"))
    {
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
        glClearBufferData(GL_COPY_WRITE_BUFFER, GL_R8, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    }
    else
    {
        void* zeros = std::calloc(bytes, 1);
        if (!zeros)
        {
            // A store without memory keeps glBuffer at 0, which Lock, BeginView and Read test
            // before they touch GL.
            glDeleteBuffers(1, &glBuffer);
            glBuffer = 0;
            return;
        }
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), zeros, GL_STATIC_DRAW);
        std::free(zeros);
    }
    // Rounds up to whole blocks: 2500 indices need (2500 + 1023) / 1024 = 3. The span {0, 0} is
    // already right, because the buffer holds only zeros.
    if (indexBytes)
        indexBlocks.assign((std::size_t(byteLength / indexBytes) + kIndexBlock - 1) / kIndexBlock,
                           IndexSpan{0, 0});
}

BufferStore::~BufferStore()
{
    owner->MakeCurrent();
    for (VertexArray& array : arrays)
    {
        // GL may give a deleted name to a new object, so the device must drop what it remembers of
        // this one first.
        owner->ForgetVertexArray(array.vao);
        glDeleteVertexArrays(1, &array.vao);
    }
    // At most one of the two is set, as a write mapping is refused while views exist and a view
    // taken during a write lock borrows its mapping. One unmap therefore covers both cases.
    if (mapped || viewed)
    {
        glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
        glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
    glDeleteBuffers(1, &glBuffer);
}

// Nested write locks share one mapping of the whole buffer, whatever range each of them asked for.
bool BufferStore::MapForWriting()
{
    if (mapped) return true;
    if (views > 0) return false; // GL maps a buffer once: the views' mapping is for reading
    owner->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
    // Read access is needed as well: BeginView, Read and the index block refresh all read through
    // this pointer.
    mapped = static_cast<std::uint8_t*>(glMapBufferRange(
        GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(byteLength), GL_MAP_READ_BIT | GL_MAP_WRITE_BIT));
    return mapped != nullptr;
}

// A written range, for the index blocks' refresh at the last unlock.
void BufferStore::MarkDirty(UINT begin, UINT end)
{
    if (end <= begin) return;
    // A single range covers all writes, gaps included: bytes 0 to 16 and then 64 to 80 give 0 to
    // 80.
    dirtyBegin = dirty ? std::min(dirtyBegin, begin) : begin;
    dirtyEnd = dirty ? std::max(dirtyEnd, end) : end;
    dirty = true;
}

// Locks nest and are only counted; the work is done at the last Unlock. A read-only lock gets a
// private copy, while write locks point straight into the shared mapping.
HRESULT BufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // The offset is checked first, so that byteLength - offset below cannot wrap around, and
    // offset + size later stays within the buffer.
    if (!glBuffer || offset > byteLength) return D3DERR_INVALIDCALL;
    // Size 0 means everything from the offset to the end.
    if (size == 0) size = byteLength - offset;
    if (size > byteLength - offset) return D3DERR_INVALIDCALL;
    if (flags & D3DLOCK_READONLY)
    {
        // A copy of its own: what is written through it stays out of the buffer.
        std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[std::max(size, 1u)]);
        if (!copy) return E_OUTOFMEMORY;
        // While a write lock is open, Read takes the bytes from its mapping, so the copy also
        // shows what has been written so far.
        if (!Read(offset, size, copy.get())) return D3DERR_INVALIDCALL;
        *data = copy.get();
        copies.push_back(std::move(copy));
        ++locks;
        return D3D_OK;
    }
    // Once the buffer is mapped, a discard is treated as an ordinary lock: new storage would
    // invalidate the pointers already handed out.
    if ((flags & D3DLOCK_DISCARD) && !mapped)
    {
        // The old contents are given up: GL may hand out fresh storage rather than wait for
        // the draws that still read the old one.
        owner->MakeCurrent();
        glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(byteLength), nullptr, GL_STATIC_DRAW);
        // The discard gives up the contents of the whole buffer, so all index blocks have to be
        // computed again, not just those of the locked range.
        MarkDirty(0, byteLength);
    }
    if (!MapForWriting()) return D3DERR_INVALIDCALL;
    // The caller may write from now on, so the old stamp stops being valid here; Unlock sets
    // another one when the writing is over.
    stamp = NextStamp();
    MarkDirty(offset, offset + size);
    ++locks;
    *data = mapped + offset;
    return D3D_OK;
}

// An unlock does not say which lock it ends, so everything but the count waits until the last one.
HRESULT BufferStore::Unlock()
{
    if (locks == 0) return D3DERR_INVALIDCALL;
    if (--locks > 0) return D3D_OK;
    // Pointers from read-only locks stay valid until this point, even if their own unlock came
    // earlier.
    copies.clear();
    if (!mapped) return D3D_OK;
    if (dirty)
    {
        stamp = NextStamp(); // what was written through the mapping
        // This reads the indices through the mapping, so it has to happen before glUnmapBuffer.
        RefreshIndexBlocks(dirtyBegin, dirtyEnd);
        // Remembered ranges may cover changed indices, and finding out which would cost more than
        // computing them again on demand.
        ranges.clear();
        dirty = false;
    }
    owner->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    mapped = nullptr;
    return D3D_OK;
}

// Gives read access to the whole buffer, mapped by the first view and shared by later ones. A view
// taken during a write lock is not counted, and its pointer ends with that lock's mapping.
const std::uint8_t* BufferStore::BeginView()
{
    if (!glBuffer) return nullptr;
    if (mapped) return mapped; // a write lock's mapping reads as well
    if (views == 0)
    {
        owner->MakeCurrent();
        glBindBuffer(GL_COPY_READ_BUFFER, glBuffer);
        viewed = static_cast<const std::uint8_t*>(
            glMapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(byteLength), GL_MAP_READ_BIT));
        if (!viewed) return nullptr;
    }
    ++views;
    return viewed;
}

// With no counted view there is nothing to undo, which is also the case after a view that borrowed
// a write lock's mapping.
void BufferStore::EndView()
{
    if (views == 0 || --views > 0) return;
    owner->MakeCurrent();
    glBindBuffer(GL_COPY_READ_BUFFER, glBuffer);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
    viewed = nullptr;
}

bool BufferStore::Read(UINT offset, UINT size, void* into)
{
    // Subtracting from byteLength instead of adding offset and size keeps the test right for
    // values near the top of UINT.
    if (!glBuffer || offset > byteLength || size > byteLength - offset) return false;
    if (size == 0) return true;
    // GL rejects glGetBufferSubData on a buffer mapped this way, so an open mapping must be read
    // directly.
    if (mapped || viewed)
    {
        std::memcpy(into, (mapped ? mapped : viewed) + offset, size);
        return true;
    }
    owner->MakeCurrent();
    glBindBuffer(GL_COPY_READ_BUFFER, glBuffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(offset), GLsizeiptr(size), into);
    return true;
}

// memcpy reads the index without asking for any alignment of bytes. Any index size other than 4 is
// read as 16 bits.
UINT BufferStore::IndexAt(const std::uint8_t* bytes, UINT i) const
{
    if (indexBytes == 4)
    {
        std::uint32_t word;
        std::memcpy(&word, bytes + std::size_t(i) * 4, 4);
        return word;
    }
    std::uint16_t word;
    std::memcpy(&word, bytes + std::size_t(i) * 2, 2);
    return word;
}

// Starts from an empty span whose smallest is above its largest, so the first index replaces both:
// 7, 3, 9 ends as {3, 9}. A count of 0 returns the empty span.
BufferStore::IndexSpan BufferStore::SpanOf(const std::uint8_t* bytes, UINT first, UINT count) const
{
    IndexSpan span{~0u, 0};
    for (UINT i = first; i < first + count; ++i)
    {
        const UINT value = IndexAt(bytes, i);
        span.smallest = std::min(span.smallest, value);
        span.largest = std::max(span.largest, value);
    }
    return span;
}

// Rescans each block the byte range touches from end to end, because a block's old extremes may be
// the very values overwritten. With 16-bit indices, bytes 2000 to 2100 are indices 1000 to 1049,
// which touch blocks 0 and 1.
void BufferStore::RefreshIndexBlocks(UINT beginByte, UINT endByte)
{
    if (!indexBytes || !mapped || endByte <= beginByte) return;
    const UINT indices = byteLength / indexBytes;
    if (indices == 0) return;
    const UINT firstBlock = beginByte / indexBytes / kIndexBlock;
    // endByte is exclusive, hence the - 1. The limit of indices - 1 matters when the length is no
    // multiple of the index size: 5 bytes hold two 16-bit indices, and the odd byte belongs to
    // neither.
    const UINT lastBlock = std::min((endByte - 1) / indexBytes, indices - 1) / kIndexBlock;
    for (UINT block = firstBlock; block <= lastBlock && block < indexBlocks.size(); ++block)
    {
        const UINT first = block * kIndexBlock;
        indexBlocks[block] = SpanOf(mapped, first, std::min(kIndexBlock, indices - first));
    }
}

// Finds the smallest and largest index in a range of indices, first among remembered answers, then
// from the block spans. Returns false, with the outputs untouched, for a store without indices, an
// empty range or one that passes the end of the buffer.
bool BufferStore::IndexRange(UINT start, UINT count, UINT* smallest, UINT* largest)
{
    if (!indexBytes || count == 0 || start > byteLength / indexBytes ||
        count > byteLength / indexBytes - start)
        return false;
    for (const CachedRange& range : ranges)
        if (range.start == start && range.count == count)
        {
            *smallest = range.smallest;
            *largest = range.largest;
            return true;
        }
    // whole blocks from their spans, the indices of blocks cut by the range read back
    IndexSpan span{~0u, 0};
    auto take = [&span](IndexSpan part)
    {
        span.smallest = std::min(span.smallest, part.smallest);
        span.largest = std::max(span.largest, part.largest);
    };
    std::vector<std::uint8_t> cut;
    auto readCut = [&](UINT first, UINT n)
    {
        // The range is counted in indices, but Read takes bytes, hence the factors of indexBytes.
        cut.resize(std::size_t(n) * indexBytes);
        if (Read(first * indexBytes, n * indexBytes, cut.data())) take(SpanOf(cut.data(), 0, n));
    };
    const UINT end = start + count;
    UINT i = start;
    // Each step ends at a block edge or at the end of the range. Start 1000 with count 2000 reads
    // back indices 1000 to 1023, takes the span of block 1 and reads back 2048 to 2999. If the
    // buffer itself ends at index 3000, the last step uses the stored span of block 2 instead.
    while (i < end)
    {
        const UINT block = i / kIndexBlock;
        const UINT blockEnd = std::min((block + 1) * kIndexBlock, end);
        if (i == block * kIndexBlock && blockEnd - i == kIndexBlock)
            take(indexBlocks[block]);
        else if (i == block * kIndexBlock && blockEnd == end && blockEnd == byteLength / indexBytes)
            take(indexBlocks[block]); // the last block, shorter than the others
        else
            readCut(i, blockEnd - i);
        i = blockEnd;
    }
    // The search above is linear, so the list is emptied at 64 entries rather than left to grow.
    if (ranges.size() >= 64) ranges.clear();
    ranges.push_back({start, count, span.smallest, span.largest});
    *smallest = span.smallest;
    *largest = span.largest;
    return true;
}

namespace
{

// Null for a null buffer or for another implementation of the interface; callers then fall back on
// Lock.
BufferStore* StoreOf(IDirect3DVertexBuffer9* buffer)
{
    auto* own = dynamic_cast<VertexBuffer*>(buffer);
    return own ? &own->Store() : nullptr;
}

BufferStore* StoreOf(IDirect3DIndexBuffer9* buffer)
{
    auto* own = dynamic_cast<IndexBuffer*>(buffer);
    return own ? &own->Store() : nullptr;
}

} // namespace

namespace
{

// Our own buffer is mapped for reading; any other is locked read-only as a whole (locked then
// names it for the unlock).
template <typename Buffer, typename Desc>
const std::uint8_t* OpenView(Buffer* buffer, BufferStore*& store, Buffer*& locked, UINT& size)
{
    if (!buffer) return nullptr;
    store = StoreOf(buffer);
    if (store)
    {
        const std::uint8_t* data = store->BeginView();
        size = data ? store->Length() : 0;
        return data;
    }
    Desc desc{};
    void* data = nullptr;
    // The description is asked for first, so that a failure there leaves no lock behind.
    if (FAILED(buffer->GetDesc(&desc)) || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return nullptr;
    locked = buffer;
    size = desc.Size;
    return static_cast<const std::uint8_t*>(data);
}

} // namespace

// OpenView fills the other members by reference while bytes is being initialised. They must be
// declared before bytes in the class, or their own initialisers would run afterwards and wipe what
// it stored.
BufferView::BufferView(IDirect3DVertexBuffer9* buffer)
    : bytes(OpenView<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(buffer, bufferStore,
                                                                   lockedVertices, byteCount))
{
}

BufferView::BufferView(IDirect3DIndexBuffer9* buffer)
    : bytes(OpenView<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(buffer, bufferStore, lockedIndices,
                                                                 byteCount))
{
}

// Undoes whichever way OpenView took. A store with null bytes means that BeginView failed and
// counted no view, so there is none to end.
BufferView::~BufferView()
{
    if (bufferStore && bytes) bufferStore->EndView();
    if (lockedVertices) lockedVertices->Unlock();
    if (lockedIndices) lockedIndices->Unlock();
}

namespace
{

// Copies a range out of our own store or, for another implementation, through a read-only lock. A
// null buffer has no store and fails at the second test.
template <typename Buffer> bool ReadAny(Buffer* buffer, UINT offset, UINT size, void* into)
{
    if (BufferStore* store = StoreOf(buffer)) return store->Read(offset, size, into);
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(offset, size, &data, D3DLOCK_READONLY))) return false;
    std::memcpy(into, data, size);
    return SUCCEEDED(buffer->Unlock());
}

} // namespace

// Equal nonzero stamps mean that no write lock was taken or ended in between. A result of 0 says
// nothing about the contents and must not be taken as a match.
std::uint64_t ContentStamp(IDirect3DIndexBuffer9* buffer)
{
    const BufferStore* store = StoreOf(buffer);
    return store ? store->Stamp() : 0;
}

bool ReadBuffer(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void* into)
{
    return ReadAny(buffer, offset, size, into);
}

bool ReadBuffer(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void* into)
{
    return ReadAny(buffer, offset, size, into);
}

// Uses the store as a ring for streamed data and returns the byte offset where the data landed. It
// works with head and capacity rather than byteLength, and expects the context to be current
// already. The alignment must not be 0.
UINT BufferStore::Append(const void* data, UINT size, UINT alignment)
{
    constexpr UINT kRingCapacity = 4u << 20;
    glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
    // Rounds the head up to the alignment: head 10 with alignment 16 gives 25 / 16 * 16 = 16. The
    // sum is done in 64 bits so that it cannot wrap.
    std::uint64_t at = (std::uint64_t(head) + alignment - 1) / alignment * alignment;
    // A request that only misses the space left gets new storage of the same capacity. One larger
    // than the capacity raises it to a power of two of at least 4 MiB: 5 MiB of data makes it 8
    // MiB.
    if (at + size > capacity)
    {
        // Fresh storage: the draws already made keep reading the old one.
        if (size > capacity) capacity = std::max(kRingCapacity, std::bit_ceil(size));
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(capacity), nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    // No draw reads the range ahead of the head, so the write need not wait for the draws
    // queued before it (a plain update would make the GL finish them first).
    void* target = glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(at), GLsizeiptr(size),
                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                        GL_MAP_UNSYNCHRONIZED_BIT);
    if (target)
    {
        std::memcpy(target, data, size);
        glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
    else
        glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(at), GLsizeiptr(size), data);
    head = UINT(at + size);
    return UINT(at);
}

// Finds or makes the vertex array for one combination of vertex format, stride, offset and texture
// coordinate setting. A new entry has only its key and GL name; no attributes are set up here.
VertexArray& BufferStore::ArrayFor(DWORD fvf, UINT stride, UINT offset, DWORD texCoordIndex)
{
    for (VertexArray& array : arrays)
        if (array.fvf == fvf && array.stride == stride && array.offset == offset &&
            array.texCoordIndex == texCoordIndex)
            return array;
    VertexArray array;
    array.fvf = fvf;
    array.stride = stride;
    array.offset = offset;
    array.texCoordIndex = texCoordIndex;
    glGenVertexArrays(1, &array.vao);
    arrays.push_back(array);
    return arrays.back();
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : owner(device), bufferStore(device, length), usageFlags(usage), vertexFormat(fvf),
      memoryPool(pool)
{
    owner->AddRef();
}

VertexBuffer::~VertexBuffer()
{
    owner->Release();
}

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object,
                 {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DVertexBuffer9});
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    // The returned pointer carries a reference of its own, which the caller has to release. The
    // other GetDevice methods work the same way.
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return bufferStore.Lock(offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock()
{
    return bufferStore.Unlock();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usageFlags;
    desc->Pool = memoryPool;
    desc->Size = bufferStore.Length();
    desc->FVF = vertexFormat;
    return D3D_OK;
}

// Only D3DFMT_INDEX32 selects 4-byte indices; any other format is stored and scanned as 16-bit.
IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : owner(device), bufferStore(device, length, format == D3DFMT_INDEX32 ? 4 : 2),
      usageFlags(usage), resourceFormat(format), memoryPool(pool)
{
    owner->AddRef();
}

IndexBuffer::~IndexBuffer()
{
    owner->Release();
}

HRESULT IndexBuffer::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object,
                 {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DIndexBuffer9});
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return bufferStore.Lock(offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock()
{
    return bufferStore.Unlock();
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = resourceFormat;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usageFlags;
    desc->Pool = memoryPool;
    desc->Size = bufferStore.Length();
    return D3D_OK;
}

// Textures.

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 const TextureFormat& format, D3DPOOL pool)
    : owner(device), resourceFormat(format), usageFlags(usage), memoryPool(pool)
{
    owner->AddRef();
    // Zero levels (or AUTOGENMIPMAP's request) means the whole chain down to 1x1.
    UINT fullChain = 1;
    // Counts halvings of the longer side: 256x64 takes 8 of them to reach 1, so the chain has 9
    // levels.
    for (UINT size = std::max(width, height); size > 1; size /= 2)
        ++fullChain;
    if (levels == 0 || levels > fullChain) levels = fullChain;
    // This overrides the number of levels asked for. Block formats get a single level, so Upload
    // never calls glGenerateMipmap for them.
    if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = format.bytesPerBlock ? 1 : fullChain;
    UINT w = width;
    UINT h = height;
    for (UINT i = 0; i < levels; ++i)
    {
        Level level;
        level.width = w;
        level.height = h;
        level.pitch = LevelPitch(format, w);
        level.rows = LevelRows(format, h);
        mipLevels.push_back(std::move(level));
        // Each side stops at 1 by itself, so 8x2 is followed by 4x1, 2x1 and 1x1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }

    // the levels reach GL when first written, or as zero data when first drawn with
    owner->MakeCurrent();
    glGenTextures(1, &glTexture);
    owner->BindTexture2D(glTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level lies far beyond the chain, and a texture with fewer levels than a
    // full chain would count as incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(mipLevels.size()) - 1);
    // The X formats keep unspecified bits where alpha would be; the swizzle makes shaders read 1
    // there.
    if (format.alphaIsOne) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    // Without a GL name the texture still serves locks from its system copies, while Upload,
    // ReserveStorage and SpecifyUnwrittenLevels return at once.
    if (glGetError() != GL_NO_ERROR)
    {
        owner->ForgetTexture(glTexture);
        glDeleteTextures(1, &glTexture);
        glTexture = 0;
    }
}

Texture::~Texture()
{
    if (glTexture)
    {
        owner->MakeCurrent();
        owner->ForgetTexture(glTexture);
        glDeleteTextures(1, &glTexture);
    }
    owner->Release();
}

HRESULT Texture::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object,
                 {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9,
                  &IID_IDirect3DTexture9});
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= mipLevels.size()) return D3DERR_INVALIDCALL;
    desc->Format = resourceFormat.format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usageFlags;
    desc->Pool = memoryPool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = mipLevels[level].width;
    desc->Height = mipLevels[level].height;
    return D3D_OK;
}

// Makes a new Surface at each call, so asking twice for the same level gives two different
// pointers to the same pixels.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= mipLevels.size()) return D3DERR_INVALIDCALL;
    *surface = new Surface(owner, this, level);
    return D3D_OK;
}

// Hands out a pointer into the level's system copy, so no GL call is made here. A level can be
// locked once at a time, but different levels can be locked together.
HRESULT Texture::LockRect(UINT index, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || index >= mipLevels.size()) return D3DERR_INVALIDCALL;
    Level& level = mipLevels[index];
    if (level.locked) return D3DERR_INVALIDCALL;
    UINT x = 0;
    UINT y = 0;
    if (rect)
    {
        // The rectangle must lie inside the level (on block edges for compressed formats).
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
            rect->bottom <= rect->top || UINT(rect->right) > level.width ||
            UINT(rect->bottom) > level.height)
            return D3DERR_INVALIDCALL;
        x = UINT(rect->left);
        y = UINT(rect->top);
        if (resourceFormat.bytesPerBlock && ((x % 4) || (y % 4))) return D3DERR_INVALIDCALL;
    }
    // Block formats count rows and columns in blocks. In a DXT1 level 64 wide the pitch is 16 * 8
    // = 128, so a rectangle starting at (8, 4) begins at 1 * 128 + 2 * 8 = 144.
    std::size_t offset =
        resourceFormat.bytesPerBlock
            ? std::size_t(y / 4) * level.pitch + std::size_t(x / 4) * resourceFormat.bytesPerBlock
            : std::size_t(y) * level.pitch + std::size_t(x) * resourceFormat.bytesPerPixel;
    level.locked = true;
    // A read-only lock gets the same memory as a write lock, but its unlock uploads nothing.
    level.lockedForWrite = !(flags & D3DLOCK_READONLY);
    locked->Pitch = INT(level.pitch);
    locked->pBits = SystemCopy(level).data() + offset;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT index)
{
    if (index >= mipLevels.size() || !mipLevels[index].locked) return D3DERR_INVALIDCALL;
    Level& level = mipLevels[index];
    level.locked = false;
    // The whole level is sent, even if the lock named a small rectangle.
    if (level.lockedForWrite) Upload(index);
    return D3D_OK;
}

// Gives the GL name for drawing. Levels nobody has written are filled first, so that a draw does
// not sample undefined texels.
GLuint Texture::Name()
{
    SpecifyUnwrittenLevels();
    return glTexture;
}

// Replaces a level without a lock, from rows that are pitch bytes apart. The optional decoded
// texels are tightly packed RGBA8 for the same level; they spare Specify the decoding and are
// ignored for formats that are not decoded on upload.
HRESULT Texture::FillLevel(UINT index, const std::uint8_t* data, std::size_t pitch,
                           const std::uint8_t* decoded)
{
    if (index >= mipLevels.size() || !data || mipLevels[index].locked) return D3DERR_INVALIDCALL;
    Level& level = mipLevels[index];
    // The shorter pitch limits the copy, so neither side is overrun. If the source rows are
    // shorter, the rest of each row in the copy keeps its old bytes.
    const std::size_t rowBytes = std::min<std::size_t>(pitch, level.pitch);
    std::uint8_t* copy = SystemCopy(level).data();
    for (UINT row = 0; row < level.rows; ++row)
        std::memcpy(copy + std::size_t(row) * level.pitch, data + row * pitch, rowBytes);
    Upload(index, resourceFormat.decodedOnUpload ? decoded : nullptr);
    return D3D_OK;
}

// Takes over the caller's vector instead of copying it, which works only if pitch and size match
// the level exactly. Otherwise the rows are copied by the other overload and the vector is left as
// it was.
HRESULT Texture::FillLevel(UINT index, std::vector<std::uint8_t>&& data, std::size_t pitch,
                           const std::uint8_t* decoded)
{
    if (index >= mipLevels.size() || mipLevels[index].locked) return D3DERR_INVALIDCALL;
    Level& level = mipLevels[index];
    if (pitch != level.pitch || data.size() != std::size_t(level.pitch) * level.rows)
        return FillLevel(index, data.data(), pitch, decoded);
    level.data = std::move(data);
    data.clear();
    Upload(index, resourceFormat.decodedOnUpload ? decoded : nullptr);
    return D3D_OK;
}

// Memory is allocated on first use and starts as zeros, so an untouched level costs none. Empty
// data means that this has not happened yet.
std::vector<std::uint8_t>& Texture::SystemCopy(Level& level)
{
    if (level.data.empty()) level.data.assign(std::size_t(level.pitch) * level.rows, 0);
    return level.data;
}

void Texture::Upload(UINT index, const std::uint8_t* decoded)
{
    if (!glTexture) return;
    owner->MakeCurrent();
    owner->BindTexture2D(glTexture);
    Specify(index, decoded);
    // A new top level makes the lower ones out of date, so GL builds them again. They are then
    // marked as written, or SpecifyUnwrittenLevels would overwrite the generated texels with
    // zeros.
    if (index == 0 && (usageFlags & D3DUSAGE_AUTOGENMIPMAP) && mipLevels.size() > 1)
    {
        glGenerateMipmap(GL_TEXTURE_2D);
        for (Level& level : mipLevels)
            level.hasStorage = level.written = true;
    }
}

// Allocates GL storage for levels that have none, without giving them contents. Because written
// stays false, a level not filled later is still cleared before drawing, and Specify can update
// the storage in place rather than allocate it.
void Texture::ReserveStorage()
{
    if (!glTexture) return;
    owner->MakeCurrent();
    owner->BindTexture2D(glTexture);
    for (UINT index = 0; index < mipLevels.size(); ++index)
    {
        Level& level = mipLevels[index];
        if (level.hasStorage) continue;
        const GLint mip = GLint(index);
        const GLsizei width = GLsizei(level.width), height = GLsizei(level.height);
        if (resourceFormat.bytesPerBlock && !resourceFormat.decodedOnUpload)
            glCompressedTexImage2D(GL_TEXTURE_2D, mip, resourceFormat.internalFormat, width, height,
                                   0, GLsizei(level.pitch * level.rows), nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, mip, GLint(resourceFormat.internalFormat), width, height, 0,
                         resourceFormat.uploadFormat, resourceFormat.uploadType, nullptr);
        level.hasStorage = true;
    }
}

void Texture::SpecifyUnwrittenLevels()
{
    if (!glTexture) return;
    for (UINT index = 0; index < mipLevels.size(); ++index)
    {
        if (mipLevels[index].written) continue;
        // The context and binding are set only when an unwritten level turns up, so the usual call
        // from Name costs just the loop.
        owner->MakeCurrent();
        owner->BindTexture2D(glTexture);
        Level& level = mipLevels[index];
        if (!resourceFormat.decodedOnUpload)
        {
            Specify(index, nullptr);
            continue;
        }
        // zero blocks only, which all decode to one colour
        const std::uint8_t zeroBlock[16] = {};
        // Room for the 4x4 texels of one block at 4 bytes each. Decoding one block and repeating
        // its first texel is cheaper than decoding a level of identical blocks, and needs no
        // system copy.
        std::uint8_t block[64];
        DecodeS3tcBlock(zeroBlock, resourceFormat.format, block);
        std::vector<std::uint8_t> decoded(std::size_t(level.width) * level.height * 4);
        // The new vector already holds zeros, so the fill is needed only if the decoded colour has
        // a nonzero byte.
        if (std::any_of(block, block + 4, [](std::uint8_t b) { return b != 0; }))
            for (std::size_t i = 0; i < decoded.size(); i += 4)
                std::memcpy(&decoded[i], block, 4);
        Specify(index, decoded.data());
    }
}

// Sends one level to GL, allocating storage the first time and updating it afterwards. The caller
// must have made the context current and bound the texture. Formats decoded on upload use the
// given texels or, if there are none, decode the system copy into a temporary.
void Texture::Specify(UINT index, const std::uint8_t* decoded)
{
    Level& level = mipLevels[index];
    const GLsizei width = GLsizei(level.width), height = GLsizei(level.height);
    const void* pixels = resourceFormat.decodedOnUpload ? nullptr : SystemCopy(level).data();
    std::vector<std::uint8_t> decodedHere;
    if (resourceFormat.decodedOnUpload)
    {
        if (!decoded)
        {
            decodedHere.resize(std::size_t(level.width) * level.height * 4);
            DecodeS3tcLevel(SystemCopy(level).data(), level.pitch, resourceFormat.format,
                            level.width, level.height, decodedHere.data());
            decoded = decodedHere.data();
        }
        pixels = decoded;
    }
    const GLint mip = GLint(index);
    // Read before the next line sets the flag, or the first upload would try to update storage
    // that does not exist.
    const bool allocate = !level.hasStorage;
    level.hasStorage = level.written = true;
    if (resourceFormat.bytesPerBlock && !resourceFormat.decodedOnUpload)
    {
        // The SystemCopy call above has made sure that data is filled, so its size is that of the
        // whole level.
        const GLsizei size = GLsizei(level.data.size());
        if (allocate)
            glCompressedTexImage2D(GL_TEXTURE_2D, mip, resourceFormat.internalFormat, width, height,
                                   0, size, pixels);
        else
            glCompressedTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, width, height,
                                      resourceFormat.internalFormat, size, pixels);
    }
    else if (allocate)
        glTexImage2D(GL_TEXTURE_2D, mip, GLint(resourceFormat.internalFormat), width, height, 0,
                     resourceFormat.uploadFormat, resourceFormat.uploadType, pixels);
    else
        glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, width, height, resourceFormat.uploadFormat,
                        resourceFormat.uploadType, pixels);
}

// Tells a caller whether it is worth passing decoded texels to FillTextureLevel. That is so only
// for our own device and a format whose table row is decoded on upload; a null or other device
// gives false.
bool KeepsBlocksDecoded(IDirect3DDevice9* device, D3DFORMAT format)
{
    if (!device || !dynamic_cast<Device*>(device)) return false;
    const TextureFormat* stored = FindTextureFormat(format, ProbeGl());
    return stored && stored->decodedOnUpload;
}

// Does nothing for a null texture or another implementation, so callers need not check.
void ReserveTextureStorage(IDirect3DTexture9* texture)
{
    if (auto* own = dynamic_cast<Texture*>(texture)) own->ReserveStorage();
}

// Only our own Texture can take the vector over; for any other the bytes are copied and the vector
// stays unchanged.
HRESULT FillTextureLevel(IDirect3DTexture9* texture, UINT index, std::vector<std::uint8_t>&& data,
                         std::size_t pitch, const std::uint8_t* decoded)
{
    if (auto* own = dynamic_cast<Texture*>(texture))
        return own->FillLevel(index, std::move(data), pitch, decoded);
    return FillTextureLevel(texture, index, data.data(), pitch, decoded);
}

HRESULT FillTextureLevel(IDirect3DTexture9* texture, UINT index, const std::uint8_t* data,
                         std::size_t pitch, const std::uint8_t* decoded)
{
    if (!texture || !data) return D3DERR_INVALIDCALL;
    if (auto* own = dynamic_cast<Texture*>(texture))
        return own->FillLevel(index, data, pitch, decoded);
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    // The level is locked only if its description could be read, so an error return leaves no lock
    // open.
    HRESULT hr = texture->GetLevelDesc(index, &desc);
    if (hr >= 0) hr = texture->LockRect(index, &locked, nullptr, 0);
    if (hr < 0) return hr;
    const bool blocks = IsS3tcFormat(desc.Format);
    // A row of blocks covers four lines of texels: a height of 6 gives (6 + 3) / 4 = 2 rows to
    // copy.
    const UINT rows = blocks ? (desc.Height + 3) / 4 : desc.Height;
    // The other implementation chooses its own pitch, so the copy is limited to the shorter of the
    // two and steps through each side by its own.
    const std::size_t rowBytes = std::min<std::size_t>(pitch, std::size_t(locked.Pitch));
    auto* out = static_cast<std::uint8_t*>(locked.pBits);
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(out + std::size_t(row) * locked.Pitch, data + row * pitch, rowBytes);
    return texture->UnlockRect(index);
}

// Surfaces.

Surface::Surface(Device* device, Texture* texture, UINT level)
    : owner(device), surfaceKind(Kind::TextureLevel), parentTexture(texture), textureLevel(level)
{
    owner->AddRef();
    // The pixels belong to the texture, so the surface keeps it alive for as long as it may be
    // locked through here.
    parentTexture->AddRef();
    D3DSURFACE_DESC desc = {};
    parentTexture->GetLevelDesc(level, &desc);
    surfaceWidth = desc.Width;
    surfaceHeight = desc.Height;
    resourceFormat = desc.Format;
    memoryPool = desc.Pool;
}

Surface::Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
    : owner(device), surfaceKind(kind), surfaceWidth(width), surfaceHeight(height),
      resourceFormat(format), memoryPool(pool)
{
    owner->AddRef();
    // Only plain surfaces own pixels, zeroed and tightly packed: 100x50 in a 32-bit format takes
    // 100 * 50 * 4 = 20000 bytes.
    if (surfaceKind == Kind::Plain)
        memory.assign(std::size_t(width) * height * (FormatBits(format) / 8), 0);
}

Surface::~Surface()
{
    if (parentTexture) parentTexture->Release();
    owner->Release();
}

HRESULT Surface::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DSurface9});
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    owner->AddRef();
    *device = owner;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    // The texture answers for its levels, so both ways of asking give the same description.
    if (surfaceKind == Kind::TextureLevel) return parentTexture->GetLevelDesc(textureLevel, desc);
    desc->Format = resourceFormat;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = surfaceKind == Kind::BackBuffer ? D3DUSAGE_RENDERTARGET : 0;
    desc->Pool = memoryPool;
    // Multisampling is taken from the device's present parameters at the time of the call, not
    // stored in the surface.
    desc->MultiSampleType = surfaceKind == Kind::BackBuffer
                                ? owner->PresentParameters().MultiSampleType
                                : D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality =
        surfaceKind == Kind::BackBuffer ? owner->PresentParameters().MultiSampleQuality : 0;
    desc->Width = surfaceWidth;
    desc->Height = surfaceHeight;
    return D3D_OK;
}

// Texture levels follow the texture's own locking rules. For plain surfaces the flags are not
// looked at: the pointer leads straight into memory, and one lock is allowed at a time.
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (surfaceKind == Kind::TextureLevel)
        return parentTexture->LockRect(textureLevel, locked, rect, flags);
    // The back buffer lives in GL; its pixels are read with GetRenderTargetData.
    if (surfaceKind != Kind::Plain || !locked || rectLocked) return D3DERR_INVALIDCALL;
    UINT bytes = FormatBits(resourceFormat) / 8;
    UINT x = 0;
    UINT y = 0;
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
            rect->bottom <= rect->top || UINT(rect->right) > surfaceWidth ||
            UINT(rect->bottom) > surfaceHeight)
            return D3DERR_INVALIDCALL;
        x = UINT(rect->left);
        y = UINT(rect->top);
    }
    rectLocked = true;
    locked->Pitch = INT(surfaceWidth * bytes);
    // With 100 texels of 4 bytes per row, a rectangle starting at (10, 2) begins at (2 * 100 + 10)
    // * 4 = 840.
    locked->pBits = memory.data() + (std::size_t(y) * surfaceWidth + x) * bytes;
    return D3D_OK;
}

// A texture level uploads at this point if it was locked for writing. Plain memory was written in
// place, so only the flag is cleared.
HRESULT Surface::UnlockRect()
{
    if (surfaceKind == Kind::TextureLevel) return parentTexture->UnlockRect(textureLevel);
    if (!rectLocked) return D3DERR_INVALIDCALL;
    rectLocked = false;
    return D3D_OK;
}

} // namespace d3d9
