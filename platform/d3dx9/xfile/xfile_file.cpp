// A .x file read through the host's safe opening: a file that is not a regular file, too large or
// does not start with "xof " is refused before the rest is read; a large one is parsed straight
// from a read-only mapping, in one pass, without a copy.
#include "platform/d3dx9/xfile/xfile_reader.h"

#include "platform/host/whole_file.h"

#include <cstring>

namespace d3dx
{
namespace
{
bool HasSignature(const std::uint8_t* bytes, std::size_t count)
{
    return count >= 4 && std::memcmp(bytes, "xof ", 4) == 0;
}
} // namespace

const host::FileSignature FileSignature = {"a DirectX .x", 4, HasSignature};

Result ReadFile(const char* path, Model& model, FileStatus* status)
{
    model = Model();
    host::FileContents contents;
    FileStatus opened = host::ReadWholeFile(path, contents, &FileSignature);
    if (status) *status = opened;
    // an empty file, like one of another kind, has no .x header
    if (opened.error() == FileError::WrongSignature || opened.error() == FileError::Empty)
        return Result::BadHeader;
    if (!opened) return Result::FileNotFound;
    return Read(contents.data(), contents.size(), model);
}

} // namespace d3dx
