// What the program draws with Dear ImGui over a main window's presented frames, in the frame
// that draws the menu bar (also in full-screen use, where there is no menu bar).
#pragma once

#include "platform/types/win32_types.h"

#include <functional>

namespace win32
{

// Called inside the window's Dear ImGui frame after the menu bar; none removes it.
void SetWindowOverlay(HWND window, std::function<void()> draw);

} // namespace win32
