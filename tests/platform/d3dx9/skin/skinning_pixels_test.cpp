// The skinned strip drawn on the real device by software skinning, by indexed vertex blending
// with a matrix palette and by non-indexed blending per bone combination: the same picture.
#include "platform/d3dx9/d3dx9.h"

#include "tests/platform/d3dx9/skin/skin_fixtures.h"
#include "tests/support/device/test_device.h"

#include <cstring>

namespace
{

using skin_fixtures::SkinnedStrip;
using testdevice::Picture;

// The target is square, which goes with the aspect ratio of 1 in the projection.
constexpr UINT Size = 96;

// Sets the view shared by the three ways of drawing. From 8 units away with a 60 degree field, the
// picture spans about 9.2 units at the strip, or some 10 pixels to a unit, so the six-unit strip
// fits.
void SetCamera(IDirect3DDevice9* device)
{
    D3DXMATRIX view, projection, identity;
    const D3DXVECTOR3 eye(0, 1, -8), at(0, 1, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 1.0f, 0.1f, 100.0f);
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_WORLD, &identity);
    // The vertices carry no colour, so with lighting off they come out white, which is what the
    // coverage count looks for.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

// Skins on the CPU into a clone, so the strip's own mesh keeps its rest position for the later
// conversions. The clone has the same vertex format, which lets one skin read the source and write
// the target with the same layout.
Picture DrawSoftware(IDirect3DDevice9* device, SkinnedStrip& strip,
                     const std::vector<D3DXMATRIX>& pose)
{
    ID3DXMesh* posed = nullptr;
    EXPECT_EQ(strip.mesh->CloneMeshFVF(D3DXMESH_MANAGED, strip.mesh->GetFVF(), device, &posed),
              S_OK);
    void* source = nullptr;
    void* target = nullptr;
    strip.mesh->LockVertexBuffer(D3DLOCK_READONLY, &source);
    posed->LockVertexBuffer(0, &target);
    EXPECT_EQ(strip.skin->UpdateSkinnedMesh(pose.data(), nullptr, source, target), S_OK);
    // Both buffers are unlocked before drawing, since the device may not draw from a locked one.
    posed->UnlockVertexBuffer();
    strip.mesh->UnlockVertexBuffer();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    // The clone keeps the strip's two attribute ids, so two subsets make up the whole strip.
    posed->DrawSubset(0);
    posed->DrawSubset(1);
    device->EndScene();
    posed->Release();
    return testdevice::ReadPicture(device);
}

// Converts the strip and lets the device do the blending, one draw for each bone combination. The
// indexed path has one blend setting for all draws; the other sets it anew for each combination.
Picture DrawBlended(IDirect3DDevice9* device, SkinnedStrip& strip,
                    const std::vector<D3DXMATRIX>& pose, bool indexed)
{
    ID3DXMesh* blended = nullptr;
    ID3DXBuffer* table = nullptr;
    DWORD influences = 0, combinations = 0;
    HRESULT hr = indexed ? strip.skin->ConvertToIndexedBlendedMesh(
                               strip.mesh, D3DXMESH_MANAGED, 26, nullptr, nullptr, nullptr, nullptr,
                               &influences, &combinations, &table, &blended)
                         : strip.skin->ConvertToBlendedMesh(strip.mesh, D3DXMESH_MANAGED, nullptr,
                                                            nullptr, nullptr, nullptr, &influences,
                                                            &combinations, &table, &blended);
    EXPECT_EQ(hr, S_OK);
    // The table and the mesh cannot be relied on after a failure, so nothing below may run.
    if (FAILED(hr)) return {};
    const auto* records = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
    // The number of BoneId entries in a record: the palette size when indexed, otherwise the
    // influence count.
    const DWORD slots = indexed ? 26 : influences;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    if (indexed)
    {
        // The state counts stored weights, one fewer than the matrices: three influences give 2.
        // For one influence the difference would be 0, which turns blending off, so 256, the value
        // for zero weights, is used instead.
        device->SetRenderState(D3DRS_VERTEXBLEND, influences == 1 ? 256 : influences - 1);
        device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    }
    for (DWORD i = 0; i < combinations; ++i)
    {
        DWORD last = 0;
        for (DWORD j = 0; j < slots; ++j)
        {
            if (records[i].BoneId[j] == D3DX_NO_BONE) continue;
            // The vertices refer to slots, so the matrix of the bone in slot j goes to world
            // matrix j.
            device->SetTransform(D3DTS_WORLDMATRIX(j), &pose[records[i].BoneId[j]]);
            last = j;
        }
        // Bones up to slot 2 give 2: two weights and three matrices. With a bone in slot 0 alone
        // the value 0 turns blending off, and world matrix 0 already holds that bone.
        if (!indexed) device->SetRenderState(D3DRS_VERTEXBLEND, last);
        // Subsets of the blended mesh are numbered by combination, not by the strip's attribute
        // ids.
        blended->DrawSubset(i);
    }
    // Blending is switched off again because the software-skinned mesh has no weights to read.
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_VERTEXBLEND, 0);
    device->EndScene();
    table->Release();
    blended->Release();
    return testdevice::ReadPicture(device);
}

// Counts pixels that differ by more than a small tolerance. The loop runs over the size of a, so b
// must be at least as large.
int CountDifferences(const Picture& a, const Picture& b)
{
    int differences = 0;
    for (UINT y = 0; y < a.height; ++y)
        for (UINT x = 0; x < a.width; ++x)
            if (!testdevice::ColorNear(a.At(x, y), b.At(x, y), 8)) ++differences;
    return differences;
}

TEST(SkinningPixels, SoftwareIndexedAndBlendedDrawTheSamePicture)
{
    auto made = testdevice::MakeDevice(Size, Size);
    MORLITH_REQUIRE_DEVICE(made);
    IDirect3DDevice9* device = made->Device();
    SetCamera(device);
    SkinnedStrip strip;
    skin_fixtures::MakeStrip(device, D3DXMESH_MANAGED, strip);
    const std::vector<D3DXMATRIX> pose = skin_fixtures::BentPose();

    const Picture software = DrawSoftware(device, strip, pose);
    const Picture indexed = DrawBlended(device, strip, pose, true);
    const Picture blended = DrawBlended(device, strip, pose, false);
    // Checked before the comparisons, which read the pictures at the same coordinates.
    ASSERT_EQ(software.width, Size);
    ASSERT_EQ(indexed.width, Size);
    ASSERT_EQ(blended.width, Size);
    // the bent strip covers a good part of the picture
    const int covered = software.Count({255, 255, 255, 255}, 8);
    // The limits below scale with this count: 500 covered pixels allow 10 to differ between
    // methods and ask for more than 50 against the unposed strip.
    EXPECT_GT(covered, 300);
    // edges may round to the neighbouring pixel, nothing more
    EXPECT_LE(CountDifferences(software, indexed), covered / 50);
    EXPECT_LE(CountDifferences(software, blended), covered / 50);

    // and the pose shows: the unposed strip is another picture
    std::vector<D3DXMATRIX> rest(3);
    // Identity matrices leave each vertex where the source has it.
    for (D3DXMATRIX& m : rest)
        D3DXMatrixIdentity(&m);
    EXPECT_GT(CountDifferences(software, DrawSoftware(device, strip, rest)), covered / 10);

    // the device lets go of the last mesh's buffers, as the viewer does before releasing them
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

} // namespace
