// File > Export glTF...: the current file written as glTF 2.0 where the user chooses in the Save
// dialog (.glb by default, .gltf when the name ends so), models and scenes as morlith-convert
// writes them.
#include "app/viewer_app.h"

#include "export/gltf_export.h"
#include "platform/host/path_mapping.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

constexpr char kFilters[] = "glTF Binary (*.glb)\0*.GLB\0"
                            "glTF (*.gltf)\0*.GLTF\0";

// The scene came from an IWF file when the file starts with the IWF signature; only those
// export their lights and sky box (a .x model's lights are the viewer's own).
bool IsIwfFile(const char* path)
{
    std::ifstream in(host::MapPath(path), std::ios::binary);
    char signature[4] = {};
    return in.read(signature, 4) && std::memcmp(signature, "IIWF", 4) == 0;
}

} // namespace

bool ViewerApp::ExportGltf()
{
    if (!filePath || scene->objectCount == 0)
    {
        MessageBoxA(window, "Nothing is loaded to export.", "Export glTF", MB_OK | MB_ICONWARNING);
        return false;
    }

    // The dialog starts beside the current file, on its name with .glb.
    const std::filesystem::path current(host::MapPath(filePath));
    const std::string folder = current.parent_path().string();
    char path[260] = {};
    std::snprintf(path, sizeof path, "%s", current.stem().string().c_str());
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = 76;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof(path) - 1;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = "Export glTF";
    dialog.Flags =
        OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    if (!GetSaveFileNameA(&dialog)) return false;

    // a name typed without either extension takes the chosen filter's
    std::string out = path;
    if (!IsGlbPath(out) && !IsGltfPath(out)) out += dialog.nFilterIndex == 2 ? ".gltf" : ".glb";
    if (std::filesystem::exists(out))
    {
        const std::string question = out + " already exists.\nDo you want to replace it?";
        if (MessageBoxA(window, question.c_str(), "Export glTF", MB_YESNO | MB_ICONWARNING) !=
            IDYES)
            return false;
    }

    std::string reason;
    if (!::ExportGltf(*scene, IsIwfFile(filePath), out, &reason))
    {
        const std::string message = "The file was not exported: " + reason;
        MessageBoxA(window, message.c_str(), "Export glTF", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
