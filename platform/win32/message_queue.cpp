// The thread's message queue: posted messages in order, sent messages at once, and WM_QUIT
// after everything posted before it.
#include "platform/win32/internal/window_table.h"

#include <SDL.h>

#include <deque>

namespace win32::detail
{
namespace
{

// Holds posted messages in arrival order and hands them out through PeekMessageA, on which
// GetMessageA is built. Each look first pumps SDL's events into the same queue, so input and
// posted messages share one order. Quitting is a flag beside the queue, turned into WM_QUIT when
// no queued message matches. Sent and dispatched messages go straight to CallProcedure. Nothing
// here locks the queue.
struct Queue
{
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
};

Queue& GetQueue()
{
    static Queue queue;
    return queue;
}

// A window counts as within itself. The step limit ends the walk if parents form a loop.
bool IsWithin(HWND handle, HWND ancestor)
{
    for (int depth = 0; handle && depth < 16; ++depth)
    {
        if (handle == ancestor) return true;
        Window* window = FindWindowRecord(handle);
        handle = window ? window->parent : nullptr;
    }
    return false;
}

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax)
{
    // A window of -1 asks for messages without a window; null accepts all windows, and a real
    // handle takes in its children too.
    if (window == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
    {
        if (message.hwnd) return false;
    }
    else if (window && !IsWithin(message.hwnd, window))
        return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

} // namespace

void PostToQueue(const MSG& message)
{
    Queue& queue = GetQueue();
    // mouse moves are merged into the latest one, as Windows does
    if (message.message == WM_MOUSEMOVE && !queue.posted.empty() &&
        queue.posted.back().message == WM_MOUSEMOVE && queue.posted.back().hwnd == message.hwnd)
    {
        // Only the last entry is replaced, so a move, a click and another move remain three
        // messages in order.
        queue.posted.back() = message;
        return;
    }
    queue.posted.push_back(message);
}

// Messages of child windows stay; each handle is purged by itself.
void PurgeMessages(HWND handle)
{
    std::erase_if(GetQueue().posted,
                  [handle](const MSG& message) { return message.hwnd == handle; });
}

} // namespace win32::detail

using namespace win32::detail;

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    if (!msg) return FALSE;
    PumpEvents();
    Queue& queue = GetQueue();
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it)
    {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *msg = *it;
        // The erase invalidates the iterator, which is why the message is copied first and the
        // loop is left at once.
        if (removeMessage & PM_REMOVE) queue.posted.erase(it);
        return TRUE;
    }
    // The filters do not hold WM_QUIT back, so a filtered loop ends too.
    if (queue.quitPending)
    {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(queue.quitCode);
        msg->time = SDL_GetTicks();
        if (removeMessage & PM_REMOVE) queue.quitPending = false;
        return TRUE;
    }
    return FALSE;
}

// Returns -1 for a null msg, which a plain truth test takes for a message.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg) return -1;
    while (!PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE))
        WaitForInput(100);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

namespace
{

bool HasMessage()
{
    PumpEvents();
    const Queue& queue = GetQueue();
    return !queue.posted.empty() || queue.quitPending;
}

} // namespace

BOOL WaitMessage()
{
    while (!HasMessage())
        WaitForInput(100);
    return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const LPVOID*, BOOL, DWORD milliseconds, DWORD)
{
    // Waiting on handles is not supported, only on messages.
    if (count != 0) return WAIT_FAILED;
    const Uint64 end = SDL_GetTicks64() + milliseconds;
    for (;;)
    {
        if (HasMessage()) return WAIT_OBJECT_0;
        const Uint64 now = SDL_GetTicks64();
        if (now >= end) return WAIT_TIMEOUT;
        // An event may yield no message, so only the time left is waited: after 20 of 50 ms, 30
        // remain.
        WaitForInput(static_cast<int>(end - now));
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg) return FALSE;
    switch (msg->message)
    {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd) return 0;
    return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed: the message is queued, but DispatchMessageA ignores it.
    if (window && !FindWindowRecord(window)) return FALSE;
    MSG posted{};
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    posted.time = SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_VIDEO) ? SDL_GetTicks() : 0;
    posted.pt = TrackedCursor();
    PostToQueue(posted);
    return TRUE;
}

// Runs the procedure before returning, ahead of anything still queued.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallProcedure(window, message, wParam, lParam);
}

// A second call before WM_QUIT is taken replaces the exit code.
void PostQuitMessage(int exitCode)
{
    Queue& queue = GetQueue();
    queue.quitPending = true;
    queue.quitCode = exitCode;
}
