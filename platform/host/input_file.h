// Opening a file the program reads (model, scene, texture, sky box, reference): the open never
// blocks, only a regular file of a bounded size is accepted, and every failure carries its kind
// and a human reason ("not a regular file (a FIFO)", "too large (...)").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_status/file_status.h"

namespace host
{

// Files larger than this are refused before anything is read.
inline constexpr std::uint64_t kMaxFileSize = std::uint64_t{4} << 30;

// What a format's files start with, so a file of another kind is refused after its first bytes.
struct FileSignature
{
    const char* format; // with its article ("a DirectX .x"), named in the reason
    std::size_t length; // bytes handed to matches (fewer when the file is shorter)
    bool (*matches)(const std::uint8_t* bytes, std::size_t count);
};

// A regular file open for reading at the host path as given.
class InputFile
{
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile() { Close(); }

    // Refuses, without reading, a path that is missing, not a regular file, unreadable, empty or
    // larger than the limit.
    FileStatus Open(const char* path, std::uint64_t limit = kMaxFileSize);
    void Close();
    bool IsOpen() const { return fd >= 0; }

    int Descriptor() const { return fd; }
    // Size in bytes, taken when the file was opened.
    std::uint64_t Size() const { return size; }

    // Copies up to count bytes from the offset; how many arrived (fewer at the end of the file
    // or on a read error, which sets failed).
    std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count);
    // Exactly count bytes from the offset, or a read error.
    FileStatus ReadExactlyAt(std::uint64_t offset, void* destination, std::size_t count);
    // The file's first bytes checked against a signature; WrongSignature names what they are.
    FileStatus CheckSignature(const FileSignature& signature);

    bool Failed() const { return failed; }

private:
    int fd = -1;
    std::uint64_t size = 0;
    bool failed = false;
};

} // namespace host
