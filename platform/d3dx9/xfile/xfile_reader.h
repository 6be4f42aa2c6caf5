// Reads a whole .x file held in memory (text, binary, or either compressed; 32 or 64-bit floats;
// versions 0302 and 0303) into a Model in one pass. Bad input gives a named failure and an empty
// model; nothing is read outside the buffer.
#pragma once

#include "platform/d3dx9/xfile/xfile_model.h"
#include "platform/host/input_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3dx
{

enum class Result
{
    Ok,
    BadHeader,
    BadCompression,
    Truncated,
    Syntax,
    BadCount,
    BadIndex,
    TooDeep,
    OutOfMemory,
    FileNotFound,
    TooLarge,
    Cancelled
};

const char* ResultName(Result result);

Result Read(const std::uint8_t* data, std::size_t size, Model& model);

// What a .x file starts with ("xof ").
extern const host::FileSignature FileSignature;

// Reads the file at a Windows-style or host path, mapped into memory when large rather than
// copied. FileNotFound when it cannot be opened, BadHeader when it is not a .x file; status, when
// given, receives why the file was refused.
Result ReadFile(const char* path, Model& model, FileStatus* status = nullptr);

// A compressed body inflates to at most MaxInflateRatio times its own size (but always to
// MinInflateLimit), never beyond MaxInflated, and at most one block past the size its header
// declares; more is refused with TooLarge, at once when the declared size already says so.
inline constexpr std::size_t MaxInflateRatio = 64;
inline constexpr std::size_t MinInflateLimit = std::size_t{1} << 20;
inline constexpr std::size_t MaxInflated = std::size_t{1} << 30;

// The bytes a compressed body of this size may inflate to.
constexpr std::size_t InflateLimit(std::size_t compressedSize)
{
    const std::size_t byRatio = compressedSize < MaxInflated / MaxInflateRatio
                                    ? compressedSize * MaxInflateRatio
                                    : MaxInflated;
    return byRatio < MinInflateLimit ? MinInflateLimit : byRatio;
}

// The body of a compressed file (everything after the 16-byte header) inflated block by block.
Result Inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

// Frames nest at most this deep; objects inside them a few levels more.
inline constexpr unsigned MaxDepth = 128;

} // namespace d3dx
