// The drawing of an open dialog in its own window. Internal to the window layer; the view
// only reads the dialog's controls and turns the user's clicks into ClickButton and
// PickComboItem after each frame.
#pragma once

#include "platform/types/win32_types.h"

#include <memory>

struct SDL_Window;

namespace win32
{

class FileChooser;

class DialogView
{
public:
    virtual ~DialogView() = default;
    virtual void Draw() = 0;
};

// A view of the dialog, or none when its window cannot be drawn (no display).
std::unique_ptr<DialogView> MakeDialogView(HWND dialog);
// A view of the Open dialog's chooser in the given window, or none when it cannot be drawn.
std::unique_ptr<DialogView> MakeFileDialogView(FileChooser& chooser, SDL_Window* window);

} // namespace win32
