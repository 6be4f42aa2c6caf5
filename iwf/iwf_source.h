// IwfSource: where the IWF library reads a file's bytes from, and why a file was refused. The
// library opens nothing itself: its caller hands the reading stream a source (a safely opened
// file, memory) that says in words what is wrong with a file it will not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class IwfOpenError
{
    None,
    NotFound,
    NotRegularFile,
    PermissionDenied,
    Empty,
    TooLarge,
    WrongSignature,
    ReadError
};

// The outcome of opening a file for reading: ok, or an error kind with the reason for a person.
class IwfOpenStatus
{
public:
    IwfOpenStatus() = default;
    IwfOpenStatus(IwfOpenError error, std::string reason) : kind(error), text(std::move(reason)) {}

    bool ok() const { return kind == IwfOpenError::None; }
    explicit operator bool() const { return ok(); }
    IwfOpenError error() const { return kind; }
    // "" when ok; otherwise what is wrong with the file, without its name.
    const std::string& reason() const { return text; }

private:
    IwfOpenError kind = IwfOpenError::None;
    std::string text;
};

// Random access to the bytes of one IWF file at a time.
class IwfSource
{
public:
    virtual ~IwfSource() = default;

    // Opens the file at path as an IWF file, closing any open one: refuses, before reading
    // further, what is missing, not a regular file, empty, too large or not an IWF file.
    virtual IwfOpenStatus Open(const char* path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Size in bytes, taken when the file was opened.
    virtual uint64_t Size() const = 0;
    // Copies up to count bytes from the offset; how many arrived (fewer at the end of the file
    // or on a read error).
    virtual size_t ReadAt(uint64_t offset, void* destination, size_t count) = 0;
};
