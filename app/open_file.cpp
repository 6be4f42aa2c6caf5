// File > Open: the user picks another file in the Open dialog and it is loaded in place of the
// current one, seen from wherever the camera is.
#include "app/viewer_app.h"

#include <string>

namespace
{

// The filter the Open dialog starts on: the one confirmed last, first "All Supported Formats".
DWORD rememberedFilterIndex = 1;

// Description and pattern pairs, ending in an empty string.
constexpr char kFilters[] = "All Supported Formats\0*.IWF;*.BWF;*.X\0"
                            "Interchangable World Format (*.iwf,*.bwf)\0*.IWF;*.BWF\0"
                            "DirectX Mesh Files (*.x)\0*.X\0";

constexpr DWORD kOpenFlags =
    OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;

} // namespace

bool ViewerApp::OpenFile()
{
    char path[260] = {};
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = 76;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = rememberedFilterIndex;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof(path) - 1;
    dialog.Flags = kOpenFlags;

    // cancelled: scene, path and settings stay as they were
    if (!GetOpenFileNameA(&dialog)) return false;
    rememberedFilterIndex = dialog.nFilterIndex;

    // refused by both loaders: the scene stays empty, filePath names the previous file, and
    // the user is told why
    if (!LoadFile(path))
    {
        const std::string text = std::string("Could not open ") + path + ": " + loadFailure;
        MessageBoxA(window, text.c_str(), "Morlith", MB_ICONWARNING);
        return false;
    }
    SetFilePath(path);
    return true;
}
