#include "platform/d3dx9/texture/dxt_colour_encoder.h"

#include <algorithm>
#include <cstring>

namespace d3dx
{
namespace
{

// The block's pixels by channel, so that each step is one loop over 16 values.
struct Pixels
{
    int c[3][16];
};

struct Colour
{
    int c[3];
};

uint32_t Pack565(const Colour& colour)
{
    auto q = [](int v, int top) { return uint32_t((std::clamp(v, 0, 255) * top + 127) / 255); };
    return (q(colour.c[0], 31) << 11) | (q(colour.c[1], 63) << 5) | q(colour.c[2], 31);
}

// The colour the decoder makes of a 565 value (bits repeated into the low bits).
Colour Unpack565(uint32_t v)
{
    const int r = int(v >> 11), g = int((v >> 5) & 63), b = int(v & 31);
    return {{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)}};
}

// Indices of the palette colour each pixel lies nearest to along the line between the end
// points, and the total squared error against the colours the decoder will make.
uint32_t ChooseIndices(const Pixels& px, uint32_t c0, uint32_t c1, int& error)
{
    const Colour a = Unpack565(c0), b = Unpack565(c1);
    int palette[3][4];
    int d[3];
    for (int c = 0; c < 3; ++c)
    {
        palette[c][0] = a.c[c], palette[c][1] = b.c[c];
        palette[c][2] = (2 * a.c[c] + b.c[c] + 1) / 3;
        palette[c][3] = (a.c[c] + 2 * b.c[c] + 1) / 3;
        d[c] = b.c[c] - a.c[c];
    }
    const int length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float scale = length ? 3.0f / float(length) : 0.0f;
    // position along the line in thirds: 0 is the first end point, 3 the second
    static constexpr uint32_t indexOfThird[4] = {0, 2, 3, 1};
    uint32_t index[16];
    for (int k = 0; k < 16; ++k)
    {
        const int t = (px.c[0][k] - a.c[0]) * d[0] + (px.c[1][k] - a.c[1]) * d[1] +
                      (px.c[2][k] - a.c[2]) * d[2];
        index[k] = indexOfThird[std::clamp(int(float(t) * scale + 0.5f), 0, 3)];
    }
    uint32_t indices = 0;
    error = 0;
    for (int k = 0; k < 16; ++k)
    {
        for (int c = 0; c < 3; ++c)
        {
            const int e = palette[c][index[k]] - px.c[c][k];
            error += e * e;
        }
        indices |= index[k] << (2 * k);
    }
    return indices;
}

// End points that fit the pixels best for the given indices (least squares along the line).
bool RefineEndPoints(const Pixels& px, uint32_t indices, Colour& first, Colour& second)
{
    static constexpr int weightOfFirst[4] = {3, 0, 2, 1}; // in thirds
    int wa[16];
    int aa = 0, bb = 0, ab = 0;
    for (int k = 0; k < 16; ++k)
    {
        const int a = weightOfFirst[(indices >> (2 * k)) & 3], b = 3 - a;
        wa[k] = a;
        aa += a * a, bb += b * b, ab += a * b;
    }
    const long det = long(aa) * bb - long(ab) * ab;
    if (det == 0) return false;
    // solve [aa ab; ab bb] [x0; x1] = 3 [ax; bx] for each channel
    for (int c = 0; c < 3; ++c)
    {
        int ax = 0, bx = 0;
        for (int k = 0; k < 16; ++k)
            ax += wa[k] * px.c[c][k], bx += (3 - wa[k]) * px.c[c][k];
        const long x0 = 3L * (long(ax) * bb - long(bx) * ab);
        const long x1 = 3L * (long(bx) * aa - long(ax) * ab);
        first.c[c] = int((x0 + (x0 >= 0 ? det / 2 : -det / 2)) / det);
        second.c[c] = int((x1 + (x1 >= 0 ? det / 2 : -det / 2)) / det);
    }
    return true;
}

// Writes the block in four-colour order (first end point greater), swapping if needed.
void Store(uint32_t c0, uint32_t c1, uint32_t indices, uint8_t out[8])
{
    if (c0 < c1)
    {
        std::swap(c0, c1);
        indices ^= 0x55555555u; // 0 <-> 1, 2 <-> 3
    }
    if (c0 == c1) indices = 0;
    out[0] = uint8_t(c0), out[1] = uint8_t(c0 >> 8), out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = uint8_t(indices >> (8 * k));
}

} // namespace

void EncodeColourBlock(const uint8_t block[64], uint8_t out[8])
{
    Pixels px;
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 3; ++c)
            px.c[c][k] = block[4 * k + c];

    // bounding box and mean
    int lo[3], hi[3], mean[3];
    for (int c = 0; c < 3; ++c)
    {
        int l = 255, h = 0, sum = 0;
        for (int k = 0; k < 16; ++k)
            l = std::min(l, px.c[c][k]), h = std::max(h, px.c[c][k]), sum += px.c[c][k];
        lo[c] = l, hi[c] = h, mean[c] = (sum + 8) / 16;
    }
    // the diagonal the colours lie along: the other channels against the widest of red and green
    const int axis = hi[0] - lo[0] >= hi[1] - lo[1] ? 0 : 1;
    Colour first, second;
    for (int c = 0; c < 3; ++c)
    {
        int covariance = 0;
        for (int k = 0; k < 16; ++k)
            covariance += (px.c[axis][k] - mean[axis]) * (px.c[c][k] - mean[c]);
        // inset by a sixteenth of the range, which lowers the error of the end colours
        const int inset = (hi[c] - lo[c]) / 16;
        first.c[c] = hi[c] - inset, second.c[c] = lo[c] + inset;
        if (c != axis && covariance < 0) std::swap(first.c[c], second.c[c]);
    }

    uint32_t c0 = Pack565(first), c1 = Pack565(second);
    int error = 0;
    uint32_t indices = ChooseIndices(px, c0, c1, error);
    // one least-squares refinement, kept when it lowers the error
    if (error > 0 && RefineEndPoints(px, indices, first, second))
    {
        const uint32_t r0 = Pack565(first), r1 = Pack565(second);
        int refinedError = 0;
        const uint32_t refined = ChooseIndices(px, r0, r1, refinedError);
        if (refinedError < error) c0 = r0, c1 = r1, indices = refined;
    }
    Store(c0, c1, indices, out);
}

} // namespace d3dx
