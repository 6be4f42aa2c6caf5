// What MessageBoxA showed, for tests, and a hook that answers boxes in place of the user.
// Internal to the window layer (platform/win32).
#pragma once

#include "platform/win32/win32.h"

#include <functional>
#include <string>
#include <vector>

namespace win32
{

struct MessageBoxRecord
{
    std::string caption;
    std::string text;
    UINT type = 0;
};

// The last boxes shown (up to 16), oldest first.
std::vector<MessageBoxRecord> ShownMessageBoxes();
void ClearShownMessageBoxes();
// Answers every box with the hook's button id instead of showing it; none: boxes are shown.
void SetMessageBoxHook(std::function<int(const MessageBoxRecord&)> hook);

} // namespace win32
