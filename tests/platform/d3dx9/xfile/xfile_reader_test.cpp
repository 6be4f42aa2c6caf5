/*
 * Feeds the .x reader model files, short texts and damaged bytes, and checks either the model it
 * builds or the result it refuses with. Sample files are checked by counts and by comparing one
 * model across its encodings. Texts small enough to trace by hand pin down vertex splitting,
 * material lookup and animation keys. Refused inputs name the exact result where it is known, and
 * many also check that no half-built model is left behind.
 */
#include "platform/d3dx9/xfile/xfile_reader.h"

#include "tests/platform/d3dx9/xfile/xfile_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

using d3dx::Model;
using d3dx::Result;
using d3dx::test::Compress;
using d3dx::test::LoadModelFile;
using d3dx::test::ReadText;

struct PublicModel
{
    const char* file;
    // Bones and animations are totals over all the meshes and all the sets: Testwuson.X has 117
    // animations in its three sets together.
    std::size_t frames, meshes, bones, animationSets, animations;
};

// Holds no state; it only gives the parameterised test its type.
class PublicModels : public testing::TestWithParam<PublicModel>
{
};

// Counts taken by hand from the files (frames, Mesh objects, SkinWeights, sets, Animation objects).
TEST_P(PublicModels, LoadWithTheCountsTheFileHolds)
{
    const PublicModel& expected = GetParam();
    std::vector<std::uint8_t> bytes = LoadModelFile(expected.file);
    // A missing file reads as an empty vector, so it stops here and does not show up as a parsing
    // error.
    ASSERT_FALSE(bytes.empty());
    Model model;
    ASSERT_EQ(d3dx::Read(bytes.data(), bytes.size(), model), Result::Ok);
    std::size_t bones = 0, animations = 0;
    for (const d3dx::Mesh& mesh : model.meshes)
    {
        bones += mesh.bones.size();
        EXPECT_GT(mesh.FaceCount(), 0u);
        // FaceCount counts triangles after larger faces have been split, so there are exactly
        // three indices for each.
        EXPECT_EQ(mesh.indices.size(), mesh.FaceCount() * 3u);
        for (std::uint32_t index : mesh.indices)
            ASSERT_LT(index, mesh.VertexCount());
    }
    for (const d3dx::AnimationSet& set : model.animationSets)
        animations += set.animations.size();
    EXPECT_EQ(model.frames.size(), expected.frames);
    EXPECT_EQ(model.meshes.size(), expected.meshes);
    EXPECT_EQ(bones, expected.bones);
    EXPECT_EQ(model.animationSets.size(), expected.animationSets);
    EXPECT_EQ(animations, expected.animations);
}

// The cube files hold one model in several encodings and so share the same counts, which shows
// that the encoding changes nothing in the structure.
INSTANTIATE_TEST_SUITE_P(Files, PublicModels,
                         testing::Values(PublicModel{"BCN_Epileptic.X", 57, 3, 54, 1, 57},
                                         PublicModel{"Testwuson.X", 39, 1, 37, 3, 117},
                                         PublicModel{"anim_test.x", 4, 1, 4, 1, 4},
                                         PublicModel{"test_cube_text.x", 2, 1, 1, 0, 0},
                                         PublicModel{"test_cube_binary.x", 2, 1, 1, 0, 0},
                                         PublicModel{"test_cube_compressed.x", 2, 1, 1, 0, 0},
                                         PublicModel{"test_cube_binary64.x", 2, 1, 1, 0, 0},
                                         PublicModel{"test_cube_tzip.x", 2, 1, 1, 0, 0},
                                         // one static mesh outside any frame
                                         PublicModel{"fromtruespace_bin32.x", 1, 1, 0, 0, 0},
                                         PublicModel{"kwxport_test_cubewithvcolors.x", 1, 1, 0, 0,
                                                     0},
                                         PublicModel{"test.x", 1, 1, 0, 0, 0}));

TEST(XFileReader, PublicModelsKeepTheirDetails)
{
    Model model;
    std::vector<std::uint8_t> bytes = LoadModelFile("Testwuson.X");
    ASSERT_EQ(d3dx::Read(bytes.data(), bytes.size(), model), Result::Ok);
    ASSERT_EQ(model.animationSets.size(), 3u);
    EXPECT_EQ(model.animationSets[0].name, "Wuson_Run");
    EXPECT_EQ(model.animationSets[2].name, "Wuson_Bind");
    EXPECT_EQ(model.animationSets[0].ticksPerSecond, 4800u);

    bytes = LoadModelFile("anim_test.x");
    // The same model object is read into again. Were Read to append, index 0 would still be the
    // Testwuson.X set with 4800 ticks instead of 24.
    ASSERT_EQ(d3dx::Read(bytes.data(), bytes.size(), model), Result::Ok);
    EXPECT_EQ(model.animationSets[0].ticksPerSecond, 24u);
    EXPECT_TRUE(model.meshes[0].hasNormals);

    bytes = LoadModelFile("kwxport_test_cubewithvcolors.x");
    ASSERT_EQ(d3dx::Read(bytes.data(), bytes.size(), model), Result::Ok);
    // The reference points into model, so it is valid only until the next Read into it.
    const d3dx::Mesh& cube = model.meshes[0];
    EXPECT_TRUE(cube.hasColors);
    ASSERT_EQ(cube.materials.size(), 3u);
    EXPECT_TRUE(cube.materials[0].hasTexture);
    EXPECT_NE(cube.materials[0].textureFilename.find(".tga"), std::string::npos);
}

TEST(XFileReader, TextBinaryAndCompressedCubesAreTheSame)
{
    constexpr int count = 5;
    Model models[count];
    // The text file comes first and is the reference that the other four are compared with.
    const char* files[count] = {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x",
                                "test_cube_binary64.x", "test_cube_tzip.x"};
    for (int i = 0; i < count; ++i)
    {
        std::vector<std::uint8_t> bytes = LoadModelFile(files[i]);
        ASSERT_EQ(d3dx::Read(bytes.data(), bytes.size(), models[i]), Result::Ok) << files[i];
    }
    for (int i = 1; i < count; ++i)
    {
        const d3dx::Mesh& a = models[0].meshes[0];
        const d3dx::Mesh& b = models[i].meshes[0];
        EXPECT_EQ(a.indices, b.indices) << files[i];
        // The loop below indexes both meshes with the same v, so the counts must agree before it
        // starts.
        ASSERT_EQ(a.VertexCount(), b.VertexCount());
        for (std::uint32_t v = 0; v < a.VertexCount(); ++v)
            EXPECT_NEAR(a.positions[v].x - b.positions[v].x, 0, 1e-6);
        // Asserted because the next lines read bones[0], which does not exist in an empty list.
        ASSERT_EQ(b.bones.size(), 1u);
        EXPECT_EQ(a.bones[0].frameName, b.bones[0].frameName);
        EXPECT_EQ(a.bones[0].vertices, b.bones[0].vertices);
        EXPECT_NEAR(a.materials[0].diffuse.r, b.materials[0].diffuse.r, 1e-6);
        EXPECT_EQ(models[0].frames[1].name, models[i].frames[1].name);
    }
}

TEST(XFileReader, RefusesCorruptFilesCleanly)
{
    // The first file fails while its data is unpacked and the second only when a skin weight names
    // a vertex that is not there, so both an early and a late refusal are covered.
    struct Case
    {
        const char* file;
        Result result;
    } cases[] = {{"OV_GetNextToken", Result::BadCompression},
                 {"malformed_skinweights_oob.x", Result::BadIndex}};
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes = LoadModelFile(c.file);
        Model model;
        EXPECT_EQ(d3dx::Read(bytes.data(), bytes.size(), model), c.result) << c.file;
        // Read leaves no frames behind, even when the fault lies deep in the file.
        EXPECT_TRUE(model.frames.empty());
    }
}

// The two triangles share corners 0 and 2 but give them different normals: the first triangle uses
// normal 0 for all its corners, the second normal 1. Corners 1 and 3 are each used with one normal
// only.
constexpr const char* TwoBoneSkin = R"(xof 0303txt 0032
// a quad whose corner 1 carries two normals
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }
  Frame Bone0 { }
  Frame Bone1 { }
  Mesh Quad {
    4;
    0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
    2;
    3;0,1,2;,
    3;0,2,3;;
    MeshNormals {
      2; 0;0;-1;, 0;1;0;;
      2;
      3;0,0,0;,
      3;1,1,1;;
    }
    SkinWeights { "Bone0"; 2; 0,1; 1.0,0.25; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }
    SkinWeights { "Bone1"; 1; 2; 0.5; 1,0,0,0,0,1,0,0,0,0,1,0,-1,-2,-3,1;; }
  }
}
)";

TEST(XFileReader, SplitsVerticesByNormalAndInfluencesFollowTheCopies)
{
    Model model;
    ASSERT_EQ(ReadText(TwoBoneSkin, model), Result::Ok);
    ASSERT_EQ(model.frames.size(), 3u);
    EXPECT_EQ(model.frames[0].transform._41, 5.0f);
    // Frames lie in one flat list in file order and refer to each other by index: Root is 0, Bone0
    // is 1 and Bone1 is 2.
    EXPECT_EQ(model.frames[0].firstChild, 1u);
    EXPECT_EQ(model.frames[1].nextSibling, 2u);
    EXPECT_EQ(model.frames[0].meshes, std::vector<std::uint32_t>{0});

    const d3dx::Mesh& mesh = model.meshes[0];
    // vertices 0 and 2 appear with both normals: one copy each at the end
    ASSERT_EQ(mesh.VertexCount(), 6u);
    // Each entry names the file's vertex that this one came from, so the copies 4 and 5 point back
    // to 0 and 2.
    EXPECT_EQ(mesh.sourceVertices, (std::vector<std::uint32_t>{0, 1, 2, 3, 0, 2}));
    // The second triangle is 0,2,3 with normal 1. Corners 0 and 2 are already taken with normal 0
    // and become 4 and 5, while corner 3 has not been used before and keeps its place.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 4, 5, 3}));
    EXPECT_EQ(mesh.normals[1].z, -1.0f);
    EXPECT_EQ(mesh.normals[4].y, 1.0f);
    EXPECT_EQ(mesh.normals[3].y, 1.0f);

    ASSERT_EQ(mesh.bones.size(), 2u);
    // The file lists 0 and 1 for Bone0. Vertex 4 copies vertex 0, so it is added at the end with
    // the same weight, 1.0; a copy left out would stay behind when the bone moves.
    EXPECT_EQ(mesh.bones[0].vertices, (std::vector<std::uint32_t>{0, 1, 4}));
    EXPECT_EQ(mesh.bones[0].weights, (std::vector<float>{1.0f, 0.25f, 1.0f}));
    EXPECT_EQ(mesh.bones[1].vertices, (std::vector<std::uint32_t>{2, 5}));
    EXPECT_EQ(mesh.bones[1].offset._42, -2.0f);
}

// Three materials are announced, but only two indices are given for three faces. The entries cover
// a reference to a shared material, one written in place with an effect, and a name that is
// declared nowhere.
constexpr const char* MaterialList = R"(xof 0303txt 0032
Material Shared { 0.1;0.2;0.3;1.0;; 8.0; 1;1;1;; 0;0;0;; TextureFileName { "skin\\face.png"; } }
Mesh Pentagon {
  7;
  0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;, 5;5;5;, 6;6;6;;
  3;
  5;0,1,2,3,4;,
  3;0,5,6;,
  3;6,5,0;;
  MeshMaterialList {
    3; 2; 2, 0;;
    { Shared }
    Material Inline { 1;0;0;1;; 0; 0;0;0;; 0;0;0;;
      TextureFilename { "red.bmp"; }
      EffectInstance { "glow.fx"; EffectParamFloats { "Tint"; 3; 1,0.5,0.25; } EffectParamDWord { "Passes"; 2; } }
    }
    { Unknown }
  }
}
)";

TEST(XFileReader, MaterialListsRepeatTheLastIndexAndResolveReferences)
{
    Model model;
    ASSERT_EQ(ReadText(MaterialList, model), Result::Ok);
    // the top-level mesh has a frame of its own
    ASSERT_EQ(model.frames.size(), 1u);
    // The file declares no frame at all, so the one made for the mesh has no name.
    EXPECT_TRUE(model.frames[0].name.empty());
    const d3dx::Mesh& mesh = model.meshes[0];
    // the pentagon is a fan of three triangles; the faces' materials follow the triangles
    EXPECT_EQ(mesh.indices,
              (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 5, 6, 6, 5, 0}));
    // The faces have 5, 3 and 3 corners, which makes 3 + 1 + 1 triangles. The list says 2, 0, so
    // the pentagon's three triangles get 2, the next face gets 0, and the last face, which has no
    // index, repeats that 0.
    EXPECT_EQ(mesh.attributes, (std::vector<std::uint32_t>{2, 2, 2, 0, 0}));
    ASSERT_EQ(mesh.materials.size(), 3u);
    EXPECT_EQ(mesh.materials[0].diffuse.g, 0.2f);
    EXPECT_EQ(mesh.materials[0].power, 8.0f);
    // The raw string gives the reader two backslashes, and this literal stands for one: the reader
    // undoes the escape.
    EXPECT_EQ(mesh.materials[0].textureFilename, "skin\\face.png");
    EXPECT_EQ(mesh.materials[1].textureFilename, "red.bmp");
    // The unknown name still fills slot 2. If it were dropped, the pentagon's attribute 2 would
    // point past the end of the list.
    EXPECT_FALSE(mesh.materials[2].hasTexture);
    // Effects run parallel to materials, one for each, and stay empty where the material has none.
    ASSERT_EQ(mesh.effects.size(), 3u);
    EXPECT_EQ(mesh.effects[1].effectFilename, "glow.fx");
    ASSERT_EQ(mesh.effects[1].parameters.size(), 2u);
    EXPECT_EQ(mesh.effects[1].parameters[0].floats, (std::vector<float>{1, 0.5f, 0.25f}));
    EXPECT_EQ(mesh.effects[1].parameters[1].dword, 2u);
    EXPECT_TRUE(mesh.effects[0].effectFilename.empty());
}

TEST(XFileReader, MaterialsDeclaredAtAnyLevelAreFoundByReference)
{
    const std::string red = "Material Red { 1;0;0;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { "
                            "\"red.png\"; } }";
    // This mesh only refers to Red by name, so the material has to be found wherever the case has
    // declared it.
    const std::string mesh = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
                             "MeshMaterialList { 1; 1; 0;; { Red } } }";
    const struct
    {
        const char* where;
        std::string text;
    } cases[] = {
        {"at the top level", red + " Frame F { " + mesh + " }"},
        {"in the mesh's frame", "Frame F { " + red + " " + mesh + " }"},
        {"in an outer frame", "Frame Outer { " + red + " Frame F { " + mesh + " } }"},
        {"in an earlier frame", "Frame A { " + red + " } Frame F { " + mesh + " }"},
        {"in the mesh itself", "Frame F { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; " + red +
                                   " MeshMaterialList { 1; 1; 0;; { Red } } } }"},
        {"in an earlier mesh", "Frame A { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; " + red +
                                   " } } Frame F { " + mesh + " }"},
        {"in another material's list",
         "Frame A { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; " +
             red + " } } } Frame F { " + mesh + " }"},
        {"in an object of a user template", "Extra { " + red + " } Frame F { " + mesh + " }"},
        {"in an animation",
         "AnimationSet S { Animation { { F } " + red + " } } Frame F { " + mesh + " }"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        const std::string text = "xof 0303txt 0032\n" + c.text;
        Model model;
        ASSERT_EQ(ReadText(text.c_str(), model), Result::Ok);
        // The mesh that makes the reference is the last one in each text, because some cases put
        // another mesh before it.
        const d3dx::Mesh& found = model.meshes.back();
        ASSERT_EQ(found.materials.size(), 1u);
        // Colour, power and texture are checked together, so that a default material cannot pass
        // for Red.
        EXPECT_EQ(found.materials[0].diffuse.r, 1.0f);
        EXPECT_EQ(found.materials[0].diffuse.g, 0.0f);
        EXPECT_EQ(found.materials[0].power, 4.0f);
        EXPECT_EQ(found.materials[0].textureFilename, "red.png");
    }

    // a name declared nowhere still gets the default material
    Model model;
    // The joined string is a temporary that lives until the end of the full expression, so the
    // pointer from c_str stays valid throughout ReadText.
    ASSERT_EQ(ReadText(("xof 0303txt 0032\nFrame F { " + mesh + " }").c_str(), model), Result::Ok);
    ASSERT_EQ(model.meshes[0].materials.size(), 1u);
    EXPECT_FALSE(model.meshes[0].materials[0].hasTexture);
}

TEST(XFileReader, MeshWithoutMaterialsGetsOneDefaultMaterial)
{
    Model model;
    ASSERT_EQ(ReadText("xof 0303txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }", model),
              Result::Ok);
    ASSERT_EQ(model.meshes[0].materials.size(), 1u);
    // The triangle's attribute is 0, the position of the default material, so attributes can index
    // the material list here as well.
    EXPECT_EQ(model.meshes[0].attributes, std::vector<std::uint32_t>{0});
    EXPECT_FALSE(model.meshes[0].hasNormals);
}

// The first key block holds two matrices of 16 numbers, the second a single rotation of four. The
// matrix at time 0 scales by 2, turns a quarter about x and moves by 1,2,3; the one at time 10 is
// the identity.
constexpr const char* MatrixKeys = R"(xof 0303txt 0032
AnimTicksPerSecond { 30; }
Frame Arm { FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }
AnimationSet Swing {
  Animation {
    { Arm }
    AnimationOptions { 0; 1; }
    AnimationKey {
      4; 2;
      0; 16; 2,0,0,0, 0,0,2,0, 0,-2,0,0, 1,2,3,1;;,
      10; 16; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;;;
    }
    AnimationKey { 0; 1; 5; 4; 0.5,0.5,0.5,0.5;;; }
  }
}
)";

TEST(XFileReader, MatrixKeysBecomeScaleRotationAndTranslationKeys)
{
    Model model;
    ASSERT_EQ(ReadText(MatrixKeys, model), Result::Ok);
    ASSERT_EQ(model.animationSets.size(), 1u);
    const d3dx::AnimationSet& set = model.animationSets[0];
    // The rate is declared at the top of the file, outside the set, and still reaches the set.
    EXPECT_EQ(set.ticksPerSecond, 30u);
    ASSERT_EQ(set.animations.size(), 1u);
    const d3dx::Animation& a = set.animations[0];
    EXPECT_EQ(a.frameName, "Arm");
    // The options 0 and 1 in the file become an open animation with position quality 1.
    EXPECT_FALSE(a.closed);
    EXPECT_EQ(a.positionQuality, 1u);
    ASSERT_EQ(a.scaleKeys.size(), 2u);
    ASSERT_EQ(a.translationKeys.size(), 2u);
    // Each of the two matrices gives one key of every kind, and the separate rotation key makes
    // three here.
    ASSERT_EQ(a.rotationKeys.size(), 3u);
    // Each of the matrix's first three rows has length 2, whatever their direction, and that
    // length is the scale.
    EXPECT_EQ(a.scaleKeys[0].value, D3DXVECTOR3(2, 2, 2));
    EXPECT_EQ(a.translationKeys[0].value, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(a.translationKeys[1].time, 10u);

    // stored as the file stores rotations: the conjugate of the quaternion of the matrix, which
    // turns y into z (a quarter turn about x)
    const D3DXQUATERNION& q = a.rotationKeys[0].value;
    // A quarter turn has a half angle of 45 degrees, whose sine and cosine are both the square
    // root of 0.5. The conjugate turns only the sign of x.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(q.w, h, 1e-6);
    EXPECT_NEAR(q.x, -h, 1e-6);
    EXPECT_NEAR(q.y, 0, 1e-6);
    EXPECT_NEAR(q.z, 0, 1e-6);
    // a rotation key's (w, x, y, z) lands in the quaternion's w, x, y, z
    EXPECT_EQ(a.rotationKeys[2].time, 5u);
    EXPECT_EQ(a.rotationKeys[2].value, D3DXQUATERNION(0.5f, 0.5f, 0.5f, 0.5f));
}

// One triangle written with the separators and comments real exporters disagree about.
TEST(XFileReader, ReadsSeparatorsLeniently)
{
    // Apart from the plain first text, these drop the separators, repeat them, add both kinds of
    // comment, write numbers with exponents, a negative zero and a bare trailing point, or leave
    // out nearly all spaces under a header that says 0064.
    const char* texts[] = {
        "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }",
        "xof 0303txt 0032\nMesh M { 3 0 0 0 1 0 0 0 1 0 1 3 0 1 2 }",
        "xof 0303txt 0032\nMesh M {\n3;;\n0,0,0,,1,0,0;;;0,1,0;;;;\n1;3;0;1;2;;;,\n}",
        "xof 0303txt 0032\n# comment\nMesh M { // three\n3; 0;0;0;, 1;0;0;, 0;1;0;; # v\n1; "
        "3;0,1,2;; }",
        "xof 0303txt 0032\nMesh M { 3; 0.0e0;0;0;, 1.0E+00;-0;0;, 0;1.;0;; 1; 3;0,1,2;; }",
        "xof 0303txt 0064\nMesh M{3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;;}",
    };
    for (const char* text : texts)
    {
        Model model;
        ASSERT_EQ(ReadText(text, model), Result::Ok) << text;
        const d3dx::Mesh& mesh = model.meshes[0];
        ASSERT_EQ(mesh.VertexCount(), 3u) << text;
        // Comparing floats treats -0 as equal to 0, so the text with the negative zero passes too.
        EXPECT_EQ(mesh.positions[1], D3DXVECTOR3(1, 0, 0)) << text;
        EXPECT_EQ(mesh.positions[2], D3DXVECTOR3(0, 1, 0)) << text;
        EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2})) << text;
    }
}

TEST(XFileReader, ReadsInvalidFloatsAsZero)
{
    Model model;
    // These are the spellings the older Microsoft C runtime prints for indeterminate, NaN and
    // infinite values. A # starts a comment elsewhere in a text, so each must be read as one
    // number, or the rest of the line would be lost.
    ASSERT_EQ(ReadText("xof 0303txt 0032 Mesh { 3; 1.#IND00;-1.#QNAN0;1.#INF;, 1;0;0;, 0;1;0;; "
                       "1; 3;0,1,2;; }",
                       model),
              Result::Ok);
    EXPECT_EQ(model.meshes[0].positions[0], D3DXVECTOR3(0, 0, 0));
}

TEST(XFileReader, RefusesCompressedDataThatExpandsBeyondItsLimit)
{
    // a text model followed by white space: a few kilobytes that inflate past the limit
    std::vector<std::uint8_t> plain = LoadModelFile("test_cube_text.x");
    ASSERT_FALSE(plain.empty());
    // Long runs of spaces compress extremely well and add nothing to the model, so only the size
    // of the data can be the reason for a refusal.
    plain.resize(plain.size() + 4 * d3dx::MinInflateLimit, ' ');
    const std::vector<std::uint8_t> honest = Compress(plain, "tzip", 32768);
    // Makes sure the packed file really is over the ratio; otherwise the case without a declared
    // size would test nothing.
    ASSERT_LT(honest.size() * d3dx::MaxInflateRatio, plain.size());
    std::vector<std::uint8_t> lying = honest, undeclared = honest;
    const std::uint32_t small = 1000, none = 0;
    // Offset 16 is where Compress writes the total size, directly after the header. One copy now
    // claims 1000 bytes and the other 0, while the blocks stay the same.
    std::memcpy(lying.data() + 16, &small, 4);
    std::memcpy(undeclared.data() + 16, &none, 4);

    const struct
    {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
    } cases[] = {{"declared size beyond the limit", honest},
                 {"blocks beyond the declared size", lying},
                 {"no declared size, blocks beyond the ratio", undeclared}};
    for (const auto& c : cases)
    {
        Model model;
        EXPECT_EQ(d3dx::Read(c.bytes.data(), c.bytes.size(), model), Result::TooLarge) << c.name;
        EXPECT_TRUE(model.frames.empty() && model.meshes.empty()) << c.name;
    }
    EXPECT_STREQ(d3dx::ResultName(Result::TooLarge), "compressed data expands beyond the limit");

    // the same model with less padding stays within the ratio and loads
    plain.resize(plain.size() - 3 * d3dx::MinInflateLimit - d3dx::MinInflateLimit / 2);
    const std::vector<std::uint8_t> fits = Compress(plain, "tzip", 32768);
    Model model;
    EXPECT_EQ(d3dx::Read(fits.data(), fits.size(), model), Result::Ok);
    EXPECT_EQ(model.meshes.size(), 1u);
}

TEST(XFileReader, ZerosPadTheEndOfAFileButAreNoData)
{
    const std::vector<std::uint8_t> text = LoadModelFile("test_cube_text.x");
    const std::vector<std::uint8_t> binary = LoadModelFile("test_cube_binary.x");
    ASSERT_FALSE(text.empty() || binary.empty());
    // Takes the bytes by value, so the original file stays unchanged for the other cases.
    auto padded = [](std::vector<std::uint8_t> bytes, std::size_t zeros)
    {
        bytes.resize(bytes.size() + zeros, 0);
        return bytes;
    };
    // the header, then zeros where the data should be
    auto zerosAfterHeader = [](const std::vector<std::uint8_t>& bytes, std::size_t zeros)
    {
        // The first 16 bytes are the complete header, so the reader gets past it and meets the
        // zeros as data.
        std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + 16);
        out.resize(16 + zeros, 0);
        return out;
    };
    std::vector<std::uint8_t> zeroInside = text;
    // The middle of the file lies well inside its objects. A reader that took a zero as the end of
    // the text would report something other than a syntax error.
    zeroInside[zeroInside.size() / 2] = 0;
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        Result result;
    } cases[] = {
        {"text padded with zeros", padded(text, 3), Result::Ok},
        {"binary padded with zeros", padded(binary, 4), Result::Ok},
        {"text: a zero inside the data", zeroInside, Result::Syntax},
        {"text: a header and 1 MiB of zeros", zerosAfterHeader(text, 1 << 20), Result::Syntax},
        {"binary: a header and 1 MiB of zeros", zerosAfterHeader(binary, 1 << 20), Result::Syntax},
    };
    for (const auto& c : cases)
    {
        Model model;
        EXPECT_EQ(d3dx::Read(c.bytes.data(), c.bytes.size(), model), c.result) << c.name;
        // The padded files must yield their one mesh as well as Ok, and the refused ones must
        // leave none.
        EXPECT_EQ(model.meshes.size(), c.result == Result::Ok ? 1u : 0u) << c.name;
    }
}

TEST(XFileReader, CompressedTextReadsAsTheText)
{
    std::vector<std::uint8_t> plain = LoadModelFile("Testwuson.X");
    // More than 200000 bytes in blocks of the default 16384 make at least 13, so the dictionary
    // passes from block to block many times.
    ASSERT_GT(plain.size(), 200000u);
    // several blocks, each inflated against the previous one
    std::vector<std::uint8_t> packed = Compress(plain, "tzip");
    ASSERT_LT(packed.size(), plain.size() / 3);
    Model a, b;
    ASSERT_EQ(d3dx::Read(plain.data(), plain.size(), a), Result::Ok);
    ASSERT_EQ(d3dx::Read(packed.data(), packed.size(), b), Result::Ok);
    ASSERT_EQ(a.meshes.size(), b.meshes.size());
    EXPECT_EQ(a.meshes[0].indices, b.meshes[0].indices);
    EXPECT_EQ(a.frames.size(), b.frames.size());
    // An animation from the middle of the file shows that the later blocks were unpacked correctly
    // too.
    EXPECT_EQ(a.animationSets[1].animations[3].rotationKeys.size(),
              b.animationSets[1].animations[3].rotationKeys.size());

    // a block that inflates short is refused
    packed[packed.size() / 2] ^= 0x55;
    // Which failure comes out depends on where the changed bits fall in the deflate stream, so the
    // test only asks that the file is refused.
    EXPECT_NE(d3dx::Read(packed.data(), packed.size(), b), Result::Ok);
}

TEST(XFileReader, RefusesBadHeaders)
{
    // Each header has a fault of its own: nothing at all, cut short, an unknown format, a float
    // size of 16, a wrong first word, and major version 04.
    const char* headers[] = {"",
                             "xof 0303txt",
                             "xof 0303abc 0032 ",
                             "xof 0303txt 0016 ",
                             "xop 0303txt 0032 ",
                             "xof 0403txt 0032 "};
    for (const char* header : headers)
    {
        Model model;
        EXPECT_EQ(ReadText(header, model), Result::BadHeader) << header;
    }
}

TEST(XFileReader, RefusesMalformedObjects)
{
    // Indices are tested against small lists: vertex 7 and colour vertex 3 with three vertices,
    // normal 1 with a single normal, and material 4 with a single material. A rotation key with
    // three numbers counts as a bad count, as it needs four. The unclosed string swallows the
    // closing brace and is a syntax error, while the missing brace alone is a truncation.
    struct Case
    {
        const char* text;
        Result result;
    } cases[] = {
        // counts larger than the rest of the file could hold
        {"xof 0303txt 0032 Mesh { 4000000000; 0;0;0;; }", Result::BadCount},
        {"xof 0303txt 0032 Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 900000000; }", Result::BadCount},
        {"xof 0303txt 0032 Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,7;; }", Result::BadIndex},
        {"xof 0303txt 0032 Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; "
         "0;0;1;; 1; 3;0,0,1;; } }",
         Result::BadIndex},
        {"xof 0303txt 0032 Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; "
         "4;; } }",
         Result::BadIndex},
        {"xof 0303txt 0032 Mesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshVertexColors { 1; "
         "3;1;1;1;1;;; } }",
         Result::BadIndex},
        {"xof 0303txt 0032 Frame A { FrameTransformMatrix { 1,0,0; } }", Result::Syntax},
        {"xof 0303txt 0032 Frame A { Frame B { }", Result::Truncated},
        {"xof 0303txt 0032 Frame A { \"open string }", Result::Syntax},
        {"xof 0303txt 0032 AnimationSet { Animation { AnimationKey { 0; 1; 0; 3; 1,1,1;;; } } }",
         Result::BadCount},
    };
    for (const Case& c : cases)
    {
        Model model;
        EXPECT_EQ(ReadText(c.text, model), c.result) << c.text;
        EXPECT_TRUE(model.frames.empty() && model.meshes.empty()) << c.text;
    }
}

TEST(XFileReader, BoundsTheNestingDepth)
{
    std::string text = "xof 0303txt 0032\n";
    // The 1000 opening braces are all matched below, so depth is the only thing wrong with this
    // text.
    for (int i = 0; i < 1000; ++i)
        text += "Frame {";
    for (int i = 0; i < 1000; ++i)
        text += "}";
    Model model;
    EXPECT_EQ(ReadText(text.c_str(), model), Result::TooDeep);

    text = "xof 0303txt 0032\n";
    for (int i = 0; i < 100; ++i)
        text += "Frame {";
    for (int i = 0; i < 100; ++i)
        text += "}";
    EXPECT_EQ(ReadText(text.c_str(), model), Result::Ok);
    // The same model was used for the refused text, so exactly 100 frames also shows that nothing
    // of that attempt remained.
    EXPECT_EQ(model.frames.size(), 100u);
}

// Every cut of a file inside its frame fails cleanly, text and binary.
TEST(XFileReader, TruncatedFilesFail)
{
    for (const char* file : {"test_cube_text.x", "test_cube_binary.x"})
    {
        std::vector<std::uint8_t> bytes = LoadModelFile(file);
        // The view is given its length explicitly because a binary file contains zero bytes, which
        // would end a plain C string early.
        const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // from the frame's name to its closing brace (the last token of either file)
        const std::size_t first = all.find("Root");
        // The character at position 10 is the t of "text" or the b of "binary" in the file name.
        // In the binary form the closing brace is a two-byte token, which therefore starts at size
        // - 2.
        const std::size_t last = file[10] == 't' ? all.rfind('}') : bytes.size() - 2;
        // An unread file also stops here, because nothing can be found in an empty view.
        ASSERT_NE(first, std::string_view::npos);
        for (std::size_t size = first; size < last; ++size)
        {
            Model model;
            // Each cut gets a buffer of exactly its own length, so the bytes that were removed are
            // not lying just behind it.
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + size);
            ASSERT_NE(d3dx::Read(cut.data(), cut.size(), model), Result::Ok) << file << size;
        }
    }
}

} // namespace

// Inputs the fuzzer produced from every variant, each named after the failure it must give.
TEST(XFileReader, FuzzerCasesFailWithTheirResult)
{
    // The empty name leaves a path ending in a slash. The first parent_path removes only that
    // slash, the second removes "models", and "fuzz_cases" is then looked up beside it.
    const std::filesystem::path folder =
        std::filesystem::path(d3dx::test::ModelPath("")).parent_path().parent_path() / "fuzz_cases";
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        const std::size_t at = name.find("_r");
        ASSERT_NE(at, std::string::npos) << name;
        // The digits after the first "_r" are the numeric value of a Result, so a name ending in
        // "_r3" expects the value 3. Reordering the enumeration would change what the stored names
        // mean.
        const int expected = std::stoi(name.substr(at + 2));
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        Model model;
        EXPECT_EQ(static_cast<int>(d3dx::Read(bytes.data(), bytes.size(), model)), expected)
            << name;
        EXPECT_TRUE(model.frames.empty() && model.meshes.empty()) << name;
        ++count;
    }
    // An empty folder would pass the loop without testing anything, so a minimum number of inputs
    // is required.
    EXPECT_GE(count, 10u);
}
