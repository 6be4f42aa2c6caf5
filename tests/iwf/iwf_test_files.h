#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "iwf/iwf_error.h"
#include "iwf/iwf_writer.h"
#include "tests/support/temp_path.h"

// Fixture files for the IWF suites, written under the test temp directory.
inline std::string TempPath(const std::string& name)
{
    return test_support::TempPath(name);
}

inline std::string WriteFixture(const std::vector<uint8_t>& bytes,
                                const std::string& name = "f.iwf")
{
    std::string path = TempPath(name);
    EXPECT_TRUE(iwf_writer::SaveBytes(path, bytes));
    return path;
}

inline std::string WriteFixture(const iwf_writer::File& file, const std::string& name = "f.iwf")
{
    return WriteFixture(file.Serialize(), name);
}

// Runs f and returns the IwfError code it throws, or 0 when it throws nothing.
template <typename F> uint32_t ErrorOf(F&& f)
{
    try
    {
        f();
    }
    catch (const IwfError& error)
    {
        return error.code;
    }
    return 0;
}

// Largest single allocation made through operator new since the last reset (allocation_probe).
size_t LargestAllocation();
void ResetLargestAllocation();
