// A small glTF 2.0 reader for the export tests: a .glb file's JSON and binary chunk, accessors
// as floats or indices, and the pose of every node at a time of an animation (LINEAR samplers,
// rotations by spherical interpolation), with the skinned positions of each mesh node.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gltf_test
{

using Vec3 = std::array<float, 3>;
using Mat4 = std::array<float, 16>; // column-major, column vectors

struct GltfAsset
{
    nlohmann::json json;
    std::vector<std::uint8_t> bin;

    // Every component of an accessor as a float (normalised integers scaled to [0, 1]).
    std::vector<float> Floats(int accessor) const;
    // An accessor of whole numbers (indices, joints).
    std::vector<std::uint32_t> Integers(int accessor) const;
    // Rewrites an accessor's floats in place (same count).
    void SetFloats(int accessor, const std::vector<float>& values);
};

// False with a reason when the file is no .glb this reader understands.
bool ReadGlb(const std::string& path, GltfAsset& asset, std::string* reason);

// The world matrix of every node with the animation (or none for -1) at time seconds.
std::vector<Mat4> WorldMatrices(const GltfAsset& asset, int animation, float seconds);

// The positions of one primitive of a mesh node in world space, skinned when the node has a
// skin.
std::vector<Vec3> PosedPositions(const GltfAsset& asset, const std::vector<Mat4>& world, int node,
                                 int primitive);

// The length of an animation: its largest input time.
float Duration(const GltfAsset& asset, int animation);

} // namespace gltf_test
