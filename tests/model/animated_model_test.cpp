// Loading .x files into models: the frame tree and containers, materials through the callback
// table, the callback rules, refusals, release and reloading.
#include "model/animated_model.h"

#include "mesh/indexed_mesh.h"
#include "model/model_animation_set.h"
#include "tests/model/model_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using namespace modeltest;

namespace
{

// Hands out attribute ids from a base, one per material, and remembers what it was given.
struct AttributeTable
{
    // With a base of 7 the first material gets id 7 and the second 8, so a test can tell mapper
    // ids from plain material numbers, which start at 0.
    DWORD base = 0;
    std::vector<std::string> textures;
    std::vector<D3DMATERIAL9> materials;

    // Static, because the callback table holds a plain function and a user pointer; the table
    // object arrives as self and must outlive the load that calls it.
    static DWORD Map(void* self, LPCSTR texture, const D3DMATERIAL9* material,
                     const D3DXEFFECTINSTANCE*)
    {
        auto* table = static_cast<AttributeTable*>(self);
        // A null name is stored as an empty string, since a std::string must not be built from a
        // null pointer.
        table->textures.push_back(texture ? texture : "");
        // The material is copied, so tests can still read it after Load has returned.
        table->materials.push_back(*material);
        // The size is read after the push, hence the minus one: base 7 with the first material
        // gives 7 + 1 - 1 = 7.
        return table->base + static_cast<DWORD>(table->materials.size() - 1);
    }
};

// The attribute ids of a plain container's faces.
std::set<DWORD> FaceAttributes(ModelMeshContainer* container)
{
    // Stays empty when there is no mesh or the lock fails, so the caller's comparison fails
    // instead of the helper crashing.
    std::set<DWORD> ids;
    ID3DXMesh* mesh = container->mesh->GetMesh();
    DWORD* attributes = nullptr;
    if (mesh && SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes)))
    {
        // The buffer holds one DWORD per face, so the face count bounds the range. The set drops
        // repeats: faces 0, 0, 1, 2, 2 give {0, 1, 2}.
        ids.insert(attributes, attributes + mesh->GetNumFaces());
        mesh->UnlockAttributeBuffer();
    }
    // GetMesh hands over a reference that is given back here, after the unlock, whether or not the
    // lock succeeded.
    if (mesh) mesh->Release();
    return ids;
}

// Depth first: a frame's own container comes before those of its children, and the children before
// the next sibling. Siblings are handled by the loop and children by recursion; a null frame gives
// null.
ModelMeshContainer* FirstContainer(D3DXFRAME* frame)
{
    for (; frame; frame = frame->pFrameSibling)
    {
        // The cast holds only for trees built by the model, whose containers are allocated as
        // ModelMeshContainer.
        if (frame->pMeshContainer) return static_cast<ModelMeshContainer*>(frame->pMeshContainer);
        if (ModelMeshContainer* found = FirstContainer(frame->pFrameFirstChild)) return found;
    }
    return nullptr;
}

} // namespace

TEST(AnimatedModel, ConstructsEmptyWithItsDefaults)
{
    AnimatedModel model;
    EXPECT_EQ(model.rootFrame, nullptr);
    EXPECT_EQ(model.animationController, nullptr);
    EXPECT_EQ(model.device, nullptr);
    // The path of an empty model is an empty string, not null, so callers can compare it without a
    // check.
    EXPECT_STREQ(model.GetFilePath(), "");
    EXPECT_EQ(model.skinningMethod, SkinningMethod::AutoSelect);
    EXPECT_EQ(model.minTracks, 2u);
    EXPECT_EQ(model.minAnimationSets, 1u);
    EXPECT_EQ(model.minAnimationOutputs, 1u);
    EXPECT_EQ(model.minEvents, 30u);
    EXPECT_EQ(model.maxCallbackKeys, 1024u);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&model.worldMatrix));
    // An empty model draws and animates nothing.
    model.Draw();
    // With no frame tree, controller or device there is nothing to assert; the test is that these
    // calls return normally.
    model.DrawSkeleton(nullptr);
    model.AdvanceTime(1.0, true, nullptr);
}

TEST(AnimatedModel, PublicModelsLoadAndAnimate)
{
    const struct
    {
        const char* file;
        // Says whether some container must have skin info. It is compared both ways below, so
        // unexpected skinning fails as well as missing skinning.
        bool skinned;
        // Says whether the load must leave an animation controller; the motion checks run only
        // when there is one.
        bool animated;
    } cases[] = {
        {"BCN_Epileptic.X", true, true},
        {"Testwuson.X", true, true},
        {"anim_test.x", true, true},
        {"test_cube_text.x", true, false},
        {"test_cube_binary.x", true, false},
        {"test_cube_compressed.x", true, false},
        {"fromtruespace_bin32.x", false, false},
        {"kwxport_test_cubewithvcolors.x", false, false},
        {"test.x", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Declared before the model so that it is destroyed after it: a loaded model holds
        // references to the device until its destructor runs.
        test_support::RecordingDevice device;
        AnimatedModel model;
        AttributeTable table;
        // Has to come before Load, both because the ids are assigned during loading and because a
        // loaded model refuses new functions.
        ASSERT_TRUE(model.SetAttributeMapper(&AttributeTable::Map, &table));
        const std::string path = PublicModel(c.file);
        ASSERT_EQ(model.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
        EXPECT_EQ(model.GetFilePath(), path);
        ASSERT_NE(model.rootFrame, nullptr);
        EXPECT_GT(CountContainers(model.rootFrame), 0);
        EXPECT_EQ(FirstSkinnedContainer(model.rootFrame) != nullptr, c.skinned);
        EXPECT_EQ(model.animationController != nullptr, c.animated);

        // Every set is the model's own, and time moves some frame.
        if (model.animationController)
        {
            ID3DXAnimationSet* set = nullptr;
            ASSERT_EQ(model.animationController->GetAnimationSet(0, &set), S_OK);
            // The model's own interface id identifies the set's type: a stock D3DX set would not
            // answer to it.
            void* own = nullptr;
            EXPECT_EQ(set->QueryInterface(IID_ModelAnimationSet, &own), S_OK);
            // A successful QueryInterface adds a reference, which is returned here. On failure the
            // pointer is still null and there is nothing to release.
            if (own) static_cast<ModelAnimationSet*>(own)->Release();
            // Half a period lands in mid-cycle, where the pose should differ from the start; a
            // whole period could bring a looping animation back to the same pose. It is read
            // before the set is released.
            const double half = set->GetPeriod() / 2;
            set->Release();
            // The matrices recorded below are the baseline, so time must be reset before the tree
            // is walked.
            model.ResetTime(true);
            const ModelFrame* moved = nullptr;
            std::vector<D3DXMATRIX> before;
            std::vector<ModelFrame*> frames;
            // An explicit stack visits the whole tree, including siblings of the root. The frames
            // and their earlier matrices are pushed together, so one index serves both vectors.
            std::vector<D3DXFRAME*> pending{model.rootFrame};
            while (!pending.empty())
            {
                D3DXFRAME* f = pending.back();
                pending.pop_back();
                frames.push_back(static_cast<ModelFrame*>(f));
                before.push_back(static_cast<ModelFrame*>(f)->combinedMatrix);
                if (f->pFrameSibling) pending.push_back(f->pFrameSibling);
                if (f->pFrameFirstChild) pending.push_back(f->pFrameFirstChild);
            }
            model.AdvanceTime(half, true, nullptr);
            // One changed matrix is enough, so the search stops at the first. The comparison is
            // bytewise, which makes even the smallest movement count.
            for (size_t i = 0; i < frames.size() && !moved; ++i)
                if (std::memcmp(&before[i], &frames[i]->combinedMatrix, sizeof(D3DXMATRIX)) != 0)
                    moved = frames[i];
            EXPECT_NE(moved, nullptr);
        }
        // The faces carry the mapper's ids, and draw by them.
        model.SetWorldMatrix(nullptr, true);
        // The base is 0 here, so the ids handed out run from 0 to the number of materials less
        // one; three materials mean drawing 0, 1 and 2.
        for (DWORD id = 0; id < table.materials.size(); ++id)
            model.DrawAttribute(static_cast<int>(id));
        model.DrawSkeleton(nullptr);
        // The device is new for each file, so draws made for an earlier file cannot satisfy this.
        EXPECT_GT(device.CountOf(test_support::Call::DrawIndexedPrimitive), 0u);
    }
}

TEST(AnimatedModel, StartFileHasItsBonesMeshAndTwoSets)
{
    test_support::RecordingDevice device;
    AnimatedModel model;
    ASSERT_EQ(model.Load(StartModel().c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
    ModelMeshContainer* skinned = FirstSkinnedContainer(model.rootFrame);
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(skinned->pSkinInfo->GetNumBones(), 21u);
    ASSERT_EQ(model.animationController->GetNumAnimationSets(), 2u);
    // Collected into a set so that the test does not depend on which index holds which animation.
    std::set<std::string> names;
    for (UINT i = 0; i < 2; ++i)
    {
        ID3DXAnimationSet* set = nullptr;
        ASSERT_EQ(model.animationController->GetAnimationSet(i, &set), S_OK);
        // The name is copied into a std::string before the set that owns it is released.
        names.insert(set->GetName());
        set->Release();
    }
    EXPECT_EQ(names, (std::set<std::string>{"Walk", "Idle"}));
    // Every bone points at the combined matrix of its frame.
    for (DWORD i = 0; i < 21; ++i)
    {
        ModelFrame* frame = model.FindFrame(skinned->pSkinInfo->GetBoneName(i), nullptr);
        ASSERT_NE(frame, nullptr) << skinned->pSkinInfo->GetBoneName(i);
        // Compares addresses, not values: the bone must follow its frame whenever the combined
        // matrix is rewritten, which a copy would not do.
        EXPECT_EQ(skinned->boneMatrixPointers[i], &frame->combinedMatrix);
    }
}

TEST(AnimatedModel, BonesWithoutFramesPointAtAFixedIdentity)
{
    // Four bones, two frames.
    test_support::RecordingDevice device;
    AnimatedModel model;
    ASSERT_EQ(model.Load(PublicModel("anim_test.x").c_str(), D3DXMESH_MANAGED, &device, true),
              S_OK);
    ModelMeshContainer* skinned = FirstSkinnedContainer(model.rootFrame);
    ASSERT_NE(skinned, nullptr);
    int unmatched = 0;
    for (DWORD i = 0; i < skinned->pSkinInfo->GetNumBones(); ++i)
    {
        // Stops the test before the identity check below dereferences the pointer.
        ASSERT_NE(skinned->boneMatrixPointers[i], nullptr);
        if (!model.FindFrame(skinned->pSkinInfo->GetBoneName(i), nullptr))
        {
            ++unmatched;
            EXPECT_TRUE(D3DXMatrixIsIdentity(skinned->boneMatrixPointers[i]));
        }
    }
    // Four bones less two with frames leaves 2. Without this count the test would also pass if no
    // bone were unmatched and the identity check never ran.
    EXPECT_EQ(unmatched, 2);
}

TEST(AnimatedModel, MapperIdsReachFacesAndCombinationsAndKeepNoRecords)
{
    // Lives outside the loop so that the temporary file exists for all three loads.
    TempXFile strip(SkinnedStripText());
    const struct
    {
        SkinningMethod method;
    } cases[] = {
        {SkinningMethod::Indexed}, {SkinningMethod::NonIndexed}, {SkinningMethod::Software}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.method));
        test_support::RecordingDevice device;
        AnimatedModel model;
        // Set before Load, which settles the method of each container and prepares its mesh
        // accordingly.
        model.skinningMethod = c.method;
        AttributeTable table;
        // Not 0, because the only material is number 0 in the file: faces that kept their original
        // number would otherwise look correctly mapped.
        table.base = 7;
        model.SetAttributeMapper(&AttributeTable::Map, &table);
        ASSERT_EQ(model.Load(strip.Path(), D3DXMESH_MANAGED, &device, true), S_OK);
        ModelMeshContainer* container = FirstSkinnedContainer(model.rootFrame);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->skinningMethod, c.method);
        // With a mapper the caller owns the materials, so neither the material array nor attribute
        // records are kept, yet the material count still reads 1.
        EXPECT_EQ(container->pMaterials, nullptr);
        EXPECT_EQ(container->NumMaterials, 1u);
        EXPECT_EQ(container->mesh->attributeRecordCount, 0u);
        ASSERT_EQ(table.materials.size(), 1u);
        // The standard .x material has no ambient colour, so a value of 1 shows that it was filled
        // in before the mapper was called.
        EXPECT_FLOAT_EQ(table.materials[0].Ambient.r, 1.0f);

        if (c.method == SkinningMethod::Software)
        {
            EXPECT_EQ(FaceAttributes(container), std::set<DWORD>{7});
            EXPECT_NE(container->pAdjacency, nullptr); // kept: the mesh is not welded
        }
        else
        {
            // The two blended methods are checked through the bone combination table, where each
            // entry names the attribute it belongs to, and not through the face attributes. The
            // buffer is an array of boneCombinationCount entries.
            const auto* combinations = static_cast<const D3DXBONECOMBINATION*>(
                container->boneCombinations->GetBufferPointer());
            // An empty table would let the loop below pass without checking anything.
            ASSERT_GT(container->boneCombinationCount, 0u);
            for (DWORD i = 0; i < container->boneCombinationCount; ++i)
                EXPECT_EQ(combinations[i].AttribId, 7u);
            EXPECT_EQ(container->pAdjacency, nullptr);
        }
    }
}

TEST(AnimatedModel, WithoutMapperMaterialsBecomeRecordsWithFullAmbient)
{
    test_support::RecordingDevice device;
    AnimatedModel model;
    ASSERT_EQ(model.Load(PublicModel("kwxport_test_cubewithvcolors.x").c_str(), D3DXMESH_MANAGED,
                         &device, true),
              S_OK);
    ModelMeshContainer* container = FirstContainer(model.rootFrame);
    ASSERT_NE(container, nullptr);
    ASSERT_EQ(container->NumMaterials, 3u);
    ASSERT_NE(container->pMaterials, nullptr);
    // One record per material, and the loop below indexes three of them, so a mismatch has to end
    // the test here.
    ASSERT_EQ(container->mesh->attributeRecordCount, 3u);
    for (DWORD i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(container->mesh->GetAttributeRecords()[i].material.Ambient.g, 1.0f);
        // Only the ambient colour is overridden; the diffuse colour must equal the loaded one bit
        // for bit. The structure is four floats without padding, so memcmp is exact.
        EXPECT_EQ(std::memcmp(&container->mesh->GetAttributeRecords()[i].material.Diffuse,
                              &container->pMaterials[i].MatD3D.Diffuse, sizeof(D3DCOLORVALUE)),
                  0);
        ASSERT_NE(container->pMaterials[i].pTextureFilename, nullptr);
    }
    // Faces keep their material numbers.
    EXPECT_EQ(FaceAttributes(container), (std::set<DWORD>{0, 1, 2}));
}

// Hands out one texture for every material and no effect, noting what it was asked for.
struct Loaders
{
    // Belongs to the test, which creates and releases it; the loader only lends it out.
    IDirect3DTexture9* texture = nullptr;
    std::vector<std::string> textureFiles;
    int effectsAsked = 0;

    // Returns the same pointer each time without adding a reference, so any extra references
    // counted later were taken by the model.
    static IDirect3DTexture9* LoadTexture(void* self, LPCSTR file)
    {
        auto* loaders = static_cast<Loaders*>(self);
        loaders->textureFiles.push_back(file ? file : "");
        return loaders->texture;
    }
    static ID3DXEffect* LoadEffect(void* self, const D3DXEFFECTINSTANCE*)
    {
        ++static_cast<Loaders*>(self)->effectsAsked;
        // Null is an acceptable answer: the load still succeeds and the record's effect stays
        // null.
        return nullptr;
    }
};

// COM has no call to read a count, but Release returns what remains. From 4, AddRef makes 5 and
// Release returns 4, leaving the object as it was. The object must be alive.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST(AnimatedModel, LoadersFillTheRecordsWhichHoldTheirOwnReferences)
{
    test_support::RecordingDevice device;
    Loaders loaders;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &loaders.texture,
                                   nullptr),
              S_OK);
    {
        // Kept in an inner scope so that its destructor runs before the last count is taken.
        AnimatedModel model;
        ASSERT_TRUE(model.SetTextureLoader(&Loaders::LoadTexture, &loaders));
        ASSERT_TRUE(model.SetEffectLoader(&Loaders::LoadEffect, &loaders));
        ASSERT_EQ(model.Load(PublicModel("kwxport_test_cubewithvcolors.x").c_str(),
                             D3DXMESH_MANAGED, &device, true),
                  S_OK);
        ModelMeshContainer* container = FirstContainer(model.rootFrame);
        ASSERT_NE(container, nullptr);
        ASSERT_EQ(container->mesh->attributeRecordCount, 3u);
        ASSERT_EQ(loaders.textureFiles.size(), 3u);
        // The effect loader is asked once per material, even though it has returned null before.
        EXPECT_EQ(loaders.effectsAsked, 3);
        for (DWORD i = 0; i < 3; ++i)
        {
            // Checks order as well as content: the loader's call number i belongs to material i.
            EXPECT_EQ(loaders.textureFiles[i], container->pMaterials[i].pTextureFilename);
            EXPECT_EQ(container->mesh->GetAttributeRecords()[i].texture, loaders.texture);
            EXPECT_EQ(container->mesh->GetAttributeRecords()[i].effect, nullptr);
        }
        // One reference from creation plus one for each of three records: 1 + 3 = 4.
        EXPECT_EQ(References(loaders.texture), 4u);
    }
    // Destroying the model returned exactly its three references, 4 - 3 = 1, so the test's own is
    // still good.
    EXPECT_EQ(References(loaders.texture), 1u);
    loaders.texture->Release();
}

TEST(AnimatedModel, MeshesWithoutNormalsGetThem)
{
    // The cube of test_cube_text.x has no normals; with them and the model's options a mesh is
    // used as it was loaded.
    test_support::RecordingDevice device;
    for (const char* file : {"test_cube_text.x", "fromtruespace_bin32.x"})
    {
        SCOPED_TRACE(file);
        AnimatedModel model;
        ASSERT_EQ(model.Load(PublicModel(file).c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
        ModelMeshContainer* container = FirstContainer(model.rootFrame);
        ASSERT_NE(container, nullptr);
        // The flag is tested on the mesh in use, not the one in the file, so normals added during
        // loading count.
        EXPECT_TRUE(container->mesh->GetVertexFormat() & D3DFVF_NORMAL);
    }
}

// Each slot's setter takes only the function type of its slot.
static_assert(std::is_invocable_v<decltype(&AnimatedModel::SetAttributeMapper), AnimatedModel&,
                                  decltype(&AttributeTable::Map), void*>);
// The negative case makes a mismatched function a build error. The positive assertion above shows
// that the trait can be true for a proper match, so this one is not false for an unrelated reason.
static_assert(!std::is_invocable_v<decltype(&AnimatedModel::SetTextureLoader), AnimatedModel&,
                                   decltype(&AttributeTable::Map), void*>);

TEST(AnimatedModel, SetCallbackRefusesBadSlotsAndFunctionsWhileLoaded)
{
    test_support::RecordingDevice device;
    AnimatedModel model;
    AttributeTable table;
    // The general setter takes one function type for all slots, so a cast is needed and the
    // compiler cannot check the signature; the typed setters avoid that. Slot 4 is refused even
    // with a usable function.
    EXPECT_FALSE(model.SetCallback(4, reinterpret_cast<ModelCallbackFunction>(&AttributeTable::Map),
                                   &table));
    // The index is signed, so negatives need refusing too. A null function does not excuse a bad
    // slot, although it is how a valid one is cleared.
    EXPECT_FALSE(model.SetCallback(-1, nullptr, nullptr));
    ASSERT_TRUE(model.SetAttributeMapper(&AttributeTable::Map, &table));

    ASSERT_EQ(model.Load(PublicModel("test_cube_text.x").c_str(), D3DXMESH_MANAGED, &device, true),
              S_OK);
    EXPECT_FALSE(model.SetTextureLoader(&Loaders::LoadTexture, &table));
    // A refusal must leave the slot as it was, here still empty.
    EXPECT_EQ(model.callbacks[0].function, nullptr);
    // Clearing is allowed, and the table survives release.
    EXPECT_TRUE(model.SetTextureLoader(nullptr, nullptr));
    model.Release();
    // Slot 2 is the attribute mapper's. Release drops what was loaded but keeps the callbacks, so
    // the next Load can use them without setting them again.
    EXPECT_NE(model.callbacks[2].function, nullptr);
    EXPECT_EQ(model.callbacks[2].userData, &table);
}

TEST(AnimatedModel, LoadRefusesMissingArgumentsAndLongPathsLeavingTheModelAsItWas)
{
    test_support::RecordingDevice device;
    AnimatedModel model;
    const std::string path = PublicModel("test_cube_text.x");
    ASSERT_EQ(model.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
    // Compared after the refused calls: the same pointer means the arguments were checked before
    // the old model was released.
    ModelFrame* root = model.rootFrame;

    // 5 + 300 + 2 = 307 characters, well past the 260 of MAX_PATH.
    const std::string longPath = "/tmp/" + std::string(300, 'a') + ".x";
    EXPECT_EQ(model.Load(nullptr, D3DXMESH_MANAGED, &device, true), D3DERR_INVALIDCALL);
    EXPECT_EQ(model.Load(path.c_str(), D3DXMESH_MANAGED, nullptr, true), D3DERR_INVALIDCALL);
    EXPECT_EQ(model.Load(longPath.c_str(), D3DXMESH_MANAGED, &device, true), D3DERR_INVALIDCALL);
    EXPECT_EQ(model.rootFrame, root);
    EXPECT_EQ(model.GetFilePath(), path);
}

TEST(AnimatedModel, FailedLoadsReportTheLoadersResult)
{
    test_support::RecordingDevice device;
    for (const char* file : {"OV_GetNextToken", "no-such-file.x", "malformed_skinweights_oob.x"})
    {
        // A new model for each file, so the empty state checked below is the result of this failed
        // load alone.
        AnimatedModel model;
        // Only failure is required, because the exact code comes from the loader and can differ
        // with the cause.
        EXPECT_TRUE(FAILED(model.Load(PublicModel(file).c_str(), D3DXMESH_MANAGED, &device, true)))
            << file;
        // A failed load leaves no partial tree and no path, the same state as a model that was
        // never loaded.
        EXPECT_EQ(model.rootFrame, nullptr);
        EXPECT_STREQ(model.GetFilePath(), "");
    }
    // A file without animation loads although the conversion is asked for.
    AnimatedModel model;
    EXPECT_EQ(model.Load(PublicModel("test.x").c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
}

TEST(AnimatedModel, ForcedSettingsThatNameNoMethodAreRefused)
{
    test_support::RecordingDevice device;
    // Three ways to fail: no method at all, a preference alone, and a preference combined with a
    // forced method.
    for (SkinningMethod setting : {SkinningMethod::None, SkinningMethod::PreferIndexed,
                                   SkinningMethod::PreferNonIndexed | SkinningMethod::Software})
    {
        AnimatedModel model;
        // The setting matters for this file because its mesh is skinned, as the table of public
        // models shows.
        model.skinningMethod = setting;
        EXPECT_EQ(
            model.Load(PublicModel("test_cube_text.x").c_str(), D3DXMESH_MANAGED, &device, true),
            D3DERR_INVALIDCALL)
            << static_cast<int>(setting);
        EXPECT_EQ(model.rootFrame, nullptr);
    }
}

TEST(AnimatedModel, ReleaseTwiceAndReloadReleaseEverything)
{
    test_support::RecordingDevice device;
    // The baseline to which the device must return once nothing is loaded.
    const ULONG deviceReferences = device.RefCount();
    {
        AnimatedModel model;
        const std::string path = StartModel();
        ASSERT_EQ(model.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
        const ULONG loadedReferences = device.RefCount();
        EXPECT_GT(loadedReferences, deviceReferences);
        ASSERT_EQ(model.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
        // Loading over a loaded model must first or last give up the old one. If a load took 8
        // references, keeping the old ones would show 8 too many here.
        EXPECT_EQ(device.RefCount(), loadedReferences);
        model.Release();
        // The second call must do nothing: releasing again would take the device count below the
        // baseline.
        model.Release();
        EXPECT_EQ(device.RefCount(), deviceReferences);
        EXPECT_EQ(model.rootFrame, nullptr);
        EXPECT_EQ(model.skinningMatrices, nullptr);
        EXPECT_STREQ(model.GetFilePath(), "");
        // Leaves the model loaded on purpose, so that its destructor has something to release.
        ASSERT_EQ(model.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
    }
    // The destructor released the last load (ASan reports anything left).
    EXPECT_EQ(device.RefCount(), deviceReferences);
}

TEST(AnimatedModel, TwoModelsOfOneFileShareNothing)
{
    test_support::RecordingDevice device;
    AnimatedModel first, second;
    const std::string path = StartModel();
    ASSERT_EQ(first.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
    ASSERT_EQ(second.Load(path.c_str(), D3DXMESH_MANAGED, &device, true), S_OK);
    EXPECT_NE(first.rootFrame, second.rootFrame);
    EXPECT_NE(first.animationController, second.animationController);
    ModelMeshContainer* a = FirstSkinnedContainer(first.rootFrame);
    ModelMeshContainer* b = FirstSkinnedContainer(second.rootFrame);
    EXPECT_NE(a->mesh, b->mesh);
    EXPECT_NE(a->pSkinInfo, b->pSkinInfo);

    // Animating one leaves the other's pose alone.
    first.ResetTime(true);
    second.ResetTime(true);
    // Copies the matrix itself; keeping the pointer would compare the matrix with itself. Both
    // models were reset first, so they start from the same pose.
    const D3DXMATRIX before = *b->boneMatrixPointers[3];
    first.AdvanceTime(0.4, true, nullptr);
    EXPECT_EQ(std::memcmp(&before, b->boneMatrixPointers[3], sizeof(D3DXMATRIX)), 0);
    // With the first model gone, the second is animated and drawn, which would touch freed memory
    // if they shared anything.
    first.Release();
    second.AdvanceTime(0.4, true, nullptr);
    second.Draw();
}

TEST(AnimatedModel, SoftwareContainersShareOneBufferForTheLargestBoneCount)
{
    test_support::RecordingDevice device;
    AnimatedModel model;
    model.skinningMethod = SkinningMethod::Software;
    ASSERT_EQ(model.Load(PublicModel("BCN_Epileptic.X").c_str(), D3DXMESH_MANAGED, &device, true),
              S_OK);
    DWORD largest = 0;
    int skinned = 0;
    std::vector<D3DXFRAME*> pending{model.rootFrame};
    while (!pending.empty())
    {
        D3DXFRAME* f = pending.back();
        pending.pop_back();
        // A frame can carry a chain of containers, so each one is followed, not just the first.
        for (D3DXMESHCONTAINER* c = f->pMeshContainer; c; c = c->pNextMeshContainer)
        {
            if (!c->pSkinInfo) continue;
            ++skinned;
            largest = std::max(largest, c->pSkinInfo->GetNumBones());
            EXPECT_NE(static_cast<ModelMeshContainer*>(c)->boneMatrixPointers, nullptr);
        }
        if (f->pFrameSibling) pending.push_back(f->pFrameSibling);
        if (f->pFrameFirstChild) pending.push_back(f->pFrameFirstChild);
    }
    // With a single skinned container the largest count would equal the total, and the next check
    // could not tell them apart.
    EXPECT_GT(skinned, 1);
    // The buffer is sized by the maximum, not the sum: containers of 20 and 30 bones would need 30
    // matrices, not 50. It is reused from one container to the next.
    EXPECT_EQ(model.skinningMatrixCapacity, largest);
    model.AdvanceTime(0.5, true, nullptr);
    // Drawing after the time has moved runs the containers through the shared buffer, where a
    // capacity too small would overrun.
    model.Draw();
}
