// Memory-backed Direct3D 9 resources for the recording device: vertex and index buffers,
// textures with a surface per level, and plain surfaces. Lock hands out real memory, so code
// that fills or reads buffers runs on them unchanged.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <memory>
#include <vector>

namespace test_support
{

// Bytes of one row of `width` pixels (of 4x4 blocks for DXT formats) and the number of rows
// (of block rows for DXT) of a surface of `height`; 0 bytes for a format that has no layout here.
UINT RowPitch(D3DFORMAT format, UINT width);
UINT RowCount(D3DFORMAT format, UINT height);

// The resources of one device still alive, all pools and D3DPOOL_DEFAULT alone. Shared, so that
// a resource that outlives its device still has somewhere to count.
struct ResourceCounts
{
    int live = 0;
    int liveDefaultPool = 0;
};
using ResourceTally = std::shared_ptr<ResourceCounts>;

// Counts its resource as live from construction to destruction; no tally counts nothing.
class LiveResource
{
public:
    LiveResource(ResourceTally tally, D3DPOOL pool);
    ~LiveResource();
    LiveResource(const LiveResource&) = delete;
    LiveResource& operator=(const LiveResource&) = delete;

private:
    ResourceTally resourceTally;
    bool defaultPool;
};

// The reference count and interface lookup shared by every recorded object. An object is
// deleted when its count reaches zero, unless its lifetime is owned elsewhere (the surfaces
// of a texture count on the texture).
template <typename Interface> class Counted : public Interface
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!Accepts(riid)) return E_NOINTERFACE;
        this->AddRef();
        *object = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        const ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }
    ULONG RefCount() const { return references; }

protected:
    virtual bool Accepts(REFIID riid) const = 0;

private:
    ULONG references = 1;
};

// A vertex or index buffer: its bytes in memory, locked by range.
template <typename Interface, typename Desc> class RecordingBuffer final : public Counted<Interface>
{
public:
    RecordingBuffer(IDirect3DDevice9* device, const Desc& desc, ResourceTally tally = nullptr);

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return description.Type; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc* desc) override;

    std::vector<BYTE>& Bytes() { return contents; }
    int LockDepth() const { return lockCount; }

protected:
    bool Accepts(REFIID riid) const override;

private:
    IDirect3DDevice9* owner;
    LiveResource liveResource;
    Desc description;
    std::vector<BYTE> contents;
    int lockCount = 0;
};

using RecordingVertexBuffer = RecordingBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
using RecordingIndexBuffer = RecordingBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// A surface: its own object, or one level of a texture (then it counts on the texture).
class RecordingSurface final : public Counted<IDirect3DSurface9>
{
public:
    RecordingSurface(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                     DWORD usage, D3DPOOL pool, IUnknown* container = nullptr,
                     ResourceTally tally = nullptr);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    std::vector<BYTE>& Bytes() { return contents; }
    UINT Pitch() const { return pitch; }
    int LockDepth() const { return lockCount; }

protected:
    bool Accepts(REFIID riid) const override;

private:
    IDirect3DDevice9* owner;
    LiveResource liveResource;
    IUnknown* containerObject;
    D3DSURFACE_DESC description;
    UINT pitch;
    std::vector<BYTE> contents;
    int lockCount = 0;
};

class RecordingTexture final : public Counted<IDirect3DTexture9>
{
public:
    // `levels` 0 makes the whole chain down to 1x1.
    RecordingTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool, ResourceTally tally = nullptr);
    ~RecordingTexture();

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(mipLevels.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    // The memory of one level, or none past the last.
    RecordingSurface* Level(UINT level)
    {
        return level < mipLevels.size() ? mipLevels[level] : nullptr;
    }

protected:
    bool Accepts(REFIID riid) const override;

private:
    IDirect3DDevice9* owner;
    LiveResource liveResource;
    std::vector<RecordingSurface*> mipLevels;
};

} // namespace test_support
