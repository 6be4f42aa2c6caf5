// The device's resources over OpenGL: vertex and index buffers, textures and surfaces. Each
// keeps a CPU copy (managed-pool semantics) and uploads what a write lock changed on unlock.
// Internal to the Direct3D layer (platform/d3d9).
#pragma once

#include "platform/d3d9/com_object.h"
#include "platform/d3d9/internal/gl_format.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace d3d9
{

class Device;

// A vertex array object for one buffer, layout and start offset.
struct VertexArray
{
    DWORD fvf = 0;
    UINT stride = 0;
    UINT offset = 0;
    DWORD texCoordIndex = 0;
    GLuint vao = 0;
    GLuint elementBuffer = 0; // the index buffer last bound into this array
    bool specified = false;   // attribute pointers set
};

// Byte storage with a GL buffer behind it, shared by vertex and index buffers.
class BufferStore
{
public:
    BufferStore(Device* device, UINT length);
    BufferStore(const BufferStore&) = delete;
    BufferStore& operator=(const BufferStore&) = delete;
    ~BufferStore();
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    GLuint Buffer() const { return buffer_; }
    UINT Length() const { return UINT(data_.size()); }
    const std::uint8_t* Data() const { return data_.data(); }
    bool Valid() const { return buffer_ != 0; }

    // Writes size bytes at the next multiple of alignment in the GL buffer, used as a ring for
    // the draws from memory: full, it is orphaned and written again from the start. Keeps no CPU
    // copy; returns the byte offset written.
    UINT Append(const void* data, UINT size, UINT alignment);

    // The smallest and largest index of count indices from start (16 or 32 bit), cached until
    // the next write; false when the range lies outside the buffer.
    bool IndexRange(UINT start, UINT count, bool wide, UINT* smallest, UINT* largest);

    // The vertex array for a layout of this buffer, made on first use.
    VertexArray& ArrayFor(DWORD fvf, UINT stride, UINT offset, DWORD texCoordIndex);

private:
    Device* device_;
    std::vector<std::uint8_t> data_;
    GLuint buffer_ = 0;
    int locks_ = 0;
    bool dirty_ = false;
    UINT dirtyBegin_ = 0;
    UINT dirtyEnd_ = 0;
    std::vector<VertexArray> arrays_;
    UINT capacity_ = 0; // of the ring
    UINT head_ = 0;     // where the ring's next write may start
    struct CachedRange
    {
        UINT start, count, smallest, largest;
        bool wide;
    };
    std::vector<CachedRange> ranges_;
};

class VertexBuffer final : public ComObject<IDirect3DVertexBuffer9>
{
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~VertexBuffer() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    BufferStore& Store() { return store_; }

private:
    Device* device_;
    BufferStore store_;
    DWORD usage_;
    DWORD fvf_;
    D3DPOOL pool_;
};

class IndexBuffer final : public ComObject<IDirect3DIndexBuffer9>
{
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~IndexBuffer() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    BufferStore& Store() { return store_; }
    D3DFORMAT Format() const { return format_; }

private:
    Device* device_;
    BufferStore store_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
};

class Texture final : public ComObject<IDirect3DTexture9>
{
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
            const TextureFormat& format, D3DPOOL pool);
    ~Texture() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    GLuint Name() const { return texture_; }
    bool Valid() const { return texture_ != 0; }

private:
    struct Level
    {
        UINT width = 0;
        UINT height = 0;
        UINT pitch = 0;
        std::vector<std::uint8_t> data;
        bool locked = false;
        bool lockedForWrite = false;
    };
    void Upload(UINT level);
    // Gives GL the level's pixels, making its storage first when `allocate`; the texture is bound.
    void Specify(UINT level, bool allocate);

    Device* device_;
    const TextureFormat& format_;
    DWORD usage_;
    D3DPOOL pool_;
    std::vector<Level> levels_;
    GLuint texture_ = 0;
};

// A surface: a texture level, the back buffer, or plain memory.
class Surface final : public ComObject<IDirect3DSurface9>
{
public:
    enum class Kind
    {
        TextureLevel,
        BackBuffer,
        Plain,
    };
    // A texture level (holding a reference to the texture).
    Surface(Device* device, Texture* texture, UINT level);
    // The back buffer, or plain memory of the given size and format.
    Surface(Device* device, Kind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool);
    ~Surface() override;
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind SurfaceKind() const { return kind_; }
    std::vector<std::uint8_t>& Memory() { return memory_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    D3DFORMAT Format() const { return format_; }

private:
    Device* device_;
    Kind kind_;
    Texture* texture_ = nullptr;
    UINT level_ = 0;
    UINT width_ = 0;
    UINT height_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    std::vector<std::uint8_t> memory_;
    bool locked_ = false;
};

} // namespace d3d9
