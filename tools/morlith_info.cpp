// morlith-info FILE [--json]: loads a file as the viewer does and prints what was loaded: the
// scene (loaded as an IWF scene, else as a .x model) and, for IWF files, what the reader read.
// Exit 0 when the file was loaded; 1 with one line on stderr when it was not; 2 on wrong usage.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "iwf/iwf_error.h"
#include "iwf/iwf_reader.h"
#include "platform/d3dx9/xfile/xfile_reader.h"
#include "platform/host/path_mapping.h"
#include "tools/iwf_report.h"
#include "tools/json_writer.h"
#include "tools/scene_report.h"
#include "tools/tool_options.h"

namespace
{
constexpr const char* kUsage =
    "usage: morlith-info [--json] FILE\n"
    "Loads FILE as the viewer does and prints what was loaded.\n"
    "\n"
    "Options:\n"
    "  --json      print one JSON object\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "Exit code: 0 loaded, 1 not loaded (the reason on stderr), 2 bad usage.\n";

int Fail(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "morlith-info: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

std::string Describe(const IwfError& error)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", error.code);
    return std::string("not read: IwfError ") + error.Name() + " (" + code + ")";
}
// Why the .x reader refused the file, as ": REASON"; "" when it reads it.
std::string XFailure(const std::string& path)
{
    xfile::Model model;
    host::FileStatus opened;
    const xfile::Result read = xfile::ReadFile(path.c_str(), model, &opened);
    if (!opened) return ": " + opened.reason();
    return read == xfile::Result::Ok ? "" : std::string(": ") + xfile::ResultName(read);
}
} // namespace

int main(int argc, char** argv)
{
    std::string path;
    bool json = false;
    for (int i = 1; i < argc; ++i)
    {
        if (const auto answered = AnswerToolOption(argv[i], "morlith-info", kUsage))
            return *answered;
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return RefuseToolUsage(
                "morlith-info", (std::string("unknown option '") + argv[i] + "'").c_str(), kUsage);
        else if (path.empty())
            path = argv[i];
        else
            return RefuseToolUsage("morlith-info", "one file at a time", kUsage);
    }
    if (path.empty()) return RefuseToolUsage("morlith-info", "no file given", kUsage);

    // what the IWF reader makes of the file, then the file loaded as the viewer loads it
    IwfReader reader;
    std::string iwfFailure;
    try
    {
        reader.Load(host::MapPath(path.c_str()).c_str(), 0);
    }
    catch (const IwfError& error)
    {
        iwfFailure = Describe(error);
    }
    catch (const std::exception& error)
    {
        iwfFailure = std::string("not read: ") + error.what();
    }
    // a file that cannot be opened at all is neither a scene nor a model
    const host::FileStatus& opened = reader.OpenStatus();
    if (!opened && opened.error() != host::FileError::WrongSignature)
        return Fail(path, opened.reason());
    const ViewerLoad load = LoadAsViewer(path.c_str(), 800, 600);
    if (!load.host) return Fail(path, "not loaded: " + load.failure);
    if (load.loadedAs.empty())
    {
        if (!iwfFailure.empty())
            return Fail(path, iwfFailure + ", and not a loadable .x model" + XFailure(path));
        return Fail(path, "not loaded: the IWF scene could not be built");
    }
    const bool iwf = iwfFailure.empty();

    if (json)
    {
        JsonWriter out;
        out.BeginObject();
        out.Key("file").String(path);
        if (iwf)
        {
            out.Key("iwf");
            WriteIwfJson(out, reader);
        }
        out.Key("scene");
        WriteSceneJson(out, load);
        out.EndObject();
        std::printf("%s\n", out.Text().c_str());
    }
    else
    {
        std::printf("%s: %s%s", path.c_str(), iwf ? IwfSummary(reader).c_str() : "",
                    SceneSummary(load).c_str());
    }
    return 0;
}
