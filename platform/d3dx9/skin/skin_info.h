// Shared pieces of the skin information: the per-vertex influence table the conversions and
// software skinning use.
#pragma once

#include "platform/d3dx9/d3dx9skin.h"

#include <cstdint>
#include <vector>

namespace d3dx
{

// The largest number of bones one vertex blends in the converted meshes (UBYTE4 indices).
inline constexpr DWORD MaxBlendInfluences = 4;
// The largest number of matrices one bone combination of a non-indexed mesh blends.
inline constexpr DWORD MaxBlendMatrices = 4;

struct Influence
{
    DWORD bone;
    float weight;
};

// Influences per vertex, strongest first; vertex v has entries [starts[v], starts[v + 1]).
struct VertexInfluences
{
    std::vector<std::uint32_t> starts;
    std::vector<Influence> entries;

    DWORD Count(DWORD v) const { return starts[v + 1] - starts[v]; }
    const Influence* Of(DWORD v) const { return entries.data() + starts[v]; }
};

// Builds the table from a skin information into an existing table, whose storage is reused
// where it is large enough; weights of 0 are not influences.
void GatherInfluences(ID3DXSkinInfo* skin, VertexInfluences& table);

} // namespace d3dx
