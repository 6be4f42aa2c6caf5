// Reading a vertex or index buffer back without a lock's copy: one of the device's own buffers is
// read from GL straight into the caller's memory or mapped for reading, any other goes through a
// read-only lock.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstdint>

namespace d3d9
{

class BufferStore;

// Copies size bytes from offset; false when the range lies outside the buffer or the read fails.
bool ReadBuffer(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void* into);
bool ReadBuffer(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void* into);

// A stamp of the contents of one of the device's own buffers as they stand: no other buffer, and
// no other contents of this one, ever has the same; 0 for any other buffer (nothing known).
std::uint64_t ContentStamp(IDirect3DIndexBuffer9* buffer);

// The bytes of a whole buffer for reading while the view lives; no data when the buffer cannot
// be read. The buffer takes no write lock meanwhile.
class BufferView
{
public:
    explicit BufferView(IDirect3DVertexBuffer9* buffer);
    explicit BufferView(IDirect3DIndexBuffer9* buffer);
    BufferView(const BufferView&) = delete;
    BufferView& operator=(const BufferView&) = delete;
    ~BufferView();
    const std::uint8_t* Data() const { return bytes; }
    UINT Size() const { return byteCount; }

private:
    // declared before `bytes`, which is opened through them
    BufferStore* bufferStore = nullptr;
    IDirect3DVertexBuffer9* lockedVertices = nullptr;
    IDirect3DIndexBuffer9* lockedIndices = nullptr;
    UINT byteCount = 0;
    const std::uint8_t* bytes = nullptr;
};

} // namespace d3d9
