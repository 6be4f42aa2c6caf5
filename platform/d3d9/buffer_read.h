// Reading a vertex or index buffer back without a lock's copy: one of the device's own buffers is
// read from GL straight into the caller's memory, any other through a read-only lock.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace d3d9
{

// Copies size bytes from offset; false when the range lies outside the buffer or the read fails.
bool ReadBuffer(IDirect3DVertexBuffer9* buffer, UINT offset, UINT size, void* into);
bool ReadBuffer(IDirect3DIndexBuffer9* buffer, UINT offset, UINT size, void* into);

} // namespace d3d9
