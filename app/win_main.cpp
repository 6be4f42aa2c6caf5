// The program's entry point and its one application object.
#include "app/command_line.h"
#include "app/heap_policy.h"
#include "app/viewer_app.h"
#include "platform/host/display.h"

#include <cstdio>
#include <string>

ViewerApp viewerApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // memory freed while a model loads is there for its first frames
    KeepFreedMemoryInHeap();
    const CommandLine commandLine = ParseCommandLine(__argc, __argv);
    if (commandLine.action != CommandLine::Action::Run) return RunCommandLineAction(commandLine);
    viewerApp.verbose = commandLine.verbose;
    viewerApp.requestedFile = commandLine.file;

    // no display to show the viewer on: said on stderr, as no box can be shown
    std::string noDisplay;
    if (!host::OpenDisplay(noDisplay))
    {
        std::fprintf(stderr, "morlith: %s\n", noDisplay.c_str());
        return 1;
    }
    // a failed start-up has said why in a box and on stderr
    // a cancelled start-up load ends the program as closing the window does
    if (!viewerApp.Initialize()) return viewerApp.startCancelled ? 0 : 1;
    const int result = viewerApp.Run();
    if (!viewerApp.Shutdown())
        MessageBoxA(nullptr,
                    "Failed to shut system down correctly, please check file named "
                    "'debug.txt'.\r\n\r\nIf the problem persists, please contact technical "
                    "support.",
                    "Non-Fatal Error", MB_ICONWARNING);
    return result;
}
