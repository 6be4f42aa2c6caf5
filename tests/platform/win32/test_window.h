// A window of a test class whose procedure records every message and can be given a handler.
#pragma once

#include "platform/win32/win32.h"

#include <functional>
#include <vector>

namespace win32_test
{

struct Received
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages the test windows received, in order.
std::vector<Received>& Log();
// Runs for every message before the default handling; its result is returned when set.
extern std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handler;

// A window of the test class (registered once), not shown.
HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW, int width = 320, int height = 240,
                void* parameter = nullptr);
// Takes every queued message and dispatches it; returns the messages taken.
std::vector<MSG> Drain();
// Takes every queued message and discards it, including a pending WM_QUIT.
void Flush();
// Messages of a kind in the log.
std::vector<Received> LoggedOf(UINT message);

} // namespace win32_test
