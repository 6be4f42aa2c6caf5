// morlith-info's scene report and morlith-render's pictures, from the built programs on the
// sample content in Data/.
#include "iwf/iwf_writer.h"
#include "tests/support/temp_path.h"
#include "tests/tools/tool_run.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using tools_test::RunTool;
using tools_test::ToolRun;
using Json = nlohmann::json;

std::string Temp(const std::string& name)
{
    return test_support::TempPath(name);
}

// EXPECT rather than ASSERT lets one run name each missing part, together with the text that was
// searched.
void ExpectParts(const std::string& text, std::initializer_list<std::string> parts)
{
    for (const std::string& part : parts)
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
}

TEST(SceneTools, InfoReportsTheSampleSceneAsTheViewerLoadsIt)
{
    const ToolRun run = RunTool("morlith-info", "'Data/Sample Scene.iwf' --json");
    // Stop here on failure: without a complete report on stdout, Json::parse would throw and hide
    // the tool's own message in run.err.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json info = Json::parse(run.out);
    // what the generator wrote: 7 meshes, 4 materials, 4 textures, 3 lights, a sky box and
    // three placements of one model
    EXPECT_EQ(info["loaded"], true);
    EXPECT_EQ(info["warnings"], Json::array());
    EXPECT_EQ(info["iwf"]["materials"].size(), 4u);
    EXPECT_EQ(info["iwf"]["textures"].size(), 4u);
    const Json& scene = info["scene"];
    EXPECT_EQ(scene["loadedAs"], "iwf");
    // The 7 meshes and the 3 placements make 10 objects, while the model they share is listed once
    // below.
    EXPECT_EQ(scene["objects"], 10);
    EXPECT_EQ(scene["skyBox"], true);
    // The time differs from run to run, so only its type can be checked.
    EXPECT_TRUE(scene["loadSeconds"].is_number());
    EXPECT_EQ(scene["staticMeshes"].size(), 7u);
    // ASSERT, since the next line reads element 0.
    ASSERT_EQ(scene["models"].size(), 1u);
    EXPECT_EQ(scene["models"][0]["path"], "Data/US Ranger.x");
    std::vector<int> lightTypes;
    for (const Json& light : scene["lights"])
        lightTypes.push_back(light["type"]);
    // Sorting makes the check independent of the order in which the lights are listed.
    std::sort(lightTypes.begin(), lightTypes.end());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(lightTypes, (std::vector<int>{1, 1, 2}));
    // the scene's textures, the sky box's and the model's, every one loaded
    EXPECT_EQ(scene["textures"].size(), 13u);
    for (const Json& texture : scene["textures"])
        EXPECT_EQ(texture["loaded"], true) << texture;
    // Parsed values are compared, so the order of the keys and the spacing do not matter.
    EXPECT_EQ(scene["textureCounts"], Json::parse(R"({"named":13,"entries":13,"loaded":13})"));
}

TEST(SceneTools, InfoReportsTheRangersSkeletonAndAnimations)
{
    const ToolRun run = RunTool("morlith-info", "'Data/US Ranger.x' --json");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The colon makes this match a key only; a value such as "loadedAs":"iwf" would not be found.
    EXPECT_EQ(run.out.find("\"iwf\":"), std::string::npos);
    // These parts are matched against the raw output, so they rely on JSON without spaces and on
    // "period" coming straight after "name". The comma after the period keeps 1 from matching 1.5
    // or 10.
    ExpectParts(run.out, {"\"loadedAs\":\"x\"", "\"objects\":1", "\"skinnedContainers\":1",
                          "\"bones\":21", "{\"name\":\"Walk\",\"period\":1,",
                          "{\"name\":\"Idle\",\"period\":2,", "\"skyBox\":false"});
    const ToolRun text = RunTool("morlith-info", "'Data/US Ranger.x'");
    ASSERT_EQ(text.exitCode, 0);
    ExpectParts(text.out, {"loaded as .x model", "1 skinned", "21 bones"});
}

TEST(SceneTools, InfoRefusesAnIwfFileTheViewerCannotBuild)
{
    iwf_writer::File file;
    iwf_writer::Mesh empty;
    file.Add(iwf_writer::MeshChunk(empty)); // a mesh without surfaces
    const std::string path = Temp("empty-mesh.iwf");
    // If the file were not written, the tool would fail for another reason than the one tested
    // here.
    ASSERT_TRUE(file.Save(path));
    const ToolRun run = RunTool("morlith-info", path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty());
    // The whole of stderr is compared, so any further message fails the test. The mesh is number 0
    // because it is the only one in the file.
    EXPECT_EQ(run.err, "morlith-info: " + path + ": mesh 0 has no surfaces\n");
}

// The picture's pixels that differ from the clear colour, and those differing from another.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // When the file cannot be decoded, rgba stays empty and both counts below return 0.
    explicit Picture(const std::string& path)
    {
        int channels = 0;
        // The final 4 asks stb for RGBA whatever the file holds, so each pixel takes four bytes;
        // channels only receives the file's own count.
        if (stbi_uc* p = stbi_load(path.c_str(), &width, &height, &channels, 4))
        {
            // The pixels are copied so that stb's buffer can be released at once. Widening width
            // first makes the whole product size_t.
            rgba.assign(p, p + size_t(width) * height * 4);
            stbi_image_free(p);
        }
    }
    // A pixel counts as soon as one of red, green or blue is not 0x79; alpha is ignored.
    int NotClear() const
    {
        int n = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            n += !(rgba[i] == 0x79 && rgba[i + 1] == 0x79 && rgba[i + 2] == 0x79);
        return n;
    }
    // Pixels are paired by their place in the buffer, up to the end of the shorter one, so the
    // count means something only for pictures of equal width. Alpha is left out.
    int DifferentFrom(const Picture& other) const
    {
        int n = 0;
        for (size_t i = 0; i < rgba.size() && i < other.rgba.size(); i += 4)
            n += std::memcmp(&rgba[i], &other.rgba[i], 3) != 0;
        return n;
    }
};

TEST(SceneTools, RenderDrawsTheRangerInADifferentPoseHalfASecondLater)
{
    const std::string start = Temp("start.png"), later = Temp("later.png");
    ASSERT_EQ(RunTool("morlith-render", "'Data/US Ranger.x' --out " + start).exitCode, 0);
    const ToolRun run = RunTool("morlith-render",
                                "'Data/US Ranger.x' --out " + later + " --size 800x600 --time 0.5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture a(start), b(later);
    // The first picture was made without --size, so this also pins the default of 800x600.
    ASSERT_EQ(a.width, 800);
    ASSERT_EQ(a.height, 600);
    ASSERT_EQ(b.width, 800);
    // the figure stands in the middle of the grey clear colour, and it moved
    EXPECT_GT(a.NotClear(), 1000);
    // 1000 of the 480000 pixels is about 0.2 percent: enough to rule out stray dots without fixing
    // the figure's exact outline.
    EXPECT_GT(b.NotClear(), 1000);
    EXPECT_GT(a.DifferentFrom(b), 50);
    // The same file read twice must show no difference, which proves that the count above comes
    // from the pose and not from the comparison.
    EXPECT_EQ(Picture(start).DifferentFrom(a), 0);
}

TEST(SceneTools, RenderFrameFillsTheHeightWithATinyModel)
{
    // a cube of 2 cm far from the origin: nothing at all from the start-up camera
    std::string cube = "xof 0303txt 0032\nMesh {\n 8;\n";
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, around the centre
    // (30, 7, 0). Corner 5 becomes 30.01, 6.99, 0.01. The last corner ends in ";;" to close the
    // list.
    for (int i = 0; i < 8; ++i)
        cube += std::to_string(30 + ((i & 1) ? 0.01 : -0.01)) + ";" +
                std::to_string(7 + ((i & 2) ? 0.01 : -0.01)) + ";" +
                std::to_string((i & 4) ? 0.01 : -0.01) + (i == 7 ? ";;\n" : ";,\n");
    // Twelve triangles, two for each face; 0,2,3 and 0,3,1 cover the side where bit 2 is clear,
    // that is z = -0.01.
    cube += " 12;\n 3;0,2,3;,3;0,3,1;,3;4,5,7;,3;4,7,6;,3;0,1,5;,3;0,5,4;,3;2,6,7;,3;2,7,3;,"
            "3;0,4,6;,3;0,6,2;,3;1,3,7;,3;1,7,5;;\n}\n";
    const std::string model = Temp("tiny.x"), plain = Temp("plain.png"),
                      framed = Temp("framed.png");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(model) << cube;
    ASSERT_EQ(RunTool("morlith-render", model + " --out " + plain).exitCode, 0);
    const ToolRun run = RunTool("morlith-render", model + " --out " + framed + " --frame");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // With the default camera the picture stays grey, so what the second one shows is due to
    // --frame.
    EXPECT_EQ(Picture(plain).NotClear(), 0);
    const Picture picture(framed);
    // Finds the first and last rows holding a drawn pixel. The first such pixel settles its row,
    // so the break leaves only the inner loop; -1 remains if every row is grey.
    int top = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            if (p[0] == 0x79 && p[1] == 0x79 && p[2] == 0x79) continue;
            if (top < 0) top = y;
            bottom = y;
            break;
        }
    ASSERT_GE(top, 0) << "nothing drawn";
    // the cube's outline lies inside its sphere, which takes about two thirds of the height
    EXPECT_GT(bottom - top, picture.height / 3);
    // With 600 rows the span must be over 200 and under 480, around the expected 400 or so.
    EXPECT_LT(bottom - top, picture.height * 4 / 5);
}

TEST(SceneTools, RenderRefusesBadArgumentsAndFilesItCannotLoad)
{
    // Exit code 2 stands for bad usage: here no --out, then a zero width, then a time that is not
    // a number. A file that cannot be loaded gives 1 instead.
    EXPECT_EQ(RunTool("morlith-render", "'Data/US Ranger.x'").exitCode, 2);
    EXPECT_EQ(RunTool("morlith-render", "'Data/US Ranger.x' --out x.png --size 0x5").exitCode, 2);
    EXPECT_EQ(RunTool("morlith-render", "'Data/US Ranger.x' --out x.png --time soon").exitCode, 2);
    // Only the name is made and nothing is written there, so the tool meets a path without a file.
    const std::string absent = Temp("absent.x");
    const ToolRun missing = RunTool("morlith-render", absent + " --out " + Temp("a.png"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "morlith-render: " + absent + ": not found\n");
}

} // namespace
