// Message boxes: a modal box with a caption, a text, an icon and buttons.
#pragma once

#include "platform/types/win32_types.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;

// Shows the box and returns the id of the button pressed (IDOK, IDCANCEL, IDYES, IDNO). Where
// no display can show a box it writes "caption: text" to stderr and returns the default button.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
