// Meshes drawn on the real device: each subset shows exactly its own faces.
#include "platform/d3dx9/d3dx9mesh.h"
#include "tests/support/device/test_device.h"

#include <cstring>

namespace
{

using testdevice::MakeDevice;
using testdevice::Picture;
using testdevice::ReadPicture;

// The field order has to match kScreenFvf: four floats of transformed position, then the diffuse
// colour, 20 bytes a vertex. The positions are already in pixels, so no matrices are needed to
// place the squares.
struct ScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr D3DCOLOR kColours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};

// Three 16 x 16 squares side by side, square i in colour i with attribute id i, their faces
// interleaved so that no attribute is one run.
ID3DXMesh* ThreeSquares(IDirect3DDevice9* device)
{
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(6, 12, D3DXMESH_MANAGED, kScreenFvf, device, &mesh)))
        return nullptr;
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    auto* vertices = static_cast<ScreenVertex*>(data);
    // Bit 0 of corner picks the right edge and bit 1 the bottom edge: square 1 spans x 16 to 32,
    // and its corner 3 lands at (32, 16) as vertex 7.
    for (int i = 0; i < 3; ++i)
        for (int corner = 0; corner < 4; ++corner)
            vertices[i * 4 + corner] = {float(16 * i + ((corner & 1) ? 16 : 0)),
                                        float((corner & 2) ? 16 : 0), 0.5f, 1, kColours[i]};
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    // The mesh was created without D3DXMESH_32BIT, so its indices are 16 bits wide.
    auto* indices = static_cast<uint16_t*>(data);
    const int order[6] = {0, 1, 2, 0, 1, 2};
    // Faces 0 to 2 are the first halves of the three squares and faces 3 to 5 the second halves.
    // Face 4 belongs to square 1, so first is 4 and its indices are 5, 7, 6.
    for (int f = 0; f < 6; ++f)
    {
        uint16_t first = uint16_t(order[f] * 4);
        const uint16_t half[2][3] = {{0, 1, 2}, {1, 3, 2}};
        for (int k = 0; k < 3; ++k)
            indices[f * 3 + k] = uint16_t(first + half[f / 3][k]);
    }
    mesh->UnlockIndexBuffer();
    DWORD* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    for (int f = 0; f < 6; ++f)
        attributes[f] = DWORD(order[f]);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

// Pixels of each square that show that square's colour, after drawing one subset.
std::vector<int> Shown(IDirect3DDevice9* device, ID3DXBaseMesh* mesh, DWORD subset)
{
    // Black matches none of the three colours, so a pixel counts in shown only if this subset's
    // draw painted it.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(mesh->DrawSubset(subset), S_OK);
    device->EndScene();
    Picture picture = ReadPicture(device);
    std::vector<int> shown(3, 0);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 48; ++x)
        {
            testdevice::Rgba pixel = picture.At(x, y);
            testdevice::Rgba expected = testdevice::FromD3dColor(kColours[x / 16]);
            // Alpha is left out: the colour channels alone tell the squares apart.
            if (pixel.r == expected.r && pixel.g == expected.g && pixel.b == expected.b)
                ++shown[x / 16];
        }
    return shown;
}

// The device lets go of the buffers it drew from, as the program does before releasing meshes.
void Unbind(IDirect3DDevice9* device)
{
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

} // namespace

TEST(MeshDrawing, EachSubsetShowsOnlyItsFaces)
{
    auto made = MakeDevice(48, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ID3DXMesh* mesh = ThreeSquares(device);
    ASSERT_NE(mesh, nullptr);

    // first as the arrays lie, then sorted with an attribute table
    for (int pass = 0; pass < 2; ++pass)
    {
        for (DWORD subset = 0; subset < 3; ++subset)
        {
            std::vector<int> shown = Shown(device, mesh, subset);
            // A square covers 16 x 16 = 256 pixels; the squares of other subsets must stay at 0.
            for (DWORD square = 0; square < 3; ++square)
                EXPECT_EQ(shown[square], square == subset ? 256 : 0)
                    << "pass " << pass << " subset " << subset << " square " << square;
        }
        // No face has id 7: the draw still succeeds but paints nothing.
        EXPECT_EQ(Shown(device, mesh, 7), (std::vector<int>{0, 0, 0}));
        // Sorting at the end of the pass leaves the interleaved faces to the first pass and gives
        // the second one the sorted faces.
        ASSERT_EQ(
            mesh->OptimizeInplace(D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr, nullptr, nullptr),
            S_OK);
    }
    Unbind(device);
    mesh->Release();
}

TEST(MeshDrawing, ProgressiveMeshShowsItsSubsets)
{
    auto made = MakeDevice(48, 16);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    ID3DXMesh* mesh = ThreeSquares(device);
    ASSERT_NE(mesh, nullptr);
    ID3DXPMesh* pmesh = nullptr;
    // The minimum of 50 is above the mesh's 6 faces, so no collapse is possible and the three
    // squares have to show whole.
    ASSERT_EQ(D3DXGeneratePMesh(mesh, nullptr, nullptr, nullptr, 50, D3DXMESHSIMP_FACE, &pmesh),
              S_OK);
    for (DWORD subset = 0; subset < 3; ++subset)
    {
        std::vector<int> shown = Shown(device, pmesh, subset);
        for (DWORD square = 0; square < 3; ++square)
            EXPECT_EQ(shown[square], square == subset ? 256 : 0);
    }
    Unbind(device);
    pmesh->Release();
    mesh->Release();
}
