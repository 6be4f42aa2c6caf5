// The viewer's command line: morlith [OPTIONS] [FILE].
//
//   const CommandLine line = ParseCommandLine(argc, argv);
//   if (line.action != CommandLine::Action::Run) return RunCommandLineAction(line);
#pragma once

#include <string>

struct CommandLine
{
    enum class Action
    {
        Run,         // start the viewer
        ShowHelp,    // --help: usage on stdout, exit 0
        ShowVersion, // --version: the version on stdout, exit 0
        Refuse,      // bad usage: the problem and usage on stderr, exit 2
    };

    Action action = Action::Run;
    // --verbose: what was loaded and every warning go to stderr.
    bool verbose = false;
    // The file to open in place of the start file; empty for the start file.
    std::string file;
    // Why the line was refused.
    std::string problem;
};

// Reads the program's arguments (argv[0] is the program). Options may come before or after the
// file; "--" ends the options, so a file named "-x" can be given as "-- -x".
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The usage text, ending in a newline.
const char* ViewerUsage();

// Carries out ShowHelp, ShowVersion and Refuse, writing to stdout or stderr; returns the exit
// code. Run is not an action of its own and returns 0.
int RunCommandLineAction(const CommandLine& line);
