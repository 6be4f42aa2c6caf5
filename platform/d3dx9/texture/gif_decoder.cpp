// GIF files through giflib: the first image, placed on the logical screen (or on its own
// extent when the screen is empty), with the transparent colour of its graphic control block.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/texture/image_formats.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace d3dx
{
namespace
{

// Turns an in-memory GIF into one RGBA level. giflib pulls its bytes through a callback that
// advances a cursor over the caller's buffer. Records are walked up to the first image descriptor,
// the size is accepted, a canvas is filled, and the image's lines are then painted over it. That
// order is fixed: the frame's position, size and colour table are known only after its descriptor
// is read, and the compressed lines follow it directly.
struct Input
{
    const uint8_t* data;
    // offset stays at or below size, so the subtraction in Read cannot wrap.
    size_t size, offset;
};

// Hands over at most what is left; a count below the one wanted is how giflib learns that the data
// has ended.
int Read(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* input = static_cast<Input*>(gif->UserData);
    const size_t n = std::min(size_t(wanted < 0 ? 0 : wanted), input->size - input->offset);
    std::memcpy(out, input->data + input->offset, n);
    input->offset += n;
    return int(n);
}

// Closing also frees the colour tables and image description, so references into them are good
// only while the handle lives.
struct GifCloser
{
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::string ReasonOf(int error)
{
    // giflib returns null for a code it has no text for, hence the fallback.
    const char* text = GifErrorString(error);
    return std::string("GIF: ") + (text ? text : "cannot be decoded");
}

// Reads records up to the first image's descriptor; the transparent index of the graphic
// control block before it, or -1.
bool FindFirstImage(GifFileType* gif, int& transparent, std::string& reason)
{
    transparent = -1;
    for (;;)
    {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return Refuse(reason, ReasonOf(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return Refuse(reason, "GIF has no image");
        if (type == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return Refuse(reason, ReasonOf(gif->Error));
            return true;
        }
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return Refuse(reason, ReasonOf(gif->Error));
        // An extension block starts with its own length byte, so the payload begins at block + 1.
        // A later control block before the image overrides an earlier one, and one without
        // transparency sets the index back to -1.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        // The remaining sub-blocks must be drained until giflib gives null, or the next record
        // would be read from the middle of this extension.
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return Refuse(reason, ReasonOf(gif->Error));
    }
}

} // namespace

bool DecodeGif(const uint8_t* data, size_t size, const ImageLimits& limits, SourceImage& image,
               std::string& reason)
{
    // Declared before the handle so that it outlives it: giflib keeps this address and reads
    // through it until closed.
    Input input{data, size, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> file(DGifOpen(&input, Read, &error));
    if (!file) return Refuse(reason, ReasonOf(error));
    GifFileType* gif = file.get();
    int transparent = -1;
    if (!FindFirstImage(gif, transparent, reason)) return false;

    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
        return Refuse(reason, "GIF image has no pixels");
    // With no screen size the canvas reaches the frame's far edges: Left 10 and Width 20 make it
    // 30 wide, with the frame still at column 10.
    const bool emptyScreen = gif->SWidth <= 0 || gif->SHeight <= 0;
    const uint32_t width = emptyScreen ? uint32_t(frame.Left + frame.Width) : uint32_t(gif->SWidth);
    const uint32_t height =
        emptyScreen ? uint32_t(frame.Top + frame.Height) : uint32_t(gif->SHeight);
    // This must pass before the canvas is allocated, since it bounds the width and height taken
    // from the file.
    if (!AcceptHeader(width, height, transparent >= 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8,
                      D3DXIFF_TGA, limits, image, reason))
        return false;
    if (limits.headerOnly) return true;
    // The frame's own table wins over the shared one; the background below is looked up in the
    // shared table regardless.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0)
        return Refuse(reason, "GIF has no colour table");

    // the screen in its background (transparent when the image has a transparent colour)
    RgbaImage top(width, height);
    uint32_t background = 0;
    if (transparent < 0 && gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount)
    {
        const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
        // Red sits in the low byte, so on a little-endian machine the copy below lays down R, G,
        // B, A: pure red is 0xFF0000FF, stored as FF 00 00 FF.
        background = c.Red | (uint32_t(c.Green) << 8) | (uint32_t(c.Blue) << 16) | 0xFF000000u;
    }
    else if (transparent < 0)
    {
        background = 0xFF000000u;
    }
    for (size_t i = 0; i < top.pixels.size(); i += 4)
        std::memcpy(&top.pixels[i], &background, 4);

    // the rows in stored order: four passes when interlaced
    static constexpr int passStart[] = {0, 4, 2, 1}, passStep[] = {8, 8, 4, 2};
    std::vector<GifPixelType> line(size_t(frame.Width));
    const int passes = frame.Interlace ? 4 : 1;
    // For an interlaced height of 10 the passes give rows 0 and 8, then 4, then 2 and 6, then 1,
    // 3, 5, 7 and 9.
    for (int pass = 0; pass < passes; ++pass)
        for (int row = frame.Interlace ? passStart[pass] : 0; row < frame.Height;
             row += frame.Interlace ? passStep[pass] : 1)
        {
            // Lines come from one sequential stream, so those below the canvas are still read and
            // only then dropped. An error here refuses the whole image.
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return Refuse(reason, ReasonOf(gif->Error));
            const uint32_t y = uint32_t(frame.Top + row);
            if (y >= height) continue;
            for (int x = 0; x < frame.Width && uint32_t(frame.Left + x) < width; ++x)
            {
                const int index = line[size_t(x)];
                // Skipping leaves the canvas pixel with alpha 0. Without a transparent colour the
                // value is -1, which no index equals.
                if (index == transparent) continue;
                uint8_t* out = top.At(uint32_t(frame.Left + x), y);
                if (index < map->ColorCount)
                {
                    const GifColorType& c = map->Colors[index];
                    out[0] = c.Red, out[1] = c.Green, out[2] = c.Blue;
                }
                else
                {
                    // An index past the end of the table becomes opaque black.
                    out[0] = out[1] = out[2] = 0;
                }
                out[3] = 255;
            }
        }
    image.levels.push_back(std::move(top));
    return true;
}

} // namespace d3dx
