// Morlith's own pose of a model, for comparison with an export: the model loaded with Software
// skinning, one animation set played to a time, drawn once on a recording device, and the
// posed (skinned) vertices of every mesh container read back in right-handed space.
#pragma once

#include "export/mesh_export.h"
#include "tests/export/gltf_asset.h"

#include <string>
#include <vector>

namespace gltf_test
{

struct PosedContainer
{
    MeshArrays arrays;           // as the exporter reads the container
    std::vector<Vec3> positions; // posed, z negated
    unsigned bones = 0;          // 0 for a plain mesh
};

struct MorlithPose
{
    bool loaded = false;
    std::vector<PosedContainer> containers; // frames depth first, the exporter's order
    unsigned animationSets = 0;
    std::vector<double> periods;
    std::vector<std::string> setNames;
};

// The pose of set `set` (none for -1) at `seconds`.
MorlithPose PoseOfModel(const std::string& path, int set, double seconds);

} // namespace gltf_test
