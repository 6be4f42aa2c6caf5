// String helpers of the Win32 subset.
#pragma once

#include "platform/win32/win32_types.h"

// Compares two strings: negative, zero or positive, as strcmp; a null string sorts first.
int lstrcmpA(LPCSTR first, LPCSTR second);
