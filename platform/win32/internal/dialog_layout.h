// The controls of a dialog, sized to their contents: a column of controls (those that start
// at one x) widens to its widest content, and whatever lies right of it, group boxes around
// it included, moves or grows by as much. Heights and rows stay as the template has them.
// Internal to the window layer (platform/win32).
#pragma once

#include <vector>

namespace win32
{

struct ControlBox
{
    float x = 0, y = 0, width = 0, height = 0;
    float contentWidth = 0; // what the control's text needs; 0 for group boxes
    bool groupBox = false;
};

// Lays the boxes out in place (pixels) and returns the extra width the dialog needs.
float FitToContents(std::vector<ControlBox>& boxes, float dialogWidth);

} // namespace win32
