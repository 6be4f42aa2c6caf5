// Runs the built morlith-info on fixture files and checks what it prints and returns.
#include "tests/support/temp_path.h"
#include "tests/tools/tool_run.h"
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "iwf/iwf_writer.h"

using namespace iwf_writer;

namespace
{
using tools_test::ToolRun;

std::string Temp(const std::string& name)
{
    return test_support::TempPath(name);
}

ToolRun RunInfo(const std::string& args)
{
    return tools_test::RunTool("morlith-info", args);
}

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
        JsonCheck check{text};
        if (check.Peek() != '{' || !check.Value()) return false;
        check.Spaces();
        return check.at == text.size();
    }

private:
    explicit JsonCheck(const std::string& text) : s(text) {}

    const std::string& s;
    size_t at = 0;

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
            if (c < 0x20 || c >= 0x80) return false;
            at += (c == '\\') ? 2 : 1;
        }
        return at++ < s.size();
    }
    bool Value()
    {
        char c = Peek();
        if (c == '{' || c == '[')
        {
            char close = c == '{' ? '}' : ']';
            ++at;
            if (Eat(close)) return true;
            do
            {
                if (c == '{' && (!String() || !Eat(':'))) return false;
                if (!Value()) return false;
            } while (Eat(','));
            return Eat(close);
        }
        if (c == '"') return String();
        size_t start = at;
        while (at < s.size() &&
               std::string_view("-+.eE0123456789truefalsn").find(s[at]) != std::string_view::npos)
            ++at;
        std::string word = s.substr(start, at - start);
        if (word == "true" || word == "false" || word == "null") return true;
        char* end = nullptr;
        std::strtod(word.c_str(), &end);
        return !word.empty() && end == word.c_str() + word.size();
    }
};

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
    mesh.name = "caf\xe9 \"room\"";
    mesh.surfaces = {Triangle(9, 0x45), Triangle(10, 0xC5, {2, 2}), Triangle(9, 0x3F)};
    Chunk& group = file.Add(GroupChunk("floor"));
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
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    EXPECT_TRUE(JsonCheck::IsOneObject(run.out)) << run.out;
    const std::string expected[] = {
        "{\"file\":\"" + path + "\",\"iwf\":{\"version\":33554432,",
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
                                 "\",\"iwf\":{\"version\":33554432,\"meshes\":[],\"materials\":[],"
                                 "\"textures\":[],\"entities\":[]},\"scene\":{\"loadedAs\":\"iwf\","
                                 "\"objects\":0,\"staticMeshes\":[],\"models\":[],";
    EXPECT_EQ(run.out.rfind(expected, 0), 0u) << run.out;
}

TEST(MorlithInfo, RefusesMalformedFilesWithOneLineNamingTheError)
{
    std::vector<uint8_t> scene = SceneBytes();
    std::vector<uint8_t> truncated(scene.begin(), scene.end() - 40);
    std::vector<uint8_t> notIwf = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r',
                                   'l', 'd', '!', '!', '!', '!', '!', '!'};
    File badMarker;
    badMarker.Add(Chunk(0x77)).breakFootMarker = true;
    File wrongParent;
    wrongParent.Add(SurfacesChunk({Surface{}}));
    File hostile;
    hostile.Add(Chunk(materialsType)).data.U32(0xFFFFFFFF);
    Chunk deep(groupType);
    for (int i = 0; i < 100; ++i)
    {
        Chunk parent(groupType);
        parent.AddChild(std::move(deep));
        deep = std::move(parent);
    }
    File tooDeep;
    tooDeep.Add(std::move(deep));

    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string error;
    };
    const Case cases[] = {
        {"truncated", truncated, "Truncated"},
        {"not-iwf", notIwf, "NotIwfFile"},
        {"bad-marker", badMarker.Serialize(), "BadMarker"},
        {"wrong-parent", wrongParent.Serialize(), "WrongParent"},
        {"hostile-count", hostile.Serialize(), "Truncated"},
        {"too-deep", tooDeep.Serialize(), "TooDeep"},
        {"missing", {}, ": not found"},
    };
    for (const Case& c : cases)
    {
        std::string path = c.name == "missing" ? Temp("no-such-file") : Save(c.bytes, c.name);
        ToolRun run = RunInfo(path + " --json");
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.out.empty()) << c.name;
        EXPECT_EQ(run.err.rfind("morlith-info: " + path + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(MorlithInfo, RefusesWhatIsNotARegularFileBeforeReadingIt)
{
    // each would block or be read without end if it were opened as a file
    const std::string fifo = Temp("fifo"), folder = Temp("folder");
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
        EXPECT_EQ(run.err, "morlith-info: " + c.path + ": " + c.reason + "\n");
    }
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

TEST(MorlithInfo, WrongUsageExitsWithUsage)
{
    ToolRun run = RunInfo("");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: morlith-info [--json] FILE"), std::string::npos);
}
