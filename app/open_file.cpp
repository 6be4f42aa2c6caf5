// File > Open: the user picks another file in the Open dialog and it is loaded in place of the
// current one. The dialog starts in the last folder a file was opened from (at first the
// current file's), and a file opened any way (the dialog, the command line, a drop, the recent
// files) is framed when Frame on Open is checked and joins the recent files.
#include "app/viewer_app.h"

#include "platform/host/path_mapping.h"

#include <filesystem>
#include <string>

namespace
{

// The filter the Open dialog starts on: the one confirmed last, first "All Supported Formats".
DWORD rememberedFilterIndex = 1;

// Description and pattern pairs, ending in an empty string.
constexpr char kFilters[] = "All Supported Formats\0*.IWF;*.BWF;*.X\0"
                            "Interchangable World Format (*.iwf,*.bwf)\0*.IWF;*.BWF\0"
                            "DirectX Mesh Files (*.x)\0*.X\0"
                            "All Files (*.*)\0*.*\0";

constexpr DWORD kOpenFlags =
    OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;

// The folder holding a file, as an absolute path; empty when there is none.
std::string FolderOf(const char* path)
{
    const std::string absolute = ViewerApp::AbsolutePath(path);
    return absolute.empty() ? absolute : std::filesystem::path(absolute).parent_path().string();
}

} // namespace

std::string ViewerApp::AbsolutePath(const char* path)
{
    if (!path || !*path) return {};
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(host::MapPath(path), error);
    return error ? std::string() : absolute.lexically_normal().string();
}

bool ViewerApp::OpenFile()
{
    char path[260] = {};
    // the last folder opened from, else the current file's
    const std::string start = lastFolder.empty() ? FolderOf(filePath) : lastFolder;
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = 76;
    dialog.hwndOwner = window;
    dialog.lpstrFilter = kFilters;
    dialog.nFilterIndex = rememberedFilterIndex;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof(path) - 1;
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    dialog.Flags = kOpenFlags;

    // cancelled: scene, path and settings stay as they were
    if (!GetOpenFileNameA(&dialog)) return false;
    rememberedFilterIndex = dialog.nFilterIndex;
    lastFolder = FolderOf(path);
    return OpenPath(path);
}

bool ViewerApp::OpenPath(const char* path)
{
    if (!path || !*path) return false;
    // refused by both loaders: the scene stays empty, filePath names the previous file, and
    // the user is told which file failed and why
    if (!LoadFile(path))
    {
        // cancelled: the file shown stays, and the title has said so
        if (loadCancelled) return false;
        const std::string text = std::string("Could not open ") + path + ": " + loadFailure;
        MessageBoxA(window, text.c_str(), "Morlith", MB_ICONWARNING);
        return false;
    }
    SetFilePath(path);
    AddRecentFile(AbsolutePath(path));
    if (frameOnOpen) FrameModel();
    return true;
}

void ViewerApp::OpenDroppedFiles(HDROP drop)
{
    char path[4096] = {};
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    const UINT length = count > 0 ? DragQueryFileA(drop, 0, path, sizeof path) : 0;
    DragFinish(drop);
    // a path too long for the buffer is not opened cut short
    if (length == 0 || length >= sizeof path - 1) return;
    lastFolder = FolderOf(path);
    OpenPath(path);
}
