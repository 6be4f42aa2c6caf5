/*
 * Loads .x models through D3DXLoadMeshHierarchyFromX and checks the frame tree, the mesh
 * containers, the animation controller and the error codes. The loader takes a path, so texts
 * built here are first written to temporary files, while other models come from the fixtures'
 * folder. TestAllocator makes the frames and containers and counts them. Hierarchies that load go
 * back through D3DXFrameDestroy with the same allocator, since only it knows how its objects were
 * made, and a controller is released separately.
 */
#include "platform/d3dx9/d3dx9.h"
#include "tests/support/temp_path.h"

#include "tests/platform/d3dx9/xfile/xfile_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Records what the loader hands over and keeps copies, as an application's allocator does.
struct Container : D3DXMESHCONTAINER
{
    // Textures and effects hold one entry per material, with "(none)" where the loader passed a
    // null name, so the positions still match the material indices.
    std::vector<std::string> textures;
    std::vector<std::string> effects;
    std::vector<DWORD> adjacency;
};

// Owns what it hands out: names come from strdup and go back through free, and a container holds
// its own reference to the mesh and to any skin info. The Destroy methods undo exactly what the
// Create methods did, so the two pairs must change together.
class TestAllocator final : public ID3DXAllocateHierarchy
{
public:
    // An object is counted only when it is handed out. A refused container is not counted, so the
    // created and destroyed totals can still be equal after a failed load.
    int frames = 0, containers = 0, destroyedFrames = 0, destroyedContainers = 0;
    // Compared with the number of containers made so far: 0 refuses the first and 1 the second.
    // The count never goes below zero, so -1 refuses none.
    int failContainerAt = -1;

    HRESULT CreateFrame(LPCSTR name, LPD3DXFRAME* newFrame) override
    {
        // The braces set the sibling, child and container links to null, which is what ends the
        // walk in CountFrames. They also zero the matrix, so the identity has to be set
        // afterwards.
        auto* frame = new D3DXFRAME{};
        frame->Name = name ? strdup(name) : nullptr;
        D3DXMatrixIdentity(&frame->TransformationMatrix);
        *newFrame = frame;
        ++frames;
        return S_OK;
    }
    HRESULT CreateMeshContainer(LPCSTR name, const D3DXMESHDATA* meshData,
                                const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                LPD3DXMESHCONTAINER* newMeshContainer) override
    {
        // The refusal comes before anything is allocated or referenced, so there is nothing to
        // undo here.
        if (containers == failContainerAt) return E_OUTOFMEMORY;
        auto* c = new Container{};
        c->Name = name ? strdup(name) : nullptr;
        // This copies the mesh pointer but takes no reference. The AddRef that follows keeps the
        // mesh alive until DestroyMeshContainer releases it.
        c->MeshData = *meshData;
        c->MeshData.pMesh->AddRef();
        c->NumMaterials = numMaterials;
        for (DWORD i = 0; i < numMaterials; ++i)
        {
            c->textures.push_back(materials[i].pTextureFilename ? materials[i].pTextureFilename
                                                                : "(none)");
            c->effects.push_back(
                effectInstances[i].pEffectFilename ? effectInstances[i].pEffectFilename : "(none)");
        }
        // Adjacency has one entry per triangle edge, so the length is three times the face count.
        c->adjacency.assign(adjacency, adjacency + meshData->pMesh->GetNumFaces() * 3);
        c->pSkinInfo = skinInfo;
        if (skinInfo) skinInfo->AddRef();
        *newMeshContainer = c;
        ++containers;
        return S_OK;
    }
    HRESULT DestroyFrame(LPD3DXFRAME frame) override
    {
        std::free(frame->Name);
        delete frame;
        ++destroyedFrames;
        return S_OK;
    }
    HRESULT DestroyMeshContainer(LPD3DXMESHCONTAINER container) override
    {
        // The cast holds because CreateMeshContainer makes nothing but Container objects. Deleting
        // through the base type would not run the destructors of the vectors.
        auto* c = static_cast<Container*>(container);
        std::free(c->Name);
        c->MeshData.pMesh->Release();
        if (c->pSkinInfo) c->pSkinInfo->Release();
        delete c;
        ++destroyedContainers;
        return S_OK;
    }
};

std::string WriteTemporary(const std::string& name, const std::string& text)
{
    const std::filesystem::path path = test_support::TempPath(name);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the line ends as written.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Walks the siblings in a loop and recurses into the children, so a null frame counts as 0. For
// SkinnedQuad it adds Root, Bone0, Tip, Bone1 and Second to 5.
int CountFrames(const D3DXFRAME* frame)
{
    int n = 0;
    for (; frame; frame = frame->pFrameSibling)
        n += 1 + CountFrames(frame->pFrameFirstChild);
    return n;
}

// The four-cornered face uses normal 0 and the triangle 0,2,1 uses normal 1, which forces vertices
// to be split. Vertex 1 is weighted by both bones, 0.25 and 0.75. The second mesh has no normals,
// texture coordinates, materials or weights, to show what the loader does without them.
constexpr const char* SkinnedQuad = R"(xof 0303txt 0032
Material Skin { 1;0.5;0.25;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { "skin.png"; } }
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }
  Frame Bone0 { Frame Tip { } }
  Frame Bone1 { }
  Mesh Quad {
    4;
    0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
    2;
    4;0,1,2,3;,
    3;0,2,1;;
    MeshNormals { 2; 0;0;-1;, 0;1;0;; 2; 4;0,0,0,0;, 3;1,1,1;; }
    MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
    MeshMaterialList { 1; 1; 0;; { Skin } }
    SkinWeights { "Bone0"; 2; 0,1; 1.0,0.25; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
    SkinWeights { "Bone1"; 2; 1,2; 0.75,1.0; 1,0,0,0,0,1,0,0,0,0,1,0,-1,-2,-3,1;; }
  }
  Mesh Plain { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }
}
Frame Second { }
)";

TEST(LoadMeshHierarchy, BuildsFramesAndContainersThroughTheAllocator)
{
    test_support::RecordingDevice device;
    TestAllocator allocator;
    const std::string path = WriteTemporary("morlith_skinned_quad.x", SkinnedQuad);
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    ASSERT_EQ(D3DXLoadMeshHierarchyFromX(path.c_str(), D3DXMESH_MANAGED, &device, &allocator,
                                         nullptr, &root, &controller),
              S_OK);
    ASSERT_NE(root, nullptr);
    // The text has no animation set, so success comes with a null controller.
    EXPECT_EQ(controller, nullptr);

    // Root's children Bone0 (with Tip) and Bone1; the second top-level frame is Root's sibling
    EXPECT_STREQ(root->Name, "Root");
    // The fourth row of the file's matrix is 5,6,7,1, and _41 is its first number.
    EXPECT_EQ(root->TransformationMatrix._41, 5.0f);
    ASSERT_NE(root->pFrameFirstChild, nullptr);
    EXPECT_STREQ(root->pFrameFirstChild->Name, "Bone0");
    EXPECT_STREQ(root->pFrameFirstChild->pFrameFirstChild->Name, "Tip");
    EXPECT_STREQ(root->pFrameFirstChild->pFrameSibling->Name, "Bone1");
    ASSERT_NE(root->pFrameSibling, nullptr);
    EXPECT_STREQ(root->pFrameSibling->Name, "Second");
    EXPECT_EQ(CountFrames(root), 5);
    EXPECT_EQ(D3DXFrameFind(root, "Tip"), root->pFrameFirstChild->pFrameFirstChild);
    EXPECT_EQ(D3DXFrameFind(root, "Second"), root->pFrameSibling);
    EXPECT_EQ(D3DXFrameFind(root, "Missing"), nullptr);

    // the skinned quad: a fan of two triangles and a back face whose other normal copies its
    // three vertices
    auto* quad = static_cast<Container*>(root->pMeshContainer);
    ASSERT_NE(quad, nullptr);
    EXPECT_STREQ(quad->Name, "Quad");
    ID3DXMesh* mesh = quad->MeshData.pMesh;
    EXPECT_EQ(quad->MeshData.Type, D3DXMESHTYPE_MESH);
    EXPECT_EQ(mesh->GetFVF(), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    EXPECT_EQ(mesh->GetOptions(), D3DXMESH_MANAGED);
    // A face of n corners becomes n - 2 triangles: two from the quad and one from the triangle.
    EXPECT_EQ(mesh->GetNumFaces(), 3u);
    // Four corners from the file, plus copies of 0, 2 and 1 that carry the second normal.
    EXPECT_EQ(mesh->GetNumVertices(), 7u);
    EXPECT_EQ(quad->NumMaterials, 1u);
    EXPECT_EQ(quad->textures, std::vector<std::string>{"skin.png"});
    EXPECT_EQ(quad->adjacency.size(), 9u);

    ID3DXSkinInfo* skin = quad->pSkinInfo;
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetNumBones(), 2u);
    EXPECT_STREQ(skin->GetBoneName(1), "Bone1");
    EXPECT_EQ(skin->GetBoneOffsetMatrix(1)->_42, -2.0f);
    // the copies' influences followed: Bone0 moves 0 and 1 and their copies
    EXPECT_EQ(skin->GetNumBoneInfluences(0), 4u);
    DWORD most = 0;
    // Vertex 1 is listed under both bones and no vertex has more than these two, so the maximum is
    // 2.
    ASSERT_EQ(skin->GetMaxVertexInfluences(&most), S_OK);
    EXPECT_EQ(most, 2u);

    // Both meshes belong to Root, so the second hangs on the first as its next container.
    auto* plain = static_cast<Container*>(quad->pNextMeshContainer);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pSkinInfo, nullptr);
    EXPECT_EQ(plain->MeshData.pMesh->GetFVF(), D3DFVF_XYZ);
    // Plain lists no materials and still arrives with one.
    EXPECT_EQ(plain->NumMaterials, 1u);

    EXPECT_EQ(D3DXFrameDestroy(root, &allocator), S_OK);
    EXPECT_EQ(allocator.destroyedFrames, allocator.frames);
    EXPECT_EQ(allocator.destroyedContainers, allocator.containers);
}

TEST(LoadMeshHierarchy, AFailingAllocatorLeavesNothingBehind)
{
    test_support::RecordingDevice device;
    TestAllocator allocator;
    // The first container is handed out and the second refused, so the loader fails while it
    // already holds frames and a container that it must give back.
    allocator.failContainerAt = 1;
    const std::string path = WriteTemporary("morlith_skinned_quad.x", SkinnedQuad);
    D3DXFRAME* root = nullptr;
    EXPECT_EQ(
        D3DXLoadMeshHierarchyFromX(path.c_str(), 0, &device, &allocator, nullptr, &root, nullptr),
        E_OUTOFMEMORY);
    EXPECT_EQ(root, nullptr);
    // Without this check the equality below would also hold for a load that failed before it made
    // any frame.
    EXPECT_GT(allocator.frames, 0);
    EXPECT_EQ(allocator.destroyedFrames, allocator.frames);
    EXPECT_EQ(allocator.destroyedContainers, allocator.containers);
}

TEST(LoadMeshHierarchy, RefusesMissingAndBadFiles)
{
    test_support::RecordingDevice device;
    TestAllocator allocator;
    D3DXFRAME* root = nullptr;
    EXPECT_EQ(D3DXLoadMeshHierarchyFromX("/no/such/file.x", 0, &device, &allocator, nullptr, &root,
                                         nullptr),
              D3DXFERR_FILENOTFOUND);
    const std::string model = d3dx::test::ModelPath("malformed_skinweights_oob.x");
    EXPECT_EQ(
        D3DXLoadMeshHierarchyFromX(model.c_str(), 0, &device, &allocator, nullptr, &root, nullptr),
        D3DXFERR_PARSEERROR);
    // A valid header with no objects after it is a different failure from a file that cannot be
    // parsed.
    const std::string empty = WriteTemporary("morlith_empty.x", "xof 0303txt 0032\n");
    EXPECT_EQ(
        D3DXLoadMeshHierarchyFromX(empty.c_str(), 0, &device, &allocator, nullptr, &root, nullptr),
        D3DXFERR_NOFRAMES);
    EXPECT_EQ(D3DXLoadMeshHierarchyFromX(nullptr, 0, &device, &allocator, nullptr, &root, nullptr),
              D3DERR_INVALIDCALL);
    // The four calls share one allocator, so zero frames shows that each was refused before a
    // frame was asked for.
    EXPECT_EQ(allocator.frames, 0);
    EXPECT_EQ(root, nullptr);
}

// The first keys of the public models restate their frames' matrices, so a controller posed at
// time 0 gives every animated frame the matrix the file wrote for it.
TEST(LoadMeshHierarchy, ControllerAtTimeZeroRestatesTheFrameMatrices)
{
    for (const char* file : {"BCN_Epileptic.X", "anim_test.x"})
    {
        test_support::RecordingDevice device;
        TestAllocator allocator;
        const std::string path = d3dx::test::ModelPath(file);
        D3DXFRAME* root = nullptr;
        ID3DXAnimationController* controller = nullptr;
        ASSERT_EQ(D3DXLoadMeshHierarchyFromX(path.c_str(), D3DXMESH_MANAGED, &device, &allocator,
                                             nullptr, &root, &controller),
                  S_OK)
            << file;
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetNumAnimationSets(), 1u);
        ID3DXAnimationSet* track = nullptr;
        ASSERT_EQ(controller->GetTrackAnimationSet(0, &track), S_OK);
        ASSERT_NE(track, nullptr);
        // GetTrackAnimationSet adds a reference for the caller, which is dropped at once because
        // only the pointer's presence matters here.
        track->Release();

        // remember the file's matrices, scramble them, then pose at time 0
        std::vector<std::pair<D3DXFRAME*, D3DXMATRIX>> frames;
        // A depth-first walk with its own stack. Null links are pushed as well and skipped when
        // popped.
        std::vector<D3DXFRAME*> stack{root};
        while (!stack.empty())
        {
            D3DXFRAME* f = stack.back();
            stack.pop_back();
            if (!f) continue;
            frames.push_back({f, f->TransformationMatrix});
            // A zero matrix cannot be mistaken for a pose, because an affine matrix has 1 in _44.
            f->TransformationMatrix = D3DXMATRIX{};
            stack.push_back(f->pFrameSibling);
            stack.push_back(f->pFrameFirstChild);
        }
        ASSERT_EQ(controller->AdvanceTime(0.0, nullptr), S_OK);
        int animated = 0;
        for (auto& [frame, expected] : frames)
        {
            // A _44 still at zero means the controller did not write this frame, so there is
            // nothing to compare.
            if (frame->TransformationMatrix._44 == 0) continue;
            ++animated;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(frame->TransformationMatrix.m[r][c], expected.m[r][c], 2e-3)
                        << file << " " << frame->Name << " " << r << c;
        }
        // If the controller wrote nothing, the loop above would skip every frame and pass; this
        // makes that a failure.
        EXPECT_GE(animated, 2) << file;
        // The controller writes into the frames' matrices, so it is released before the frames are
        // destroyed.
        controller->Release();
        D3DXFrameDestroy(root, &allocator);
    }
}

TEST(LoadMeshHierarchy, PublicModelsLoadWithTheirAnimationSets)
{
    struct Case
    {
        const char* file;
        int frames;
        UINT sets;
    } cases[] = {{"Testwuson.X", 39, 3},
                 {"test_cube_compressed.x", 2, 0},
                 {"fromtruespace_bin32.x", 1, 0},
                 {"kwxport_test_cubewithvcolors.x", 1, 0}};
    for (const Case& c : cases)
    {
        test_support::RecordingDevice device;
        TestAllocator allocator;
        const std::string path = d3dx::test::ModelPath(c.file);
        D3DXFRAME* root = nullptr;
        ID3DXAnimationController* controller = nullptr;
        ASSERT_EQ(D3DXLoadMeshHierarchyFromX(path.c_str(), 0, &device, &allocator, nullptr, &root,
                                             &controller),
                  S_OK)
            << c.file;
        EXPECT_EQ(CountFrames(root), c.frames) << c.file;
        // A file without animation sets passes with a null controller as well as with an empty
        // one.
        EXPECT_EQ(controller ? controller->GetNumAnimationSets() : 0u, c.sets) << c.file;
        if (controller) controller->Release();
        D3DXFrameDestroy(root, &allocator);
        EXPECT_EQ(allocator.destroyedContainers, allocator.containers);
    }
}

TEST(LoadMeshHierarchy, LargeMeshesGetThirtyTwoBitIndices)
{
    std::string text = "xof 0303txt 0032\nMesh Big {\n70000;\n";
    // Sixteen-bit indices reach 65535 at most, so 70000 vertices cannot be addressed with them.
    for (int i = 0; i < 70000; ++i)
        text += std::to_string(i) + ";0;0;,";
    text += ";\n1;\n3;0,35000,69999;;\n}\n";
    test_support::RecordingDevice device;
    TestAllocator allocator;
    const std::string path = WriteTemporary("morlith_big.x", text);
    D3DXFRAME* root = nullptr;
    ASSERT_EQ(D3DXLoadMeshHierarchyFromX(path.c_str(), D3DXMESH_MANAGED, &device, &allocator,
                                         nullptr, &root, nullptr),
              S_OK);
    ID3DXMesh* mesh = root->pMeshContainer->MeshData.pMesh;
    // The caller asked for a managed mesh only; the loader has to add the 32-bit option itself.
    EXPECT_EQ(mesh->GetOptions(), D3DXMESH_MANAGED | D3DXMESH_32BIT);
    DWORD* indices = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&indices)), S_OK);
    // Reading DWORDs is right only for a 32-bit index buffer. Cut to sixteen bits, 69999 would
    // become 4463.
    EXPECT_EQ(indices[2], 69999u);
    mesh->UnlockIndexBuffer();
    D3DXFrameDestroy(root, &allocator);
}

} // namespace
