// Mesh processing gives the same bytes on one thread and on several, for a mesh large enough to
// be split into blocks and attribute runs of its own.
#include "platform/d3dx9/d3dx9.h"
#include "platform/d3dx9/mesh/processing_threads.h"
#include "tests/platform/d3dx9/mesh/mesh_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace mesh_fixtures;

namespace
{

// An n x n grid of quads with four vertices of their own, each a little off the shared point
// (within the weld's tolerance), faces shuffled, in three bands of attributes.
Arrays SplitJitteredGrid(int n)
{
    Arrays grid;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-2e-4f, 2e-4f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const uint32_t a = uint32_t(grid.vertices.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                const float px = float(x + (corner & 1)), py = float(y + (corner >> 1));
                grid.vertices.push_back({px + jitter(random), py + jitter(random), 0, 0, 0, -1,
                                         px / float(n), py / float(n)});
            }
            grid.indices.insert(grid.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
            grid.attributes.insert(grid.attributes.end(), 2, DWORD(y * 3 / n));
        }
    std::vector<uint32_t> order(grid.attributes.size());
    for (uint32_t f = 0; f < order.size(); ++f)
        order[f] = f;
    std::shuffle(order.begin(), order.end(), random);
    Arrays shuffled = grid;
    for (size_t f = 0; f < order.size(); ++f)
    {
        std::memcpy(&shuffled.indices[f * 3], &grid.indices[order[f] * 3], 12);
        shuffled.attributes[f] = grid.attributes[order[f]];
    }
    return shuffled;
}

template <class Lock, class Unlock> std::vector<BYTE> Bytes(size_t size, Lock lock, Unlock unlock)
{
    void* data = nullptr;
    EXPECT_EQ(lock(&data), S_OK);
    std::vector<BYTE> bytes(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    unlock();
    return bytes;
}

// What each step leaves: the adjacencies, the welded and optimised buffers, the skin's face
// influences and the blended mesh.
struct Results
{
    std::vector<std::vector<DWORD>> adjacencies;
    std::vector<std::vector<BYTE>> buffers;
    DWORD faceInfluences = 0;

    bool operator==(const Results&) const = default;
};

void AddBuffers(ID3DXMesh* mesh, Results& results)
{
    results.buffers.push_back(Bytes(
        size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex(),
        [&](void** data) { return mesh->LockVertexBuffer(D3DLOCK_READONLY, data); },
        [&] { mesh->UnlockVertexBuffer(); }));
    const size_t indexSize = (mesh->GetOptions() & D3DXMESH_32BIT) ? 4 : 2;
    results.buffers.push_back(Bytes(
        size_t(mesh->GetNumFaces()) * 3 * indexSize,
        [&](void** data) { return mesh->LockIndexBuffer(D3DLOCK_READONLY, data); },
        [&] { mesh->UnlockIndexBuffer(); }));
}

std::vector<DWORD> Adjacency(ID3DXMesh* mesh, float epsilon)
{
    std::vector<DWORD> adjacency(size_t(mesh->GetNumFaces()) * 3);
    EXPECT_EQ(mesh->GenerateAdjacency(epsilon, adjacency.data()), S_OK);
    return adjacency;
}

Results Process(const Arrays& grid, unsigned threads)
{
    d3dx::SetProcessingThreads(threads);
    test_support::RecordingDevice device;
    Results results;
    ID3DXMesh* mesh = Build(&device, grid);
    EXPECT_NE(mesh, nullptr);
    if (!mesh) return results;

    // a skin of three bones over bands of vertices, two bones on every vertex
    ID3DXSkinInfo* skin = nullptr;
    const DWORD vertices = mesh->GetNumVertices();
    EXPECT_EQ(D3DXCreateSkinInfoFVF(vertices, kVertexFvf, 3, &skin), S_OK);
    for (DWORD bone = 0; bone < 3; ++bone)
    {
        std::vector<DWORD> influenced;
        std::vector<float> weights;
        for (DWORD v = 0; v < vertices; ++v)
            if (v % 3 != bone)
            {
                influenced.push_back(v);
                weights.push_back(float((v * 7 + bone) % 5 + 1) * 0.1f);
            }
        skin->SetBoneInfluence(bone, DWORD(influenced.size()), influenced.data(), weights.data());
    }
    IDirect3DIndexBuffer9* indices = nullptr;
    mesh->GetIndexBuffer(&indices);
    skin->GetMaxFaceInfluences(indices, mesh->GetNumFaces(), &results.faceInfluences);
    indices->Release();
    ID3DXMesh* blended = nullptr;
    EXPECT_EQ(skin->ConvertToIndexedBlendedMesh(mesh, D3DXMESH_MANAGED, 2, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr,
                                                &blended),
              S_OK);
    if (blended)
    {
        AddBuffers(blended, results);
        blended->Release();
    }
    skin->Release();

    // adjacency, welding and optimising
    results.adjacencies.push_back(Adjacency(mesh, 0.0f));
    std::vector<DWORD> adjacency = Adjacency(mesh, 0.001f);
    results.adjacencies.push_back(adjacency);
    D3DXWELDEPSILONS epsilons{};
    float* member = &epsilons.Position;
    for (int i = 0; i < 17; ++i)
        member[i] = 0.001f;
    EXPECT_EQ(
        D3DXWeldVertices(mesh, 0, &epsilons, adjacency.data(), adjacency.data(), nullptr, nullptr),
        S_OK);
    AddBuffers(mesh, results);
    results.adjacencies.push_back(adjacency);
    EXPECT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, adjacency.data(), adjacency.data(),
                                    nullptr, nullptr),
              S_OK);
    AddBuffers(mesh, results);
    results.adjacencies.push_back(adjacency);
    results.adjacencies.push_back(Adjacency(mesh, 0.001f));
    mesh->Release();
    return results;
}

} // namespace

TEST(ProcessingThreads, LargeMeshGivesTheSameBytesOnOneAndOnSeveralThreads)
{
    // 259,200 faces on 130,321 points: blocks enough to share, and three attribute runs of
    // 86,400 faces
    const Arrays grid = SplitJitteredGrid(360);
    const Results alone = Process(grid, 1);
    ASSERT_EQ(alone.adjacencies.size(), 5u);
    ASSERT_EQ(alone.buffers.size(), 6u);
    // the weld joined the copies and every inner edge found its neighbour
    EXPECT_LT(alone.buffers[2].size(), grid.vertices.size() * sizeof(Vertex) / 2);
    EXPECT_EQ(alone.faceInfluences, 3u);
    for (unsigned threads : {3u, 16u})
    {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(Process(grid, threads) == alone);
    }
    d3dx::SetProcessingThreads(0);
}
