// The whole loaded model, byte for byte: every container's buffers, attribute table and bone
// combinations after hierarchy, welding, optimising and skin conversion, against digests taken
// from a known-good load. A faster pipeline must leave every byte where it was.
#include "mesh/indexed_mesh.h"
#include "model/animated_model.h"
#include "tests/model/model_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace modeltest;

namespace
{

// FNV-1a over everything a load produces.
struct Digest
{
    std::uint64_t value = 0xCBF29CE484222325ull;
    void Add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001B3ull;
    }
    void Add(DWORD word) { Add(&word, sizeof word); }
};

void AddMesh(Digest& digest, ID3DXMesh* mesh)
{
    if (!mesh)
    {
        digest.Add(DWORD(0));
        return;
    }
    digest.Add(mesh->GetFVF());
    digest.Add(mesh->GetOptions());
    digest.Add(mesh->GetNumVertices());
    digest.Add(mesh->GetNumFaces());
    void* data = nullptr;
    if (SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
    {
        digest.Add(data, std::size_t(mesh->GetNumVertices()) * mesh->GetNumBytesPerVertex());
        mesh->UnlockVertexBuffer();
    }
    if (SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data)))
    {
        const std::size_t width = (mesh->GetOptions() & D3DXMESH_32BIT) ? 4 : 2;
        digest.Add(data, std::size_t(mesh->GetNumFaces()) * 3 * width);
        mesh->UnlockIndexBuffer();
    }
    DWORD* attributes = nullptr;
    if (SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)))
    {
        digest.Add(attributes, std::size_t(mesh->GetNumFaces()) * 4);
        mesh->UnlockAttributeBuffer();
    }
    DWORD ranges = 0;
    mesh->GetAttributeTable(nullptr, &ranges);
    std::vector<D3DXATTRIBUTERANGE> table(ranges);
    if (ranges) mesh->GetAttributeTable(table.data(), &ranges);
    digest.Add(table.data(), table.size() * sizeof(D3DXATTRIBUTERANGE));
}

void AddContainers(Digest& digest, D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        for (D3DXMESHCONTAINER* base = frame->pMeshContainer; base; base = base->pNextMeshContainer)
        {
            auto* container = static_cast<ModelMeshContainer*>(base);
            ID3DXMesh* mesh = container->mesh ? container->mesh->GetMesh() : nullptr;
            AddMesh(digest, mesh);
            if (mesh) mesh->Release();
            AddMesh(digest, container->skinnedMesh);
            if (container->pAdjacency && container->MeshData.pMesh)
                digest.Add(container->pAdjacency,
                           std::size_t(container->MeshData.pMesh->GetNumFaces()) * 12);
            digest.Add(DWORD(container->skinningMethod));
            digest.Add(container->maxInfluences);
            digest.Add(container->paletteSize);
            digest.Add(container->boneCombinationCount);
            if (container->boneCombinations && container->boneCombinationCount)
            {
                // the records without their BoneId pointers, then the bone ids they point at
                const auto* records = static_cast<const D3DXBONECOMBINATION*>(
                    container->boneCombinations->GetBufferPointer());
                const DWORD count = container->boneCombinationCount;
                const std::size_t slots =
                    (container->boneCombinations->GetBufferSize() / count -
                     sizeof(D3DXBONECOMBINATION)) /
                    sizeof(DWORD);
                for (DWORD c = 0; c < count; ++c)
                {
                    digest.Add(records[c].AttribId);
                    digest.Add(records[c].FaceStart);
                    digest.Add(records[c].FaceCount);
                    digest.Add(records[c].VertexStart);
                    digest.Add(records[c].VertexCount);
                    digest.Add(records[c].BoneId, slots * sizeof(DWORD));
                }
            }
        }
        AddContainers(digest, frame->pFrameFirstChild);
    }
}

} // namespace

TEST(LoadedModel, EveryByteMatchesTheKnownGoodLoad)
{
    const struct
    {
        std::string path;
        std::uint64_t digest;
    } cases[] = {
        {StartModel(), 0x415B07C34CB96ED3ull},
        {PublicModel("Testwuson.X"), 0x45942E3A09448F6Aull},
        {PublicModel("BCN_Epileptic.X"), 0x102A018C9ADCE884ull},
        {PublicModel("anim_test.x"), 0xBE72D83F43A172F9ull},
        {PublicModel("fromtruespace_bin32.x"), 0x5BF87EDE4736BBF2ull},
        {PublicModel("kwxport_test_cubewithvcolors.x"), 0x3E493DA19D4E0707ull},
        {PublicModel("test.x"), 0x398CF74B0DF1BE6Full},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        test_support::RecordingDevice device;
        AnimatedModel model;
        ASSERT_EQ(model.Load(c.path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
        Digest digest;
        AddContainers(digest, model.rootFrame);
        EXPECT_EQ(digest.value, c.digest);
    }
}
