// The Win32 timers over SDL's performance counter and tick count, or over a test's substitute.
#include "platform/win32/win32_time.h"

#include <SDL.h>

namespace
{

// Read afresh by each timer call, so a switch takes effect at once; null selects SDL's clock.
const win32::TimeSource* substitute = nullptr;

} // namespace

namespace win32
{

void SetTimeSource(const TimeSource* source)
{
    substitute = source;
}

} // namespace win32

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) return FALSE;
    const LONGLONG counts =
        substitute ? substitute->frequency : LONGLONG(SDL_GetPerformanceFrequency());
    // A negative frequency is stored as 0, so callers must check the result before dividing by it.
    frequency->QuadPart = counts > 0 ? counts : 0;
    return counts > 0 ? TRUE : FALSE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) return FALSE;
    // An empty counter still succeeds, without falling back to SDL.
    if (substitute)
        count->QuadPart = substitute->counter ? substitute->counter() : 0;
    else
        count->QuadPart = LONGLONG(SDL_GetPerformanceCounter());
    return TRUE;
}

DWORD timeGetTime()
{
    if (substitute) return substitute->milliseconds ? substitute->milliseconds() : 0;
    // Unsigned subtraction keeps intervals right across the wrap: 5 - 0xFFFFFFFB gives 10 ms.
    return DWORD(SDL_GetTicks());
}
