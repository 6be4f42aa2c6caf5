// The program's entry point. The platform's main calls it with the module handle, no previous
// instance, the command line and SW_SHOW, and returns its result.
#pragma once

#include "platform/win32/win32_types.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);
