// The program's entry point. The platform's main calls it with the module handle, no previous
// instance, the command line and SW_SHOW, and returns its result.
#pragma once

#include "platform/types/win32_types.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine,
                   int showCommand);

// The program's arguments as the process received them, as the C runtime keeps them: argv[0]
// is the program. The platform's main sets them before it calls WinMain.
extern int __argc;
extern char** __argv;
