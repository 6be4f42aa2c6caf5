// Drawing models on a recording device: the skinning method each device gets, the blend states
// each method sets and restores, and the bone overlay.
#include "model/animated_model.h"

#include "mesh/indexed_mesh.h"
#include "tests/model/model_fixtures.h"
#include "tests/support/recording_device/recording_device.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace modeltest;
using test_support::Call;
using test_support::RecordingDevice;

namespace
{

// Members are destroyed in reverse order, so the model goes before the device it was loaded on,
// and both before the temporary file. Keep the declarations in this order.
struct LoadedStrip
{
    TempXFile file{SkinnedStripText()};
    RecordingDevice device;
    AnimatedModel model;

    HRESULT Load(SkinningMethod method)
    {
        // The request has to stand before Load, because the container's final method is already
        // settled when Load returns.
        model.skinningMethod = method;
        const HRESULT result = model.Load(file.Path(), D3DXMESH_MANAGED, &device, true);
        if (SUCCEEDED(result))
        {
            // At 0.25 s the file's 100 ticks per second give tick 25, halfway to the quarter turn
            // at tick 50, so the strip is bent when it is drawn.
            model.AdvanceTime(0.25, false, nullptr);
            model.SetWorldMatrix(nullptr, true);
            // Clearing last drops what loading and posing recorded, so the tests can compare whole
            // call lists with what drawing alone does. A failed load skips the posing and hands
            // its code to the caller's assertion.
            device.ClearLog();
        }
        return result;
    }
    ModelMeshContainer* Skinned() { return FirstSkinnedContainer(model.rootFrame); }
};

// One triangle with one white material, in a frame moved by (x, y) from its parent.
std::string TriangleFrame(const std::string& name, int x, int y, const std::string& children)
{
    // The offset sits in the matrix's fourth row, and the children's text goes inside this frame's
    // braces, so offsets add up down the tree: A1 at (0, 1) inside A at (1, 0) ends at (1, 1).
    return "Frame " + name + " {\n FrameTransformMatrix {\n  1,0,0,0,0,1,0,0,0,0,1,0," +
           std::to_string(x) + "," + std::to_string(y) +
           ",0,1;;\n }\n Mesh {\n  3;\n  0;0;0;,\n  0;1;0;,\n  1;0;0;;\n  1;\n  3;0,1,2;;\n"
           "  MeshMaterialList {\n   1;\n   1;\n   0;\n   Material {\n    1;1;1;1;;\n    0;\n"
           "    0;0;0;;\n    0;0;0;;\n   }\n  }\n }\n" +
           children + "}\n";
}

// Root holds a triangle skinned to the bones A and B; A (at x 1) and B (at x 2) are siblings,
// each with one child one unit up, and each of the four holds a plain triangle.
std::string SiblingTreeText()
{
    // The weights of 0.5 and 0.5 sum to one at each vertex, and both offset matrices are identity.
    // Root's own matrix is identity too, so what is drawn away from x 0 comes from A, B or their
    // children.
    return "xof 0303txt 0032\n\nFrame Root {\n FrameTransformMatrix {\n"
           "  1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n }\n"
           " Mesh {\n  3;\n  0;0;0;,\n  0;1;0;,\n  1;0;0;;\n  1;\n  3;0,1,2;;\n"
           "  XSkinMeshHeader {\n   2;\n   2;\n   2;\n  }\n"
           "  SkinWeights {\n   \"A\";\n   3;\n   0,1,2;\n   0.5,0.5,0.5;\n"
           "   1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n  }\n"
           "  SkinWeights {\n   \"B\";\n   3;\n   0,1,2;\n   0.5,0.5,0.5;\n"
           "   1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;\n  }\n }\n" +
           TriangleFrame("A", 1, 0, TriangleFrame("A1", 0, 1, "")) +
           TriangleFrame("B", 2, 0, TriangleFrame("B1", 0, 1, "")) + "}\n";
}

// The values one render state was set to, in order.
std::vector<DWORD> StateValues(const RecordingDevice& device, D3DRENDERSTATETYPE state)
{
    // Values come in call order since the last ClearLog, repeats included, so comparing the whole
    // list also catches a state that is set twice or never put back.
    std::vector<DWORD> values;
    for (const auto& call : device.CallsOf(Call::SetRenderState))
        if (call.index == static_cast<DWORD>(state)) values.push_back(call.value);
    return values;
}

// An empty result means that drawing never touched the switch, which is stricter than finding it
// off at the end.
std::vector<DWORD> SoftwareSwitches(const RecordingDevice& device)
{
    std::vector<DWORD> values;
    for (const auto& call : device.CallsOf(Call::SetSoftwareVertexProcessing))
        values.push_back(call.value);
    return values;
}

} // namespace

TEST(ModelDrawing, AutoSelectFollowsTheDeviceCaps)
{
    // The strip's faces and vertices are each influenced by two bones.
    const struct
    {
        // Two influences need two blend matrices, so {255, 1} overrules a preference for
        // non-indexed. With {0, 1} neither way fits the hardware, and the preference alone
        // decides: none gives NonIndexed, PreferIndexed gives Indexed. With {0, 4} only
        // non-indexed fits, so PreferIndexed is overruled.
        DWORD maxIndex, maxMatrices;
        SkinningMethod preference, expected;
    } cases[] = {
        {0, 2, SkinningMethod::None, SkinningMethod::NonIndexed},
        {0, 4, SkinningMethod::None, SkinningMethod::NonIndexed},
        {255, 2, SkinningMethod::None, SkinningMethod::Indexed},
        {255, 4, SkinningMethod::None, SkinningMethod::Indexed},
        {255, 4, SkinningMethod::PreferNonIndexed, SkinningMethod::NonIndexed},
        {255, 1, SkinningMethod::PreferNonIndexed, SkinningMethod::Indexed},
        {0, 1, SkinningMethod::None, SkinningMethod::NonIndexed},
        {0, 1, SkinningMethod::PreferIndexed, SkinningMethod::Indexed},
        {0, 4, SkinningMethod::PreferIndexed, SkinningMethod::NonIndexed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maxIndex << " " << c.maxMatrices << " "
                                        << static_cast<int>(c.preference));
        // Each case needs a new strip, since the method is chosen while loading and the caps must
        // be in place before that.
        LoadedStrip strip;
        strip.device.caps.MaxVertexBlendMatrixIndex = c.maxIndex;
        strip.device.caps.MaxVertexBlendMatrices = c.maxMatrices;
        // The preference is a flag joined to AutoSelect; the container must end up with a plain
        // method, without the flag.
        ASSERT_EQ(strip.Load(SkinningMethod::AutoSelect | c.preference), S_OK);
        EXPECT_EQ(strip.Skinned()->skinningMethod, c.expected);
    }
}

TEST(ModelDrawing, IndexedPaletteFitsTheDeviceOrFallsBackToSoftwareProcessing)
{
    // Two influences with normals need a palette index of at least 3 in hardware.
    const struct
    {
        // 3 is the smallest index that still fits and 2 is one short of it, so the last two cases
        // pin both sides of the limit. The palette stays at 2, one entry for each of the strip's
        // bones, even in software.
        DWORD maxIndex;
        bool software;
        DWORD palette;
    } cases[] = {{255, false, 2}, {3, false, 2}, {2, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maxIndex);
        LoadedStrip strip;
        strip.device.caps.MaxVertexBlendMatrixIndex = c.maxIndex;
        ASSERT_EQ(strip.Load(SkinningMethod::Indexed), S_OK);
        ModelMeshContainer* container = strip.Skinned();
        EXPECT_EQ(container->useSoftwareVertexProcessing, c.software);
        EXPECT_EQ(container->paletteSize, c.palette);
        EXPECT_EQ(container->maxInfluences, 2u);

        strip.model.Draw();
        // Two influences need one stored weight, as the second is one minus the first. The exact
        // list demands one set and one reset for the whole draw.
        EXPECT_EQ(StateValues(strip.device, D3DRS_VERTEXBLEND),
                  (std::vector<DWORD>{D3DVBF_1WEIGHTS, D3DVBF_DISABLE}));
        EXPECT_EQ(StateValues(strip.device, D3DRS_INDEXEDVERTEXBLENDENABLE),
                  (std::vector<DWORD>{TRUE, FALSE}));
        const std::vector<DWORD> switches =
            c.software ? std::vector<DWORD>{TRUE, FALSE} : std::vector<DWORD>{};
        // In hardware the list must be empty: even a needless switch to FALSE would fail here.
        EXPECT_EQ(SoftwareSwitches(strip.device), switches);
        EXPECT_GT(strip.device.CountOf(Call::DrawIndexedPrimitive), 0u);
        // Every draw blends: the palette's first matrices were set before it.
        EXPECT_GT(strip.device.CountOf(Call::SetTransform), 1u);
    }
}

TEST(ModelDrawing, UnknownAttributeDrawsNothingButRestoresTheBlendStates)
{
    for (SkinningMethod method : {SkinningMethod::Indexed, SkinningMethod::NonIndexed})
    {
        LoadedStrip strip;
        ASSERT_EQ(strip.Load(method), S_OK);
        // The strip's faces all use material 0, so no bone combination carries attribute 42.
        strip.model.DrawAttribute(42);
        EXPECT_EQ(strip.device.CountOf(Call::DrawIndexedPrimitive), 0u);
        EXPECT_EQ(strip.device.RenderState(D3DRS_VERTEXBLEND), D3DVBF_DISABLE);
        EXPECT_EQ(strip.device.RenderState(D3DRS_INDEXEDVERTEXBLENDENABLE), FALSE);
        EXPECT_FALSE(strip.device.GetSoftwareVertexProcessing());
        // Without this check, a DrawAttribute that returned before setting a state would pass the
        // three checks above on the device's initial values.
        EXPECT_FALSE(StateValues(strip.device, D3DRS_VERTEXBLEND).empty());
    }
}

TEST(ModelDrawing, NonIndexedBlendsInHardwareWhatFitsAndTheRestInSoftware)
{
    const struct
    {
        // With 4 matrices each combination fits. With 1, a combination that names two bones does
        // not, and software processing must be turned on for it and off again.
        DWORD maxMatrices;
        std::vector<DWORD> switches;
    } cases[] = {{4, {}}, {1, {TRUE, FALSE}}};
    for (const auto& c : cases)
    {
        LoadedStrip strip;
        strip.device.caps.MaxVertexBlendMatrices = c.maxMatrices;
        ASSERT_EQ(strip.Load(SkinningMethod::NonIndexed), S_OK);
        ModelMeshContainer* container = strip.Skinned();
        // Guards the comparisons below, which would mean little if there were no combinations.
        ASSERT_GT(container->boneCombinationCount, 0u);
        if (c.maxMatrices == 1)
        {
            // At least one combination must be left over for software: the middle ring's vertices
            // follow both bones, which one matrix cannot blend.
            EXPECT_LT(container->hardwareCombinationCount, container->boneCombinationCount);
            EXPECT_TRUE(container->skinnedMesh == nullptr);
            ID3DXMesh* mesh = container->mesh->GetMesh();
            EXPECT_TRUE(mesh->GetOptions() & D3DXMESH_SOFTWAREPROCESSING);
            // GetMesh hands out a counted reference, so it has to be released here or the mesh
            // would outlive the container.
            mesh->Release();
        }
        else
            EXPECT_EQ(container->hardwareCombinationCount, container->boneCombinationCount);

        strip.model.Draw();
        EXPECT_EQ(SoftwareSwitches(strip.device), c.switches);
        EXPECT_EQ(strip.device.RenderState(D3DRS_VERTEXBLEND), D3DVBF_DISABLE);
        // Each combination draws with a blend state for the bones it names, at most one weight.
        for (const auto& draw : strip.device.Draws())
            EXPECT_LE(draw.renderStates[D3DRS_VERTEXBLEND], D3DVBF_1WEIGHTS);
        // One draw for each combination shows that none is skipped or drawn twice when the work is
        // split between hardware and software.
        EXPECT_EQ(strip.device.Draws().size(), container->boneCombinationCount);
    }
}

TEST(ModelDrawing, SoftwareSkinsIntoTheCopyOnlyOncePosed)
{
    // LoadedStrip::Load is bypassed because it poses the model, and this test needs the state
    // between loading and the first update.
    LoadedStrip strip;
    strip.model.skinningMethod = SkinningMethod::Software;
    ASSERT_EQ(strip.model.Load(strip.file.Path(), D3DXMESH_MANAGED, &strip.device, true), S_OK);
    ModelMeshContainer* container = strip.Skinned();
    ASSERT_NE(container->skinnedMesh, nullptr);
    EXPECT_EQ(strip.model.skinningMatrixCapacity, 2u);
    EXPECT_FALSE(container->posed);

    // Before any update the copy holds the bind pose.
    auto topVertexX = [&]
    {
        // Vertex 8 is the first corner of the top ring, as rings 0 and 1 take 0 to 7, and its x is
        // the vertex's first float. If the lock fails the result is 0, which the check for -0.5
        // and the check for more than 7 both reject.
        void* data = nullptr;
        float x = 0;
        if (SUCCEEDED(container->skinnedMesh->LockVertexBuffer(D3DLOCK_READONLY, &data)))
        {
            std::memcpy(&x,
                        static_cast<const BYTE*>(data) +
                            8 * container->skinnedMesh->GetNumBytesPerVertex(),
                        4);
            container->skinnedMesh->UnlockVertexBuffer();
        }
        return x;
    };
    strip.model.Draw();
    EXPECT_FLOAT_EQ(topVertexX(), -0.5f);

    // Posed a quarter of the way, the top ring has swung sideways, in world space.
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 10, 0, 0);
    // Upper has made half of its quarter turn. The corner sits 0.5 to the side of Upper's origin
    // and 1 above it, so its x becomes about -1.06 or 0.35, depending on the direction of the
    // turn.
    strip.model.AdvanceTime(0.25, false, nullptr);
    strip.model.SetWorldMatrix(&world, true);
    strip.device.ClearLog();
    strip.model.Draw();
    // Unbent, the corner would be at 10 - 0.5 = 9.5; bent, it lies near 8.94 or 10.35, more than
    // 0.3 away either way. The next check proves that the world offset is in the vertices, since
    // without it x would stay close to 0.
    EXPECT_GT(std::fabs(topVertexX() - 9.5f), 0.3f);
    EXPECT_GT(topVertexX(), 7.0f);
    ASSERT_FALSE(strip.device.Draws().empty());
    D3DMATRIX identity;
    D3DXMatrixIdentity(static_cast<D3DXMATRIX*>(&identity));
    // The vertices are already in world space, so any other world matrix on the device would move
    // them a second time.
    EXPECT_EQ(std::memcmp(&strip.device.Draws()[0].world, &identity, sizeof(identity)), 0);
    // The bind pose is attached again after drawing.
    ID3DXMesh* attached = container->mesh->GetMesh();
    EXPECT_NE(attached, container->skinnedMesh);
    attached->Release();
}

TEST(ModelDrawing, SkeletonDrawsNineUnlitLinesPerBoneWithAChildInOneDrawOverEverything)
{
    LoadedStrip strip;
    ASSERT_EQ(strip.Load(SkinningMethod::AutoSelect), S_OK);
    strip.model.DrawSkeleton(nullptr);

    // Lower (child Upper) and Upper (child Tip) each give one pyramid, in world space.
    const auto draws = strip.device.Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& draw = draws[0];
    EXPECT_EQ(draw.call, Call::DrawPrimitiveUP);
    EXPECT_EQ(draw.type, D3DPT_LINELIST);
    EXPECT_EQ(draw.fvf, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(draw.renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_ALWAYS));
    EXPECT_EQ(draw.renderStates[D3DRS_LIGHTING], static_cast<DWORD>(FALSE));
    EXPECT_TRUE(D3DXMatrixIsIdentity(static_cast<const D3DXMATRIX*>(&draw.world)));
    // The layout has to match position plus diffuse colour, 12 + 4 = 16 bytes. The stride and size
    // are asserted before the cast so that a mismatch stops the test instead of misreading memory.
    struct Vertex
    {
        D3DXVECTOR3 p;
        D3DCOLOR color;
    };
    // Two bones of nine lines make 18 lines and 36 vertices. Root has a child as well but adds
    // nothing, as no skin weight names it.
    ASSERT_EQ(draw.primitiveCount, 18u);
    ASSERT_EQ(draw.stride, sizeof(Vertex));
    ASSERT_EQ(draw.userVertices.size(), 36 * sizeof(Vertex));
    const auto* vertices = reinterpret_cast<const Vertex*>(draw.userVertices.data());

    auto placeOf = [&](const char* name)
    {
        // Row vectors keep the translation in the fourth row, so these three values are the
        // frame's origin in world space.
        const D3DXMATRIX& m = strip.model.FindFrame(name, nullptr)->combinedMatrix;
        return D3DXVECTOR3(m._41, m._42, m._43);
    };
    auto near = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b)
    {
        const D3DXVECTOR3 d = a - b;
        return D3DXVec3Length(&d) < 1e-5f;
    };
    const char* const chain[3] = {"Lower", "Upper", "Tip"};
    for (int bone = 0; bone < 2; ++bone)
    {
        SCOPED_TRACE(chain[bone]);
        // Each bone fills 18 vertices: 0 and 1 the red line, 2 to 9 the blue edges, 10 to 17 the
        // green square. Lower's block has to come before Upper's for the names in chain to match.
        const Vertex* v = vertices + 18 * bone;
        const D3DXVECTOR3 from = placeOf(chain[bone]), to = placeOf(chain[bone + 1]);
        D3DXVECTOR3 along = to - from;
        D3DXVec3Normalize(&along, &along);
        // The red line runs from the bone to its child; four blue edges meet at the child.
        EXPECT_TRUE(near(v[0].p, from));
        EXPECT_TRUE(near(v[1].p, to));
        EXPECT_EQ(v[0].color, 0xFFFF0000u);
        for (int edge = 1; edge < 5; ++edge)
        {
            EXPECT_EQ(v[2 * edge].color, 0xFF0000FFu);
            EXPECT_TRUE(near(v[2 * edge + 1].p, to));
            // Each base corner lies boneBase from the bone's start, square to the bone.
            const D3DXVECTOR3 corner = v[2 * edge].p - from;
            EXPECT_NEAR(D3DXVec3Length(&corner), strip.model.boneBase, 1e-5f);
            EXPECT_NEAR(D3DXVec3Dot(&corner, &along), 0.0f, 1e-5f);
        }
        // The green square joins the corners in turn.
        for (int edge = 0; edge < 4; ++edge)
        {
            EXPECT_EQ(v[10 + 2 * edge].color, 0xFF00FF00u);
            EXPECT_TRUE(near(v[10 + 2 * edge].p, v[2 + 2 * edge].p));
            // The remainder closes the square: edge 3 runs from the corner at vertex 8 back to the
            // one at vertex 2.
            EXPECT_TRUE(near(v[11 + 2 * edge].p, v[2 + 2 * ((edge + 1) % 4)].p));
        }
    }
    // The overlay draws unlit and over everything, so it must put both states back or the models
    // drawn after it would inherit them.
    EXPECT_EQ(strip.device.RenderState(D3DRS_LIGHTING), static_cast<DWORD>(TRUE));
    EXPECT_EQ(strip.device.RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
}

TEST(ModelDrawing, BonesWithoutDirectionOrChildDrawNoLines)
{
    // Tip has no child; a world that collapses every frame onto one point leaves no direction.
    LoadedStrip strip;
    ASSERT_EQ(strip.Load(SkinningMethod::AutoSelect), S_OK);
    D3DXMATRIX collapse;
    // With zero scale each bone and its child share one point, so the vector between them has no
    // length and cannot be normalized into a direction.
    D3DXMatrixScaling(&collapse, 0, 0, 0);
    strip.model.SetWorldMatrix(&collapse, true);
    strip.model.DrawSkeleton(nullptr);
    EXPECT_EQ(strip.device.Draws().size(), 0u);
}

TEST(ModelDrawing, IndexedBlendStateFollowsTheInfluences)
{
    const struct
    {
        // The last weight is implied, so n influences need n - 1 stored weights: 1 gives
        // D3DVBF_0WEIGHTS and 4 gives D3DVBF_3WEIGHTS. That is the largest state, so 6 is held to
        // it as well. With 0 influences both blending and indexing stay off.
        DWORD influences, blend;
        bool indexedBlending;
    } cases[] = {{0, D3DVBF_DISABLE, false}, {1, D3DVBF_0WEIGHTS, true},
                 {2, D3DVBF_1WEIGHTS, true}, {3, D3DVBF_2WEIGHTS, true},
                 {4, D3DVBF_3WEIGHTS, true}, {6, D3DVBF_3WEIGHTS, true}};
    LoadedStrip strip;
    ASSERT_EQ(strip.Load(SkinningMethod::Indexed), S_OK);
    ModelMeshContainer* container = strip.Skinned();
    // The loop overwrites the count in the live container without converting the mesh again, so
    // the loaded value is kept and put back at the end.
    const DWORD loaded = container->maxInfluences;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.influences);
        container->maxInfluences = c.influences;
        strip.device.ClearLog();
        strip.model.Draw();
        const std::vector<DWORD> blends = StateValues(strip.device, D3DRS_VERTEXBLEND);
        ASSERT_FALSE(blends.empty());
        // Only the first value is the one used for drawing; the reset to D3DVBF_DISABLE follows it
        // in the same list.
        EXPECT_EQ(blends.front(), c.blend);
        const std::vector<DWORD> enables =
            StateValues(strip.device, D3DRS_INDEXEDVERTEXBLENDENABLE);
        ASSERT_FALSE(enables.empty());
        EXPECT_EQ(enables.front(), c.indexedBlending ? DWORD{TRUE} : DWORD{FALSE});
    }
    container->maxInfluences = loaded;
}

TEST(ModelDrawing, CombinationWithoutBonesIsSkippedWithoutBlendMatrices)
{
    for (SkinningMethod method : {SkinningMethod::Indexed, SkinningMethod::NonIndexed})
    {
        SCOPED_TRACE(static_cast<int>(method));
        LoadedStrip strip;
        ASSERT_EQ(strip.Load(method), S_OK);
        ModelMeshContainer* container = strip.Skinned();
        auto* combinations =
            static_cast<D3DXBONECOMBINATION*>(container->boneCombinations->GetBufferPointer());
        // The length of BoneId depends on the conversion: a palette's worth of entries for indexed
        // meshes, one per influence for non-indexed ones. A longer loop would write past the
        // array.
        const DWORD slots =
            method == SkinningMethod::Indexed ? container->paletteSize : container->maxInfluences;
        // The table is edited in place, after loading, so the draw below finds combinations whose
        // slots are all unused.
        for (DWORD c = 0; c < container->boneCombinationCount; ++c)
            for (DWORD j = 0; j < slots; ++j)
                combinations[c].BoneId[j] = D3DX_NO_BONE;
        strip.model.Draw();
        EXPECT_EQ(strip.device.Draws().size(), 0u);
        // No blend matrix was set (nor a world: the strip has no plain container).
        EXPECT_EQ(strip.device.CountOf(Call::SetTransform), 0u);
        EXPECT_EQ(strip.device.RenderState(D3DRS_VERTEXBLEND), D3DVBF_DISABLE);
    }
}

TEST(ModelDrawing, SiblingsComeBeforeChildrenAndTheLastSiblingsTreeFirst)
{
    TempXFile file(SiblingTreeText());
    RecordingDevice device;
    AnimatedModel model;
    // Software skinning draws Root's triangle under an identity world matrix, so the test for a
    // non-zero _41 below leaves just the four plain triangles.
    model.skinningMethod = SkinningMethod::Software;
    ASSERT_EQ(model.Load(file.Path(), D3DXMESH_MANAGED, &device, true), S_OK);
    model.SetWorldMatrix(nullptr, true);

    // Each frame is drawn from where it stands (the skinned triangle in world space): A, B, then
    // B's child before A's.
    device.ClearLog();
    model.Draw();
    std::vector<std::pair<float, float>> placed;
    for (const auto& draw : device.Draws())
        if (draw.world._41 != 0) placed.emplace_back(draw.world._41, draw.world._42);
    // A1 stands at (1, 1) and B1 at (2, 1), so each place names one frame and the order of the
    // list is the order of the walk.
    EXPECT_EQ(placed, (std::vector<std::pair<float, float>>{{1, 0}, {2, 0}, {2, 1}, {1, 1}}));

    // The two bones come in one draw, placed in world space.
    device.ClearLog();
    model.DrawSkeleton(nullptr);
    ASSERT_EQ(device.CountOf(Call::DrawPrimitiveUP), 1u);
    // A to A1 and B to B1 give nine lines each; joining them in one call also means that the world
    // matrix is set just once.
    EXPECT_EQ(device.Draws()[0].primitiveCount, 18u);
    EXPECT_EQ(device.CountOf(Call::SetTransform), 1u);
    D3DMATRIX world = device.Transform(D3DTS_WORLD);
    EXPECT_TRUE(D3DXMatrixIsIdentity(static_cast<D3DXMATRIX*>(&world)));

    // The walk leaves the tree as it found it.
    EXPECT_STREQ(model.rootFrame->pFrameFirstChild->Name, "A");
    EXPECT_STREQ(model.rootFrame->pFrameFirstChild->pFrameSibling->Name, "B");
    EXPECT_EQ(model.rootFrame->pFrameFirstChild->pFrameSibling->pFrameSibling, nullptr);
}
