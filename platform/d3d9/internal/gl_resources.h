// The device's resources over OpenGL: vertex and index buffers, held by GL alone, and textures
// and surfaces, which keep a CPU copy (managed-pool semantics) and upload what a write lock
// changed on unlock. Internal to the Direct3D layer (platform/d3d9).
#pragma once

#include "platform/d3d9/com_object.h"
#include "platform/d3d9/internal/gl_format.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Byte storage held by a GL buffer only, shared by vertex and index buffers. A write lock maps
// the buffer and writes it in place; a read-only lock hands out a copy read back from GL, so that
// nothing written through it reaches the buffer. An index buffer keeps the smallest and largest
// index of each block of indices, refreshed at the unlock of a write, for the draws' checks.
class BufferStore
{
public:
    // indexSize: 2 or 4 for an index buffer, 0 otherwise.
    BufferStore(Device* device, UINT length, UINT indexSize = 0);
    BufferStore(const BufferStore&) = delete;
    BufferStore& operator=(const BufferStore&) = delete;
    ~BufferStore();
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    GLuint Buffer() const { return glBuffer; }
    UINT Length() const { return byteLength; }
    bool Valid() const { return glBuffer != 0; }
    bool Locked() const { return locks > 0; }
    // Names the contents as they stand: no other buffer, and no other contents of this one,
    // ever has the same stamp.
    std::uint64_t Stamp() const { return stamp; }

    // Copies size bytes from offset into memory of the caller's; false when the range lies
    // outside the buffer.
    bool Read(UINT offset, UINT size, void* into);

    // The whole buffer mapped for reading until EndView (views nest; a write lock held meanwhile
    // is refused); none when it cannot be mapped.
    const std::uint8_t* BeginView();
    void EndView();

    // Writes size bytes at the next multiple of alignment in the GL buffer, used as a ring for
    // the draws from memory: full, it is orphaned and written again from the start. Returns the
    // byte offset written.
    UINT Append(const void* data, UINT size, UINT alignment);

    // The smallest and largest of count indices from start, cached until the next write; false
    // when the range lies outside the buffer or this is no index buffer.
    bool IndexRange(UINT start, UINT count, UINT* smallest, UINT* largest);

    // The vertex array for a layout of this buffer, made on first use.
    VertexArray& ArrayFor(DWORD fvf, UINT stride, UINT offset, DWORD texCoordIndex);

private:
    struct IndexSpan
    {
        UINT smallest, largest;
    };
    UINT IndexAt(const std::uint8_t* bytes, UINT i) const;
    IndexSpan SpanOf(const std::uint8_t* bytes, UINT first, UINT count) const;
    void RefreshIndexBlocks(UINT beginByte, UINT endByte);
    bool MapForWriting();
    void MarkDirty(UINT begin, UINT end);

    Device* owner;
    UINT byteLength = 0;
    UINT indexBytes = 0;
    GLuint glBuffer = 0;
    int locks = 0;
    std::uint8_t* mapped = nullptr;       // the whole buffer, while a write lock is held
    const std::uint8_t* viewed = nullptr; // the whole buffer, while views are held
    int views = 0;
    std::uint64_t stamp;
    std::vector<std::unique_ptr<std::uint8_t[]>> copies; // of the read-only locks held
    bool dirty = false;
    UINT dirtyBegin = 0;
    UINT dirtyEnd = 0;
    std::vector<IndexSpan> indexBlocks;
    std::vector<VertexArray> arrays;
    UINT capacity = 0; // of the ring
    UINT head = 0;     // where the ring's next write may start
    struct CachedRange
    {
        UINT start, count, smallest, largest;
    };
    std::vector<CachedRange> ranges;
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

    BufferStore& Store() { return bufferStore; }

private:
    Device* owner;
    BufferStore bufferStore;
    DWORD usageFlags;
    DWORD vertexFormat;
    D3DPOOL memoryPool;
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

    BufferStore& Store() { return bufferStore; }
    D3DFORMAT Format() const { return resourceFormat; }

private:
    Device* owner;
    BufferStore bufferStore;
    DWORD usageFlags;
    D3DFORMAT resourceFormat;
    D3DPOOL memoryPool;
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
    DWORD GetLevelCount() override { return DWORD(mipLevels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    // The GL texture, every level of it given to GL first.
    GLuint Name();
    bool Valid() const { return glTexture != 0; }
    // Writes a whole level: `data` as a lock sees it, rows `pitch` apart, and for a texture that
    // keeps its blocks decoded, optionally `decoded`: those rows as DecodeS3tcLevel makes them.
    HRESULT FillLevel(UINT level, const std::uint8_t* data, std::size_t pitch,
                      const std::uint8_t* decoded);
    // The same with the bytes taken over when they are laid out as the level keeps them.
    HRESULT FillLevel(UINT level, std::vector<std::uint8_t>&& data, std::size_t pitch,
                      const std::uint8_t* decoded);
    // Makes GL's storage of every level now, the pixels to follow.
    void ReserveStorage();

private:
    struct Level
    {
        UINT width = 0;
        UINT height = 0;
        UINT pitch = 0;
        UINT rows = 0;                  // of pixels, or of blocks
        std::vector<std::uint8_t> data; // made (as zeros) when first locked or filled
        bool locked = false;
        bool lockedForWrite = false;
        bool hasStorage = false; // GL has made the level's storage
        bool written = false;    // and has its pixels
    };
    // The level's bytes as a lock sees them.
    std::vector<std::uint8_t>& SystemCopy(Level& level);
    // Binds the texture and specifies the level.
    void Upload(UINT level, const std::uint8_t* decoded = nullptr);
    // Gives GL the level's pixels (`decoded`, or those made from its data); the texture is bound.
    void Specify(UINT level, const std::uint8_t* decoded);
    // Levels never written reach GL as a new level reads: zero data.
    void SpecifyUnwrittenLevels();

    Device* owner;
    const TextureFormat& resourceFormat;
    DWORD usageFlags;
    D3DPOOL memoryPool;
    std::vector<Level> mipLevels;
    GLuint glTexture = 0;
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

    Kind SurfaceKind() const { return surfaceKind; }
    std::vector<std::uint8_t>& Memory() { return memory; }
    UINT Width() const { return surfaceWidth; }
    UINT Height() const { return surfaceHeight; }
    D3DFORMAT Format() const { return resourceFormat; }

private:
    Device* owner;
    Kind surfaceKind;
    Texture* parentTexture = nullptr;
    UINT textureLevel = 0;
    UINT surfaceWidth = 0;
    UINT surfaceHeight = 0;
    D3DFORMAT resourceFormat = D3DFMT_UNKNOWN;
    D3DPOOL memoryPool = D3DPOOL_DEFAULT;
    std::vector<std::uint8_t> memory;
    bool rectLocked = false;
};

} // namespace d3d9
