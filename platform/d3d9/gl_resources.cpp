#include "platform/d3d9/internal/gl_resources.h"

#include "platform/d3d9/buffer_read.h"
#include "platform/d3d9/internal/gl_device.h"
#include "platform/d3d9/s3tc_blocks.h"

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

std::uint64_t NextStamp()
{
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

} // namespace

BufferStore::BufferStore(Device* device, UINT length, UINT indexSize)
    : device_(device), length_(length), indexSize_(indexSize), stamp_(NextStamp())
{
    device_->MakeCurrent();
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    // A new buffer reads as zeros: cleared by GL where it can, else from untouched calloc pages
    // (which cost no memory of their own).
    const std::size_t bytes = length ? length : 1;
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
            glDeleteBuffers(1, &buffer_);
            buffer_ = 0;
            return;
        }
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), zeros, GL_STATIC_DRAW);
        std::free(zeros);
    }
    if (indexSize_)
        indexBlocks_.assign((std::size_t(length_ / indexSize_) + kIndexBlock - 1) / kIndexBlock,
                            IndexSpan{0, 0});
}

BufferStore::~BufferStore()
{
    device_->MakeCurrent();
    for (VertexArray& array : arrays_)
    {
        device_->ForgetVertexArray(array.vao);
        glDeleteVertexArrays(1, &array.vao);
    }
    if (mapped_ || viewed_)
    {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
        glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    }
    glDeleteBuffers(1, &buffer_);
}

bool BufferStore::MapForWriting()
{
    if (mapped_) return true;
    if (views_ > 0) return false; // GL maps a buffer once: the views' mapping is for reading
    device_->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    mapped_ = static_cast<std::uint8_t*>(glMapBufferRange(
        GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(length_), GL_MAP_READ_BIT | GL_MAP_WRITE_BIT));
    return mapped_ != nullptr;
}

// A written range, for the index blocks' refresh at the last unlock.
void BufferStore::MarkDirty(UINT begin, UINT end)
{
    if (end <= begin) return;
    dirtyBegin_ = dirty_ ? std::min(dirtyBegin_, begin) : begin;
    dirtyEnd_ = dirty_ ? std::max(dirtyEnd_, end) : end;
    dirty_ = true;
}

HRESULT BufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!buffer_ || offset > length_) return D3DERR_INVALIDCALL;
    if (size == 0) size = length_ - offset;
    if (size > length_ - offset) return D3DERR_INVALIDCALL;
    if (flags & D3DLOCK_READONLY)
    {
        // A copy of its own: what is written through it stays out of the buffer.
        std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[std::max(size, 1u)]);
        if (!copy) return E_OUTOFMEMORY;
        if (!Read(offset, size, copy.get())) return D3DERR_INVALIDCALL;
        *data = copy.get();
        copies_.push_back(std::move(copy));
        ++locks_;
        return D3D_OK;
    }
    if ((flags & D3DLOCK_DISCARD) && !mapped_)
    {
        // The old contents are given up: GL may hand out fresh storage rather than wait for
        // the draws that still read the old one.
        device_->MakeCurrent();
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length_), nullptr, GL_STATIC_DRAW);
        MarkDirty(0, length_);
    }
    if (!MapForWriting()) return D3DERR_INVALIDCALL;
    stamp_ = NextStamp();
    MarkDirty(offset, offset + size);
    ++locks_;
    *data = mapped_ + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock()
{
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    if (--locks_ > 0) return D3D_OK;
    copies_.clear();
    if (!mapped_) return D3D_OK;
    if (dirty_)
    {
        stamp_ = NextStamp(); // what was written through the mapping
        RefreshIndexBlocks(dirtyBegin_, dirtyEnd_);
        ranges_.clear();
        dirty_ = false;
    }
    device_->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    mapped_ = nullptr;
    return D3D_OK;
}

const std::uint8_t* BufferStore::BeginView()
{
    if (!buffer_) return nullptr;
    if (mapped_) return mapped_; // a write lock's mapping reads as well
    if (views_ == 0)
    {
        device_->MakeCurrent();
        glBindBuffer(GL_COPY_READ_BUFFER, buffer_);
        viewed_ = static_cast<const std::uint8_t*>(
            glMapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(length_), GL_MAP_READ_BIT));
        if (!viewed_) return nullptr;
    }
    ++views_;
    return viewed_;
}

void BufferStore::EndView()
{
    if (views_ == 0 || --views_ > 0) return;
    device_->MakeCurrent();
    glBindBuffer(GL_COPY_READ_BUFFER, buffer_);
    glUnmapBuffer(GL_COPY_READ_BUFFER);
    viewed_ = nullptr;
}

bool BufferStore::Read(UINT offset, UINT size, void* into)
{
    if (!buffer_ || offset > length_ || size > length_ - offset) return false;
    if (size == 0) return true;
    if (mapped_ || viewed_)
    {
        std::memcpy(into, (mapped_ ? mapped_ : viewed_) + offset, size);
        return true;
    }
    device_->MakeCurrent();
    glBindBuffer(GL_COPY_READ_BUFFER, buffer_);
    glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(offset), GLsizeiptr(size), into);
    return true;
}

UINT BufferStore::IndexAt(const std::uint8_t* bytes, UINT i) const
{
    if (indexSize_ == 4)
    {
        std::uint32_t word;
        std::memcpy(&word, bytes + std::size_t(i) * 4, 4);
        return word;
    }
    std::uint16_t word;
    std::memcpy(&word, bytes + std::size_t(i) * 2, 2);
    return word;
}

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

void BufferStore::RefreshIndexBlocks(UINT beginByte, UINT endByte)
{
    if (!indexSize_ || !mapped_ || endByte <= beginByte) return;
    const UINT indices = length_ / indexSize_;
    if (indices == 0) return;
    const UINT firstBlock = beginByte / indexSize_ / kIndexBlock;
    const UINT lastBlock = std::min((endByte - 1) / indexSize_, indices - 1) / kIndexBlock;
    for (UINT block = firstBlock; block <= lastBlock && block < indexBlocks_.size(); ++block)
    {
        const UINT first = block * kIndexBlock;
        indexBlocks_[block] = SpanOf(mapped_, first, std::min(kIndexBlock, indices - first));
    }
}

bool BufferStore::IndexRange(UINT start, UINT count, UINT* smallest, UINT* largest)
{
    if (!indexSize_ || count == 0 || start > length_ / indexSize_ ||
        count > length_ / indexSize_ - start)
        return false;
    for (const CachedRange& range : ranges_)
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
        cut.resize(std::size_t(n) * indexSize_);
        if (Read(first * indexSize_, n * indexSize_, cut.data())) take(SpanOf(cut.data(), 0, n));
    };
    const UINT end = start + count;
    UINT i = start;
    while (i < end)
    {
        const UINT block = i / kIndexBlock;
        const UINT blockEnd = std::min((block + 1) * kIndexBlock, end);
        if (i == block * kIndexBlock && blockEnd - i == kIndexBlock)
            take(indexBlocks_[block]);
        else if (i == block * kIndexBlock && blockEnd == end && blockEnd == length_ / indexSize_)
            take(indexBlocks_[block]); // the last block, shorter than the others
        else
            readCut(i, blockEnd - i);
        i = blockEnd;
    }
    if (ranges_.size() >= 64) ranges_.clear();
    ranges_.push_back({start, count, span.smallest, span.largest});
    *smallest = span.smallest;
    *largest = span.largest;
    return true;
}

namespace
{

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
    if (FAILED(buffer->GetDesc(&desc)) || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return nullptr;
    locked = buffer;
    size = desc.Size;
    return static_cast<const std::uint8_t*>(data);
}

} // namespace

BufferView::BufferView(IDirect3DVertexBuffer9* buffer)
    : data_(OpenView<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(buffer, store_, lockedVertices_,
                                                                   size_))
{
}

BufferView::BufferView(IDirect3DIndexBuffer9* buffer)
    : data_(OpenView<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(buffer, store_, lockedIndices_,
                                                                 size_))
{
}

BufferView::~BufferView()
{
    if (store_ && data_) store_->EndView();
    if (lockedVertices_) lockedVertices_->Unlock();
    if (lockedIndices_) lockedIndices_->Unlock();
}

namespace
{

template <typename Buffer> bool ReadAny(Buffer* buffer, UINT offset, UINT size, void* into)
{
    if (BufferStore* store = StoreOf(buffer)) return store->Read(offset, size, into);
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(offset, size, &data, D3DLOCK_READONLY))) return false;
    std::memcpy(into, data, size);
    return SUCCEEDED(buffer->Unlock());
}

} // namespace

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

UINT BufferStore::Append(const void* data, UINT size, UINT alignment)
{
    constexpr UINT kRingCapacity = 4u << 20;
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    std::uint64_t at = (std::uint64_t(head_) + alignment - 1) / alignment * alignment;
    if (at + size > capacity_)
    {
        // Fresh storage: the draws already made keep reading the old one.
        if (size > capacity_) capacity_ = std::max(kRingCapacity, std::bit_ceil(size));
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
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
    head_ = UINT(at + size);
    return UINT(at);
}

VertexArray& BufferStore::ArrayFor(DWORD fvf, UINT stride, UINT offset, DWORD texCoordIndex)
{
    for (VertexArray& array : arrays_)
        if (array.fvf == fvf && array.stride == stride && array.offset == offset &&
            array.texCoordIndex == texCoordIndex)
            return array;
    VertexArray array;
    array.fvf = fvf;
    array.stride = stride;
    array.offset = offset;
    array.texCoordIndex = texCoordIndex;
    glGenVertexArrays(1, &array.vao);
    arrays_.push_back(array);
    return arrays_.back();
}

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : device_(device), store_(device, length), usage_(usage), fvf_(fvf), pool_(pool)
{
    device_->AddRef();
}

VertexBuffer::~VertexBuffer()
{
    device_->Release();
}

HRESULT VertexBuffer::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object,
                 {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DVertexBuffer9});
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return store_.Lock(offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock()
{
    return store_.Unlock();
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = store_.Length();
    desc->FVF = fvf_;
    return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device_(device), store_(device, length, format == D3DFMT_INDEX32 ? 4 : 2), usage_(usage),
      format_(format), pool_(pool)
{
    device_->AddRef();
}

IndexBuffer::~IndexBuffer()
{
    device_->Release();
}

HRESULT IndexBuffer::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object,
                 {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DIndexBuffer9});
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    return store_.Lock(offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock()
{
    return store_.Unlock();
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = store_.Length();
    return D3D_OK;
}

// Textures.

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                 const TextureFormat& format, D3DPOOL pool)
    : device_(device), format_(format), usage_(usage), pool_(pool)
{
    device_->AddRef();
    // Zero levels (or AUTOGENMIPMAP's request) means the whole chain down to 1x1.
    UINT fullChain = 1;
    for (UINT size = std::max(width, height); size > 1; size /= 2)
        ++fullChain;
    if (levels == 0 || levels > fullChain) levels = fullChain;
    if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = format.bytesPerBlock ? 1 : fullChain;
    UINT w = width;
    UINT h = height;
    for (UINT i = 0; i < levels; ++i)
    {
        Level level;
        level.width = w;
        level.height = h;
        level.pitch = LevelPitch(format, w);
        level.data.assign(std::size_t(level.pitch) * LevelRows(format, h), 0);
        levels_.push_back(std::move(level));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }

    device_->MakeCurrent();
    glGenTextures(1, &texture_);
    device_->BindTexture2D(texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels_.size()) - 1);
    if (format.alphaIsOne) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    for (UINT i = 0; i < levels_.size(); ++i)
        Specify(i, true);
    if (glGetError() != GL_NO_ERROR)
    {
        device_->ForgetTexture(texture_);
        glDeleteTextures(1, &texture_);
        texture_ = 0;
    }
}

Texture::~Texture()
{
    if (texture_)
    {
        device_->MakeCurrent();
        device_->ForgetTexture(texture_);
        glDeleteTextures(1, &texture_);
    }
    device_->Release();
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
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    desc->Format = format_.format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = levels_[level].width;
    desc->Height = levels_[level].height;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *surface = new Surface(device_, this, level);
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT index, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || index >= levels_.size()) return D3DERR_INVALIDCALL;
    Level& level = levels_[index];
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
        if (format_.bytesPerBlock && ((x % 4) || (y % 4))) return D3DERR_INVALIDCALL;
    }
    std::size_t offset =
        format_.bytesPerBlock
            ? std::size_t(y / 4) * level.pitch + std::size_t(x / 4) * format_.bytesPerBlock
            : std::size_t(y) * level.pitch + std::size_t(x) * format_.bytesPerPixel;
    level.locked = true;
    level.lockedForWrite = !(flags & D3DLOCK_READONLY);
    locked->Pitch = INT(level.pitch);
    locked->pBits = level.data.data() + offset;
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT index)
{
    if (index >= levels_.size() || !levels_[index].locked) return D3DERR_INVALIDCALL;
    Level& level = levels_[index];
    level.locked = false;
    if (level.lockedForWrite) Upload(index);
    return D3D_OK;
}

void Texture::Upload(UINT index)
{
    if (!texture_) return;
    device_->MakeCurrent();
    device_->BindTexture2D(texture_);
    Specify(index, false);
    if (index == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP) && levels_.size() > 1)
        glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::Specify(UINT index, bool allocate)
{
    const Level& level = levels_[index];
    const GLsizei width = GLsizei(level.width), height = GLsizei(level.height);
    const void* pixels = level.data.data();
    std::vector<std::uint8_t> decoded;
    if (format_.decodedOnUpload)
    {
        decoded.resize(std::size_t(level.width) * level.height * 4);
        if (allocate)
        {
            // A new level holds zero blocks only, which all decode to one colour.
            const std::uint8_t zeroBlock[16] = {};
            std::uint8_t block[64];
            DecodeS3tcBlock(zeroBlock, format_.format, block);
            if (std::any_of(block, block + 4, [](std::uint8_t b) { return b != 0; }))
                for (std::size_t i = 0; i < decoded.size(); i += 4)
                    std::memcpy(&decoded[i], block, 4);
        }
        else
        {
            DecodeS3tcLevel(level.data.data(), level.pitch, format_.format, level.width,
                            level.height, decoded.data());
        }
        pixels = decoded.data();
    }
    const GLint mip = GLint(index);
    if (format_.bytesPerBlock && !format_.decodedOnUpload)
    {
        const GLsizei size = GLsizei(level.data.size());
        if (allocate)
            glCompressedTexImage2D(GL_TEXTURE_2D, mip, format_.internalFormat, width, height, 0,
                                   size, pixels);
        else
            glCompressedTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, width, height,
                                      format_.internalFormat, size, pixels);
    }
    else if (allocate)
        glTexImage2D(GL_TEXTURE_2D, mip, GLint(format_.internalFormat), width, height, 0,
                     format_.uploadFormat, format_.uploadType, pixels);
    else
        glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, width, height, format_.uploadFormat,
                        format_.uploadType, pixels);
}

// Surfaces.

Surface::Surface(Device* device, Texture* texture, UINT level)
    : device_(device), kind_(Kind::TextureLevel), texture_(texture), level_(level)
{
    device_->AddRef();
    texture_->AddRef();
    D3DSURFACE_DESC desc = {};
    texture_->GetLevelDesc(level, &desc);
    width_ = desc.Width;
    height_ = desc.Height;
    format_ = desc.Format;
    pool_ = desc.Pool;
}

Surface::Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
    : device_(device), kind_(kind), width_(width), height_(height), format_(format), pool_(pool)
{
    device_->AddRef();
    if (kind_ == Kind::Plain)
        memory_.assign(std::size_t(width) * height * (FormatBits(format) / 8), 0);
}

Surface::~Surface()
{
    if (texture_) texture_->Release();
    device_->Release();
}

HRESULT Surface::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object, {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DSurface9});
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    if (kind_ == Kind::TextureLevel) return texture_->GetLevelDesc(level_, desc);
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = kind_ == Kind::BackBuffer ? D3DUSAGE_RENDERTARGET : 0;
    desc->Pool = pool_;
    desc->MultiSampleType = kind_ == Kind::BackBuffer ? device_->PresentParameters().MultiSampleType
                                                      : D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality =
        kind_ == Kind::BackBuffer ? device_->PresentParameters().MultiSampleQuality : 0;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (kind_ == Kind::TextureLevel) return texture_->LockRect(level_, locked, rect, flags);
    // The back buffer lives in GL; its pixels are read with GetRenderTargetData.
    if (kind_ != Kind::Plain || !locked || locked_) return D3DERR_INVALIDCALL;
    UINT bytes = FormatBits(format_) / 8;
    UINT x = 0;
    UINT y = 0;
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
            rect->bottom <= rect->top || UINT(rect->right) > width_ || UINT(rect->bottom) > height_)
            return D3DERR_INVALIDCALL;
        x = UINT(rect->left);
        y = UINT(rect->top);
    }
    locked_ = true;
    locked->Pitch = INT(width_ * bytes);
    locked->pBits = memory_.data() + (std::size_t(y) * width_ + x) * bytes;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (kind_ == Kind::TextureLevel) return texture_->UnlockRect(level_);
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

} // namespace d3d9
