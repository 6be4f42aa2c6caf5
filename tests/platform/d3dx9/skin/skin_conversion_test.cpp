/*
 * Checks that a skinned mesh converted for device vertex blending lands its vertices where
 * software skinning puts them. A test builds the strip on a recording device, calls one of the two
 * conversions and holds the outputs in one Converted object. ExpectSamePose then walks the bone
 * combination table, goes back from blended faces and vertices to the source through the two
 * remaps, and redoes the blend on the CPU. Further tests compare adjacency with a cloned mesh and
 * check refused arguments. The device is declared before the strip and any results, so it is
 * destroyed after them.
 */
#include "platform/d3dx9/d3dx9.h"

#include "tests/platform/d3dx9/skin/skin_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{

using skin_fixtures::SkinnedStrip;
using skin_fixtures::Vertex;

// Outputs of one conversion, released together when the test ends. A test may leave an output out,
// as the adjacency test does with vertexRemap, so the destructor skips null pointers. faceRemap
// must be sized to the source's face count before the call, which writes through a plain pointer.
struct Converted
{
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* table = nullptr;
    ID3DXBuffer* vertexRemap = nullptr;
    DWORD influences = 0, combinations = 0;
    std::vector<DWORD> faceRemap;
    ~Converted()
    {
        // The three pointers differ in type and the braced list needs a single one, hence the
        // casts to the common base.
        for (IUnknown* o : {static_cast<IUnknown*>(mesh), static_cast<IUnknown*>(table),
                            static_cast<IUnknown*>(vertexRemap)})
            if (o) o->Release();
    }
    // The reference points into the table's buffer, so it holds only while the table is kept; i
    // must be below combinations.
    const D3DXBONECOMBINATION& Combination(DWORD i) const
    {
        return static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer())[i];
    }
};

// The software skinning of the source vertices in a pose.
std::vector<Vertex> SoftwarePose(SkinnedStrip& strip, const std::vector<D3DXMATRIX>& pose)
{
    std::vector<Vertex> out(strip.vertices.size());
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the output is still returned.
    EXPECT_EQ(
        strip.skin->UpdateSkinnedMesh(pose.data(), nullptr, strip.vertices.data(), out.data()),
        S_OK);
    return out;
}

// Every face of the converted mesh is a face of the source with its vertices' copies, every
// combination keeps one attribute id and holds its faces' vertices, and the blended positions
// match software skinning.
void ExpectSamePose(SkinnedStrip& strip, Converted& c, bool indexed, DWORD slots)
{
    const std::vector<D3DXMATRIX> pose = skin_fixtures::BentPose();
    const std::vector<Vertex> expected = SoftwarePose(strip, pose);
    // remap[v] is the source vertex that blended vertex v was copied from.
    const auto* remap = static_cast<const DWORD*>(c.vertexRemap->GetBufferPointer());
    void* vertexData = nullptr;
    void* indexData = nullptr;
    DWORD* attributes = nullptr;
    DWORD* sourceAttributes = nullptr;
    ASSERT_EQ(c.mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertexData), S_OK);
    ASSERT_EQ(c.mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexData), S_OK);
    ASSERT_EQ(c.mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), S_OK);
    ASSERT_EQ(strip.mesh->LockAttributeBuffer(D3DLOCK_READONLY, &sourceAttributes), S_OK);
    const auto* vertices = static_cast<const std::uint8_t*>(vertexData);
    const auto* indices = static_cast<const std::uint16_t*>(indexData);
    // Taken from the mesh because the weights widen the vertex: with three influences it is 36
    // bytes indexed (12 position, 8 weights, 4 slot bytes, 12 normal) and 32 non-indexed, against
    // 24 in the source.
    const DWORD stride = c.mesh->GetNumBytesPerVertex();

    DWORD faces = 0;
    for (DWORD i = 0; i < c.combinations; ++i)
    {
        const D3DXBONECOMBINATION& combination = c.Combination(i);
        // The face ranges must follow one another without gap or overlap; with the total checked
        // after the loop, they cover the whole mesh.
        EXPECT_EQ(combination.FaceStart, faces);
        faces += combination.FaceCount;
        std::set<DWORD> bones;
        for (DWORD j = 0; j < slots; ++j)
        {
            if (combination.BoneId[j] != D3DX_NO_BONE)
            {
                // insert reports false for a value already in the set, so a bone listed in two
                // slots fails here.
                EXPECT_TRUE(bones.insert(combination.BoneId[j]).second);
            }
        }
        EXPECT_LE(bones.size(), slots);
        for (DWORD f = combination.FaceStart; f < combination.FaceStart + combination.FaceCount;
             ++f)
        {
            // The blended mesh's attribute ids are combination numbers. The original id is kept in
            // AttribId and compared through the face's source number.
            EXPECT_EQ(attributes[f], i);
            EXPECT_EQ(sourceAttributes[c.faceRemap[f]], combination.AttribId);
            for (int k = 0; k < 3; ++k)
            {
                const DWORD v = indices[f * 3 + k];
                // Fatal, because v goes on to index the vertex data and the remap.
                ASSERT_GE(v, combination.VertexStart);
                ASSERT_LT(v, combination.VertexStart + combination.VertexCount);
                const std::uint8_t* vertex = vertices + std::size_t{v} * stride;
                const D3DXVECTOR3 blended =
                    indexed ? skin_fixtures::BlendIndexed(vertex, c.mesh->GetFVF(), combination,
                                                          pose, c.influences)
                            : skin_fixtures::BlendNonIndexed(vertex, c.mesh->GetFVF(), combination,
                                                             pose, slots);
                const Vertex& want = expected[remap[v]];
                // z is not compared: the strip lies at z 0, and the pose only turns about z and
                // moves in x and y.
                EXPECT_NEAR(blended.x, want.x, 1e-4) << "face " << f << " corner " << k;
                EXPECT_NEAR(blended.y, want.y, 1e-4) << "face " << f << " corner " << k;
            }
        }
    }
    EXPECT_EQ(faces, strip.mesh->GetNumFaces());
    strip.mesh->UnlockAttributeBuffer();
    c.mesh->UnlockAttributeBuffer();
    c.mesh->UnlockIndexBuffer();
    c.mesh->UnlockVertexBuffer();
}

class IndexedConversion : public testing::TestWithParam<DWORD>
{
};

TEST_P(IndexedConversion, BlendsLikeSoftwareSkinning)
{
    const DWORD palette = GetParam();
    test_support::RecordingDevice device;
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(&device, D3DXMESH_MANAGED, strip);
    Converted c;
    c.faceRemap.resize(strip.mesh->GetNumFaces());
    ASSERT_EQ(strip.skin->ConvertToIndexedBlendedMesh(
                  strip.mesh, D3DXMESHOPT_VERTEXCACHE | D3DXMESH_MANAGED, palette, nullptr, nullptr,
                  c.faceRemap.data(), &c.vertexRemap, &c.influences, &c.combinations, &c.table,
                  &c.mesh),
              S_OK);
    // The middle column is moved by all three bones, which sets the count for the whole mesh.
    EXPECT_EQ(c.influences, 3u);
    // The last beta holds the four slot bytes, so two weights are stored as floats and the third
    // is what they leave of one.
    EXPECT_EQ(c.mesh->GetFVF(), D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL);
    // The vertex cache flag steers the conversion only and must not show up among the mesh's
    // options.
    EXPECT_EQ(c.mesh->GetOptions(), D3DXMESH_MANAGED);
    // two attribute ids; a palette of two cannot hold the middle faces' three bones together
    EXPECT_EQ(c.combinations, palette >= 3 ? 2u : 4u);
    // unused palette entries name no bone
    EXPECT_EQ(c.Combination(0).BoneId[palette - 1] == D3DX_NO_BONE, palette > 3);
    ExpectSamePose(strip, c, true, palette);
}

// The blended mesh answers with the source's adjacency renumbered for its faces; a fresh copy
// of it computes its own.
TEST_P(IndexedConversion, BlendedAdjacencyIsThatOfAFreshCopy)
{
    test_support::RecordingDevice device;
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(&device, D3DXMESH_MANAGED, strip);
    // alternating attribute ids: the blended mesh groups the faces apart
    DWORD* attributes = nullptr;
    ASSERT_EQ(strip.mesh->LockAttributeBuffer(0, &attributes), S_OK);
    for (DWORD f = 0; f < strip.mesh->GetNumFaces(); ++f)
        attributes[f] = f % 2;
    strip.mesh->UnlockAttributeBuffer();
    std::vector<DWORD> source(strip.mesh->GetNumFaces() * 3);
    ASSERT_EQ(strip.mesh->GenerateAdjacency(0.0f, source.data()), S_OK);
    Converted c;
    c.faceRemap.resize(strip.mesh->GetNumFaces());
    ASSERT_EQ(strip.skin->ConvertToIndexedBlendedMesh(
                  strip.mesh, D3DXMESH_MANAGED, GetParam(), nullptr, nullptr, c.faceRemap.data(),
                  nullptr, &c.influences, &c.combinations, &c.table, &c.mesh),
              S_OK);
    ID3DXMesh* fresh = nullptr;
    // The same format keeps faces and vertices in step, so the two adjacency arrays can be
    // compared entry by entry.
    ASSERT_EQ(c.mesh->CloneMeshFVF(D3DXMESH_MANAGED, c.mesh->GetFVF(), &device, &fresh), S_OK);
    // Even faces come first, 0, 2, 4 and so on, so new face 1 is old face 2. This shows that the
    // faces did move and the numbering had to change.
    EXPECT_EQ(c.faceRemap[1], 2u);
    // Neighbouring vertices are a whole unit apart, so the small tolerance joins no more corners
    // than the exact comparison.
    for (float epsilon : {0.0f, 0.001f})
    {
        std::vector<DWORD> blended(source.size()), expected(source.size());
        ASSERT_EQ(c.mesh->GenerateAdjacency(epsilon, blended.data()), S_OK);
        ASSERT_EQ(fresh->GenerateAdjacency(epsilon, expected.data()), S_OK);
        EXPECT_EQ(blended, expected) << epsilon;
    }
    fresh->Release();
}

// Three entries are just enough for all the bones; 26 leave 23 unused.
INSTANTIATE_TEST_SUITE_P(Palettes, IndexedConversion, testing::Values(3u, 26u));

TEST(BlendedConversion, SplitsByBoneCombinationAndBlendsLikeSoftwareSkinning)
{
    test_support::RecordingDevice device;
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(&device, D3DXMESH_MANAGED, strip);
    Converted c;
    c.faceRemap.resize(strip.mesh->GetNumFaces());
    ASSERT_EQ(strip.skin->ConvertToBlendedMesh(strip.mesh, D3DXMESH_MANAGED, nullptr, nullptr,
                                               c.faceRemap.data(), &c.vertexRemap, &c.influences,
                                               &c.combinations, &c.table, &c.mesh),
              S_OK);
    // at most three bones per face: three slots, two explicit weights
    EXPECT_EQ(c.influences, 3u);
    EXPECT_EQ(c.mesh->GetFVF(), D3DFVF_XYZB2 | D3DFVF_NORMAL);
    // One combination for each attribute id: faces 0 to 3 use bones 0 and 1, which fit in with the
    // three bones of faces 4 and 5. The other half mirrors this.
    EXPECT_EQ(c.combinations, 2u);
    ExpectSamePose(strip, c, false, c.influences);
}

TEST(BlendedConversion, RefusesWhatItCannotConvert)
{
    test_support::RecordingDevice device;
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(&device, D3DXMESH_MANAGED, strip);
    ID3DXMesh* out = nullptr;
    DWORD influences, combinations;
    // A palette of zero entries can hold no bone.
    EXPECT_EQ(strip.skin->ConvertToIndexedBlendedMesh(strip.mesh, 0, 0, nullptr, nullptr, nullptr,
                                                      nullptr, &influences, &combinations, nullptr,
                                                      &out),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(strip.skin->ConvertToBlendedMesh(nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                               &influences, &combinations, nullptr, &out),
              D3DERR_INVALIDCALL);
    // a skin for another vertex count
    ID3DXSkinInfo* other = nullptr;
    // Three vertices here against the strip's fourteen.
    ASSERT_EQ(D3DXCreateSkinInfoFVF(3, skin_fixtures::VertexFvf, 1, &other), S_OK);
    EXPECT_EQ(other->ConvertToBlendedMesh(strip.mesh, 0, nullptr, nullptr, nullptr, nullptr,
                                          &influences, &combinations, nullptr, &out),
              D3DERR_INVALIDCALL);
    other->Release();
    EXPECT_EQ(out, nullptr);
}

} // namespace
