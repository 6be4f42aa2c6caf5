/*
 * Checks plain mesh objects on a recording device, whose log tells which draws reached it. The
 * tests create or build a mesh, call its methods and compare the recorded draws, the attribute
 * table or the buffer contents with values worked out by hand. ThreeRuns supplies the mesh for the
 * drawing and table tests: its attribute ids lie in separate runs, so the draw calls differ before
 * and after sorting. The drawing tests clear the log first, so that the draws counted are their
 * own.
 */
#include "platform/d3dx9/d3dx9mesh.h"
#include "tests/platform/d3dx9/mesh/mesh_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

using namespace mesh_fixtures;
using test_support::Call;
using test_support::RecordingDevice;

namespace
{

// Two quads of attribute 2 around one of attribute 5: three runs, two ids.
Arrays ThreeRuns()
{
    Arrays arrays = Grid(3);
    arrays.attributes.assign(arrays.attributes.size(), 2);
    // Grid writes two faces per quad, row by row, so faces 6 and 7 are the first quad of the
    // second row. That leaves 6 faces of id 2, 2 of id 5 and 10 of id 2.
    arrays.attributes[6] = arrays.attributes[7] = 5;
    return arrays;
}

} // namespace

TEST(MeshObject, ReportsCountsFormatAndStride)
{
    RecordingDevice device;
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(12, 8, D3DXMESH_MANAGED, kVertexFvf, &device, &mesh), S_OK);
    EXPECT_EQ(mesh->GetNumFaces(), 12u);
    EXPECT_EQ(mesh->GetNumVertices(), 8u);
    EXPECT_EQ(mesh->GetFVF(), kVertexFvf);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 32u);
    EXPECT_EQ(mesh->GetOptions(), D3DXMESH_MANAGED);
    IDirect3DDevice9* owner = nullptr;
    ASSERT_EQ(mesh->GetDevice(&owner), S_OK);
    EXPECT_EQ(owner, &device);
    // GetDevice hands out a counted reference, as GetIndexBuffer does below, and the caller has to
    // release it.
    owner->Release();
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(mesh->GetIndexBuffer(&indexBuffer), S_OK);
    D3DINDEXBUFFER_DESC desc{};
    indexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(desc.Size, 12u * 3 * 2);
    indexBuffer->Release();
    mesh->Release();
    EXPECT_EQ(device.LiveResources(), 0);
}

TEST(MeshObject, RefusesImpossibleMeshes)
{
    RecordingDevice device;
    ID3DXMesh* mesh = nullptr;
    // In turn: no faces, no device, a format without a position, and 70000 vertices, more than
    // 16-bit indices can address when D3DXMESH_32BIT is not given.
    EXPECT_EQ(D3DXCreateMeshFVF(0, 3, 0, kVertexFvf, &device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, 0, kVertexFvf, nullptr, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 3, 0, D3DFVF_NORMAL, &device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateMeshFVF(1, 70000, 0, kVertexFvf, &device, &mesh), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
}

TEST(MeshObject, VertexSizesFollowTheFormat)
{
    struct Case
    {
        DWORD fvf;
        UINT size;
    } cases[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1, 48},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1), 12 + 8 + 12},
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 24},
    };
    // The blended case adds up as 12 + 16 + 12 + 8 = 48, the last of its four blend values holding
    // packed indices. TEXCOORDSIZE3(1) widens just the second texture set, so the first keeps its
    // 8 bytes.
    for (const Case& c : cases)
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << c.fvf;
}

TEST(MeshObject, DrawSubsetDrawsOneCallPerRunOfTheId)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, ThreeRuns());
    ASSERT_NE(mesh, nullptr);
    device.ClearLog();
    ASSERT_EQ(mesh->DrawSubset(2), S_OK);
    ASSERT_EQ(device.Draws().size(), 2u);
    EXPECT_EQ(device.Draws()[0].startIndex, 0u);
    EXPECT_EQ(device.Draws()[0].primitiveCount, 6u);
    EXPECT_EQ(device.Draws()[1].startIndex, 8u * 3);
    EXPECT_EQ(device.Draws()[1].primitiveCount, 10u);
    EXPECT_EQ(device.Draws()[0].fvf, kVertexFvf);
    EXPECT_EQ(device.Draws()[0].stride, 32u);

    device.ClearLog();
    mesh->DrawSubset(5);
    ASSERT_EQ(device.Draws().size(), 1u);
    EXPECT_EQ(device.Draws()[0].startIndex, 6u * 3);
    EXPECT_EQ(device.Draws()[0].primitiveCount, 2u);
    // the vertex span of that quad: row 1, columns 0 to 1, and row 2 above
    EXPECT_EQ(device.Draws()[0].minVertexIndex, 4u);
    // The quad uses vertices 4, 5, 8 and 9; the span from 4 to 9 also counts the two unused ones
    // between.
    EXPECT_EQ(device.Draws()[0].numVertices, 6u);

    device.ClearLog();
    mesh->DrawSubset(3);
    // An id without faces causes no device calls at all, not even state changes.
    EXPECT_TRUE(device.Log().empty()) << device.DescribeLog();
    mesh->Release();
}

TEST(MeshObject, DrawSubsetUsesTheAttributeTableAfterOptimising)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, ThreeRuns());
    // Sorting joins the two runs of id 2 into faces 0 to 15 and puts id 5 behind them at 16, so
    // one draw is enough for id 2.
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr),
              S_OK);
    DWORD size = 0;
    mesh->GetAttributeTable(nullptr, &size);
    ASSERT_EQ(size, 2u);
    D3DXATTRIBUTERANGE table[2];
    mesh->GetAttributeTable(table, &size);
    EXPECT_EQ(table[0].AttribId, 2u);
    EXPECT_EQ(table[0].FaceCount, 16u);
    EXPECT_EQ(table[1].AttribId, 5u);
    EXPECT_EQ(table[1].FaceStart, 16u);
    device.ClearLog();
    mesh->DrawSubset(2);
    EXPECT_EQ(device.CountOf(Call::DrawIndexedPrimitive), 1u);
    mesh->Release();
}

TEST(MeshObject, WritingAttributesDropsTheTable)
{
    RecordingDevice device;
    ID3DXMesh* mesh = Build(&device, ThreeRuns());
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr);
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    attributes[0] = 9;
    mesh->UnlockAttributeBuffer();
    // Starts at 1 so that the zero checked below must have been written by GetAttributeTable.
    DWORD size = 1;
    mesh->GetAttributeTable(nullptr, &size);
    EXPECT_EQ(size, 0u);
    device.ClearLog();
    // With the table gone, the draw has to find the new id in the attributes themselves: face 0
    // alone.
    mesh->DrawSubset(9);
    ASSERT_EQ(device.Draws().size(), 1u);
    EXPECT_EQ(device.Draws()[0].primitiveCount, 1u);
    mesh->Release();
}

TEST(MeshObject, CloneCopiesSharedComponentsAndZeroesNewOnes)
{
    RecordingDevice device;
    Arrays cube = SplitCube();
    ID3DXMesh* mesh = Build(&device, cube);
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr);
    ID3DXMesh* clone = nullptr;
    // Drops the normal, adds a diffuse colour and keeps position and texture coordinates, which
    // gives 12 + 4 + 8 = 24 bytes.
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, fvf, &device, &clone), S_OK);
    EXPECT_EQ(clone->GetFVF(), fvf);
    EXPECT_EQ(clone->GetOptions(), D3DXMESH_SYSTEMMEM);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 24u);
    DWORD size = 0;
    clone->GetAttributeTable(nullptr, &size);
    EXPECT_EQ(size, 1u);

    void* original = nullptr;
    void* copied = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &original);
    clone->LockVertexBuffer(D3DLOCK_READONLY, &copied);
    for (UINT v = 0; v < mesh->GetNumVertices(); ++v)
    {
        const Vertex& from = static_cast<const Vertex*>(original)[v];
        const BYTE* to = static_cast<const BYTE*>(copied) + v * 24;
        float position[3], uv[2];
        DWORD diffuse;
        std::memcpy(position, to, 12);
        std::memcpy(&diffuse, to + 12, 4);
        std::memcpy(uv, to + 16, 8);
        EXPECT_EQ(position[0], from.x);
        EXPECT_EQ(position[2], from.z);
        EXPECT_EQ(diffuse, 0u);
        EXPECT_EQ(uv[0], from.u);
        EXPECT_EQ(uv[1], from.v);
    }
    clone->UnlockVertexBuffer();
    mesh->UnlockVertexBuffer();
    // Triangles also takes in the attribute ids, so this covers the clone's index and attribute
    // buffers too.
    EXPECT_EQ(Triangles(clone), Triangles(mesh));
    clone->Release();
    mesh->Release();
}
