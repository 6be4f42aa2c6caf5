// IwfSource: where the IWF library reads a file's bytes from, and why a file was refused. The
// library opens nothing itself: its caller hands the reading stream a source (a safely opened
// file, memory) that says in words what is wrong with a file it will not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "file_status/file_status.h"

// Random access to the bytes of one IWF file at a time.
class IwfSource
{
public:
    virtual ~IwfSource() = default;

    // Opens the file at path as an IWF file, closing any open one: refuses, before reading
    // further, what is missing, not a regular file, empty, too large or not an IWF file.
    virtual FileStatus Open(const char* path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Size in bytes, taken when the file was opened.
    virtual uint64_t Size() const = 0;
    // Copies up to count bytes from the offset; how many arrived (fewer at the end of the file
    // or on a read error).
    virtual size_t ReadAt(uint64_t offset, void* destination, size_t count) = 0;
};
