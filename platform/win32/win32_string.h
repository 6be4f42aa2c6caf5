// String helpers of the Win32 subset.
#pragma once

#include "platform/types/win32_types.h"

// Compares two strings: negative, zero or positive, as strcmp; a null string sorts first.
int lstrcmpA(LPCSTR first, LPCSTR second);
