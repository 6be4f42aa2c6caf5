#include "platform/d3d9/internal/gl_resources.h"

#include "platform/d3d9/internal/gl_device.h"
#include "platform/d3d9/s3tc_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace d3d9
{

// Buffers.

BufferStore::BufferStore(Device* device, UINT length) : device_(device), data_(length)
{
    device_->MakeCurrent();
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length ? length : 1), nullptr, GL_STATIC_DRAW);
}

BufferStore::~BufferStore()
{
    device_->MakeCurrent();
    for (VertexArray& array : arrays_)
    {
        device_->ForgetVertexArray(array.vao);
        glDeleteVertexArrays(1, &array.vao);
    }
    glDeleteBuffers(1, &buffer_);
}

HRESULT BufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    UINT length = Length();
    if (offset > length) return D3DERR_INVALIDCALL;
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    // A write lock marks its range for upload at the last unlock.
    if (!(flags & D3DLOCK_READONLY) && size > 0)
    {
        if (!dirty_)
        {
            dirtyBegin_ = offset;
            dirtyEnd_ = offset + size;
        }
        else
        {
            dirtyBegin_ = std::min(dirtyBegin_, offset);
            dirtyEnd_ = std::max(dirtyEnd_, offset + size);
        }
        dirty_ = true;
    }
    ++locks_;
    *data = data_.data() + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock()
{
    if (locks_ == 0) return D3DERR_INVALIDCALL;
    if (--locks_ > 0 || !dirty_) return D3D_OK;
    device_->MakeCurrent();
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer_);
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(dirtyBegin_),
                    GLsizeiptr(dirtyEnd_ - dirtyBegin_), data_.data() + dirtyBegin_);
    dirty_ = false;
    ranges_.clear();
    return D3D_OK;
}

bool BufferStore::IndexRange(UINT start, UINT count, bool wide, UINT* smallest, UINT* largest)
{
    UINT size = wide ? 4 : 2;
    if (count == 0 || start > Length() / size || count > Length() / size - start) return false;
    for (const CachedRange& range : ranges_)
        if (range.start == start && range.count == count && range.wide == wide)
        {
            *smallest = range.smallest;
            *largest = range.largest;
            return true;
        }
    UINT low = ~0u;
    UINT high = 0;
    const std::uint8_t* bytes = data_.data() + std::size_t(start) * size;
    for (UINT i = 0; i < count; ++i)
    {
        UINT value;
        if (wide)
        {
            std::uint32_t word;
            std::memcpy(&word, bytes + std::size_t(i) * 4, 4);
            value = word;
        }
        else
        {
            std::uint16_t word;
            std::memcpy(&word, bytes + std::size_t(i) * 2, 2);
            value = word;
        }
        low = std::min(low, value);
        high = std::max(high, value);
    }
    if (ranges_.size() >= 64) ranges_.clear();
    ranges_.push_back({start, count, low, high, wide});
    *smallest = low;
    *largest = high;
    return true;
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
    : device_(device), store_(device, length), usage_(usage), format_(format), pool_(pool)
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
        DecodeS3tcLevel(level.data.data(), level.pitch, format_.format, level.width, level.height,
                        decoded.data());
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
