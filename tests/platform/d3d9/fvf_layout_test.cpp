/*
 * Checks how a Direct3D 9 vertex format code breaks down into byte offsets, element counts and a
 * stride. A table pairs format codes with the layout expected for each; one loop runs every code
 * through DescribeFvf, compares the fields, then compares the result of DecodeFvf with the
 * expected verdict. Two further checks cover the place of a second texture coordinate set and a
 * format with more than eight sets.
 */
#include "platform/d3d9/fvf_layout.h"

#include <gtest/gtest.h>

using d3d9::DecodeFvf;
using d3d9::DescribeFvf;
using d3d9::FvfLayout;
using d3d9::PositionKind;

TEST(FvfLayout, PlacesEveryElementOfTheFormat)
{
    // Offsets are in bytes from the start of the vertex, -1 where the format lacks the element. In
    // the XYZB4 case three weights follow the 12-byte position, so the packed indices sit at 12 +
    // 3 * 4 = 24, the normal at 28, the texture set at 40, and the stride is 48.
    struct Case
    {
        DWORD fvf;
        UINT stride;
        int positionFloats, blendCount, weightCount, indicesOffset, normalOffset, pointSizeOffset,
            diffuseOffset, specularOffset, texCount, firstTexSize;
        bool drawn;
    } cases[] = {
        {D3DFVF_XYZ, 12, 3, 0, 0, -1, -1, -1, -1, -1, 0, 0, true},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20, 4, 0, 0, -1, -1, -1, 16, -1, 0, 0, true},
        {D3DFVF_XYZW | D3DFVF_NORMAL, 28, 4, 0, 0, -1, 16, -1, -1, -1, 0, 0, false},
        {D3DFVF_XYZB1, 16, 3, 1, 1, -1, -1, -1, -1, -1, 0, 0, true},
        {D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, 36, 3, 1, 1, -1, 16, -1, -1, -1, 1, 2, true},
        {D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4, 20, 3, 2, 1, 16, -1, -1, -1, -1, 0, 0, true},
        {D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 48, 3, 4, 3, 24, 28,
         -1, -1, -1, 1, 2, true},
        {D3DFVF_XYZB5 | D3DFVF_LASTBETA_D3DCOLOR, 32, 3, 5, 4, 28, -1, -1, -1, -1, 0, 0, true},
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 24, 3,
         0, 0, -1, -1, 12, -1, 16, 1, 1, true},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 32, 3, 0, 0, -1, -1, -1, -1, -1, 2, 2,
         true},
        {D3DFVF_NORMAL | D3DFVF_DIFFUSE, 16, 0, 0, 0, -1, 0, -1, 12, -1, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        const FvfLayout layout = DescribeFvf(c.fvf);
        EXPECT_EQ(layout.stride, c.stride) << std::hex << c.fvf;
        EXPECT_EQ(layout.positionFloats, c.positionFloats) << std::hex << c.fvf;
        EXPECT_EQ(layout.blendCount, c.blendCount) << std::hex << c.fvf;
        EXPECT_EQ(layout.blendOffset, c.blendCount ? 12 : -1) << std::hex << c.fvf;
        EXPECT_EQ(layout.weightCount, c.weightCount) << std::hex << c.fvf;
        // A last beta that holds indices counts in blendCount but not in weightCount: five betas
        // leave four weights.
        EXPECT_EQ(layout.weightsOffset, c.weightCount ? 12 : -1) << std::hex << c.fvf;
        EXPECT_EQ(layout.indicesOffset, c.indicesOffset) << std::hex << c.fvf;
        EXPECT_EQ(layout.normalOffset, c.normalOffset) << std::hex << c.fvf;
        EXPECT_EQ(layout.pointSizeOffset, c.pointSizeOffset) << std::hex << c.fvf;
        EXPECT_EQ(layout.diffuseOffset, c.diffuseOffset) << std::hex << c.fvf;
        EXPECT_EQ(layout.specularOffset, c.specularOffset) << std::hex << c.fvf;
        EXPECT_EQ(layout.texCount, c.texCount) << std::hex << c.fvf;
        if (c.texCount)
        {
            EXPECT_EQ(layout.texSize[0], c.firstTexSize) << std::hex << c.fvf;
        }
        FvfLayout decoded;
        EXPECT_EQ(DecodeFvf(c.fvf, &decoded), c.drawn) << std::hex << c.fvf;
    }

    // the second set of the two-set case sits after the first, three floats wide
    const FvfLayout two = DescribeFvf(D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1));
    // The position takes 12 bytes and the first set two floats: 12 + 2 * 4 = 20.
    EXPECT_EQ(two.texOffset[1], 20);
    EXPECT_EQ(two.texSize[1], 3);
    // more than eight sets: eight described, none drawn
    FvfLayout decoded;
    EXPECT_EQ(DescribeFvf(D3DFVF_XYZ | 0xF00).texCount, 8);
    EXPECT_FALSE(DecodeFvf(D3DFVF_XYZ | 0xF00, &decoded));
}
