// Where each element of a flexible-vertex-format vertex lies: the one description of a vertex
// format that the device, the mesh operations and the skin information share.
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace d3d9
{

enum class PositionKind : unsigned char
{
    None,
    Xyz,         // object space, transformed by the pipeline (XYZ, XYZB1 .. XYZB5)
    Transformed, // XYZRHW: screen position and reciprocal of w
    Homogeneous  // XYZW: four floats, not drawn by the fixed pipeline
};

// Offsets are in bytes from the start of the vertex, -1 where the format has no such element.
struct FvfLayout
{
    PositionKind position = PositionKind::None;
    UINT stride = 0;
    int positionOffset = -1;
    int positionFloats = 0; // 3, or 4 for XYZRHW and XYZW
    int blendOffset = -1;   // the blend values after the position: the weights, then the indices
    int blendCount = 0;     // 32-bit blend values, the packed indices included
    int weightsOffset = -1;
    int weightCount = 0;    // float blend weights
    int indicesOffset = -1; // four byte matrix indices (LASTBETA_UBYTE4 or LASTBETA_D3DCOLOR)
    int normalOffset = -1;
    int pointSizeOffset = -1;
    int diffuseOffset = -1;
    int specularOffset = -1;
    int texCount = 0; // at most 8
    int texOffset[8] = {};
    int texSize[8] = {}; // floats per set
};

// The layout of any format, also one without a position; more than eight texture coordinate
// sets count as eight.
FvfLayout DescribeFvf(DWORD fvf);

// Decodes a format the device draws; false for a format without a position, XYZW, or more than
// eight texture coordinate sets.
bool DecodeFvf(DWORD fvf, FvfLayout* layout);

} // namespace d3d9
