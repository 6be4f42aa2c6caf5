// morlith-convert IN OUT: loads a .x model or an IWF/BWF scene as the viewer does and writes it
// as glTF 2.0, OUT ending in .glb (one binary file) or .gltf (JSON with its buffer and images
// beside it). Exit 0 when written; 1 with one line on stderr when not; 2 on wrong usage.

#include "export/gltf_export.h"
#include "tools/scene_report.h"
#include "tools/tool_options.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr const char* kProgram = "morlith-convert";
constexpr const char* kUsage =
    "usage: morlith-convert IN OUT\n"
    "  IN   a .x model or an .iwf/.bwf scene\n"
    "  OUT  a .glb file, or a .gltf file (its buffer and images are written beside it)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "Exit code: 0 written, 1 not loaded or not written (the reason on stderr), 2 bad usage.\n";

int Fail(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "morlith-convert: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
    {
        if (const auto answered = AnswerToolOption(argv[i], kProgram, kUsage)) return *answered;
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return RefuseToolUsage(kProgram, ("unknown option " + std::string(argv[i])).c_str(),
                                   kUsage);
        files.push_back(argv[i]);
    }
    if (files.size() != 2) return RefuseToolUsage(kProgram, nullptr, kUsage);
    const std::string& in = files[0];
    const std::string& out = files[1];
    if (!IsGlbPath(out) && !IsGltfPath(out))
        return RefuseToolUsage(kProgram, (out + ": the output must end in .glb or .gltf").c_str(),
                               kUsage);

    const ViewerLoad load = LoadAsViewer(in.c_str(), 64, 64);
    if (!load.host) return Fail(in, "not loaded: " + load.failure);
    if (load.loadedAs.empty()) return Fail(in, "not loaded: neither an IWF scene nor a .x model");
    std::string reason;
    if (!ExportGltf(*load.scene, load.loadedAs == "iwf", out, &reason)) return Fail(out, reason);
    return 0;
}
