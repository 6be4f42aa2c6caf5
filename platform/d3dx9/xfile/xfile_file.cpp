// A .x file read straight from a read-only mapping of it: the reader makes one pass, so the
// file's pages are used where the kernel keeps them, without a copy.
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xfile
{

Result ReadFile(const char* path, Model& model)
{
    model = Model();
    if (!path) return Result::FileNotFound;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Result::FileNotFound;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        return Result::FileNotFound;
    }
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    if (size == 0)
    {
        close(fd);
        return Result::BadHeader;
    }
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (mapping == MAP_FAILED) return Result::OutOfMemory;
    madvise(mapping, size, MADV_SEQUENTIAL);
    const Result result = Read(static_cast<const std::uint8_t*>(mapping), size, model);
    munmap(mapping, size);
    return result;
}

} // namespace xfile
