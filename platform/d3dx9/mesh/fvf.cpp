// Vertex conversion between formats and D3DX buffers.
#include "platform/d3dx9/mesh/mesh_internal.h"

#include "platform/d3d9/com_object.h"

#include <cstring>
#include <new>

namespace d3dx
{

namespace
{

// Converts vertices between formats one component at a time, and supplies the reference-counted
// memory block behind D3DXCreateBuffer. ConvertVertices zeroes each destination vertex and then
// lets CopyComponent fill in what both layouts have. A negative offset marks a component as
// absent, and of two different sizes the smaller is copied.
void CopyComponent(const BYTE* source, int fromOffset, int fromBytes, BYTE* destination,
                   int toOffset, int toBytes)
{
    if (toOffset < 0 || fromOffset < 0) return;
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
        // Clearing comes first, since the copies may fill only part of a component: a position of
        // 3 floats going into 4 copies 12 bytes and leaves the fourth float zero.
        std::memset(out, 0, to.stride);
        CopyComponent(in, from.positionOffset, from.positionFloats * 4, out, to.positionOffset,
                      to.positionFloats * 4);
        CopyComponent(in, from.blendOffset, from.blendCount * 4, out, to.blendOffset,
                      to.blendCount * 4);
        CopyComponent(in, from.normalOffset, 12, out, to.normalOffset, 12);
        CopyComponent(in, from.pointSizeOffset, 4, out, to.pointSizeOffset, 4);
        CopyComponent(in, from.diffuseOffset, 4, out, to.diffuseOffset, 4);
        CopyComponent(in, from.specularOffset, 4, out, to.specularOffset, 4);
        // Texture sets are matched by number. Sets beyond the destination's count are dropped, and
        // those beyond the source's stay zero.
        for (int set = 0; set < from.texCount && set < to.texCount; ++set)
            CopyComponent(in, from.texOffset[set], from.texSize[set] * 4, out, to.texOffset[set],
                          to.texSize[set] * 4);
    }
}

namespace
{

// A heap block with a reference count.
class Buffer final : public d3d9::ComObject<ID3DXBuffer>
{
public:
    // Only records the size; Allocate has to succeed before the buffer is handed out.
    explicit Buffer(DWORD size) : byteCount(size) {}
    ~Buffer() override { delete[] bytes; }

    bool Allocate()
    {
        // The trailing parentheses zero the block. A size of 0 still allocates one byte, so the
        // pointer is not null, while GetBufferSize goes on reporting 0.
        bytes = new (std::nothrow) BYTE[byteCount ? byteCount : 1]();
        return bytes != nullptr;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return Query(riid, object, {&IID_IUnknown, &IID_ID3DXBuffer});
    }
    LPVOID GetBufferPointer() override { return bytes; }
    DWORD GetBufferSize() override { return byteCount; }

private:
    DWORD byteCount;
    BYTE* bytes = nullptr;
};

} // namespace

} // namespace d3dx

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    return d3dx::DescribeFvf(fvf).stride;
}

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer)
{
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    auto* created = new (std::nothrow) d3dx::Buffer(numBytes);
    if (!created) return E_OUTOFMEMORY;
    if (!created->Allocate())
    {
        // No block was allocated here, and the destructor's delete[] on a null pointer does
        // nothing.
        created->Release();
        return E_OUTOFMEMORY;
    }
    *buffer = created;
    return S_OK;
}
