// The options every tool answers the same way: --help (usage on stdout) and --version.
#pragma once

#include <optional>

// When argument is --help or --version, prints the usage or "PROGRAM VERSION" on stdout and
// returns exit code 0; otherwise nothing.
std::optional<int> AnswerToolOption(const char* argument, const char* program, const char* usage);

// Bad usage: the problem (when given) and the usage on stderr; returns exit code 2.
int RefuseToolUsage(const char* program, const char* problem, const char* usage);
