// TGA files: colour-mapped, true-colour and grey images, uncompressed or run-length encoded
// (types 1, 2, 3, 9, 10, 11), 8 to 32 bits per pixel, any of the four origins. 32-bit pixels
// carry alpha; 16-bit ones do when the header gives them an alpha bit.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <vector>

namespace d3dx
{
namespace
{

// ReadHeader turns the fixed-size header into a Header and rejects what cannot be decoded;
// FormatOf and DecodeTga rely on its checks and offsets, so it has to succeed first. DecodeTga has
// the size accepted, expands the colour map if the pixels are indices, then walks the pixel data
// in file order. Colours travel as 32-bit values with red in the lowest byte and alpha in the
// highest, and are written out with the top-left pixel first.
constexpr size_t headerSize = 18;

struct Header
{
    uint32_t type = 0, width = 0, height = 0, bits = 0, alphaBits = 0;
    bool mapped = false, grey = false, runLength = false, topDown = false, rightToLeft = false;
    uint32_t mapFirst = 0, mapLength = 0, mapBits = 0;
    size_t mapOffset = 0, pixelOffset = 0;
};

// Repeats the top bits in the low ones so that the full range is reached: 31 gives 248 + 7 = 255,
// 16 gives 132 and 0 stays 0.
uint8_t Expand5(uint32_t v)
{
    return uint8_t((v << 3) | (v >> 2));
}

// One stored pixel (or colour-map entry) of `bits` bits as RGBA.
uint32_t Colour(const uint8_t* p, uint32_t bits, bool grey, uint32_t alphaBits)
{
    // The multiplication copies the grey byte into red, green and blue (0x80 becomes 0x808080);
    // with 16 bits the second byte is alpha.
    if (grey) return p[0] * 0x010101u | (uint32_t(bits == 16 ? p[1] : 255) << 24);
    switch (bits)
    {
    case 15:
    case 16:
    {
        const uint32_t v = Read16(p);
        // A clear top bit means transparent only if the header declares alpha bits; otherwise the
        // pixel stays opaque.
        const uint32_t a = bits == 16 && alphaBits > 0 && !(v & 0x8000) ? 0 : 255;
        // Red sits in the high five bits: an opaque 0x7C00 becomes 0xFF0000FF.
        return Expand5((v >> 10) & 31) | (Expand5((v >> 5) & 31) << 8) |
               (uint32_t(Expand5(v & 31)) << 16) | (a << 24);
    }
    case 24:
        return 0xFF000000u | p[2] | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
    // Only 32 bits gets here, since ReadHeader refuses other depths.
    default:
        return p[2] | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16) | (uint32_t(p[3]) << 24);
    }
}

bool ReadHeader(const uint8_t* data, size_t size, Header& h, std::string& reason)
{
    const std::string unknown = "file is not an image of a kind that is read (BMP, PNG, JPEG, TGA, "
                                "GIF, PSD, HDR, PNM, DDS)";
    if (size < headerSize) return Refuse(reason, unknown);
    h.type = data[2];
    const uint32_t mapType = data[1];
    h.mapped = h.type == 1 || h.type == 9;
    h.grey = h.type == 3 || h.type == 11;
    // Types 9 to 11 are the run-length forms of 1 to 3; larger values also set this but are
    // refused just below.
    h.runLength = h.type >= 9;
    if ((h.type != 1 && h.type != 2 && h.type != 3 && h.type != 9 && h.type != 10 &&
         h.type != 11) ||
        mapType > 1 || (h.mapped && mapType != 1))
        return Refuse(reason, unknown);
    h.mapFirst = Read16(data + 3), h.mapLength = Read16(data + 5), h.mapBits = data[7];
    h.width = Read16(data + 12), h.height = Read16(data + 14), h.bits = data[16];
    h.alphaBits = data[17] & 15;
    h.topDown = data[17] & 0x20, h.rightToLeft = data[17] & 0x10;

    // For a mapped image this is the width of an index, not of a colour.
    const bool bitsFit = h.mapped ? h.bits == 8 || h.bits == 16
                         : h.grey ? h.bits == 8 || h.bits == 16
                                  : h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    if (!bitsFit) return Refuse(reason, "TGA bit depth " + std::to_string(h.bits) + " is not read");
    // Checked even when a true-colour or grey image merely carries a map, because its entry size
    // is needed to skip it.
    if (mapType == 1 && h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32)
        return Refuse(reason, "TGA colour map entries of " + std::to_string(h.mapBits) +
                                  " bits are not read");
    // The first header byte is the length of an optional identification field lying before the
    // map.
    h.mapOffset = headerSize + data[0];
    // Entry sizes round up to whole bytes: 256 entries of 15 bits take 512 bytes.
    const size_t mapBytes = mapType ? size_t(h.mapLength) * ((h.mapBits + 7) / 8) : 0;
    h.pixelOffset = h.mapOffset + mapBytes;
    if (h.pixelOffset > size) return Refuse(reason, "TGA colour map is truncated");
    return true;
}

// A mapped image is described by its map entries, as its own depth says nothing about colour.
D3DFORMAT FormatOf(const Header& h)
{
    const uint32_t bits = h.mapped ? h.mapBits : h.bits;
    if (h.grey) return h.bits == 16 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (bits == 32) return D3DFMT_A8R8G8B8;
    if (bits == 15 || bits == 16)
        return bits == 16 && h.alphaBits ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    return D3DFMT_X8R8G8B8;
}

} // namespace

bool DecodeTga(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    Header h;
    if (!ReadHeader(data, size, h, reason)) return false;
    if (!AcceptHeader(h.width, h.height, FormatOf(h), D3DXIFF_TGA, limits, image, reason))
        return false;
    if (limits.headerOnly) return true;

    // the colour map as RGBA
    std::vector<uint32_t> map;
    if (h.mapped)
    {
        const size_t entryBytes = (h.mapBits + 7) / 8;
        // ReadHeader has checked that the whole map lies within the file, so these reads need no
        // test.
        for (uint32_t k = 0; k < h.mapLength; ++k)
            map.push_back(
                Colour(data + h.mapOffset + k * entryBytes, h.mapBits, false, h.alphaBits));
    }
    const size_t pixelBytes = (h.bits + 7) / 8;
    const uint64_t pixels = uint64_t(h.width) * h.height;
    // This cannot wrap, as pixelOffset is at most size. The test that follows comes before the
    // image is allocated, so a tiny file cannot claim a huge one: 1000 x 1000 run-length pixels of
    // 24 bits need at least 7813 packets of 4 bytes. It is only a lower bound, so the packet loop
    // still checks each packet.
    const size_t available = size - h.pixelOffset;
    // a packet of 1 + pixelBytes bytes gives at most 128 pixels
    if (h.runLength ? (pixels + 127) / 128 > available / (1 + pixelBytes)
                    : pixels > available / pixelBytes)
        return Refuse(reason, "TGA pixel data is truncated");

    RgbaImage top(h.width, h.height);
    // Here i counts pixels in file order, whatever the origin.
    auto store = [&](uint64_t i, const uint8_t* p)
    {
        uint32_t rgba;
        if (h.mapped)
        {
            // The subtraction is unsigned, so an index below mapFirst wraps to a huge value and
            // fails the same range test as one past the end; both give opaque black.
            const uint32_t index = (h.bits == 16 ? Read16(p) : p[0]) - h.mapFirst;
            rgba = index < map.size() ? map[index] : 0xFF000000u;
        }
        else
        {
            rgba = Colour(p, h.bits, h.grey, h.alphaBits);
        }
        const uint32_t fx = uint32_t(i % h.width), fy = uint32_t(i / h.width);
        // Rows are stored bottom-up unless topDown is set: in a 4 x 2 image, pixel 5 is column 1
        // of the second stored row and lands in row 0.
        uint8_t* out =
            top.At(h.rightToLeft ? h.width - 1 - fx : fx, h.topDown ? fy : h.height - 1 - fy);
        out[0] = uint8_t(rgba), out[1] = uint8_t(rgba >> 8), out[2] = uint8_t(rgba >> 16);
        out[3] = uint8_t(rgba >> 24);
    };

    const uint8_t* in = data + h.pixelOffset;
    const uint8_t* end = data + size;
    uint64_t i = 0;
    // Uncompressed data needs no bounds test here because its full length was checked above; i
    // then equals pixels and the packet loop is skipped.
    if (!h.runLength)
        for (; i < pixels; ++i, in += pixelBytes)
            store(i, in);
    // packets: a header byte, then one pixel repeated or a span of pixels; runs may cross rows
    while (i < pixels)
    {
        if (end - in < 1) return Refuse(reason, "TGA pixel data is truncated");
        // The low seven bits hold the count less one: 0x82 repeats one pixel 3 times.
        const uint32_t count = (in[0] & 127) + 1;
        const bool repeated = in[0] & 128;
        ++in;
        const size_t bytes = repeated ? pixelBytes : count * pixelBytes;
        if (size_t(end - in) < bytes) return Refuse(reason, "TGA pixel data is truncated");
        // The test on i cuts off a last packet that runs beyond the image, which would otherwise
        // write outside it.
        for (uint32_t k = 0; k < count && i < pixels; ++k, ++i)
            store(i, repeated ? in : in + k * pixelBytes);
        in += bytes;
    }
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
