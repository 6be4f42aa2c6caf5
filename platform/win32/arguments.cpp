// The program's arguments, kept for WinMain's callers that need them whole.
#include "platform/win32/win32_entry.h"

int __argc = 0;
char** __argv = nullptr;
