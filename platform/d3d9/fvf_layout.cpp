/*
 * Turns the bit flags of a Direct3D 9 vertex format into byte offsets. DescribeFvf walks the
 * elements in the order they take in memory, with a running offset that ends up as the stride.
 * DecodeFvf runs it and then turns down formats that are not to be drawn. Neither keeps state
 * between calls.
 */
#include "platform/d3d9/fvf_layout.h"

namespace d3d9
{

FvfLayout DescribeFvf(DWORD fvf)
{
    FvfLayout result;
    int offset = 0;
    int betas = 0;
    switch (fvf & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZ:
        result.position = PositionKind::Xyz;
        break;
    case D3DFVF_XYZRHW:
        result.position = PositionKind::Transformed;
        break;
    case D3DFVF_XYZW:
        result.position = PositionKind::Homogeneous;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // XYZB1 .. XYZB5 go up in steps of two from XYZRHW
        result.position = PositionKind::Xyz;
        // XYZRHW is 4 and XYZB3 is 10, so XYZB3 gives (10 - 4) / 2 = 3 blend values.
        betas = int(((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZRHW) / 2);
        break;
    default:
        break;
    }
    if (result.position != PositionKind::None)
    {
        result.positionOffset = 0;
        result.positionFloats = result.position == PositionKind::Xyz ? 3 : 4;
        offset = result.positionFloats * 4;
    }

    // Blend weights, the last of which may carry four matrix indices.
    if (betas > 0)
    {
        const bool lastIsIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
        result.blendOffset = offset;
        result.blendCount = betas;
        // XYZB4 with packed indices has three weights at 12 and the indices at 24. XYZB1 with
        // indices has no weight, so weightsOffset stays -1.
        result.weightCount = lastIsIndices ? betas - 1 : betas;
        if (result.weightCount > 0) result.weightsOffset = offset;
        offset += result.weightCount * 4;
        if (lastIsIndices)
        {
            result.indicesOffset = offset;
            offset += 4;
        }
    }

    // the optional elements in their fixed order
    auto place = [&](DWORD bit, int& elementOffset, int bytes)
    {
        if (!(fvf & bit)) return;
        elementOffset = offset;
        offset += bytes;
    };
    place(D3DFVF_NORMAL, result.normalOffset, 12);
    place(D3DFVF_PSIZE, result.pointSizeOffset, 4);
    place(D3DFVF_DIFFUSE, result.diffuseOffset, 4);
    place(D3DFVF_SPECULAR, result.specularOffset, 4);

    // Size codes: 0 two floats, 1 three, 2 four, 3 one.
    const int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field can hold up to 15. The cap keeps the array indices and the shift below, at
    // most 30 for set 7, in range.
    result.texCount = sets > 8 ? 8 : sets;
    for (int set = 0; set < result.texCount; ++set)
    {
        static constexpr int kSizes[4] = {2, 3, 4, 1};
        result.texOffset[set] = offset;
        result.texSize[set] = kSizes[(fvf >> (16 + set * 2)) & 3];
        offset += result.texSize[set] * 4;
    }
    result.stride = UINT(offset);
    return result;
}

bool DecodeFvf(DWORD fvf, FvfLayout* layout)
{
    const FvfLayout result = DescribeFvf(fvf);
    if (result.position != PositionKind::Xyz && result.position != PositionKind::Transformed)
        return false;
    // The raw count is tested because texCount is already capped at 8. On failure *layout is left
    // as it was.
    if (((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8) return false;
    *layout = result;
    return true;
}

} // namespace d3d9
