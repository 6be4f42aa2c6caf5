// IwfError: the IWF library's one exception, a 32-bit code naming what went wrong.
#pragma once

#include <cstdint>
#include <string>

// The one exception type of the IWF library: a 32-bit code naming what went wrong.
class IwfError
{
public:
    enum Code : uint32_t
    {
        NotIwfFile = 0x89671B58,      // signature or version check failed
        WrongMode = 0x89671B59,       // operation not allowed in the stream's mode
        Truncated = 0x89671B5A,       // data ends early, or a count or child exceeds its chunk
        BadMarker = 0x89671B5B,       // chunk header without "HEAD" or footer without "FOOT"
        TooDeep = 0x89671B5C,         // chunks nested beyond IwfChunkStream::maxDepth
        WrongParent = 0x89671B5D,     // chunk under a parent it cannot belong to
        NullDestination = 0x89671B5F, // ReadBlock given no destination
        OutOfMemory = 0x89671B60,     // an allocation failed
        CannotOpen = 0x89671B61,      // the file cannot be opened
        NoFile = 0x89671B62,          // ProcessChunks without an open file
        Cancelled = 0x89671B63,       // the watcher of the load asked it to stop
    };

    explicit IwfError(Code errorCode) : code(errorCode) {}

    // The code's name ("NotIwfFile", ...), or "Unknown" for a value outside the table.
    const char* Name() const { return IwfErrorName(code); }
    static const char* IwfErrorName(uint32_t code);
    // The name and code, then where the reader found the fault when it says:
    // "Truncated (0x89671B5A) in a Mesh chunk (type 0x0020) at byte 1234, reading byte 1290".
    std::string Describe() const;

    uint32_t code;
    // Where the fault was found, in words ("" when the reader did not say).
    std::string where;
};
