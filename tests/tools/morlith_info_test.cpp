// Runs the built morlith-info on fixture files and checks what it prints and returns.
#include "tests/support/temp_path.h"
#include "tests/tools/tool_run.h"
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "iwf/iwf_writer.h"

using namespace iwf_writer;

namespace
{
using tools_test::ToolRun;
using Json = nlohmann::json;

std::string Temp(const std::string& name)
{
    return test_support::TempPath(name);
}

ToolRun RunInfo(const std::string& args)
{
    return tools_test::RunTool("morlith-info", args);
}

// A failed write is recorded but does not stop the test; the path is returned either way.
std::string Save(const std::vector<uint8_t>& bytes, const std::string& name)
{
    std::string path = Temp(name);
    EXPECT_TRUE(SaveBytes(path, bytes));
    return path;
}

// A small JSON syntax check: true when text is exactly one object (and a final newline).
class JsonCheck
{
public:
    static bool IsOneObject(const std::string& text)
    {
        // The check keeps a reference to text, so it must not outlive it; here it ends with the
        // call.
        JsonCheck check{text};
        // Value accepts any JSON value, so the first character is tested to insist on an object.
        if (check.Peek() != '{' || !check.Value()) return false;
        check.Spaces();
        // Only white space may follow the object, so a second object or a stray message after it
        // fails.
        return check.at == text.size();
    }

private:
    explicit JsonCheck(const std::string& text) : s(text) {}

    const std::string& s;
    size_t at = 0;

    // Skips white space and looks at the next character without taking it. At the end it gives a
    // NUL, which matches no token.
    char Peek()
    {
        Spaces();
        return at < s.size() ? s[at] : '\0';
    }
    void Spaces()
    {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at])))
            ++at;
    }
    // Takes c if it comes next, after white space; otherwise only the white space is consumed.
    bool Eat(char c)
    {
        if (Peek() != c) return false;
        ++at;
        return true;
    }
    bool String()
    {
        if (!Eat('"')) return false;
        while (at < s.size() && s[at] != '"')
        {
            auto c = static_cast<unsigned char>(s[at]);
            // Stricter than JSON itself: bytes from 0x80 up are refused too, because the tool is
            // expected to escape them.
            if (c < 0x20 || c >= 0x80) return false;
            at += (c == '\\') ? 2 : 1;
        }
        // Steps over the closing quote. If the text ran out first, at is already at or past the
        // end and the result is false.
        return at++ < s.size();
    }
    // Recursive descent: containers call Value for each element, and whatever is not a container
    // or string is read as one word.
    bool Value()
    {
        char c = Peek();
        if (c == '{' || c == '[')
        {
            char close = c == '{' ? '}' : ']';
            ++at;
            // An empty container is settled here, because the loop below demands at least one
            // element.
            if (Eat(close)) return true;
            do
            {
                // Members of an object need a quoted key and a colon before the value; array
                // elements go straight to the value.
                if (c == '{' && (!String() || !Eat(':'))) return false;
                // A trailing comma fails here: in [1,] the next Value meets the bracket and finds
                // an empty word.
                if (!Value()) return false;
            } while (Eat(','));
            return Eat(close);
        }
        if (c == '"') return String();
        // Gathers the characters that numbers, true, false and null are made of; the word as a
        // whole is judged afterwards.
        size_t start = at;
        while (at < s.size() &&
               std::string_view("-+.eE0123456789truefalsn").find(s[at]) != std::string_view::npos)
            ++at;
        std::string word = s.substr(start, at - start);
        if (word == "true" || word == "false" || word == "null") return true;
        char* end = nullptr;
        std::strtod(word.c_str(), &end);
        // strtod must use up the whole word, so 1-2 is refused. The test for an empty word is
        // needed because strtod would stop at its start, which is also its end.
        return !word.empty() && end == word.c_str() + word.size();
    }
};

// Builds a surface with three vertices at x 0.5, 1.5 and 2.5. Tests vary the index flags, the
// vertex components and the texture coordinate sizes; the rest is fixed, and the expected output
// relies on it.
Surface Triangle(uint8_t indexFlags, uint32_t vertexComponents, std::vector<uint8_t> sizes = {})
{
    Surface s;
    s.components = 0x38;
    s.styleFlags = 2; // drawn (bit 0 clear), so that the viewer builds the mesh
    s.layerCount = 1;
    s.textureIndices = {0};
    s.materialIndices = {1};
    s.vertexComponents = vertexComponents;
    s.texCoordSetSizes = sizes;
    for (int i = 0; i < 3; ++i)
    {
        Vertex v;
        v.position[0] = float(i) + 0.5f;
        v.texCoords = {1, 2, 3, 4, 5};
        s.vertices.push_back(v);
    }
    s.indexFlags = indexFlags;
    // Seven indices, one more than the tool prints under firstIndices, so the output shows both
    // the full count and the cut list.
    s.indices = {0, 1, 2, 2, 1, 0, 0};
    return s;
}

// Fixtures that read: every chunk type, both index widths, several vertex layouts, groups.
std::vector<uint8_t> SceneBytes()
{
    File file;
    Material m;
    m.name = "stone";
    m.power = 8;
    file.Add(MaterialsChunk({m}));
    Texture t;
    t.name = "stone.png";
    file.Add(TexturesChunk({t}));
    Mesh mesh;
    // The name holds a byte above ASCII and two quotes, so printing it as JSON needs both kinds of
    // escape.
    mesh.name = "caf\xe9 \"room\"";
    // Three surfaces of three vertices each give the 9 vertices that the readable summary must
    // report.
    mesh.surfaces = {Triangle(9, 0x45), Triangle(10, 0xC5, {2, 2}), Triangle(9, 0x3F)};
    Chunk& group = file.Add(GroupChunk("floor"));
    // The mesh lies inside a group, so it is found only if the reader descends into group chunks.
    group.AddChild(MeshChunk(mesh));
    Entity e;
    e.typeId = 514;
    e.name = "skybox";
    e.authorId = "GILES";
    e.data = {1, 2, 3};
    file.Add(EntityChunk(e));
    return file.Serialize();
}
} // namespace

TEST(MorlithInfo, PrintsOneJsonObjectWithWhatWasRead)
{
    std::string path = Save(SceneBytes(), "scene.iwf");
    ToolRun run = RunInfo(path + " --json");
    // Stops here on failure, with the tool's own message, since the output checks would then say
    // nothing useful.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    EXPECT_TRUE(JsonCheck::IsOneObject(run.out)) << run.out;
    // Fragments that must each occur somewhere in the output; what stands between them is left
    // open. Numbers are printed in decimal: version 0x02000000 is 33554432, components 0x38 is 56,
    // and vertex components 0x45 and 0xC5 are 69 and 197.
    const std::string expected[] = {
        "{\"file\":\"" + path + "\",\"loaded\":true,\"warnings\":[",
        R"("iwf":{"version":33554432,)",
        R"("name":"caf\u00e9 \"room\"","components":0,"surfaces":[{"components":56,)",
        R"("styleFlags":2,"layerCount":1,"textureIndices":[0],"materialIndices":[1],)",
        R"("vertexFlags":8,"vertexComponents":69,"vertexCount":3,"texCoordSetSizes":[2],)",
        R"("indexFlags":9,"indexFormat":1,"indexCount":7,"firstIndices":[0,1,2,2,1,0],)",
        R"("firstPosition":[0.5,0,0]})",
        R"("vertexComponents":197,"vertexCount":3,"texCoordSetSizes":[2,2],"indexFlags":10,)",
        R"("materials":[{"name":"stone","diffuse":[1,1,1,1],"ambient":[0,0,0,1],)",
        R"("power":8})",
        R"("textures":[{"source":1,"name":"stone.png","format":0,"dataSize":0}])",
        R"("entities":[{"typeId":514,"name":"skybox","author":"GILES","dataSize":3,)",
        R"("matrix":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]}]},"scene":{"loadedAs":"iwf",)",
    };
    for (const std::string& part : expected)
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\nin\n" << run.out;
}

TEST(MorlithInfo, PrintsAReadableSummaryWithoutJson)
{
    std::string path = Save(SceneBytes(), "scene.iwf");
    ToolRun run = RunInfo(path);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The same scene as in the JSON test, with the version now in hexadecimal.
    for (const char* part : {"IWF version 0x02000000", "meshes: 1", "3 surfaces, 9 vertices",
                             "materials: 1", "\"stone.png\"", "type 514 \"skybox\" by \"GILES\""})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\nin\n" << run.out;
}

TEST(MorlithInfo, EmptySceneIsReadToo)
{
    std::string path = Save(File{}.Serialize(), "empty.iwf");
    ToolRun run = RunInfo(path + " --json");
    ASSERT_EQ(run.exitCode, 0);
    const std::string expected = "{\"file\":\"" + path +
                                 "\",\"loaded\":true,\"warnings\":[],\"iwf\":{\"version\":33554432,"
                                 "\"meshes\":[],\"materials\":[],"
                                 "\"textures\":[],\"entities\":[]},\"scene\":{\"loadedAs\":\"iwf\","
                                 "\"objects\":0,\"staticMeshes\":[],\"models\":[],";
    // rfind with position 0 can match only at the start, so this compares a prefix and leaves the
    // fields after models open.
    EXPECT_EQ(run.out.rfind(expected, 0), 0u) << run.out;
}

// A .x text file: the header, then body.
std::vector<uint8_t> XFile(const std::string& body, const std::string& header = "xof 0303txt 0032")
{
    const std::string text = header + "\n" + body;
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The inside of a Mesh, without name or braces: three vertices and one face on four lines. Tests
// put it in a mesh of their own and may add further objects after it.
const char* const kTriangle = " 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0;1;2;;\n";

struct BadFileCase
{
    // Serves as the file name too. The test treats missing, folder and reference specially, so
    // renaming one of those means changing the test as well.
    std::string name;
    std::vector<uint8_t> bytes;
    std::string reason; // the whole line after "morlith-info: PATH: ", or its start
};

// Broken files of every kind the tool meets, each with the reason it must give.
std::vector<BadFileCase> BadFileCases()
{
    std::vector<uint8_t> scene = SceneBytes();
    // Cutting 40 bytes off a good file leaves a chunk without its full contents.
    std::vector<uint8_t> truncated(scene.begin(), scene.end() - 40);
    // 18 characters, while the expected message quotes just the first 16.
    const std::string hello = "hello world!!!!!!!";
    File badMarker;
    // A chunk type the reader has no name for, so the message gives its number instead.
    badMarker.Add(Chunk(0x77)).breakFootMarker = true;
    File wrongParent;
    // Surfaces placed at the top level of the file instead of inside a mesh.
    wrongParent.Add(SurfacesChunk({Surface{}}));
    File hostile;
    // Announces 4294967295 materials and supplies none; the reader must report truncated data.
    hostile.Add(Chunk(IwfChunkType::Materials)).data.U32(0xFFFFFFFF);
    Chunk deep(IwfChunkType::Group);
    for (int i = 0; i < 100; ++i)
    {
        // Each pass wraps what was built so far in a new group. After 100 passes there are 101
        // nested groups, and the chunk moved from gets a new value before it is used again.
        Chunk parent(IwfChunkType::Group);
        parent.AddChild(std::move(deep));
        deep = std::move(parent);
    }
    File tooDeep;
    tooDeep.Add(std::move(deep));
    File noSurfaces;
    noSurfaces.Add(MeshChunk(Mesh{}));
    Mesh pastVertices;
    pastVertices.name = "floor";
    pastVertices.surfaces = {Triangle(9, 0x45), Triangle(9, 0x45)};
    // Only the second surface is bad, so the message must name surface 1, index 7 and its position
    // 2. The first surface stays good to show that the right one is blamed.
    pastVertices.surfaces[1].indices = {0, 1, 7};
    File badIndices;
    badIndices.Add(MeshChunk(pastVertices));
    File missingReference;
    // Refers to a file that no test creates.
    missingReference.Add(EntityChunk(ReferenceEntity("tree", "tree.x")));
    // Thirty bytes, starting with a 16-byte header. The error is expected at byte 28, where the
    // last two begin.
    std::vector<uint8_t> binary = {'x', 'o', 'f', ' ', '0', '3', '0',  '3', 'b', 'i',
                                   'n', ' ', '0', '0', '3', '2', 1,    0,   4,   0,
                                   0,   0,   'M', 'e', 's', 'h', 0x0A, 0,   3,   0};

    return {
        // the file itself
        {"missing", {}, "not found"},
        {"folder", {}, "not a regular file (a directory)"},
        {"empty", {}, "empty"},
        {"not-either",
         {hello.begin(), hello.end()},
         "not an IWF or .x file: it starts with \"hello world!!!!!\""},
        // the .x reader: its reason, the line or byte, and the object it was reading
        {"syntax.x", XFile("Frame root {\n FrameTransformMatrix { 1.0, 0.0, x; }\n}\n"),
         "syntax error at line 3, in FrameTransformMatrix of Frame \"root\""},
        {"skin-index.x",
         XFile("Frame root {\n Mesh body {\n" + std::string(kTriangle) +
               " SkinWeights { \"root\"; 1; 9; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n }\n}\n"),
         "index out of range at line 8, in SkinWeights of Mesh \"body\""},
        {"face-index.x", XFile("Mesh body {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0;1;7;;\n}\n"),
         "index out of range at line 6, in Mesh \"body\""},
        {"cut.x", XFile("Frame root {\n Frame arm {\n"), "truncated at line 4, in Frame \"arm\""},
        {"version.x", XFile("", "xof 0201txt 0032"), "not a .x file: version \"0201\" is not 03xx"},
        {"format.x", XFile("", "xof 0303abc 0032"), "not a .x file: unknown format \"abc \""},
        {"binary.x", binary, "syntax error at byte 28, in Mesh"},
        // the IWF reader: its error, the chunk and the offsets
        {"truncated", truncated, "IWF reader: Truncated (0x89671B5A) in a"},
        {"bad-marker", badMarker.Serialize(),
         "IWF reader: BadMarker (0x89671B5B) in a chunk (type 0x0077) at byte 24, reading byte"},
        {"wrong-parent", wrongParent.Serialize(),
         "IWF reader: WrongParent (0x89671B5D) in a Surfaces chunk (type 0x0030) at byte 24"},
        {"hostile-count", hostile.Serialize(),
         "IWF reader: Truncated (0x89671B5A) in a Materials chunk (type 0x0090) at byte 24"},
        {"too-deep", tooDeep.Serialize(), "IWF reader: TooDeep (0x89671B5C) in a Group chunk"},
        // the scene builder: the mesh, surface or reference at fault
        {"no-surfaces", noSurfaces.Serialize(), "mesh 0 has no surfaces"},
        {"past-vertices", badIndices.Serialize(),
         "mesh 0 \"floor\", surface 1: index 7 (at 2) is past its 3 vertices"},
        {"reference", missingReference.Serialize(), "reference \"tree.x\" ("},
    };
}

TEST(MorlithInfo, RefusesEachBadFileWithItsOwnReasonOnOneLine)
{
    for (const BadFileCase& c : BadFileCases())
    {
        // For the missing case nothing is ever created at this path.
        std::string path = Temp(c.name);
        if (c.name == "folder")
            std::filesystem::create_directories(path);
        else if (c.name != "missing")
            path = Save(c.bytes, c.name);
        ToolRun run = RunInfo(path);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
        // Reasons may be only the start of the message, so the comparison is again a prefix test.
        const std::string start = "morlith-info: " + path + ": " + c.reason;
        EXPECT_EQ(run.err.rfind(start, 0), 0u) << c.name << "\n" << run.err;
        // The first line break must be the last character, which allows exactly one line. Empty
        // output would also satisfy this, but the prefix test above has caught it by then.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        if (c.name == "reference")
        {
            // The middle of this message holds a path that depends on the temp directory, so its
            // end is checked separately.
            EXPECT_NE(run.err.find("tree.x\"): not found\n"), std::string::npos) << run.err;
        }
        // Removes files and directories alike and does not mind that the missing case left
        // nothing.
        std::filesystem::remove_all(path);
    }
}

TEST(MorlithInfo, RefusesAFileItMayNotRead)
{
    // Permission bits do not stop the superuser, so the tool would read the file and the test
    // would fail for no good reason.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    // The model is valid, so the permissions are the only cause for refusal.
    const std::string path = Save(XFile("Mesh body {\n" + std::string(kTriangle) + "}\n"), "x");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    ToolRun run = RunInfo(path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "morlith-info: " + path + ": permission denied\n");
}

TEST(MorlithInfo, JsonSaysWhyAFileDidNotLoadAndWhatTheReaderRead)
{
    File noSurfaces;
    Mesh empty;
    empty.name = "hull";
    // A mesh without surfaces can be read but not built into a scene, which separates the two
    // stages.
    noSurfaces.Add(MeshChunk(empty));
    const std::string unbuilt = Save(noSurfaces.Serialize(), "unbuilt.iwf");
    const std::string missing = Temp("missing.x");

    ToolRun run = RunInfo("--json " + unbuilt + " " + missing);
    // One file that fails is enough for exit code 1, and here both do.
    EXPECT_EQ(run.exitCode, 1);
    // With --json the reasons belong in the objects, so the error stream stays empty.
    EXPECT_TRUE(run.err.empty()) << run.err;
    // one object per line, in the order given
    const size_t end = run.out.find('\n');
    // Without a line break the substr calls below would take the whole output both times, so the
    // test stops here.
    ASSERT_NE(end, std::string::npos);
    const Json first = Json::parse(run.out.substr(0, end));
    const Json second = Json::parse(run.out.substr(end + 1));
    EXPECT_EQ(first["file"], unbuilt);
    EXPECT_EQ(first["loaded"], false);
    EXPECT_EQ(first["error"], "mesh 0 \"hull\" has no surfaces");
    EXPECT_EQ(first["warnings"], Json::array());
    // the reader read it although the scene could not be built
    ASSERT_TRUE(first.contains("iwf"));
    EXPECT_EQ(first["iwf"]["meshes"][0]["name"], "hull");
    EXPECT_FALSE(first.contains("scene"));

    // Compares the whole object, so a file that was never read may not have an iwf or scene entry
    // either.
    EXPECT_EQ(second, Json::parse(R"({"file":")" + missing +
                                  R"(","loaded":false,"error":"not found","warnings":[]})"));
}

TEST(MorlithInfo, SeveralFilesThatLoadExitZero)
{
    const std::string a = Save(File{}.Serialize(), "a.iwf");
    const std::string b = Save(XFile("Mesh body {\n" + std::string(kTriangle) + "}\n"), "b.x");
    // The option stands between the two files, so it must work in any position and apply to the
    // file before it as well.
    ToolRun run = RunInfo(a + " --json " + b);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const size_t end = run.out.find('\n');
    ASSERT_NE(end, std::string::npos);
    // Each file is reported by its own format, so one run can mix both.
    EXPECT_EQ(Json::parse(run.out.substr(0, end))["scene"]["loadedAs"], "iwf");
    EXPECT_EQ(Json::parse(run.out.substr(end + 1))["scene"]["loadedAs"], "x");
}

TEST(MorlithInfo, WarnsOfEveryDefaultAndEveryTextureNotLoaded)
{
    // a .x model: one mesh without a material list, one naming a material that is not there
    // and a texture that is not there, and an animation without AnimTicksPerSecond
    const std::string model =
        Save(XFile("Frame root {\n Mesh bare {\n" + std::string(kTriangle) +
                   " }\n"
                   " Mesh dressed {\n" +
                   kTriangle +
                   "  MeshMaterialList { 2; 1; 1;;\n"
                   "   { Ghost }\n"
                   "   Material { 1;1;1;1;; 8; 0;0;0;; 0;0;0;;\n"
                   "    TextureFilename { \"gone.png\"; } }\n"
                   "  }\n"
                   "  MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n"
                   " }\n}\n"
                   "AnimationSet walk { Animation { { root }\n"
                   "  AnimationKey { 4; 2; 0; 16; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;,\n"
                   "   10; 16; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;; } } }\n"),
             "warned.x");
    // The material list has two entries and its one face uses index 1, the material written in
    // place with gone.png. Ghost at index 0 is only named, never defined.
    ToolRun run = RunInfo("--json " + model);
    // Warnings alone do not make the tool fail.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json x = Json::parse(run.out);
    // Textures are looked for beside the model. The trailing slash is added because the message
    // prints the folder that way.
    const std::string folder = std::filesystem::path(model).parent_path().string() + "/";
    const std::string gone = folder + "gone.png";
    // The array is compared as a whole, so a missing, additional or reordered warning fails.
    EXPECT_EQ(x["warnings"],
              Json({"mesh \"bare\" has no material list: the default material is used",
                    "material \"Ghost\" named by mesh \"dressed\" is not defined: the default "
                    "material is used",
                    "no AnimTicksPerSecond before animation set \"walk\": 4800 ticks per second "
                    "assumed",
                    "texture \"gone.png\" not loaded from \"" + gone + "\" (folders tried: \"" +
                        folder + "\"): not found"}))
        << run.out;
    EXPECT_EQ(x["scene"]["textures"], Json::parse(R"([{"name":"gone.png","path":")" + gone +
                                                  R"(","loaded":false,"reason":"not found"}])"));
    // The texture is named once but has no entry for the .x model; the IWF scene below counts an
    // entry for its missing texture.
    EXPECT_EQ(x["scene"]["textureCounts"], Json::parse(R"({"named":1,"entries":0,"loaded":0})"));

    // an IWF scene: a texture that is not there and more lights than the device takes
    File file;
    Texture texture;
    texture.name = "stone.png";
    file.Add(TexturesChunk({texture}));
    // Nine lights, lamp0 to lamp8, exceed the limit of 8 by one, so the last one added is the one
    // left out.
    for (int i = 0; i < 9; ++i)
        file.Add(EntityChunk(LightEntity("lamp" + std::to_string(i), LightRecord{})));
    const std::string sceneFile = Save(file.Serialize(), "lit.iwf");
    run = RunInfo("--json " + sceneFile);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json iwf = Json::parse(run.out);
    // Reuses the folder of the first model, since both files are saved in the same temp directory.
    const std::string stone = folder + "stone.png";
    // the textures load once the scene is built, so their warnings come last
    EXPECT_EQ(iwf["warnings"], Json({"light \"lamp8\" is beyond the light limit of 8: not used",
                                     "texture \"stone.png\" not loaded from \"" + stone +
                                         "\" (folders tried: \"" + folder + "\"): not found"}))
        << run.out;
    // The ninth light is dropped from the scene and not just warned about.
    EXPECT_EQ(iwf["scene"]["lights"].size(), 8u);
    EXPECT_EQ(iwf["scene"]["textureCounts"], Json::parse(R"({"named":1,"entries":1,"loaded":0})"));
}

TEST(MorlithInfo, RefusesWhatIsNotARegularFileBeforeReadingIt)
{
    // each would block or be read without end if it were opened as a file
    const std::string fifo = Temp("fifo"), folder = Temp("folder");
    // Both calls fail if the path already exists, so the removal at the end matters when the test
    // is repeated in one process.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct
    {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file (a FIFO)"},
        {folder, "not a regular file (a directory)"},
        {"/dev/zero", "not a regular file (a character device)"},
        {"/dev/urandom", "not a regular file (a character device)"},
    };
    for (const auto& c : cases)
    {
        ToolRun run = RunInfo(c.path);
        EXPECT_EQ(run.exitCode, 1) << c.path;
        // The full text is compared here, not just its start, so nothing may follow the reason but
        // the line break.
        EXPECT_EQ(run.err, "morlith-info: " + c.path + ": " + c.reason + "\n");
    }
    // A FIFO is removed like a file, while the empty directory needs rmdir.
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

TEST(MorlithInfo, WrongUsageExitsWithUsage)
{
    ToolRun run = RunInfo("");
    // Exit code 2 sets wrong usage apart from 1, which means that a file did not load.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: morlith-info [--json] FILE"), std::string::npos);
}
