/*
 * Turns a path into a descriptor for a non-empty regular file within a size limit, then serves
 * reads at given offsets from it. Open runs its checks in order and fills the object only when all
 * pass; until then reads deliver nothing. ReadAt does the actual reading, ReadExactlyAt turns a
 * short count into an error, and CheckSignature uses that to fetch the file's first bytes.
 * Failures travel as a FileStatus pairing an error kind with a phrase to show a person.
 */
#include "platform/host/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host
{
namespace
{

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a file";
}

FileStatus NotRegular(const char* kind)
{
    return {FileError::NotRegularFile, std::string("not a regular file (") + kind + ")"};
}

// "5.0 GiB" style, for sizes a person reads.
std::string HumanSize(std::uint64_t bytes)
{
    // A 64-bit size stays below 16 EiB, so the table cannot run out.
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes);
    unsigned unit = 0;
    // 1536 is divided once and prints as "1.5 KiB"; 1023 is not divided and prints as a whole
    // number of bytes.
    while (value >= 1024.0 && unit + 1 < sizeof units / sizeof units[0])
    {
        value /= 1024.0;
        ++unit;
    }
    char text[48];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

// The reason for an open or stat that failed with the error number.
FileStatus OpenFailure(int error, const char* path)
{
    switch (error)
    {
    // ENOTDIR counts as not found too: a part of the path used as a folder is something else, so
    // nothing can exist below it.
    case ENOENT:
    case ENOTDIR:
        return {FileError::NotFound, "not found"};
    case EACCES:
    case EPERM:
        return {FileError::PermissionDenied, "permission denied"};
    case ELOOP:
        return NotRegular("a loop of symbolic links");
    case ENAMETOOLONG:
        return {FileError::NotFound, "not found (the name is too long)"};
    case ENXIO:
    {
        // a socket, or a device without its driver
        struct stat info;
        // ENXIO alone does not tell what the path names, so it is looked up again. If that fails
        // or shows a regular file, the general message below is used.
        if (stat(path, &info) == 0 && !S_ISREG(info.st_mode))
            return NotRegular(KindOf(info.st_mode));
        break;
    }
    default:
        break;
    }
    return {FileError::ReadError, std::string("cannot be opened: ") + std::strerror(error)};
}

// The first bytes, shown as text when they read as text, else in hex.
std::string Describe(const std::uint8_t* bytes, std::size_t count)
{
    if (count == 0) return "no bytes";
    bool printable = true;
    for (std::size_t i = 0; i < count; ++i)
        printable = printable && bytes[i] >= 0x20 && bytes[i] < 0x7F;
    std::string text = "it starts with ";
    if (printable) return text + "\"" + std::string(bytes, bytes + count) + "\"";
    // Room for a space, two hex digits and the terminator.
    char hex[4];
    for (std::size_t i = 0; i < count; ++i)
    {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

} // namespace

// The source is left with fd -1, so one object owns the descriptor and closing the source does
// nothing.
InputFile::InputFile(InputFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), size(std::exchange(other.size, 0)), failed(other.failed)
{
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    if (this != &other)
    {
        // The descriptor held so far must be closed before it is overwritten, or it would leak.
        // The self-check keeps an object from closing its own file here.
        Close();
        fd = std::exchange(other.fd, -1);
        size = std::exchange(other.size, 0);
        failed = other.failed;
    }
    return *this;
}

FileStatus InputFile::Open(const char* path, std::uint64_t limit)
{
    // The previous file is let go first, so a failed Open leaves the object closed, not still on
    // the old file.
    Close();
    if (!path || !*path) return {FileError::NotFound, "not found (no file name)"};

    // what the path names, before opening it: a device or FIFO is never opened
    struct stat before;
    // stat follows symbolic links, so a link to a regular file is accepted and a dangling one is
    // reported as not found.
    if (stat(path, &before) != 0) return OpenFailure(errno, path);
    if (!S_ISREG(before.st_mode)) return NotRegular(KindOf(before.st_mode));

    // open without blocking, in case the path was replaced by a FIFO meanwhile, then check
    // that the file opened is the one looked at
    int opened = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (opened < 0) return OpenFailure(errno, path);
    struct stat info;
    if (fstat(opened, &info) != 0)
    {
        // Saved first because close may change errno.
        const int error = errno;
        ::close(opened);
        return {FileError::ReadError, std::string("cannot be opened: ") + std::strerror(error)};
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(opened);
        return NotRegular(KindOf(info.st_mode));
    }
    // Non-blocking mode was wanted only for the open itself, so it is taken off again while the
    // other flags are kept.
    const int flags = fcntl(opened, F_GETFL);
    if (flags >= 0) fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);

    // the size, before anything is read
    const std::uint64_t bytes = static_cast<std::uint64_t>(info.st_size);
    if (bytes == 0)
    {
        ::close(opened);
        return {FileError::Empty, "empty (0 bytes)"};
    }
    // The limit is inclusive: a file of exactly that size is accepted.
    if (bytes > limit)
    {
        ::close(opened);
        return {FileError::TooLarge,
                "too large (" + HumanSize(bytes) + "; the limit is " + HumanSize(limit) + ")"};
    }
    // The object takes ownership only here; the refusals above close the descriptor themselves.
    fd = opened;
    size = bytes;
    failed = false;
    return {};
}

void InputFile::Close()
{
    if (fd >= 0) ::close(fd);
    fd = -1;
    size = 0;
    failed = false;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, void* destination, std::size_t count)
{
    if (fd < 0) return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t delivered = 0;
    // pread may deliver less than asked, so the loop continues from where it stopped. Asking for
    // 100 bytes at offset 50 of a 120-byte file gives 70, then 0 at the end, and 70 is returned.
    while (delivered < count)
    {
        const ssize_t got =
            pread(fd, out + delivered, count - delivered, static_cast<off_t>(offset + delivered));
        // A signal interrupted the call before any data arrived, so the same range is tried again.
        if (got < 0 && errno == EINTR) continue;
        // Stays set until the file is closed or another is opened; reaching the end does not set
        // it.
        if (got < 0) failed = true;
        if (got <= 0) break;
        delivered += static_cast<std::size_t>(got);
    }
    return delivered;
}

FileStatus InputFile::ReadExactlyAt(std::uint64_t offset, void* destination, std::size_t count)
{
    // The failed flag may remain from an earlier read, so errno is cleared to tell an error in
    // this read from a plain end of file.
    errno = 0;
    const std::size_t got = ReadAt(offset, destination, count);
    if (got == count) return {};
    if (failed && errno != 0)
        return {FileError::ReadError, std::string("read error: ") + std::strerror(errno)};
    return {FileError::ReadError, "read error: the file ended at byte " +
                                      std::to_string(offset + got) + " of " + std::to_string(size)};
}

FileStatus InputFile::CheckSignature(const FileSignature& signature)
{
    std::uint8_t head[64];
    // Capped by the file size, so a 3-byte file checked against a 4-byte signature is passed to
    // matches with a count of 3 and gets a wrong-signature answer, not a read error.
    const std::size_t wanted =
        std::min<std::uint64_t>(std::min(signature.length, sizeof head), size);
    FileStatus read = ReadExactlyAt(0, head, wanted);
    if (!read) return read;
    if (signature.matches(head, wanted)) return {};
    return {FileError::WrongSignature, std::string("not ") + signature.format + " file (" +
                                           Describe(head, std::min<std::size_t>(wanted, 8)) + ")"};
}

} // namespace host
