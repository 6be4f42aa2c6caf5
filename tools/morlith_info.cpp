// morlith-info [--json] FILE...: loads each file as the viewer does and prints what was loaded:
// the scene (loaded as an IWF scene, else as a .x model), what the IWF reader read, and every
// warning of the load. With --json, one JSON object per file and line, also for a file that did
// not load. Exit 0 when every file loaded; 1 when one did not (its reason on stderr, or in its
// JSON object); 2 on wrong usage.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "iwf/iwf_reader.h"
#include "tools/iwf_report.h"
#include "tools/scene_report.h"
#include "tools/tool_options.h"
#include "json/json_writer.h"

namespace
{
constexpr const char* kUsage =
    "usage: morlith-info [--json] FILE...\n"
    "Loads each FILE as the viewer does and prints what was loaded and every warning.\n"
    "\n"
    "Options:\n"
    "  --json      one JSON object per file and line, also for a file that does not load\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "Exit code: 0 all loaded, 1 one or more not loaded (the reason on stderr, or in the\n"
    "JSON object), 2 bad usage.\n";

// One file loaded as the viewer loads it, with what the IWF reader read of it.
struct Inspection
{
    ViewerLoad load;
    bool Loaded() const { return !load.loadedAs.empty(); }
    bool IwfRead() const { return load.iwf && load.iwf->read; }
    const IwfReader& Reader() const { return load.iwf->reader; }
};

void Inspect(const std::string& path, Inspection& out)
{
    out.load = LoadAsViewer(path.c_str(), 800, 600, true);
}

std::string JsonLine(const std::string& path, const Inspection& file)
{
    JsonWriter out;
    out.BeginObject();
    out.Key("file").String(path);
    out.Key("loaded").Bool(file.Loaded());
    if (!file.Loaded()) out.Key("error").String(file.load.failure);
    out.Key("warnings").BeginArray();
    for (const std::string& warning : file.load.report.warnings)
        out.String(warning);
    out.EndArray();
    if (file.IwfRead())
    {
        out.Key("iwf");
        WriteIwfJson(out, file.Reader());
    }
    if (file.Loaded())
    {
        out.Key("scene");
        WriteSceneJson(out, file.load);
    }
    out.EndObject();
    return out.Text();
}

std::string Summary(const std::string& path, const Inspection& file)
{
    std::string text =
        path + ": " + (file.IwfRead() ? IwfSummary(file.Reader()) : "") + SceneSummary(file.load);
    const auto& warnings = file.load.report.warnings;
    if (!warnings.empty())
    {
        text += "warnings: " + std::to_string(warnings.size()) + "\n";
        for (const std::string& warning : warnings)
            text += "  " + warning + "\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    bool json = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const bool option = !optionsEnded && argv[i][0] == '-' && argv[i][1] != '\0';
        if (option)
        {
            if (const auto answered = AnswerToolOption(argv[i], "morlith-info", kUsage))
                return *answered;
        }
        if (option && std::strcmp(argv[i], "--") == 0)
            optionsEnded = true;
        else if (option && std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (option)
            return RefuseToolUsage(
                "morlith-info", (std::string("unknown option '") + argv[i] + "'").c_str(), kUsage);
        else
            paths.push_back(argv[i]);
    }
    if (paths.empty()) return RefuseToolUsage("morlith-info", "no file given", kUsage);

    int exitCode = 0;
    for (const std::string& path : paths)
    {
        Inspection file;
        Inspect(path, file);
        if (!file.Loaded()) exitCode = 1;
        if (json)
            std::printf("%s\n", JsonLine(path, file).c_str());
        else if (file.Loaded())
            std::printf("%s", Summary(path, file).c_str());
        else
            std::fprintf(stderr, "morlith-info: %s: %s\n", path.c_str(), file.load.failure.c_str());
        std::fflush(stdout);
    }
    return exitCode;
}
