// A whole file in memory for the readers that parse from one buffer (.x models, images): small
// files are read, large ones mapped read-only rather than copied. Opening goes through InputFile,
// so a FIFO, a device or a giant file is refused before anything is read.
#pragma once

#include "platform/host/input_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host
{

// Files from this size on are mapped rather than read.
inline constexpr std::uint64_t kMapFromSize = std::uint64_t{1} << 20;

class FileContents
{
public:
    FileContents() = default;
    FileContents(const FileContents&) = delete;
    FileContents& operator=(const FileContents&) = delete;
    ~FileContents() { Release(); }

    const std::uint8_t* data() const { return mapping ? mapping : bytes.data(); }
    std::size_t size() const { return mapping ? mappedSize : bytes.size(); }
    bool empty() const { return size() == 0; }
    bool IsMapped() const { return mapping != nullptr; }

    void Release();

private:
    friend FileStatus ReadWholeFile(const char*, FileContents&, const FileSignature*,
                                    std::uint64_t);
    std::vector<std::uint8_t> bytes;
    const std::uint8_t* mapping = nullptr;
    std::size_t mappedSize = 0;
};

// Reads the file at the Windows-style or host path (see MapPath). With a signature, the first
// bytes are checked before the rest is read. On failure out is empty and the status says why.
FileStatus ReadWholeFile(const char* path, FileContents& out,
                         const FileSignature* signature = nullptr,
                         std::uint64_t limit = kMaxFileSize);

} // namespace host
