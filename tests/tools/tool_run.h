// Runs one of the built tools with arguments and captures its exit code, output and errors.
#pragma once

#include "tests/support/temp_path.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tools_test
{

struct ToolRun
{
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs build/bin/<tool> (or $MORLITH_BINARY_DIR/bin/<tool>) through the shell; args are passed
// as they stand, so quote paths with spaces.
inline ToolRun RunTool(const std::string& tool, const std::string& args)
{
    const char* binaryDir = std::getenv("MORLITH_BINARY_DIR");
    const std::string program = std::string(binaryDir ? binaryDir : "build") + "/bin/" + tool;
    const std::string out = test_support::TempPath("stdout"),
                      err = test_support::TempPath("stderr");
    const int status = std::system((program + " " + args + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

} // namespace tools_test
