// PNG files through libspng: every colour type and bit depth, interlaced or not, transparency
// from alpha or tRNS, decoded to 8-bit RGBA. Chunk sizes are bounded before anything is kept.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <spng.h>

#include <memory>

namespace d3dx
{
namespace
{

// Largest chunk, and all ancillary chunks together, a file may make the decoder keep.
constexpr size_t maxChunkBytes = 16u << 20;
constexpr size_t maxChunkCacheBytes = 64u << 20;

struct ContextFreer
{
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

std::string ReasonOf(int error)
{
    return std::string("PNG: ") + spng_strerror(error);
}

} // namespace

bool DecodePng(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    std::unique_ptr<spng_ctx, ContextFreer> context(spng_ctx_new(0));
    if (!context) return Refuse(reason, "PNG decoder cannot start");
    spng_ctx* png = context.get();
    spng_set_chunk_limits(png, maxChunkBytes, maxChunkCacheBytes);
    int error = spng_set_png_buffer(png, data, size);
    spng_ihdr header{};
    if (!error) error = spng_get_ihdr(png, &header);
    if (error) return Refuse(reason, ReasonOf(error));
    spng_trns transparency{};
    const bool hasAlpha = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                          header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                          spng_get_trns(png, &transparency) == 0;
    if (!AcceptHeader(header.width, header.height, hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                      D3DXIFF_PNG, limits, image, reason))
        return false;
    if (limits.headerOnly) return true;

    RgbaImage top(header.width, header.height);
    error = spng_decode_image(png, top.pixels.data(), top.pixels.size(), SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS);
    if (error) return Refuse(reason, ReasonOf(error));
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
