// Files dropped onto a window: WM_DROPFILES with a drop handle that names them.
#pragma once

#include "platform/types/win32_types.h"

struct HDROP__;
using HDROP = HDROP__*;

inline constexpr UINT WM_DROPFILES = 0x0233;

// Windows that accept drops get WM_DROPFILES (wParam: the drop) for each drop of files on them.
void DragAcceptFiles(HWND window, BOOL accept);
// With index 0xFFFFFFFF: how many files the drop names. Otherwise copies that file's path
// (cut to fit, always terminated) and returns its length without the terminator; with no
// buffer, the length alone. 0 for a bad drop or index.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
// Frees the drop once the window is done with it.
void DragFinish(HDROP drop);
