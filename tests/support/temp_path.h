// Scratch files of the test suites. The name carries the process id and the running test, so
// suites that run at the same time (ctest -j, several build trees on one machine) never share a
// file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace test_support
{

// A path in the temp directory for name, unique to this process and the current test.
inline std::string TempPath(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = "morlith-" + std::to_string(::getpid()) + "-";
    if (test) unique += std::string(test->test_suite_name()) + "." + test->name() + "-";
    for (char& c : unique)
        if (c == '/') c = '_';
    return testing::TempDir() + unique + name;
}

} // namespace test_support
