// Fixtures of the .x suites: the public models kept beside the tests, reading a text, and
// compressing a file into the MSZIP form.
#pragma once

#include "platform/d3dx9/xfile/xfile_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx::test
{

// The bytes of a file in tests/platform/d3dx9/xfile/models/; empty when it cannot be read.
std::vector<std::uint8_t> LoadModelFile(const std::string& name);
std::string ModelPath(const std::string& name);

Result ReadText(const char* text, Model& model);

// A plain .x file (header included) compressed into format ("tzip" or "bzip") in blocks of
// blockSize bytes, each deflated against the previous block.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& plain, const char* format,
                                   std::size_t blockSize = 16384);

} // namespace d3dx::test
