// A modal dialog's hold on its owner, as DialogBox and GetOpenFileName take it: the owner is
// disabled (its clicks and keys are not delivered, its menu bar does not open, a click on it
// raises the dialog), the dialog window is transient for the owner, centred on it and takes
// the input focus; at the end the owner is enabled again and gets the focus back. Internal to
// the window layer.
#pragma once

#include "platform/win32/win32.h"

#include <functional>

struct SDL_Window;

namespace win32::detail
{

class ModalScope
{
public:
    // Takes hold of the owner (none: the dialog stands alone) for the hidden dialog window.
    ModalScope(HWND owner, SDL_Window* dialog);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    // Shows the dialog window in front with the input focus.
    void Show();
    // Gives the owner back; called before the dialog window goes.
    void End();

private:
    HWND owner;
    SDL_Window* dialog;
    bool ownerWasEnabled = false;
    bool ended = false;
};

// A modal loop: every window's messages are dispatched until the dialog is done. A WM_QUIT
// that arrives ends the loop and is posted again for the caller's loop.
struct ModalLoop
{
    std::function<bool()> done;
    // Sees each message first; true when it was the dialog's own (Enter, Escape).
    std::function<bool(const MSG&)> takesMessage;
    // Runs once a pass after the messages, in place of the user (a test's hook); none: the
    // loop waits for the user's input once the dialog's drawing has settled.
    std::function<void()> pass;
    // Draws the dialog once a pass; none without a display.
    std::function<void()> draw;
};
void RunModalLoop(const ModalLoop& loop);

// The window of the innermost modal dialog the window owns, or none.
SDL_Window* ModalDialogOf(HWND owner);
// Brings the innermost modal dialog of a disabled window to the front with the focus, as a
// click on the owner does; false when the window owns none.
bool RaiseModalDialog(HWND owner);

} // namespace win32::detail
