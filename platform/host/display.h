// The display the program shows its windows on.
#pragma once

#include <string>

namespace host
{

// Starts SDL video on the driver SDL_VIDEODRIVER names; without it, only on a real display
// (X11 or Wayland, as DISPLAY and WAYLAND_DISPLAY name them): SDL's off-screen and dummy drivers
// are used only when asked for by name. False, with the reason, when there is no display.
bool OpenDisplay(std::string& reason);

} // namespace host
