// The viewer's command line: options first recognised, then at most one file.
#include "app/command_line.h"

#include "morlith/version.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace
{

// Turns the argument list into a CommandLine value and, for everything but a normal start, prints
// the answer and gives the exit code. Parsing writes nothing itself: a problem is stored as text
// through Refuse, and RunCommandLineAction prints it later. The usage text is shared by --help,
// ViewerUsage and the refusal message.
constexpr const char* kUsage =
    "usage: morlith [OPTIONS] [FILE]\n"
    "Shows a DirectX .x model or an IWF/BWF scene; without FILE it shows the start file.\n"
    "\n"
    "Options:\n"
    "  --verbose   write what was loaded and every warning to stderr\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n";

// Starts from a fresh CommandLine, so a file or --verbose read before the problem is not carried
// along.
CommandLine Refuse(std::string problem)
{
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.problem = std::move(problem);
    return line;
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    bool optionsEnded = false;
    // The first problem ends the parse, even after --help: "--help --bad" is refused. With no
    // arguments the defaults remain, Run and an empty file.
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        // A lone "-" counts as a file name, and so does anything after "--". For an empty argument
        // the first test fails, so the character past its end is not read.
        const bool option = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        if (option && std::strcmp(argument, "--") == 0)
            optionsEnded = true;
        else if (option && std::strcmp(argument, "--help") == 0)
            line.action = CommandLine::Action::ShowHelp;
        else if (option && std::strcmp(argument, "--version") == 0)
        {
            // --help asked anywhere wins over --version
            if (line.action != CommandLine::Action::ShowHelp)
                line.action = CommandLine::Action::ShowVersion;
        }
        else if (option && std::strcmp(argument, "--verbose") == 0)
            line.verbose = true;
        else if (option)
            return Refuse(std::string("unknown option '") + argument + "'");
        else if (argument[0] == '\0')
            return Refuse("an empty file name");
        else if (line.file.empty())
            line.file = argument;
        else
            return Refuse(std::string("one file at a time: '") + argument + "' follows '" +
                          line.file + "'");
    }
    return line;
}

const char* ViewerUsage()
{
    return kUsage;
}

int RunCommandLineAction(const CommandLine& line)
{
    switch (line.action)
    {
    case CommandLine::Action::ShowHelp:
        std::fputs(kUsage, stdout);
        return 0;
    case CommandLine::Action::ShowVersion:
        std::printf("morlith %s\n", kMorlithVersion);
        return 0;
    case CommandLine::Action::Refuse:
        // The usage ends in its own newline, so the format adds none after it.
        std::fprintf(stderr, "morlith: %s\n%s", line.problem.c_str(), kUsage);
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}
