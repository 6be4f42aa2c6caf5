// What a test does when the machine lacks something it needs (an OpenGL 3.3 device, Xvfb): it
// skips on a developer's machine, and fails under CI (CI=true) or MORLITH_REQUIRE_GL=1, so a
// run that could not draw is never reported as passed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testdevice
{

inline bool MissingMustFail()
{
    const char* ci = std::getenv("CI");
    const char* required = std::getenv("MORLITH_REQUIRE_GL");
    return (ci && std::strcmp(ci, "true") == 0) || (required && std::strcmp(required, "1") == 0);
}

} // namespace testdevice

// Skips the test, or fails it where nothing may be missing; `reason` says what is missing.
#define MORLITH_MISSING(reason)                                                                    \
    do                                                                                             \
    {                                                                                              \
        if (testdevice::MissingMustFail()) GTEST_FAIL() << (reason);                               \
        GTEST_SKIP() << (reason);                                                                  \
    } while (false)
