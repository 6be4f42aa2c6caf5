// The program's entry point and its one application object.
#include "app/command_line.h"
#include "app/viewer_app.h"

ViewerApp viewerApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const CommandLine commandLine = ParseCommandLine(__argc, __argv);
    if (commandLine.action != CommandLine::Action::Run) return RunCommandLineAction(commandLine);
    viewerApp.verbose = commandLine.verbose;
    viewerApp.requestedFile = commandLine.file;

    if (!viewerApp.Initialize()) return 0;
    const int result = viewerApp.Run();
    if (!viewerApp.Shutdown())
        MessageBoxA(nullptr,
                    "Failed to shut system down correctly, please check file named "
                    "'debug.txt'.\r\n\r\nIf the problem persists, please contact technical "
                    "support.",
                    "Non-Fatal Error", MB_ICONWARNING);
    return result;
}
