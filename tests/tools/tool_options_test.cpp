// --help, --version and bad usage of every program: the stream, the text and the exit code.
#include "tests/tools/tool_run.h"

#include "morlith/version.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using tools_test::RunTool;
using tools_test::ToolRun;

// One command line and what it must produce. The struct holds bare pointers, so the strings behind
// them must outlive the table.
struct Case
{
    const char* program;
    const char* args;
    int exitCode;
    const char* out; // the start of stdout, or "" when it is empty
    const char* err; // a part of stderr, or "" when it is empty
};

// A std::string, so that the literals below can be joined to it with +.
const std::string kVersion = kMorlithVersion;

TEST(ToolOptions, EveryProgramAnswersHelpVersionAndBadUsage)
{
    // Named array rather than temporaries: the table keeps c_str() pointers into these strings
    // until the loop ends.
    const std::string versionOf[] = {"morlith " + kVersion + "\n",
                                     "morlith-info " + kVersion + "\n",
                                     "morlith-render " + kVersion + "\n"};
    // Help and version exit with 0 and write to stdout alone; bad usage exits with 2 and writes to
    // stderr alone. A version request is answered even after a file name, and "nan" is refused as
    // a time.
    const Case cases[] = {
        {"morlith", "--help", 0, "usage: morlith [OPTIONS] [FILE]\n", ""},
        {"morlith", "--version", 0, versionOf[0].c_str(), ""},
        {"morlith", "--frobnicate", 2, "", "morlith: unknown option '--frobnicate'\nusage:"},
        {"morlith", "a.x b.x", 2, "", "one file at a time"},
        {"morlith-info", "--help", 0, "usage: morlith-info", ""},
        {"morlith-info", "some.x --version", 0, versionOf[1].c_str(), ""},
        {"morlith-info", "", 2, "", "usage: morlith-info"},
        {"morlith-info", "--frobnicate some.x", 2, "", "unknown option '--frobnicate'"},
        {"morlith-render", "--help", 0, "usage: morlith-render", ""},
        {"morlith-render", "--version", 0, versionOf[2].c_str(), ""},
        {"morlith-render", "some.x", 2, "", "no --out PNG given\nusage: morlith-render"},
        {"morlith-render", "some.x --out a.png --size 0x5", 2, "", "--size wants WxH"},
        {"morlith-render", "some.x --out a.png --time nan", 2, "", "--time wants seconds"},
    };
    for (const Case& c : cases)
    {
        // Shown with each failure, since all rows share one test and a failing row does not stop
        // the later ones.
        const std::string name = std::string(c.program) + " " + c.args;
        const ToolRun run = RunTool(c.program, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.err;
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // rest of the help text is free to change.
        if (*c.out)
            EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << name << "\n" << run.out;
        else
            EXPECT_EQ(run.out, "") << name;
        // Here the text may stand anywhere in stderr. Where it contains a newline, as in
        // "'--frobnicate'\nusage:", the usage must follow the message directly.
        if (*c.err)
            EXPECT_NE(run.err.find(c.err), std::string::npos) << name << "\n" << run.err;
        else
            EXPECT_EQ(run.err, "") << name;
    }
}

} // namespace
