// The outcome of opening or reading a file: ok, or an error kind with the reason for a person.
// Shared by the host's safe opening and the IWF library, which reads through a source its caller
// gives it.
#pragma once

#include <string>
#include <utility>

enum class FileError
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

class FileStatus
{
public:
    FileStatus() = default;
    FileStatus(FileError error, std::string reason) : kind(error), text(std::move(reason)) {}

    bool ok() const { return kind == FileError::None; }
    explicit operator bool() const { return ok(); }
    FileError error() const { return kind; }
    // "" when ok; otherwise what is wrong with the file, without its name.
    const std::string& reason() const { return text; }

private:
    FileError kind = FileError::None;
    std::string text;
};
