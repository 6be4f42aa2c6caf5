// Where each element of a flexible-vertex-format vertex lies.
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace d3d9gl
{

enum class PositionKind : unsigned char
{
    None,
    Xyz,        // object space, transformed by the pipeline
    Transformed // XYZRHW: screen position and reciprocal of w
};

struct FvfLayout
{
    PositionKind position = PositionKind::None;
    UINT stride = 0;
    int positionOffset = -1;
    int weightsOffset = -1;
    int weightCount = 0;    // float blend weights
    int indicesOffset = -1; // four byte matrix indices (LASTBETA_UBYTE4 or LASTBETA_D3DCOLOR)
    int normalOffset = -1;
    int pointSizeOffset = -1;
    int diffuseOffset = -1;
    int specularOffset = -1;
    int texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {};
};

// Decodes a format; false for a format with no position or an impossible layout.
bool DecodeFvf(DWORD fvf, FvfLayout* layout);

} // namespace d3d9gl
