// The windows of the platform layer: every HWND stands for one SDL window. The Win32 layer
// registers the windows it creates; the Direct3D device looks up the SDL window it draws into,
// the height the menu bar takes from the top of the window, and the overlay the window layer
// draws over each presented frame (its menu bar).
#pragma once

#include "platform/types/win32_types.h"

#include <functional>

struct SDL_Window;

namespace host
{

struct HostWindow
{
    SDL_Window* window = nullptr;
    int menuBarHeight = 0;                 // pixels above the client area
    std::function<void(HWND)> drawOverlay; // called by Present after the frame is on the window
};

// Registers an SDL window and returns its new handle.
HWND RegisterWindow(SDL_Window* window);
void UnregisterWindow(HWND handle);
// The record behind a handle, or none for a handle that is not (or no longer) a window.
HostWindow* FindHostWindow(HWND handle);
// The handle of an SDL window (by SDL's window id), or none.
HWND FindHandle(unsigned int sdlWindowId);

// Initialises SDL's video subsystem once; false when no video driver can be had.
bool EnsureVideo();

} // namespace host
