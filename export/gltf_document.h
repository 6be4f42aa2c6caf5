// GltfDocument: a glTF 2.0 asset being assembled (one binary buffer, accessors, nodes, meshes,
// materials, images, skins, animations, lights) and written as .glb, or as .gltf with the buffer
// and the images in files beside it.
//
//   GltfDocument document;
//   const int positions = document.AddFloatAccessor(data, count, 3, GltfTarget::Vertices, true);
//   const int node = document.AddNode("root");
//   document.AddSceneRoot(node);
//   if (!document.Write("out.glb", &reason)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

enum class GltfTarget
{
    None,
    Vertices, // ARRAY_BUFFER
    Indices,  // ELEMENT_ARRAY_BUFFER
};

struct GltfNode
{
    std::string name;
    std::vector<int> children;
    int mesh = -1;
    int skin = -1;
    int light = -1;
    // Either a matrix (column-major) or translation, rotation (x, y, z, w) and scale.
    std::optional<std::vector<float>> matrix;
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float scale[3] = {1, 1, 1};
};

struct GltfImage
{
    std::vector<std::uint8_t> bytes;
    std::string mimeType; // image/png or image/jpeg
    std::string name;
};

class GltfDocument
{
public:
    // Accessors over new buffer views; min and max are written when asked (positions, times).
    int AddFloatAccessor(const float* values, size_t count, int components, GltfTarget target,
                         bool withBounds);
    // Triangle indices, as unsigned shorts when every index fits, else unsigned ints.
    int AddIndexAccessor(const std::vector<std::uint32_t>& indices);
    // Unsigned bytes or shorts (joints, normalised colours), four per element.
    int AddUnsignedAccessor(const std::vector<std::uint16_t>& values, bool asBytes, bool normalized,
                            GltfTarget target);
    // Matrices, 16 floats each.
    int AddMatrixAccessor(const std::vector<float>& values);

    int AddNode(const std::string& name);
    GltfNode& Node(int index) { return nodes[index]; }
    int NodeCount() const { return static_cast<int>(nodes.size()); }
    void AddSceneRoot(int node) { sceneRoots.push_back(node); }

    // The image once per name; returns its index.
    int AddImage(GltfImage image);
    // A texture of an image with the repeating, mip-mapped linear sampler.
    int AddTexture(int image);

    // Members written as they are: each is one JSON object of its array.
    int AddMesh(std::string json) { return Append(meshes, std::move(json)); }
    int AddMaterial(std::string json) { return Append(materials, std::move(json)); }
    int AddSkin(std::string json) { return Append(skins, std::move(json)); }
    int AddAnimation(std::string json) { return Append(animations, std::move(json)); }
    int AddLight(std::string json) { return Append(lights, std::move(json)); }
    void UseExtension(const std::string& name) { extensions.insert(name); }

    // The asset's "extras" of the asset object (JSON object text), or none.
    std::string assetExtras;

    // .glb when the path ends so (any case), else .gltf with PATH-STEM.bin and images beside;
    // false with a reason when a file cannot be written.
    bool Write(const std::string& path, std::string* reason) const;

    // The JSON text for a .glb (images in the buffer) or a .gltf (buffer and images by uri).
    std::string Json(bool binary, const std::string& bufferUri,
                     const std::vector<std::string>& imageUris) const;

private:
    static int Append(std::vector<std::string>& list, std::string json)
    {
        list.push_back(std::move(json));
        return static_cast<int>(list.size()) - 1;
    }
    // A buffer view of the bytes, 4-byte aligned; its index.
    int AddView(const void* data, size_t size, GltfTarget target);

    struct View
    {
        size_t offset, length;
        GltfTarget target;
    };
    // The buffer as written: the data's views, then for a .glb one view per image.
    struct Layout
    {
        std::vector<View> views;
        std::vector<int> imageViews;
        size_t bufferLength;
    };
    // The steps of Json.
    Layout LayOut(bool binary) const;
    std::string AssetJson() const; // the document opened: its asset and the extensions used
    std::string ScenesJson() const;
    void AppendImagesAndTextures(std::string& out, bool binary, const std::vector<int>& imageViews,
                                 const std::vector<std::string>& imageUris) const;
    static std::vector<std::string> ViewsJson(const std::vector<View>& allViews);
    void AppendLights(std::string& out) const;
    std::vector<std::uint8_t> buffer;
    std::vector<View> views;
    std::vector<std::string> accessors;
    std::vector<GltfNode> nodes;
    std::vector<int> sceneRoots;
    std::vector<GltfImage> images;
    std::vector<int> textures;
    std::vector<std::string> meshes, materials, skins, animations, lights;
    std::set<std::string> extensions;
};

// Whether a path ends in .glb, or in .gltf, without regard to case.
bool IsGlbPath(const std::string& path);
bool IsGltfPath(const std::string& path);

// Percent-encodes a relative file name for a uri.
std::string GltfUri(const std::string& fileName);
