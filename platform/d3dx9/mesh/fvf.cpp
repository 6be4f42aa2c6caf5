// Vertex format layouts, vertex conversion between formats and D3DX buffers.
#include "platform/d3dx9/mesh/mesh_internal.h"

#include <atomic>
#include <cstring>
#include <new>

namespace morlith::d3dx
{

FvfLayout DescribeFvf(DWORD fvf)
{
    FvfLayout layout;
    UINT offset = 0;

    // position and blend values
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        layout.positionFloats = 3;
        break;
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        layout.positionFloats = 4;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // XYZB1 .. XYZB5 go up in steps of two
        layout.positionFloats = 3;
        layout.blendCount = ((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1;
        break;
    default:
        break;
    }
    offset += layout.positionFloats * 4;
    if (layout.blendCount > 0)
    {
        layout.blendOffset = offset;
        offset += layout.blendCount * 4;
    }

    // the optional components in their fixed order, each where the format has it
    auto place = [&](DWORD bit, UINT& componentOffset, UINT bytes)
    {
        if (!(fvf & bit)) return;
        componentOffset = offset;
        offset += bytes;
    };
    place(D3DFVF_NORMAL, layout.normalOffset, 12);
    place(D3DFVF_PSIZE, layout.psizeOffset, 4);
    place(D3DFVF_DIFFUSE, layout.diffuseOffset, 4);
    place(D3DFVF_SPECULAR, layout.specularOffset, 4);

    // texture coordinate sets with their sizes
    layout.texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (layout.texCount > 8) layout.texCount = 8;
    for (UINT set = 0; set < layout.texCount; ++set)
    {
        static constexpr UINT floatsByFormat[4] = {2, 3, 4, 1};
        layout.texOffset[set] = offset;
        layout.texFloats[set] = floatsByFormat[(fvf >> (16 + set * 2)) & 3];
        offset += layout.texFloats[set] * 4;
    }
    layout.stride = offset;
    return layout;
}

namespace
{

void CopyComponent(const BYTE* source, UINT fromOffset, UINT fromBytes, BYTE* destination,
                   UINT toOffset, UINT toBytes)
{
    if (toOffset == kNoOffset || fromOffset == kNoOffset) return;
    std::memcpy(destination + toOffset, source + fromOffset,
                fromBytes < toBytes ? fromBytes : toBytes);
}

} // namespace

void ConvertVertices(const BYTE* source, const FvfLayout& from, BYTE* destination,
                     const FvfLayout& to, UINT count)
{
    for (UINT v = 0; v < count; ++v)
    {
        const BYTE* in = source + size_t(v) * from.stride;
        BYTE* out = destination + size_t(v) * to.stride;
        std::memset(out, 0, to.stride);
        CopyComponent(in, 0, from.positionFloats * 4, out, 0, to.positionFloats * 4);
        CopyComponent(in, from.blendOffset, from.blendCount * 4, out, to.blendOffset,
                      to.blendCount * 4);
        CopyComponent(in, from.normalOffset, 12, out, to.normalOffset, 12);
        CopyComponent(in, from.psizeOffset, 4, out, to.psizeOffset, 4);
        CopyComponent(in, from.diffuseOffset, 4, out, to.diffuseOffset, 4);
        CopyComponent(in, from.specularOffset, 4, out, to.specularOffset, 4);
        for (UINT set = 0; set < from.texCount && set < to.texCount; ++set)
            CopyComponent(in, from.texOffset[set], from.texFloats[set] * 4, out, to.texOffset[set],
                          to.texFloats[set] * 4);
    }
}

namespace
{

// A heap block with a reference count.
class Buffer final : public ID3DXBuffer
{
public:
    explicit Buffer(DWORD size) : size_(size) {}
    ~Buffer() override { delete[] data_; }

    bool Allocate()
    {
        data_ = new (std::nothrow) BYTE[size_ ? size_ : 1]();
        return data_ != nullptr;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3DXBuffer)
        {
            *object = static_cast<ID3DXBuffer*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    LPVOID GetBufferPointer() override { return data_; }
    DWORD GetBufferSize() override { return size_; }

private:
    std::atomic<ULONG> references_{1};
    DWORD size_;
    BYTE* data_ = nullptr;
};

} // namespace

} // namespace morlith::d3dx

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    return morlith::d3dx::DescribeFvf(fvf).stride;
}

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer)
{
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    auto* created = new (std::nothrow) morlith::d3dx::Buffer(numBytes);
    if (!created) return E_OUTOFMEMORY;
    if (!created->Allocate())
    {
        created->Release();
        return E_OUTOFMEMORY;
    }
    *buffer = created;
    return S_OK;
}
