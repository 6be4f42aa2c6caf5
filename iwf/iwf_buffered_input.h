// IwfBufferedInput: buffered reads of an IWF file from the source its reader was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "iwf/iwf_source.h"

// Buffered binary file input: field-sized reads and short seeks are served from one buffer, so
// they cost no call to the source; large reads go straight to the destination.
class IwfBufferedInput
{
public:
    static constexpr size_t bufferSize = 64 * 1024;

    IwfBufferedInput() = default;
    IwfBufferedInput(const IwfBufferedInput&) = delete;
    IwfBufferedInput& operator=(const IwfBufferedInput&) = delete;
    ~IwfBufferedInput() { Close(); }

    // Where later opens read from; closes the file open from the source before.
    void SetSource(std::unique_ptr<IwfSource> newSource);
    bool HasSource() const { return source != nullptr; }
    // Opens through the source, which refuses what is not an IWF file with its reason before
    // anything is read.
    FileStatus Open(const char* path);
    void Close();
    bool IsOpen() const { return source && source->IsOpen(); }

    // File size in bytes, taken when the file was opened.
    int64_t Size() const { return size; }
    int64_t Tell() const { return bufferStart + static_cast<int64_t>(cursor); }
    // Moves to an absolute position; a position past the end makes every later read short.
    void Seek(int64_t position);
    // Copies up to count bytes and advances past them; returns how many were delivered.
    size_t Read(void* destination, size_t count);
    // Points at count (<= bufferSize) contiguous bytes at the position and advances past them;
    // nullptr, without moving, when fewer than count bytes are left in the file.
    const uint8_t* Span(size_t count);

private:
    // Makes at least count bytes from the cursor available in the buffer, as far as the file has.
    void Fill(size_t count);

    std::unique_ptr<IwfSource> source;
    int64_t size = 0;
    std::unique_ptr<uint8_t[]> buffer;
    int64_t bufferStart = 0; // file offset of buffer[0]
    size_t cursor = 0;       // read position inside the buffer
    size_t fill = 0;         // valid bytes in the buffer
};
