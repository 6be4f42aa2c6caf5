/*
 * Logs each message that reaches a test window, then passes it to the handler if one is set, or
 * else to DefWindowProcA. The log and the handler are shared by all test windows, so tests must
 * reset them. Drain dispatches queued messages into that procedure, while Flush drops them without
 * logging.
 */
#include "test_window.h"

namespace win32_test
{
namespace
{

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Logged before handling, so a message comes ahead of any that its handling sends.
    Log().push_back({window, message, wParam, lParam});
    if (handler) return handler(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> handler;

std::vector<Received>& Log()
{
    static std::vector<Received> log;
    return log;
}

HWND MakeWindow(DWORD style, int width, int height, void* parameter)
{
    static bool registered = false;
    if (!registered)
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = "MorlithTestWindow";
        // A failed registration leaves this false, so the next call tries again.
        registered = RegisterClassA(&windowClass) != 0;
    }
    return CreateWindowExA(0, "MorlithTestWindow", "Test", style, 10, 10, width, height, nullptr,
                           nullptr, GetModuleHandleA(nullptr), parameter);
}

std::vector<MSG> Drain()
{
    std::vector<MSG> taken;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        taken.push_back(msg);
        // WM_QUIT is returned but not dispatched, and it ends the drain.
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return taken;
}

void Flush()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

std::vector<Received> LoggedOf(UINT message)
{
    std::vector<Received> found;
    for (const Received& r : Log())
        if (r.message == message) found.push_back(r);
    return found;
}

} // namespace win32_test
