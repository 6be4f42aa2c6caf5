// morlith-convert end to end: usage and failures, and every public model, the start file and
// the sample scene converted and checked by the Khronos glTF validator.
#include "tests/export/export_files.h"
#include "tests/tools/tool_run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gltf_test
{
namespace
{

using tools_test::RunTool;

// Wraps a path in single quotes so that a name with spaces, such as Data/US Ranger.x, stays one
// argument on the command line. The path must hold no single quote.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

TEST(MorlithConvert, UsageVersionAndFailures)
{
    const auto help = RunTool("morlith-convert", "--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: morlith-convert IN OUT"), std::string::npos);
    const auto version = RunTool("morlith-convert", "--version");
    EXPECT_EQ(version.exitCode, 0);
    // A reverse search that starts at 0 can only match at 0, so the output must begin with the
    // tool's name and a space.
    EXPECT_EQ(version.out.rfind("morlith-convert ", 0), 0u);

    const std::string start = Quoted(SourceDir() + "/Data/US Ranger.x");
    const std::string broken = test_support::TempPath("broken.x");
    {
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before the tool opens it. The mesh announces 4 vertices and then stops.
        std::ofstream(broken) << "xof 0303txt 0032\nMesh { 4;";
    }
    // Each row gives the arguments, the exit code and a text the error output must contain. Code 2
    // goes with a bad command line, code 1 with a file that can't be loaded or written.
    struct Case
    {
        std::string args;
        int exitCode;
        const char* says;
    } cases[] = {
        {"", 2, "usage:"},
        {start, 2, "usage:"},
        {start + " out.glb extra", 2, "usage:"},
        {"--frobnicate " + start + " out.glb", 2, "unknown option"},
        {start + " " + Quoted(test_support::TempPath("out.obj")), 2, "must end in .glb or .gltf"},
        {Quoted(test_support::TempPath("missing.x")) + " " +
             Quoted(test_support::TempPath("o.glb")),
         1, "not loaded"},
        {Quoted(broken) + " " + Quoted(test_support::TempPath("o.glb")), 1, "not loaded"},
        {start + " /nonexistent-folder/out.glb", 1, "cannot write"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        const auto run = RunTool("morlith-convert", c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // A file failure must print exactly one line; usage errors are not held to this.
        if (c.exitCode == 1)
        {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        }
    }
    std::remove(broken.c_str());
}

TEST(MorlithConvert, EveryFileConvertsAndValidatesWithoutErrors)
{
    const char* validator = std::getenv("MORLITH_GLTF_VALIDATOR");
    ASSERT_NE(validator, nullptr) << "run through ctest, which installs the validator";
    const std::string folder = PublicModelDir();
    ASSERT_FALSE(folder.empty()) << "the public models are not found";

    std::vector<std::pair<std::string, std::string>> conversions = {
        {SourceDir() + "/Data/US Ranger.x", test_support::TempPath("US Ranger.glb")},
        {SourceDir() + "/Data/US Ranger.x", test_support::TempPath("US Ranger.gltf")},
        {SourceDir() + "/Data/Sample Scene.iwf", test_support::TempPath("Sample Scene.glb")},
        {SourceDir() + "/Data/Sample Scene.iwf", test_support::TempPath("Sample Scene.gltf")},
    };
    // The source name is kept whole, so test.x becomes test.x.glb. All the outputs exist side by
    // side until the validator has run, so their names must differ.
    for (const std::string& name : PublicModels())
        conversions.push_back({folder + "/" + name, test_support::TempPath(name + ".glb")});

    // Collects all the outputs for a single validator run, each with a space before it.
    std::string outputs;
    for (const auto& [in, out] : conversions)
    {
        const auto run = RunTool("morlith-convert", Quoted(in) + " " + Quoted(out));
        ASSERT_EQ(run.exitCode, 0) << in << ": " << run.err;
        outputs += " " + Quoted(out);
    }
    const std::string report = test_support::TempPath("validation.txt");
    const int status =
        std::system(("node " + Quoted(validator) + outputs + " >" + Quoted(report)).c_str());
    std::istringstream lines(tools_test::ReadText(report));
    std::string line;
    size_t checked = 0;
    while (std::getline(lines, line))
    {
        // Only lines that start with a brace are parsed as results; other text in the report is
        // skipped.
        if (line.empty() || line[0] != '{') continue;
        const nlohmann::json result = nlohmann::json::parse(line);
        EXPECT_EQ(result["errors"], 0) << line;
        std::cout << line << "\n";
        ++checked;
    }
    // Without this count an empty report would pass, as the loop would have checked nothing.
    EXPECT_EQ(checked, conversions.size()) << tools_test::ReadText(report);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The outputs and the files beside the .gltf ones.
    const std::string prefix = test_support::TempPath("");
    // Only paths that begin with what TempPath gives for an empty name are removed, so other
    // entries of the temporary folder stay.
    for (const auto& entry : std::filesystem::directory_iterator(testing::TempDir()))
        if (entry.path().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path());
}

} // namespace
} // namespace gltf_test
