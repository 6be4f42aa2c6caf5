/*
 * Loads a file into a FileContents, which holds either a read-only mapping or a heap buffer behind
 * the same accessors. ReadWholeFile empties the output, opens the mapped path, checks any
 * signature, then picks the storage by size, falling back to reading when mapping fails.
 */
#include "platform/host/whole_file.h"

#include "platform/host/path_mapping.h"

#include <new>
#include <sys/mman.h>

namespace host
{

void FileContents::Release()
{
    if (mapping) munmap(const_cast<std::uint8_t*>(mapping), mappedSize);
    mapping = nullptr;
    mappedSize = 0;
    // Assigning a new vector gives the memory back; clear() would keep its capacity.
    bytes = std::vector<std::uint8_t>();
}

FileStatus ReadWholeFile(const char* path, FileContents& out, const FileSignature* signature,
                         std::uint64_t limit)
{
    out.Release();
    InputFile file;
    FileStatus status = file.Open(MapPath(path).c_str(), limit);
    if (status && signature) status = file.CheckSignature(*signature);
    if (!status) return status;
    const std::size_t size = static_cast<std::size_t>(file.Size());

    // a large file is mapped; its pages are read as the parser reaches them
    if (file.Size() >= kMapFromSize)
    {
        void* mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Descriptor(), 0);
        if (mapping != MAP_FAILED)
        {
            madvise(mapping, size, MADV_SEQUENTIAL);
            out.mapping = static_cast<const std::uint8_t*>(mapping);
            // munmap needs this length later. The mapping stays valid after file closes its
            // descriptor on return.
            out.mappedSize = size;
            return {};
        }
    }

    // a small one (or one that cannot be mapped) is read
    try
    {
        out.bytes.resize(size);
    }
    catch (const std::bad_alloc&)
    {
        return {FileError::TooLarge, "too large to hold in memory"};
    }
    status = file.ReadExactlyAt(0, out.bytes.data(), size);
    if (!status) out.Release();
    return status;
}

} // namespace host
