// Memory-backed buffers, textures and surfaces.
#include "tests/support/recording_device/recording_resources.h"

#include <algorithm>
#include <utility>

namespace test_support
{

namespace
{

// These formats store 4x4 blocks instead of single pixels, so RowPitch and RowCount must ask this
// before they measure anything.
bool IsBlockCompressed(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

// Covers only formats with a fixed size per pixel. DXT formats end in the default case too, so
// RowPitch sorts them out first. With the result 0 a surface gets pitch 0 and no memory.
UINT BytesPerPixel(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_P8:
    case D3DFMT_A4L4:
    case D3DFMT_R3G3B2:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_A8P8:
    case D3DFMT_L16:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_R16F:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    // UYVY and YUY2 share four bytes between two pixels, which averages 2 per pixel.
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
        return 2;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_G16R16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}

// Checks a lock range against the buffer; size 0 locks from offset to the end.
HRESULT LockRange(std::vector<BYTE>& bytes, UINT offset, UINT size, void** data, int& locks)
{
    // Once the out pointer is known to be there it is cleared, so a refused lock leaves null and
    // not a stale address.
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // Comparing size with what is left, not offset + size with the total, avoids a sum that could
    // wrap. The offset test must come first, or the subtraction would wrap. With 64 bytes, offset
    // 60 leaves 4, so size 8 is refused.
    if (offset > bytes.size() || size > bytes.size() - offset) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    ++locks;
    return D3D_OK;
}

// Takes back one lock. Locks may nest, and an unlock without a lock is refused, so the count never
// drops below zero.
HRESULT UnlockOnce(int& locks)
{
    if (locks == 0) return D3DERR_INVALIDCALL;
    --locks;
    return D3D_OK;
}

// The caller gets a reference of its own and must release it. The resources keep the device as a
// plain pointer without a reference, so it must still be alive when this is called.
HRESULT HandOutDevice(IDirect3DDevice9* owner, IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    *device = owner;
    owner->AddRef();
    return D3D_OK;
}

// The interfaces that buffers, surfaces and textures have in common; each Accepts adds its own to
// them.
bool IsResource(REFIID riid)
{
    return riid == IID_IUnknown || riid == IID_IDirect3DResource9;
}

} // namespace

LiveResource::LiveResource(ResourceTally tally, D3DPOOL pool)
    : resourceTally(std::move(tally)), defaultPool(pool == D3DPOOL_DEFAULT)
{
    if (!resourceTally) return;
    ++resourceTally->live;
    // The bool adds 1 for the default pool and 0 for others.
    resourceTally->liveDefaultPool += defaultPool;
}

// Subtracts what the constructor added, from the pool flag kept since then, so both counts return
// to where they were.
LiveResource::~LiveResource()
{
    if (!resourceTally) return;
    --resourceTally->live;
    resourceTally->liveDefaultPool -= defaultPool;
}

// A DXT1 block takes 8 bytes, the other DXT blocks 16. A partly filled block counts as whole: DXT1
// at width 16 gives 4 blocks, 32 bytes, and at width 2 one block, 8 bytes.
UINT RowPitch(D3DFORMAT format, UINT width)
{
    if (IsBlockCompressed(format))
        return std::max(1u, (width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    return width * BytesPerPixel(format);
}

// Rounds up like RowPitch: a DXT surface 10 high has (10 + 3) / 4 = 3 block rows.
UINT RowCount(D3DFORMAT format, UINT height)
{
    return IsBlockCompressed(format) ? std::max(1u, (height + 3) / 4) : height;
}

// The memory is sized by the description and starts out as zeros.
template <typename Interface, typename Desc>
RecordingBuffer<Interface, Desc>::RecordingBuffer(IDirect3DDevice9* device, const Desc& desc,
                                                  ResourceTally tally)
    : owner(device), liveResource(std::move(tally), desc.Pool), description(desc),
      contents(desc.Size)
{
}

template <typename Interface, typename Desc>
HRESULT RecordingBuffer<Interface, Desc>::GetDevice(IDirect3DDevice9** device)
{
    return HandOutDevice(owner, device);
}

// The flags are ignored, so a lock that asks to discard still finds the old bytes.
template <typename Interface, typename Desc>
HRESULT RecordingBuffer<Interface, Desc>::Lock(UINT offset, UINT size, void** data, DWORD)
{
    return LockRange(contents, offset, size, data, lockCount);
}

template <typename Interface, typename Desc> HRESULT RecordingBuffer<Interface, Desc>::Unlock()
{
    return UnlockOnce(lockCount);
}

template <typename Interface, typename Desc>
HRESULT RecordingBuffer<Interface, Desc>::GetDesc(Desc* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = description;
    return D3D_OK;
}

template <typename Interface, typename Desc>
bool RecordingBuffer<Interface, Desc>::Accepts(REFIID riid) const
{
    // The choice follows the description's Type, not the template argument, so whoever builds the
    // buffer must fill in the Type that matches.
    const IID& own = description.Type == D3DRTYPE_VERTEXBUFFER ? IID_IDirect3DVertexBuffer9
                                                               : IID_IDirect3DIndexBuffer9;
    return IsResource(riid) || riid == own;
}

// The member templates are defined in this .cpp, so both kinds are instantiated here for other
// sources to link against. A further kind needs its own line.
template class RecordingBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class RecordingBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// The memory size is computed from pitch, so pitch must stay declared before contents in the
// class. The container is kept without a reference, because a texture holding one on itself
// through its levels would never be deleted.
RecordingSurface::RecordingSurface(IDirect3DDevice9* device, UINT width, UINT height,
                                   D3DFORMAT format, DWORD usage, D3DPOOL pool, IUnknown* container,
                                   ResourceTally tally)
    : owner(device), liveResource(std::move(tally), pool), containerObject(container),
      description{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height},
      pitch(RowPitch(format, width)), contents(std::size_t(pitch) * RowCount(format, height))
{
}

ULONG RecordingSurface::AddRef()
{
    return containerObject ? containerObject->AddRef() : Counted<IDirect3DSurface9>::AddRef();
}

// For a texture level the count inherited from Counted stays at 1, so the level never deletes
// itself; the texture's destructor does that.
ULONG RecordingSurface::Release()
{
    return containerObject ? containerObject->Release() : Counted<IDirect3DSurface9>::Release();
}

HRESULT RecordingSurface::GetDevice(IDirect3DDevice9** device)
{
    return HandOutDevice(owner, device);
}

HRESULT RecordingSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = description;
    return D3D_OK;
}

HRESULT RecordingSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD)
{
    if (!locked) return D3DERR_INVALIDCALL;
    *locked = {};
    // Without a rectangle the lock starts at the first byte.
    std::size_t offset = 0;
    if (rect)
    {
        // A sub-rectangle must lie inside the surface (on block boundaries for DXT).
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left ||
            rect->bottom <= rect->top || UINT(rect->right) > description.Width ||
            UINT(rect->bottom) > description.Height)
            return D3DERR_INVALIDCALL;
        // Number of rows, or block rows, before the one that holds top. For DXT with top 8 that is
        // (9 + 3) / 4 - 1 = 2; for other formats it is top itself.
        const UINT rowsAbove = RowCount(description.Format, UINT(rect->top + 1)) - 1;
        // The same idea across: the bytes up to and including left's column, less one column. DXT1
        // with left 4 gives 16 - 8 = 8; a 4-byte format gives left * 4.
        const UINT columnBytes =
            RowPitch(description.Format, UINT(rect->left + 1)) - RowPitch(description.Format, 1);
        offset = std::size_t(rowsAbove) * pitch + columnBytes;
    }
    // A sub-rectangle also gets the full surface's pitch, since its rows lie that far apart in
    // memory.
    locked->Pitch = INT(pitch);
    locked->pBits = contents.data() + offset;
    ++lockCount;
    return D3D_OK;
}

HRESULT RecordingSurface::UnlockRect()
{
    return UnlockOnce(lockCount);
}

bool RecordingSurface::Accepts(REFIID riid) const
{
    return IsResource(riid) || riid == IID_IDirect3DSurface9;
}

RecordingTexture::RecordingTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels,
                                   DWORD usage, D3DFORMAT format, D3DPOOL pool, ResourceTally tally)
    : owner(device), liveResource(std::move(tally), pool)
{
    // Each level halves both sides down to 1; levels 0 asks for the whole chain.
    UINT w = std::max(1u, width), h = std::max(1u, height);
    for (UINT level = 0; levels == 0 || level < levels; ++level)
    {
        // A level gets no tally, so a texture counts as one live resource however many levels it
        // has. Passing itself as container sends the level's references to the texture.
        mipLevels.push_back(new RecordingSurface(device, w, h, format, usage, pool, this));
        // Ends the chain at 1x1 even when more levels were asked for; with levels 0 it is the only
        // way out of the loop.
        if (w == 1 && h == 1) break;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

// Levels are deleted directly, because Release on one would go back to the texture being
// destroyed.
RecordingTexture::~RecordingTexture()
{
    for (RecordingSurface* level : mipLevels)
        delete level;
}

HRESULT RecordingTexture::GetDevice(IDirect3DDevice9** device)
{
    return HandOutDevice(owner, device);
}

HRESULT RecordingTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (level >= mipLevels.size()) return D3DERR_INVALIDCALL;
    return mipLevels[level]->GetDesc(desc);
}

HRESULT RecordingTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= mipLevels.size()) return D3DERR_INVALIDCALL;
    *surface = mipLevels[level];
    // This counts on the texture, so a caller that holds a level keeps the whole texture alive.
    mipLevels[level]->AddRef();
    return D3D_OK;
}

HRESULT RecordingTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                   DWORD flags)
{
    if (level >= mipLevels.size()) return D3DERR_INVALIDCALL;
    return mipLevels[level]->LockRect(locked, rect, flags);
}

HRESULT RecordingTexture::UnlockRect(UINT level)
{
    if (level >= mipLevels.size()) return D3DERR_INVALIDCALL;
    return mipLevels[level]->UnlockRect();
}

bool RecordingTexture::Accepts(REFIID riid) const
{
    return IsResource(riid) || riid == IID_IDirect3DBaseTexture9 || riid == IID_IDirect3DTexture9;
}

} // namespace test_support
