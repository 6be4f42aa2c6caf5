#include "platform/d3d9/fvf_layout.h"

namespace d3d9gl
{

bool DecodeFvf(DWORD fvf, FvfLayout* layout)
{
    FvfLayout result;
    UINT offset = 0;
    int betas = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        result.position = PositionKind::Xyz;
        break;
    case D3DFVF_XYZRHW:
        result.position = PositionKind::Transformed;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        result.position = PositionKind::Xyz;
        betas = int(((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
        break;
    default:
        return false;
    }
    result.positionOffset = 0;
    offset = result.position == PositionKind::Transformed ? 16 : 12;

    // Blend weights, the last of which may carry four matrix indices.
    if (betas > 0)
    {
        bool lastIsIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
        result.weightCount = lastIsIndices ? betas - 1 : betas;
        if (result.weightCount > 0) result.weightsOffset = int(offset);
        offset += UINT(result.weightCount) * 4;
        if (lastIsIndices)
        {
            result.indicesOffset = int(offset);
            offset += 4;
        }
    }
    if (fvf & D3DFVF_NORMAL)
    {
        result.normalOffset = int(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE)
    {
        result.pointSizeOffset = int(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE)
    {
        result.diffuseOffset = int(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
    {
        result.specularOffset = int(offset);
        offset += 4;
    }
    result.texCount = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (result.texCount > 8) return false;
    for (int set = 0; set < result.texCount; ++set)
    {
        // Size codes: 0 two floats, 1 three, 2 four, 3 one.
        static const int kSizes[4] = {2, 3, 4, 1};
        int size = kSizes[(fvf >> (16 + set * 2)) & 3];
        result.texOffset[set] = int(offset);
        result.texSize[set] = size;
        offset += UINT(size) * 4;
    }
    result.stride = offset;
    *layout = result;
    return true;
}

} // namespace d3d9gl
