/*
 * Builds the strip that the skin tests share, its pose, and a CPU version of the device's vertex
 * blending to compare with. MakeStrip fills the mesh, keeps a copy of the vertices for software
 * skinning, then gives the skin its weights. BlendIndexed and BlendNonIndexed each unpack one
 * vertex layout into weights and bone numbers and hand them to Blend, which does the sum.
 */
#include "tests/platform/d3dx9/skin/skin_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skin_fixtures
{

// The strip must come in without a mesh or a skin, as both pointers are filled in as outputs. The
// return type is void because the fatal assertions need it.
void MakeStrip(IDirect3DDevice9* device, DWORD options, SkinnedStrip& strip, int columns)
{
    // Six columns give 14 vertices and 12 faces.
    const DWORD vertexCount = static_cast<DWORD>(columns + 1) * 2;
    const DWORD faceCount = static_cast<DWORD>(columns) * 2;
    ASSERT_EQ(D3DXCreateMeshFVF(faceCount, vertexCount, options, VertexFvf, device, &strip.mesh),
              S_OK);
    strip.vertices.clear();
    // Vertex c * 2 + r is row r of column c; the indices and weights below rely on this order.
    for (int c = 0; c <= columns; ++c)
        for (int r = 0; r < 2; ++r)
            strip.vertices.push_back(
                {static_cast<float>(c) - columns / 2.0f, r * 1.0f - 0.5f, 0, 0, 0, -1});
    void* data = nullptr;
    ASSERT_EQ(strip.mesh->LockVertexBuffer(0, &data), S_OK);
    std::memcpy(data, strip.vertices.data(), strip.vertices.size() * sizeof(Vertex));
    strip.mesh->UnlockVertexBuffer();
    ASSERT_EQ(strip.mesh->LockIndexBuffer(0, &data), S_OK);
    // Written as 16-bit indices, so options must not hold D3DXMESH_32BIT.
    auto* indices = static_cast<std::uint16_t*>(data);
    for (int c = 0; c < columns; ++c)
    {
        const auto v = static_cast<std::uint16_t>(c * 2);
        // Column 1 gives 2, 3, 5 and 2, 5, 4: two triangles that share a diagonal and wind the
        // same way.
        const std::uint16_t quad[6] = {
            v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + 3),
            v, static_cast<std::uint16_t>(v + 3), static_cast<std::uint16_t>(v + 2)};
        std::memcpy(indices + c * 6, quad, sizeof quad);
    }
    strip.mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    ASSERT_EQ(strip.mesh->LockAttributeBuffer(0, &attributes), S_OK);
    for (DWORD f = 0; f < faceCount; ++f)
        attributes[f] = f < faceCount / 2 ? 0 : 1;
    strip.mesh->UnlockAttributeBuffer();

    // bone 0 holds the left part, bone 1 the middle, bone 2 the right; the columns between
    // blend two bones, the middle column all three
    ASSERT_EQ(D3DXCreateSkinInfoFVF(vertexCount, VertexFvf, 3, &strip.skin), S_OK);
    std::vector<DWORD> vertices[3];
    std::vector<float> weights[3];
    for (DWORD v = 0; v < vertexCount; ++v)
    {
        // The integer division gives both vertices of a column the same t, from 0 at the left to 1
        // at the right.
        const float t = static_cast<float>(v / 2) / columns;
        // With six columns, column 0 gets 1.2, 0.2 and 0, and column 3 gets 0.2, 1 and 0.2. These
        // sums exceed one, so skinning matches Blend only with the weights scaled to a sum of one.
        const float w[3] = {std::max(0.0f, 1.2f - 2 * t), 1 - std::abs(2 * t - 1) * 0.8f,
                            std::max(0.0f, 2 * t - 0.8f)};
        for (int b = 0; b < 3; ++b)
        {
            if (w[b] > 0)
            {
                vertices[b].push_back(v);
                weights[b].push_back(w[b]);
            }
        }
    }
    for (DWORD b = 0; b < 3; ++b)
    {
        ASSERT_EQ(strip.skin->SetBoneInfluence(b, static_cast<DWORD>(vertices[b].size()),
                                               vertices[b].data(), weights[b].data()),
                  S_OK);
        const char* names[] = {"Left", "Middle", "Right"};
        strip.skin->SetBoneName(b, names[b]);
    }
}

std::vector<D3DXMATRIX> BentPose()
{
    std::vector<D3DXMATRIX> bones(3);
    D3DXMatrixIdentity(&bones[0]);
    D3DXMatrixRotationZ(&bones[1], 0.4f);
    D3DXMATRIX move;
    D3DXMatrixRotationZ(&bones[2], 0.9f);
    D3DXMatrixTranslation(&move, 0.5f, 1.0f, 0.0f);
    // With row vectors the left matrix acts first: bone 2 turns about the origin, then moves. The
    // other order would turn the offset as well.
    D3DXMatrixMultiply(&bones[2], &bones[2], &move);
    return bones;
}

namespace
{

D3DXVECTOR3 Blend(const std::uint8_t* vertex, const float* weights, DWORD weightCount,
                  const DWORD* bones, DWORD boneCount, const std::vector<D3DXMATRIX>& matrices)
{
    D3DXVECTOR3 position, sum(0, 0, 0);
    std::memcpy(&position, vertex, 12);
    float rest = 1;
    for (DWORD i = 0; i < boneCount; ++i)
    {
        // The bone after the explicit weights takes what they leave: 0.5 and 0.3 give the third
        // bone 0.2.
        const float w = i < weightCount ? weights[i] : rest;
        rest -= w;
        // Skipped only after its weight is taken off, so an empty slot does not raise the last
        // bone's share.
        if (bones[i] == D3DX_NO_BONE) continue;
        D3DXVECTOR3 t;
        D3DXVec3TransformCoord(&t, &position, &matrices[bones[i]]);
        sum += t * w;
    }
    return sum;
}

} // namespace

// The slot bytes follow influences - 1 floats, at offset 20 for three influences. They number
// palette entries, and BoneId turns those into bones of the pose. influences must be from 1 to 4.
D3DXVECTOR3 BlendIndexed(const std::uint8_t* vertex, DWORD, const D3DXBONECOMBINATION& c,
                         const std::vector<D3DXMATRIX>& bones, DWORD influences)
{
    float weights[4] = {};
    std::memcpy(weights, vertex + 12, 4 * (influences - 1));
    std::uint8_t slots[4];
    std::memcpy(slots, vertex + 12 + 4 * (influences - 1), 4);
    DWORD ids[4];
    for (DWORD i = 0; i < influences; ++i)
        ids[i] = c.BoneId[slots[i]];
    return Blend(vertex, weights, influences - 1, ids, influences, bones);
}

D3DXVECTOR3 BlendNonIndexed(const std::uint8_t* vertex, DWORD, const D3DXBONECOMBINATION& c,
                            const std::vector<D3DXMATRIX>& bones, DWORD slots)
{
    // the device blends up to the last slot that holds a bone
    DWORD last = 0;
    // Slots holding bones 0 and 1 and then no bone give last = 1: one stored weight is used and
    // bone 1 takes the remainder, whatever the second stored weight says.
    for (DWORD j = 0; j < slots; ++j)
        if (c.BoneId[j] != D3DX_NO_BONE) last = j;
    float weights[4] = {};
    std::memcpy(weights, vertex + 12, 4 * (slots - 1));
    return Blend(vertex, weights, last, c.BoneId, last + 1, bones);
}

} // namespace skin_fixtures
