// morlith-info FILE [--json]: reads a file as the viewer does and prints what was read.
// Exit 0 when the file was read; 1 with one line on stderr when it was not; 2 on wrong usage.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "iwf/iwf_error.h"
#include "iwf/iwf_reader.h"
#include "tools/iwf_report.h"
#include "tools/json_writer.h"

namespace
{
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
} // namespace

int main(int argc, char** argv)
{
    std::string path;
    bool json = false;
    bool usable = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (path.empty())
            path = argv[i];
        else
            usable = false;
    }
    if (path.empty() || !usable)
    {
        std::fprintf(stderr, "usage: morlith-info FILE [--json]\n");
        return 2;
    }

    IwfReader reader;
    try
    {
        reader.Load(path.c_str(), 0);
    }
    catch (const IwfError& error)
    {
        return Fail(path, Describe(error));
    }
    catch (const std::exception& error)
    {
        return Fail(path, std::string("not read: ") + error.what());
    }

    if (json)
    {
        JsonWriter out;
        out.BeginObject();
        out.Key("file").String(path);
        out.Key("iwf");
        WriteIwfJson(out, reader);
        out.EndObject();
        std::printf("%s\n", out.Text().c_str());
    }
    else
    {
        std::printf("%s: %s", path.c_str(), IwfSummary(reader).c_str());
    }
    return 0;
}
