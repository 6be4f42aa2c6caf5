// The MSZIP body of "tzip" and "bzip" files: a 32-bit total size, then blocks of a 16-bit
// inflated size, a 16-bit compressed size that counts the "CK" signature, the signature and raw
// deflate data. Every block after the first inflates with the previous block's output as its
// dictionary.
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace d3dx
{

namespace
{

constexpr std::size_t MaxBlock = 32768;

struct InflateStream
{
    z_stream z{};
    bool open = false;
    ~InflateStream()
    {
        if (open) inflateEnd(&z);
    }
};

} // namespace

Result Inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (size < 4) return Result::Truncated;
    std::uint32_t total;
    std::memcpy(&total, data, 4);
    std::size_t pos = 4;

    // refuse a declared size beyond the limit before inflating anything; a body that inflates
    // well past the size it declares is not trusted further
    std::size_t limit = InflateLimit(size);
    if (total > 16)
    {
        if (total - 16 > limit) return Result::TooLarge;
        limit = std::min(limit, total - 16 + MaxBlock);
        out.reserve(total - 16);
    }

    InflateStream stream;
    if (inflateInit2(&stream.z, -15) != Z_OK) return Result::OutOfMemory;
    stream.open = true;

    std::size_t previous = 0, previousSize = 0;
    while (pos < size)
    {
        if (size - pos < 6) return Result::Truncated;
        std::uint16_t inflatedSize, compressedSize;
        std::memcpy(&inflatedSize, data + pos, 2);
        std::memcpy(&compressedSize, data + pos + 2, 2);
        if (compressedSize < 2 || data[pos + 4] != 'C' || data[pos + 5] != 'K')
            return Result::BadCompression;
        const std::size_t deflateSize = compressedSize - 2u;
        pos += 6;
        if (deflateSize > size - pos) return Result::Truncated;
        if (inflatedSize > MaxBlock) return Result::BadCompression;
        if (out.size() + inflatedSize > limit) return Result::TooLarge;

        // inflate one block against the previous block's output
        const std::size_t start = out.size();
        out.resize(start + inflatedSize);
        if (inflateReset(&stream.z) != Z_OK) return Result::BadCompression;
        if (previousSize && inflateSetDictionary(&stream.z, out.data() + previous,
                                                 static_cast<uInt>(previousSize)) != Z_OK)
            return Result::BadCompression;
        stream.z.next_in = const_cast<Bytef*>(data + pos);
        stream.z.avail_in = static_cast<uInt>(deflateSize);
        stream.z.next_out = out.data() + start;
        stream.z.avail_out = inflatedSize;
        const int status = inflate(&stream.z, Z_FINISH);
        if ((status != Z_STREAM_END && status != Z_OK && status != Z_BUF_ERROR) ||
            stream.z.avail_out != 0)
            return Result::BadCompression;
        previous = start;
        previousSize = inflatedSize;
        pos += deflateSize;
    }
    return Result::Ok;
}

} // namespace d3dx
