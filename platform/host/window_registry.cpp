/*
 * Keeps the process-wide table from window handles to their SDL windows and overlay data.
 * Registering issues a handle, lookups go from handle to record or from SDL id to handle, and
 * unregistering drops only the record, leaving the SDL window alone. The table has no lock.
 */
#include "platform/host/window_registry.h"

#include <SDL.h>

#include <cstdint>
#include <unordered_map>

namespace host
{
namespace
{

struct Registry
{
    std::unordered_map<HWND, HostWindow> windows;
    std::uintptr_t nextHandle = 0x100;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

HWND RegisterWindow(SDL_Window* window)
{
    Registry& registry = GetRegistry();
    // Handles are small odd-free numbers, never reused, so a stale handle finds nothing.
    HWND handle = reinterpret_cast<HWND>(registry.nextHandle);
    // Counting starts at 0x100 and goes to 0x104, 0x108 and so on, so null stays free to mean no
    // window.
    registry.nextHandle += 4;
    registry.windows[handle].window = window;
    return handle;
}

void UnregisterWindow(HWND handle)
{
    GetRegistry().windows.erase(handle);
}

HostWindow* FindHostWindow(HWND handle)
{
    auto& windows = GetRegistry().windows;
    auto found = windows.find(handle);
    // The pointer survives later registrations, since unordered_map does not move its elements,
    // but not the erasing of this handle.
    return found == windows.end() ? nullptr : &found->second;
}

HWND FindHandle(unsigned int sdlWindowId)
{
    for (auto& [handle, record] : GetRegistry().windows)
        if (record.window && SDL_GetWindowID(record.window) == sdlWindowId) return handle;
    return nullptr;
}

bool EnsureVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

} // namespace host
