// How the viewer's process keeps freed memory: in its heap, for the next frames and loads to
// reuse, rather than handing it back to the system to fault in again page by page.
#pragma once

#include <malloc.h>

inline void KeepFreedMemoryInHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}
