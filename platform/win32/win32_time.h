// The high-resolution performance counter and the millisecond timer, over SDL's performance
// counter and tick count. Tests may substitute the source of all three calls.
#pragma once

#include "platform/types/win32_types.h"

#include <functional>

// Counts per second of the performance counter; FALSE (and 0) when there is none.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// The current count of the performance counter.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Milliseconds since the program's timer started, wrapping at 2^32.
DWORD timeGetTime();

namespace win32
{

// A substitute clock for tests. While installed, QueryPerformanceFrequency reports `frequency`
// (failing when it is 0 or less), QueryPerformanceCounter reads `counter` and timeGetTime reads
// `milliseconds` (an empty function reads as 0).
struct TimeSource
{
    LONGLONG frequency = 0;
    std::function<LONGLONG()> counter;
    std::function<DWORD()> milliseconds;
};

// Installs a substitute (not owned; it must outlive its use), or restores SDL's with none.
void SetTimeSource(const TimeSource* source);

} // namespace win32
