// Direct3D materials and their textures as glTF metallic-roughness materials, each distinct
// pair written once: diffuse to baseColorFactor (its alpha below one blends), emissive to
// emissiveFactor, a roughness from the specular power (sqrt(2 / (power + 2)), the Blinn-Phong
// to microfacet match), metallic 0, the texture as baseColorTexture. Ambient and specular colour
// have no glTF counterpart.
#pragma once

#include "export/gltf_document.h"
#include "platform/d3d9/d3d9_types.h"

#include <map>
#include <string>
#include <tuple>

class MaterialTable
{
public:
    explicit MaterialTable(GltfDocument& document) : document(document) {}

    // The material of a Direct3D material with the image file at texturePath (none for empty or
    // an image that cannot be read); unlit ones use KHR_materials_unlit.
    int Get(const D3DMATERIAL9& material, const std::string& texturePath, bool unlit = false);

private:
    int TextureOf(const std::string& path);

    GltfDocument& document;
    std::map<std::string, int> textures; // path to texture, -1 for an unreadable image
    std::map<std::tuple<std::string, std::string, bool>, int> made;
};

// The bytes of an image file as glTF takes them: PNG and JPEG as they are, every other format
// the viewer reads decoded and written as PNG. False when the file cannot be read or decoded.
bool ReadGltfImage(const std::string& path, GltfImage& image);
