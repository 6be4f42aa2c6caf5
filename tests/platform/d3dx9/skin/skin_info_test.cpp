#include "platform/d3dx9/d3dx9.h"

#include "tests/platform/d3dx9/skin/skin_fixtures.h"
#include "tests/support/device/test_device.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Every allocation of this program is counted, so that a test can show a call makes none.
namespace
{
std::atomic<std::size_t> allocationCount{0};
} // namespace

void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationCount;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
// not inlined, so the compiler does not pair free with new across the replacement
[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

namespace
{

using skin_fixtures::SkinnedStrip;
using skin_fixtures::Vertex;

TEST(SkinInfo, KeepsBonesAndCountsInfluences)
{
    test_support::RecordingDevice device;
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(&device, D3DXMESH_MANAGED, strip);
    ID3DXSkinInfo* skin = strip.skin;
    EXPECT_EQ(skin->GetNumBones(), 3u);
    EXPECT_STREQ(skin->GetBoneName(2), "Right");
    EXPECT_EQ(skin->GetBoneName(3), nullptr);
    EXPECT_EQ(skin->GetBoneOffsetMatrix(3), nullptr);
    EXPECT_TRUE(D3DXMatrixIsIdentity(skin->GetBoneOffsetMatrix(0)));

    DWORD vertexInfluences = 0, faceInfluences = 0;
    ASSERT_EQ(skin->GetMaxVertexInfluences(&vertexInfluences), S_OK);
    EXPECT_EQ(vertexInfluences, 3u);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(strip.mesh->GetIndexBuffer(&indices), S_OK);
    ASSERT_EQ(skin->GetMaxFaceInfluences(indices, strip.mesh->GetNumFaces(), &faceInfluences),
              S_OK);
    indices->Release();
    EXPECT_EQ(faceInfluences, 3u);

    // out of range bones and vertices are refused
    const DWORD far[] = {99};
    const float one[] = {1};
    EXPECT_EQ(skin->SetBoneInfluence(0, 1, far, one), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetBoneInfluence(3, 0, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(skin->SetBoneName(5, "x"), D3DERR_INVALIDCALL);
}

TEST(SkinInfo, RemapMovesInfluencesToTheNewVertices)
{
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(3, D3DFVF_XYZ, 1, &skin), S_OK);
    const DWORD vertices[] = {0, 2};
    const float weights[] = {0.5f, 1.0f};
    ASSERT_EQ(skin->SetBoneInfluence(0, 2, vertices, weights), S_OK);
    // new vertex i comes from old vertex remap[i]: old 2 becomes 0 and 3, old 0 becomes 1
    const DWORD remap[] = {2, 0, 1, 2};
    ASSERT_EQ(skin->Remap(4, remap), S_OK);
    EXPECT_EQ(skin->GetNumVertices(), 4u);
    ASSERT_EQ(skin->GetNumBoneInfluences(0), 3u);
    DWORD got[3];
    float gotWeights[3];
    ASSERT_EQ(skin->GetBoneInfluence(0, got, gotWeights), S_OK);
    EXPECT_EQ(got[0], 1u);
    EXPECT_EQ(gotWeights[0], 0.5f);
    EXPECT_EQ(got[1], 0u);
    EXPECT_EQ(got[2], 3u);
    skin->Release();
}

TEST(SkinInfo, UpdateSkinnedMeshBlendsPositionsAndNormals)
{
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(2, skin_fixtures::VertexFvf, 2, &skin), S_OK);
    // vertex 0 half on each bone (weights summing to 2 count as halves), vertex 1 on none
    const DWORD v0[] = {0};
    const float w[] = {1.0f};
    skin->SetBoneInfluence(0, 1, v0, w);
    skin->SetBoneInfluence(1, 1, v0, w);
    D3DXMATRIX bones[2];
    D3DXMatrixTranslation(&bones[0], 2, 0, 0);
    D3DXMatrixRotationZ(&bones[1], D3DX_PI / 2);
    const Vertex source[2] = {{1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 1, 0}};
    Vertex out[2] = {};
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, source, out), S_OK);
    // (3, 0, 0) and (0, 1, 0) halved; the normal (1, 0, 0) and (0, 1, 0) halved
    EXPECT_NEAR(out[0].x, 1.5f, 1e-5);
    EXPECT_NEAR(out[0].y, 0.5f, 1e-5);
    EXPECT_NEAR(out[0].nx, 0.5f, 1e-5);
    EXPECT_NEAR(out[0].ny, 0.5f, 1e-5);
    // a vertex no bone moves follows bone 0
    EXPECT_NEAR(out[1].x, 2.0f, 1e-5);
    EXPECT_NEAR(out[1].y, 1.0f, 1e-5);
    EXPECT_EQ(skin->UpdateSkinnedMesh(nullptr, nullptr, source, out), D3DERR_INVALIDCALL);
    skin->Release();
}

TEST(SkinInfo, UpdateSkinnedMeshStepsByTheBlendLayoutsVertexSize)
{
    // XYZB1 with a normal: 12 + 4 + 12 bytes; exact-size buffers, the last vertex moved too
    struct BlendVertex
    {
        float x, y, z, weight, nx, ny, nz;
    };
    static_assert(sizeof(BlendVertex) == 28);
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(3, D3DFVF_XYZB1 | D3DFVF_NORMAL, 1, &skin), S_OK);
    const DWORD vertices[] = {0, 1, 2};
    const float weights[] = {1, 1, 1};
    skin->SetBoneInfluence(0, 3, vertices, weights);
    D3DXMATRIX bone;
    D3DXMatrixTranslation(&bone, 10, 0, 0);
    const std::vector<BlendVertex> source = {
        {1, 0, 0, 0.5f, 0, 0, 1}, {2, 0, 0, 0.5f, 0, 1, 0}, {3, 0, 0, 0.5f, 1, 0, 0}};
    std::vector<BlendVertex> out(3);
    ASSERT_EQ(skin->UpdateSkinnedMesh(&bone, nullptr, source.data(), out.data()), S_OK);
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_FLOAT_EQ(out[v].x, float(v + 11)) << v;
        EXPECT_FLOAT_EQ(out[v].nx, source[v].nx) << v;
        EXPECT_FLOAT_EQ(out[v].ny, source[v].ny) << v;
        EXPECT_FLOAT_EQ(out[v].nz, source[v].nz) << v;
    }
    skin->Release();
}

// On the device's own buffers the answer is kept for the buffer's contents: asked again it is the
// same, and after the indices change it follows them.
TEST(SkinInfo, FaceInfluencesFollowRewrittenIndices)
{
    auto made = testdevice::MakeDevice(8, 8);
    MORLITH_REQUIRE_DEVICE(made);
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(made->Device(), D3DXMESH_MANAGED, strip);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(strip.mesh->GetIndexBuffer(&indices), S_OK);
    const DWORD faces = strip.mesh->GetNumFaces();
    DWORD influences = 0;
    for (int ask = 0; ask < 2; ++ask)
    {
        ASSERT_EQ(strip.skin->GetMaxFaceInfluences(indices, faces, &influences), S_OK);
        EXPECT_EQ(influences, 3u);
    }
    // every corner on the first vertex, which two bones move
    void* data = nullptr;
    ASSERT_EQ(strip.mesh->LockIndexBuffer(0, &data), S_OK);
    const bool wide = (strip.mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    std::memset(data, 0, std::size_t{faces} * 3 * (wide ? 4 : 2));
    strip.mesh->UnlockIndexBuffer();
    ASSERT_EQ(strip.skin->GetMaxFaceInfluences(indices, faces, &influences), S_OK);
    EXPECT_EQ(influences, 2u);
    indices->Release();
}

TEST(SkinInfo, RepeatedUpdateSkinnedMeshAllocatesNothing)
{
    test_support::RecordingDevice device;
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(&device, D3DXMESH_MANAGED, strip);
    const std::vector<D3DXMATRIX> pose = skin_fixtures::BentPose();
    std::vector<Vertex> first(strip.vertices.size()), out(strip.vertices.size());
    ASSERT_EQ(
        strip.skin->UpdateSkinnedMesh(pose.data(), nullptr, strip.vertices.data(), first.data()),
        S_OK);

    // frame after frame, skinning and the influence queries draw on what the first call kept
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(strip.mesh->GetIndexBuffer(&indices), S_OK);
    const DWORD faces = strip.mesh->GetNumFaces();
    const std::size_t before = allocationCount.load();
    HRESULT worst = S_OK;
    DWORD vertexInfluences = 0, faceInfluences = 0;
    for (int frame = 0; frame < 50; ++frame)
    {
        const HRESULT hr =
            strip.skin->UpdateSkinnedMesh(pose.data(), nullptr, strip.vertices.data(), out.data());
        if (FAILED(hr)) worst = hr;
        strip.skin->GetMaxVertexInfluences(&vertexInfluences);
        strip.skin->GetMaxFaceInfluences(indices, faces, &faceInfluences);
    }
    const std::size_t made = allocationCount.load() - before;
    indices->Release();
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(worst, S_OK);
    EXPECT_EQ(vertexInfluences, 3u);
    EXPECT_EQ(faceInfluences, 3u);
    // the kept table gives what the first call gave
    EXPECT_EQ(std::memcmp(first.data(), out.data(), out.size() * sizeof(Vertex)), 0);
    // and the bent pose moved the strip
    EXPECT_NE(std::memcmp(first.data(), strip.vertices.data(), out.size() * sizeof(Vertex)), 0);
}

TEST(SkinInfo, UpdateSkinnedMeshFollowsChangedInfluences)
{
    ID3DXSkinInfo* skin = nullptr;
    ASSERT_EQ(D3DXCreateSkinInfoFVF(2, skin_fixtures::VertexFvf, 2, &skin), S_OK);
    const DWORD v1[] = {1};
    const float w[] = {1.0f};
    ASSERT_EQ(skin->SetBoneInfluence(0, 1, v1, w), S_OK);
    D3DXMATRIX bones[2];
    D3DXMatrixTranslation(&bones[0], 2, 0, 0);
    D3DXMatrixTranslation(&bones[1], 0, 5, 0);
    const Vertex source[3] = {{1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 1}};
    Vertex out[3] = {};
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, source, out), S_OK);
    EXPECT_NEAR(out[1].x, 2.0f, 1e-5);

    // vertex 1 handed to bone 1 after a first update
    ASSERT_EQ(skin->SetBoneInfluence(0, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(skin->SetBoneInfluence(1, 1, v1, w), S_OK);
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, source, out), S_OK);
    EXPECT_NEAR(out[1].x, 0.0f, 1e-5);
    EXPECT_NEAR(out[1].y, 6.0f, 1e-5);

    // a remap to three vertices, the new last one a copy of vertex 1, skins all three
    const DWORD remap[] = {0, 1, 1};
    ASSERT_EQ(skin->Remap(3, remap), S_OK);
    ASSERT_EQ(skin->UpdateSkinnedMesh(bones, nullptr, source, out), S_OK);
    EXPECT_NEAR(out[2].y, 5.0f, 1e-5);
    EXPECT_NEAR(out[2].z, 1.0f, 1e-5);
    DWORD most = 0;
    ASSERT_EQ(skin->GetMaxVertexInfluences(&most), S_OK);
    EXPECT_EQ(most, 1u);
    skin->Release();
}

} // namespace
