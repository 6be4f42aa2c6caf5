/*
 * Locates and reads the sample models, parses text held in memory and packs plain files for the
 * compressed-input tests. Compress keeps the 16-byte header, adds the total size, then writes each
 * block as two 16-bit sizes, the letters CK and a raw deflate stream.
 */
#include "tests/platform/d3dx9/xfile/xfile_fixtures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace d3dx::test
{

std::string ModelPath(const std::string& name)
{
    // Without the variable the path is relative to the working directory, so the tests must then
    // run from the source root.
    const char* root = std::getenv("MORLITH_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/platform/d3dx9/xfile/models/" + name;
}

std::vector<std::uint8_t> LoadModelFile(const std::string& name)
{
    std::ifstream in(ModelPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Result ReadText(const char* text, Model& model)
{
    return Read(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text), model);
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& plain, const char* format,
                                   std::size_t blockSize)
{
    // The input must hold at least the 16 header bytes; the four format characters replace those
    // at offset 8.
    std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 16);
    std::memcpy(out.data() + 8, format, 4);
    // The total counts the header too, not just the bytes that get compressed.
    const std::uint32_t total = static_cast<std::uint32_t>(plain.size());
    out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&total),
               reinterpret_cast<const std::uint8_t*>(&total) + 4);
    std::size_t previous = 0, previousSize = 0;
    for (std::size_t at = 16; at < plain.size(); at += blockSize)
    {
        const std::size_t size = std::min(blockSize, plain.size() - at);
        z_stream z{};
        // Negative window bits give raw deflate without the zlib header and checksum.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // The previous plain block is the dictionary, so blocks can only be inflated in order; the
        // first has none.
        if (previousSize)
            deflateSetDictionary(&z, plain.data() + previous, static_cast<uInt>(previousSize));
        std::vector<std::uint8_t> packed(deflateBound(&z, static_cast<uLong>(size)));
        z.next_in = const_cast<Bytef*>(plain.data() + at);
        z.avail_in = static_cast<uInt>(size);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        // The stored packed size includes the two letters CK, hence the + 2.
        const std::uint16_t sizes[2] = {static_cast<std::uint16_t>(size),
                                        static_cast<std::uint16_t>(packed.size() + 2)};
        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(sizes),
                   reinterpret_cast<const std::uint8_t*>(sizes) + 4);
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), packed.begin(), packed.end());
        previous = at;
        previousSize = size;
    }
    return out;
}

} // namespace d3dx::test
