// Direct3D materials as glTF materials, with their textures.
#include "export/material_export.h"

#include "json/json_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Builds glTF materials from Direct3D ones and remembers the results, so that equal requests give
// the same index. A request is first looked up by its key; on a miss the texture is resolved
// through a second cache by path, then the JSON is written and added to the document. Both caches
// hold indices into the one document the table was made for, so they are of no use with another.
float Unit(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int MaterialTable::TextureOf(const std::string& path)
{
    // Failures are remembered too: an unreadable path is found here as -1 and its file is not
    // tried again.
    const auto known = textures.find(path);
    if (known != textures.end()) return known->second;
    GltfImage image;
    int texture = -1;
    if (ReadGltfImage(path, image))
    {
        image.name = FileNameOf(path);
        texture = document.AddTexture(document.AddImage(std::move(image)));
    }
    textures[path] = texture;
    return texture;
}

int MaterialTable::Get(const D3DMATERIAL9& material, const std::string& texturePath, bool unlit)
{
    // The raw bytes give the map an ordering without comparing floats, and NaN matches itself.
    // Values that differ only in bits, such as 0 and -0, make separate materials.
    const std::string bits(reinterpret_cast<const char*>(&material), sizeof material);
    const auto key = std::make_tuple(bits, texturePath, unlit);
    const auto known = made.find(key);
    if (known != made.end()) return known->second;

    const int texture = texturePath.empty() ? -1 : TextureOf(texturePath);
    const float base[4] = {Unit(material.Diffuse.r), Unit(material.Diffuse.g),
                           Unit(material.Diffuse.b), Unit(material.Diffuse.a)};
    const float emissive[3] = {Unit(material.Emissive.r), Unit(material.Emissive.g),
                               Unit(material.Emissive.b)};
    // Keeping the power at zero or above holds the roughness within 0 to 1: power 0 gives 1, power
    // 30 gives sqrt(2 / 32) = 0.25.
    const float power = std::isfinite(material.Power) ? std::max(material.Power, 0.0f) : 0.0f;

    JsonWriter json;
    json.BeginObject();
    json.Key("pbrMetallicRoughness").BeginObject();
    json.Key("baseColorFactor").FloatArray(base, 4);
    if (texture >= 0)
        json.Key("baseColorTexture").BeginObject().Key("index").Int(texture).EndObject();
    json.Key("metallicFactor").Float(0.0f);
    json.Key("roughnessFactor").Float(std::sqrt(2.0f / (power + 2.0f)));
    json.EndObject();
    // Unlit materials show the base colour alone, so emission is left out for them.
    if (!unlit && (emissive[0] > 0 || emissive[1] > 0 || emissive[2] > 0))
        json.Key("emissiveFactor").FloatArray(emissive, 3);
    if (base[3] < 1.0f) json.Key("alphaMode").String("BLEND");
    if (unlit)
    {
        json.Key("extensions").BeginObject().Key("KHR_materials_unlit").BeginObject().EndObject();
        json.EndObject();
        document.UseExtension("KHR_materials_unlit");
    }
    json.EndObject();
    const int index = document.AddMaterial(json.Text());
    made[key] = index;
    return index;
}
