// Modal dialogs and their owners.
#include "platform/win32/internal/modality.h"

#include "platform/win32/internal/menu_model.h"
#include "platform/win32/internal/window_table.h"

#include <SDL.h>

#include <algorithm>

#include <vector>

namespace win32::detail
{
namespace
{

struct ModalDialog
{
    HWND owner;
    SDL_Window* window;
};

std::vector<ModalDialog>& OpenDialogs()
{
    static std::vector<ModalDialog> dialogs;
    return dialogs;
}

// Passes drawn after the last input before the loop sleeps: Dear ImGui settles in a few frames.
constexpr int kSettlingPasses = 3;
// The longest sleep between passes without input.
constexpr int kIdleWaitMilliseconds = 100;

void Focus(SDL_Window* window)
{
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

} // namespace

ModalScope::ModalScope(HWND ownerWindow, SDL_Window* dialogWindow)
    : owner(ownerWindow), dialog(dialogWindow)
{
    Window* record = FindWindowRecord(owner);
    if (!record) owner = nullptr;
    ownerWasEnabled = record && record->enabled;
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    if (!dialog) return;
    OpenDialogs().push_back({owner, dialog});
    if (!record || !record->sdl) return;

    // tied to the owner before it is mapped, so that the window manager places it as a dialog
    SDL_SetWindowModalFor(dialog, record->sdl);
    int x = 0, y = 0, width = 0, height = 0, dialogWidth = 0, dialogHeight = 0;
    SDL_GetWindowPosition(record->sdl, &x, &y);
    SDL_GetWindowSize(record->sdl, &width, &height);
    SDL_GetWindowSize(dialog, &dialogWidth, &dialogHeight);
    int left = x + (width - dialogWidth) / 2, top = y + (height - dialogHeight) / 2;
    // centred on the owner, but kept on the owner's display, as a dialog box is kept on screen
    SDL_Rect usable{};
    const int display = SDL_GetWindowDisplayIndex(record->sdl);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0)
    {
        left = std::max(usable.x, std::min(left, usable.x + usable.w - dialogWidth));
        top = std::max(usable.y, std::min(top, usable.y + usable.h - dialogHeight));
    }
    SDL_SetWindowPosition(dialog, left, top);
}

ModalScope::~ModalScope()
{
    End();
}

void ModalScope::Show()
{
    if (!dialog) return;
    SDL_ShowWindow(dialog);
    Focus(dialog);
}

void ModalScope::End()
{
    if (ended) return;
    ended = true;
    std::erase_if(OpenDialogs(), [this](const ModalDialog& open) { return open.window == dialog; });
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    // the focus goes back to the owner before the dialog window goes: without a window
    // manager nobody else would give it a focus
    Window* record = FindWindowRecord(owner);
    if (!record || !record->sdl) return;
    if (dialog) SDL_HideWindow(dialog);
    if (record->style & WS_VISIBLE) Focus(record->sdl);
}

void RunModalLoop(const ModalLoop& loop)
{
    bool quit = false;
    int quitCode = 0;
    int quietPasses = 0;
    while (!loop.done())
    {
        unsigned long eventsBefore = EventsSeen();
        bool handledAny = false;
        MSG msg;
        while (!loop.done() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            handledAny = true;
            if (msg.message == WM_QUIT)
            {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                break;
            }
            if (loop.takesMessage && loop.takesMessage(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (quit || loop.done()) break;
        if (loop.pass) loop.pass();
        if (loop.done()) break;
        if (loop.draw) loop.draw();
        bool quiet = !handledAny && EventsSeen() == eventsBefore;
        quietPasses = quiet ? quietPasses + 1 : 0;
        if (!quiet) continue;
        if (!loop.pass && quietPasses > kSettlingPasses)
            WaitForInput(kIdleWaitMilliseconds);
        else
            SDL_Delay(loop.draw ? 1 : 5);
    }
    if (quit) PostQuitMessage(quitCode);
}

SDL_Window* ModalDialogOf(HWND owner)
{
    auto& dialogs = OpenDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if (it->owner == owner) return it->window;
    return nullptr;
}

bool RaiseModalDialog(HWND owner)
{
    SDL_Window* dialog = ModalDialogOf(owner);
    if (!dialog) return false;
    Focus(dialog);
    return true;
}

} // namespace win32::detail
