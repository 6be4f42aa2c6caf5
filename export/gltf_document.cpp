// Writing the assembled glTF asset: the JSON text, the GLB container, or .gltf with its files.
#include "export/gltf_document.h"

#include "json/json_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{

// glTF's component types, buffer view targets, sampler filters and wrap mode (OpenGL's values).
constexpr int kFloat = 5126, kUnsignedByte = 5121, kUnsignedShort = 5123, kUnsignedInt = 5125;
// The vertex and index targets for buffer views; ViewsJson writes no target at all for
// GltfTarget::None.
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kLinear = 9729, kLinearMipmapLinear = 9987, kRepeat = 10497;

// Covers the counts the accessors use, 1 to 4 and 16. Anything outside 1 to 4 comes out as MAT4,
// so a matrix is asked for with 16.
const char* TypeOf(int components)
{
    switch (components)
    {
    case 1:
        return "SCALAR";
    case 2:
        return "VEC2";
    case 3:
        return "VEC3";
    case 4:
        return "VEC4";
    default:
        return "MAT4";
    }
}

// Describes one accessor that starts at the first byte of its view, so no byteOffset is written.
// The bounds appear only when both pointers are given, and each must then hold `components`
// floats.
std::string AccessorJson(int view, int componentType, size_t count, int components, bool normalized,
                         const float* min, const float* max)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("bufferView").Int(view);
    json.Key("componentType").Int(componentType);
    // False is glTF's default, so the member is left out then.
    if (normalized) json.Key("normalized").Bool(true);
    json.Key("count").UInt(count);
    json.Key("type").String(TypeOf(components));
    if (min && max)
    {
        json.Key("min").FloatArray(min, components);
        json.Key("max").FloatArray(max, components);
    }
    json.EndObject();
    return json.Text();
}

// Grows the bytes to the next multiple of 4: 5 bytes gain 3, while 8 or 0 bytes gain none.
void Pad(std::vector<std::uint8_t>& bytes, std::uint8_t with)
{
    while (bytes.size() % 4)
        bytes.push_back(with);
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Lowest byte first, as GLB requires, whatever the host's byte order: 0x46546C67 becomes 67 6C
    // 54 46, which reads "glTF".
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Drops the folder and the last extension only: "out/ship.v2.gltf" gives "ship.v2". A name without
// a dot is returned whole.
std::string StemOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Keeps the trailing slash so that a file name can be appended directly. A path without a slash
// gives an empty folder, which leaves the name relative to the current directory.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string* reason)
{
    // Binary mode, since text mode on Windows would expand each newline byte and corrupt the
    // lengths stored in the file.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        *reason = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here after a
    // successful fwrite. The file is closed even when the write fell short.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        *reason = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Appends one named array to an object that is already open. The comma comes first, so `out` must
// already hold a member; Json starts with "asset" for that reason.
void Members(std::string& out, const char* key, const std::vector<std::string>& list)
{
    // glTF does not allow empty top-level arrays, so an empty list leaves out the whole member.
    if (list.empty()) return;
    out += ",";
    out += JsonQuote(key);
    out += ":[";
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (i) out += ',';
        out += list[i];
    }
    out += ']';
}

// Writes only what differs from glTF's defaults. The mesh, skin and light indices use -1 for none,
// because 0 is a valid index.
std::string NodeJson(const GltfNode& node)
{
    JsonWriter json;
    json.BeginObject();
    if (!node.name.empty()) json.Key("name").String(node.name);
    if (!node.children.empty())
    {
        json.Key("children").BeginArray();
        for (int child : node.children)
            json.Int(child);
        json.EndArray();
    }
    if (node.mesh >= 0) json.Key("mesh").Int(node.mesh);
    if (node.skin >= 0) json.Key("skin").Int(node.skin);
    if (node.matrix)
        json.Key("matrix").FloatArray(node.matrix->data(), 16);
    else
    {
        // A node may hold a matrix or the three parts, not both, so the parts are looked at only
        // without a matrix. The comparison is of bytes: -0.0 counts as different from 0 and is
        // written out, which does not change the transform.
        const float identityT[3] = {0, 0, 0}, identityR[4] = {0, 0, 0, 1}, identityS[3] = {1, 1, 1};
        if (std::memcmp(node.translation, identityT, sizeof identityT))
            json.Key("translation").FloatArray(node.translation, 3);
        if (std::memcmp(node.rotation, identityR, sizeof identityR))
            json.Key("rotation").FloatArray(node.rotation, 4);
        if (std::memcmp(node.scale, identityS, sizeof identityS))
            json.Key("scale").FloatArray(node.scale, 3);
    }
    if (node.light >= 0)
    {
        // The node only refers to a light by index; the light itself stands in the list
        // AppendLights writes at the top level.
        json.Key("extensions").BeginObject().Key("KHR_lights_punctual").BeginObject();
        json.Key("light").Int(node.light);
        json.EndObject().EndObject();
    }
    json.EndObject();
    return json.Text();
}

} // namespace

namespace
{
// The suffix must be given in lower case, since only the text is lowered.
bool EndsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // A path that is nothing but the suffix, such as ".glb", has no stem and does not match.
    if (text.size() <= n) return false;
    // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    return true;
}
} // namespace

bool IsGlbPath(const std::string& path)
{
    return EndsWithIgnoringCase(path, ".glb");
}

bool IsGltfPath(const std::string& path)
{
    return EndsWithIgnoringCase(path, ".gltf");
}

// Works byte by byte, so a UTF-8 character becomes several escapes and a space becomes %20. A
// slash is escaped too, as %2F, so pass a bare file name and not a path.
std::string GltfUri(const std::string& fileName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : fileName)
    {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int GltfDocument::AddView(const void* data, size_t size, GltfTarget target)
{
    // Padding goes before the data, not after it, so that the view starts on a multiple of 4 as
    // floats and unsigned ints need. With 6 bytes in the buffer, the next view starts at 8. The
    // buffer itself may therefore end unaligned.
    Pad(buffer, 0);
    const size_t offset = buffer.size();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer.insert(buffer.end(), bytes, bytes + size);
    views.push_back({offset, size, target});
    return static_cast<int>(views.size()) - 1;
}

// `values` holds count * components floats, packed element after element. The bounds arrays have
// room for 16 components, the most an accessor type has.
int GltfDocument::AddFloatAccessor(const float* values, size_t count, int components,
                                   GltfTarget target, bool withBounds)
{
    const int view = AddView(values, count * components * sizeof(float), target);
    float min[16], max[16];
    for (int c = 0; c < components; ++c)
    {
        // Starting from the opposite extremes lets the first value replace both.
        min[c] = std::numeric_limits<float>::max();
        max[c] = std::numeric_limits<float>::lowest();
    }
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < components; ++c)
        {
            min[c] = std::min(min[c], values[i * components + c]);
            max[c] = std::max(max[c], values[i * components + c]);
        }
    // With no elements the extremes were never replaced, so no bounds are written.
    const bool bounds = withBounds && count > 0;
    accessors.push_back(AccessorJson(view, kFloat, count, components, false, bounds ? min : nullptr,
                                     bounds ? max : nullptr));
    return static_cast<int>(accessors.size()) - 1;
}

int GltfDocument::AddIndexAccessor(const std::vector<std::uint32_t>& indices)
{
    // The largest index decides the width for the whole list: 65534 still fits shorts, while 65535
    // moves every index to four bytes. An empty list counts as 0 and takes the short form.
    const std::uint32_t largest =
        indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    int view;
    int type;
    // 65535 is the primitive-restart value of unsigned shorts, never an index.
    if (largest < 65535)
    {
        // Nothing is lost in the narrowing, as every index is below 65535 here.
        std::vector<std::uint16_t> shorts(indices.begin(), indices.end());
        view = AddView(shorts.data(), shorts.size() * 2, GltfTarget::Indices);
        type = kUnsignedShort;
    }
    else
    {
        view = AddView(indices.data(), indices.size() * 4, GltfTarget::Indices);
        type = kUnsignedInt;
    }
    accessors.push_back(AccessorJson(view, type, indices.size(), 1, false, nullptr, nullptr));
    return static_cast<int>(accessors.size()) - 1;
}

int GltfDocument::AddUnsignedAccessor(const std::vector<std::uint16_t>& values, bool asBytes,
                                      bool normalized, GltfTarget target)
{
    int view;
    if (asBytes)
    {
        // Each value keeps only its low eight bits, so the caller asks for bytes only when all
        // values are at most 255.
        std::vector<std::uint8_t> bytes(values.begin(), values.end());
        view = AddView(bytes.data(), bytes.size(), target);
    }
    else
        view = AddView(values.data(), values.size() * 2, target);
    // The count is of elements, not values: 12 values make 3 VEC4 elements.
    accessors.push_back(AccessorJson(view, asBytes ? kUnsignedByte : kUnsignedShort,
                                     values.size() / 4, 4, normalized, nullptr, nullptr));
    return static_cast<int>(accessors.size()) - 1;
}

int GltfDocument::AddMatrixAccessor(const std::vector<float>& values)
{
    const int view = AddView(values.data(), values.size() * sizeof(float), GltfTarget::None);
    // 32 floats make a count of 2; the 16 components select MAT4.
    accessors.push_back(
        AccessorJson(view, kFloat, values.size() / 16, 16, false, nullptr, nullptr));
    return static_cast<int>(accessors.size()) - 1;
}

// The index stays valid, as nodes are only appended. A reference from Node does not: adding
// another node may move the vector's storage.
int GltfDocument::AddNode(const std::string& name)
{
    nodes.push_back(GltfNode{});
    nodes.back().name = name;
    return static_cast<int>(nodes.size()) - 1;
}

// The name alone identifies an image. When it is already listed, the new bytes are dropped and the
// first image's index is returned.
int GltfDocument::AddImage(GltfImage image)
{
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].name == image.name) return static_cast<int>(i);
    images.push_back(std::move(image));
    return static_cast<int>(images.size()) - 1;
}

// One texture per image is enough, because all textures share the same sampler.
int GltfDocument::AddTexture(int image)
{
    for (size_t i = 0; i < textures.size(); ++i)
        if (textures[i] == image) return static_cast<int>(i);
    textures.push_back(image);
    return static_cast<int>(textures.size()) - 1;
}

std::string GltfDocument::Json(bool binary, const std::string& bufferUri,
                               const std::vector<std::string>& imageUris) const
{
    // The layout comes first because the images need their view numbers and "buffers" the final
    // length, both before those parts are written.
    const Layout layout = LayOut(binary);
    std::string out = AssetJson();
    out += ",\"scene\":0,\"scenes\":" + ScenesJson();
    std::vector<std::string> nodeJson;
    for (const GltfNode& node : nodes)
        nodeJson.push_back(NodeJson(node));
    Members(out, "nodes", nodeJson);
    Members(out, "meshes", meshes);
    Members(out, "materials", materials);
    Members(out, "skins", skins);
    Members(out, "animations", animations);
    AppendImagesAndTextures(out, binary, layout.imageViews, imageUris);
    Members(out, "accessors", accessors);
    Members(out, "bufferViews", ViewsJson(layout.views));
    // A document without data or embedded images has no buffer, and Write then makes no .bin file
    // or BIN chunk either.
    if (layout.bufferLength > 0)
    {
        JsonWriter json;
        json.BeginArray().BeginObject();
        json.Key("byteLength").UInt(layout.bufferLength);
        // In a .glb the buffer has no uri, which is how a reader knows to take the BIN chunk.
        if (!binary) json.Key("uri").String(bufferUri);
        json.EndObject().EndArray();
        out += ",\"buffers\":" + json.Text();
    }
    AppendLights(out);
    // Closes the object that AssetJson opened.
    out += '}';
    return out;
}

// Write places the image bytes by the same rule, so the two must change together. With 10 bytes of
// data and images of 5 and 7 bytes, the images start at 12 and 20 and the length is 27.
GltfDocument::Layout GltfDocument::LayOut(bool binary) const
{
    // For a .glb, each image is one more view after the data, in the same buffer.
    Layout layout{views, {}, buffer.size()};
    if (!binary) return layout;
    for (const GltfImage& image : images)
    {
        // Rounds up to a multiple of 4, as Pad does: 10 becomes 12.
        layout.bufferLength = (layout.bufferLength + 3) / 4 * 4;
        layout.views.push_back({layout.bufferLength, image.bytes.size(), GltfTarget::None});
        layout.imageViews.push_back(static_cast<int>(layout.views.size()) - 1);
        layout.bufferLength += image.bytes.size();
    }
    return layout;
}

// Returns an object left open, so that Json can append further members to it.
std::string GltfDocument::AssetJson() const
{
    JsonWriter head;
    head.BeginObject();
    head.Key("generator").String("Morlith");
    head.Key("version").String("2.0");
    head.EndObject();
    std::string out = "{\"asset\":" + head.Text();
    // The last character is still the closing brace of the asset object, and the extras go in
    // before it. This must happen before anything else is appended.
    if (!assetExtras.empty()) out.insert(out.size() - 1, ",\"extras\":" + assetExtras);
    // The set gives each name once and in sorted order, so the output does not depend on the order
    // of the UseExtension calls.
    if (!extensions.empty())
    {
        JsonWriter list;
        list.BeginArray();
        for (const std::string& name : extensions)
            list.String(name);
        list.EndArray();
        out += ",\"extensionsUsed\":" + list.Text();
    }
    return out;
}

std::string GltfDocument::ScenesJson() const
{
    JsonWriter scene;
    scene.BeginArray().BeginObject().Key("nodes").BeginArray();
    for (int root : sceneRoots)
        scene.Int(root);
    scene.EndArray().EndObject().EndArray();
    return scene.Text();
}

// Both lists run parallel to `images`: a .glb needs one view per image, a .gltf one uri per image.
// The list for the other form is not read.
void GltfDocument::AppendImagesAndTextures(std::string& out, bool binary,
                                           const std::vector<int>& imageViews,
                                           const std::vector<std::string>& imageUris) const
{
    std::vector<std::string> imageJson, textureJson;
    for (size_t i = 0; i < images.size(); ++i)
    {
        JsonWriter json;
        json.BeginObject();
        if (!images[i].name.empty()) json.Key("name").String(images[i].name);
        if (binary)
        {
            json.Key("bufferView").Int(imageViews[i]);
            json.Key("mimeType").String(images[i].mimeType);
        }
        else
            json.Key("uri").String(imageUris[i]);
        json.EndObject();
        imageJson.push_back(json.Text());
    }
    for (int image : textures)
        textureJson.push_back("{\"sampler\":0,\"source\":" + std::to_string(image) + "}");
    Members(out, "images", imageJson);
    Members(out, "textures", textureJson);
    // Direct3D's default addressing repeats; the viewer filters linearly between mip levels.
    if (!textures.empty())
    {
        // The single sampler is number 0, which each texture above names.
        JsonWriter sampler;
        sampler.BeginArray().BeginObject();
        sampler.Key("magFilter").Int(kLinear).Key("minFilter").Int(kLinearMipmapLinear);
        sampler.Key("wrapS").Int(kRepeat).Key("wrapT").Int(kRepeat);
        sampler.EndObject().EndArray();
        out += ",\"samplers\":" + sampler.Text();
    }
}

std::vector<std::string> GltfDocument::ViewsJson(const std::vector<View>& allViews)
{
    std::vector<std::string> viewJson;
    for (const View& view : allViews)
    {
        JsonWriter json;
        json.BeginObject();
        json.Key("buffer").Int(0);
        // An offset of 0 is glTF's default and is left out.
        if (view.offset) json.Key("byteOffset").UInt(view.offset);
        json.Key("byteLength").UInt(view.length);
        // Matrices and images are neither vertex nor index data, so their views carry no target.
        if (view.target == GltfTarget::Vertices) json.Key("target").Int(kArrayBuffer);
        if (view.target == GltfTarget::Indices) json.Key("target").Int(kElementArrayBuffer);
        json.EndObject();
        viewJson.push_back(json.Text());
    }
    return viewJson;
}

void GltfDocument::AppendLights(std::string& out) const
{
    // AddLight does not register the extension; KHR_lights_punctual appears in "extensionsUsed"
    // only when UseExtension was called with it.
    if (lights.empty()) return;
    out += ",\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[";
    for (size_t i = 0; i < lights.size(); ++i)
        out += (i ? "," : "") + lights[i];
    out += "]}}";
}

bool GltfDocument::Write(const std::string& path, std::string* reason) const
{
    if (IsGlbPath(path))
    {
        std::vector<std::uint8_t> json;
        // The uris are not used in the binary form, as the buffer and images travel inside the
        // file.
        const std::string text = Json(true, "", {});
        json.assign(text.begin(), text.end());
        // GLB chunks must end on a multiple of 4. JSON is filled with spaces, which a parser
        // skips, and binary data with zeros.
        Pad(json, ' ');
        std::vector<std::uint8_t> bin = buffer;
        for (const GltfImage& image : images)
        {
            // Padding before each image puts its bytes at the offset LayOut gave its view.
            Pad(bin, 0);
            bin.insert(bin.end(), image.bytes.begin(), image.bytes.end());
        }
        // The chunk may now be up to 3 bytes longer than the buffer's byteLength, which GLB
        // allows.
        Pad(bin, 0);

        std::vector<std::uint8_t> out;
        // 12 bytes of file header, then 8 bytes of length and type before each chunk. With 100
        // bytes of JSON and 40 of data that is 12 + 8 + 100 + 8 + 40 = 168.
        const size_t total = 12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size());
        // The lengths are stored in 32 bits, so this check must come before the casts below.
        if (total > std::numeric_limits<std::uint32_t>::max())
        {
            *reason = "the model is too large for a .glb file (4 GiB)";
            return false;
        }
        out.reserve(total);
        PutU32(out, 0x46546C67); // "glTF"
        // The container version, then the length of the whole file including this header.
        PutU32(out, 2);
        PutU32(out, static_cast<std::uint32_t>(total));
        PutU32(out, static_cast<std::uint32_t>(json.size()));
        PutU32(out, 0x4E4F534A); // "JSON"
        out.insert(out.end(), json.begin(), json.end());
        if (!bin.empty())
        {
            PutU32(out, static_cast<std::uint32_t>(bin.size()));
            PutU32(out, 0x004E4942); // "BIN"
            out.insert(out.end(), bin.begin(), bin.end());
        }
        return WriteFile(path, out.data(), out.size(), reason);
    }

    // .gltf: STEM.bin and STEM_N.png / .jpg beside the JSON file.
    const std::string folder = FolderOf(path), stem = StemOf(path);
    const std::string bufferName = stem + ".bin";
    std::vector<std::string> imageUris;
    for (size_t i = 0; i < images.size(); ++i)
    {
        // The index keeps the names apart whatever the images are called: "out/ship.gltf" gives
        // ship_0.png, ship_1.jpg and so on.
        const std::string name =
            stem + "_" + std::to_string(i) + (images[i].mimeType == "image/jpeg" ? ".jpg" : ".png");
        if (!WriteFile(folder + name, images[i].bytes.data(), images[i].bytes.size(), reason))
            return false;
        // The file on disk keeps its plain name; only the reference in the JSON is encoded, and
        // without the folder, because uris are relative to the .gltf file.
        imageUris.push_back(GltfUri(name));
    }
    if (!buffer.empty() && !WriteFile(folder + bufferName, buffer.data(), buffer.size(), reason))
        return false;
    // The JSON goes last, so it is not written when a file it refers to has failed.
    const std::string text = Json(false, GltfUri(bufferName), imageUris);
    return WriteFile(path, text.data(), text.size(), reason);
}
