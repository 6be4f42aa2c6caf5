// The viewer's command line: the options, the file, and what bad usage is told.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Puts a program name in front, since the parser takes a whole argv. The vector is passed by
// value, so the rows of the table are not changed.
CommandLine Parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "morlith");
    return ParseCommandLine(int(arguments.size()), arguments.data());
}

using Action = CommandLine::Action;

struct Case
{
    std::vector<const char*> arguments;
    Action action;
    bool verbose;
    const char* file;
    const char* problem; // a part of it
};

// The rows also settle which argument wins: help beats version in either case shown, an unknown
// option beats help, and after "--" a name may begin with a dash. A lone "-" counts as a file
// name.
const Case kCases[] = {
    {{}, Action::Run, false, "", ""},
    {{"scene.iwf"}, Action::Run, false, "scene.iwf", ""},
    {{"--verbose", "my model.x"}, Action::Run, true, "my model.x", ""},
    {{"my model.x", "--verbose"}, Action::Run, true, "my model.x", ""},
    {{"--", "-odd.x"}, Action::Run, false, "-odd.x", ""},
    {{"-"}, Action::Run, false, "-", ""},
    {{"--help"}, Action::ShowHelp, false, "", ""},
    {{"--version", "--help"}, Action::ShowHelp, false, "", ""},
    {{"--version"}, Action::ShowVersion, false, "", ""},
    {{"--fullscreen"}, Action::Refuse, false, "", "unknown option '--fullscreen'"},
    {{"-v"}, Action::Refuse, false, "", "unknown option '-v'"},
    {{"a.x", "b.x"}, Action::Refuse, false, "", "one file at a time: 'b.x' follows 'a.x'"},
    {{""}, Action::Refuse, false, "", "an empty file name"},
    {{"--help", "--bogus"}, Action::Refuse, false, "", "unknown option '--bogus'"},
};

TEST(CommandLine, ReadsOptionsAndTheFile)
{
    for (const Case& c : kCases)
    {
        const CommandLine line = Parse(c.arguments);
        // Only labels a failure; the empty argument list has no first element to take.
        const std::string name = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(line.action, c.action) << name;
        EXPECT_EQ(line.verbose, c.verbose) << name;
        EXPECT_EQ(line.file, c.file) << name;
        // An empty expected text is found in any string, so rows without a problem pass here and
        // need the stricter check below.
        EXPECT_NE(line.problem.find(c.problem), std::string::npos) << name << ": " << line.problem;
        if (c.action != Action::Refuse)
        {
            EXPECT_TRUE(line.problem.empty()) << name;
        }
    }
}

TEST(CommandLine, UsageNamesEveryOption)
{
    const std::string usage = ViewerUsage();
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(usage.rfind("usage: morlith [OPTIONS] [FILE]\n", 0), 0u);
    for (const char* option : {"--verbose", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
