// The process entry: hands the program to WinMain as Windows would.
#include "platform/win32/win32.h"

#include <string>

int main(int argc, char** argv)
{
    __argc = argc;
    __argv = argv;

    // the command line without the program name, arguments separated by spaces
    std::string commandLine;
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOW);
}
