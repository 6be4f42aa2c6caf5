// The drawing of an open dialog in its own window. Internal to the window layer; the view
// only reads the dialog's controls and turns the user's clicks into ClickButton and
// PickComboItem after each frame.
#pragma once

#include "platform/win32/win32_types.h"

#include <memory>

namespace win32
{

class DialogView
{
public:
    virtual ~DialogView() = default;
    virtual void Draw() = 0;
};

// A view of the dialog, or none when its window cannot be drawn (no display).
std::unique_ptr<DialogView> MakeDialogView(HWND dialog);

} // namespace win32
