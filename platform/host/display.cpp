// Opening the display: a real one unless another driver is asked for by name, so that a viewer
// started without a display says so instead of running unseen.
#include "platform/host/display.h"

#include <SDL.h>

#include <cstdlib>

namespace host
{
namespace
{

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

bool OpenDisplay(std::string& reason)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const bool asked = IsSet("SDL_VIDEODRIVER");
    if (!asked)
    {
        if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY"))
        {
            reason = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        // the drivers of the displays named, X11 first as SDL prefers it
        const char* drivers = !IsSet("WAYLAND_DISPLAY") ? "x11"
                              : !IsSet("DISPLAY")       ? "wayland"
                                                        : "x11,wayland";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    const char* display = std::getenv(IsSet("DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY");
    reason = "the display";
    if (display) reason += std::string(" \"") + display + "\"";
    reason += std::string(" could not be opened (") + SDL_GetError() + ")";
    return false;
}

} // namespace host
