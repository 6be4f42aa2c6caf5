// --help, --version and bad usage, answered alike by every tool.
#include "tools/tool_options.h"

#include "morlith/version.h"

#include <cstdio>
#include <cstring>

// Only an exact match counts, so "--help=all" gives nullopt. An answered option holds 0, so
// callers must test whether there is a value, not whether it is nonzero.
std::optional<int> AnswerToolOption(const char* argument, const char* program, const char* usage)
{
    if (std::strcmp(argument, "--help") == 0)
    {
        std::fputs(usage, stdout);
        return 0;
    }
    if (std::strcmp(argument, "--version") == 0)
    {
        std::printf("%s %s\n", program, kMorlithVersion);
        return 0;
    }
    return std::nullopt;
}

int RefuseToolUsage(const char* program, const char* problem, const char* usage)
{
    // A null problem drops only this line; the usage still follows.
    if (problem) std::fprintf(stderr, "%s: %s\n", program, problem);
    std::fputs(usage, stderr);
    return 2;
}
