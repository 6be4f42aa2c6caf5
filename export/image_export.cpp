// Image files as glTF image bytes: PNG and JPEG kept as they are, other formats turned into PNG.
#include "export/material_export.h"

#include "platform/d3dx9/texture/texture_image.h"
#include "platform/host/whole_file.h"

#include <stb/stb_image_write.h>

#include <cstring>

namespace
{

bool StartsWith(const host::FileContents& bytes, const char* signature, size_t size)
{
    return bytes.size() >= size && std::memcmp(bytes.data(), signature, size) == 0;
}

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool ReadGltfImage(const std::string& path, GltfImage& image)
{
    host::FileContents bytes;
    if (!host::ReadWholeFile(path.c_str(), bytes)) return false;
    // Only an image the viewer can decode is written, so no reader meets a broken one.
    d3dx::SourceImage decoded;
    std::string reason;
    if (!d3dx::DecodeImage(bytes.data(), bytes.size(), d3dx::ImageLimits{}, decoded, reason) ||
        decoded.levels.empty())
        return false;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8) || StartsWith(bytes, "\xFF\xD8\xFF", 3))
    {
        image.mimeType = bytes.data()[0] == 0x89 ? "image/png" : "image/jpeg";
        image.bytes.assign(bytes.data(), bytes.data() + bytes.size());
        return true;
    }
    const d3dx::RgbaImage& top = decoded.levels[0];
    if (top.width == 0 || top.height == 0) return false;
    image.bytes.clear();
    if (!stbi_write_png_to_func(AppendBytes, &image.bytes, int(top.width), int(top.height), 4,
                                top.pixels.data(), int(top.width * 4)))
        return false;
    image.mimeType = "image/png";
    return true;
}
