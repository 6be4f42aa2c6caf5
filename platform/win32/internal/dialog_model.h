// The dialogs behind their handles, for the dialog view and for tests: the user's actions on
// controls, and a hook that runs inside every modal loop so that a test can drive a dialog
// with messages and end it.
// Internal to the window layer (platform/win32).
#pragma once

#include "platform/win32/win32.h"

#include <functional>

namespace win32
{

// Called on every pass of a dialog's modal loop (after its queued messages), with the dialog.
// None: the dialog waits for the user.
void SetDialogHook(std::function<void(HWND dialog)> hook);

// The user picks entry index of a combo box: it is selected and the dialog is sent WM_COMMAND
// with CBN_SELCHANGE. False for a disabled box or an index out of range.
bool PickComboItem(HWND comboBox, int index);
// The user clicks a button: an auto radio button is checked (its group's others cleared) and
// the dialog is sent WM_COMMAND with BN_CLICKED. False for a disabled button.
bool ClickButton(HWND button);
// The user presses Enter (OK, the default button) or Escape (Cancel) in the dialog.
void PressDialogKey(HWND dialog, int virtualKey);

// Dialog units to pixels for the dialog font.
inline constexpr float kDialogUnitX = 1.5f;
inline constexpr float kDialogUnitY = 1.625f;

} // namespace win32
