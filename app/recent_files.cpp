// The recent files: the last eight files opened, newest first, in File > Recent Files, kept one
// path a line in $XDG_CONFIG_HOME/morlith/recent-files (else ~/.config/morlith/).
#include "app/viewer_app.h"

#include "resources/resource_ids.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// The limit comes from the block of menu command ids, because entry i of the list is sent as
// ID_FILE_RECENT_FIRST + i. Widening the list means widening that id range.
constexpr std::size_t kMaxRecentFiles = ID_FILE_RECENT_LAST - ID_FILE_RECENT_FIRST + 1;
// A longer line in the list is not a path we wrote.
constexpr std::size_t kMaxPathLength = 4096;

// A relative XDG_CONFIG_HOME is ignored and HOME is tried instead. When neither is absolute the
// empty path tells the callers to do without a stored list.
fs::path SettingsFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return fs::path(config) / "morlith";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / ".config" / "morlith";
    return {};
}

fs::path RecentFilesPath()
{
    // The empty case is passed on, since an empty folder joined with the name would give a
    // relative path and put the list in the current folder.
    const fs::path folder = SettingsFolder();
    return folder.empty() ? fs::path() : folder / "recent-files";
}

bool Printable(const std::string& line)
{
    // A newline inside a path would split it into two lines of the list. The cast matters where
    // char is signed: UTF-8 bytes from 0x80 up would be negative there and count as control
    // characters.
    return std::none_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// "&1 name" for the menu: the file's name, with its '&' doubled so none becomes a mnemonic.
std::string MenuText(std::size_t index, const std::string& path)
{
    std::string name = fs::path(path).filename().string();
    std::string escaped;
    for (char c : name)
    {
        escaped += c;
        if (c == '&') escaped += '&';
    }
    // Index 0 with "/models/a&b.x" gives "&1 a&&b.x", so the digit is the mnemonic and the name
    // shows a single '&'.
    return "&" + std::to_string(index + 1) + " " + escaped;
}

} // namespace

void ViewerApp::LoadRecentFiles()
{
    recentFiles.clear();
    const fs::path path = RecentFilesPath();
    if (path.empty()) return;
    std::ifstream file(path);
    std::string line;
    // Skipped lines do not count towards the limit, so a bad line does not cost a valid one
    // further down its place.
    while (recentFiles.size() < kMaxRecentFiles && std::getline(file, line))
    {
        if (line.empty() || line.size() > kMaxPathLength || !Printable(line)) continue;
        // Of two equal lines the first stays, which is the newer one.
        if (std::find(recentFiles.begin(), recentFiles.end(), line) == recentFiles.end())
            recentFiles.push_back(line);
    }
}

void ViewerApp::SaveRecentFiles() const
{
    const fs::path path = RecentFilesPath();
    if (path.empty()) return;
    std::error_code error;
    // Success is judged by the error code, because the return value is also false when the folder
    // already exists.
    fs::create_directories(path.parent_path(), error);
    if (error) return;
    // written beside and moved over, so a crash never leaves half a list
    const fs::path temporary = path.string() + ".new-" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::trunc);
        for (const std::string& recent : recentFiles)
            file << recent << '\n';
        // Flushing brings out a failed write, such as a full disk, while the old list is still in
        // place.
        if (!file.flush())
        {
            file.close();
            fs::remove(temporary, error);
            return;
        }
    }
    // The stream is closed by the end of its block before this, and the temporary file lies in the
    // same folder because rename cannot cross file systems.
    fs::rename(temporary, path, error);
    if (error) fs::remove(temporary, error);
}

void ViewerApp::AddRecentFile(const std::string& path)
{
    if (path.empty() || path.size() > kMaxPathLength || !Printable(path)) return;
    // Removing the path first makes reopening a file move it to the front: A, B, C becomes C, A, B
    // when C is opened.
    recentFiles.erase(std::remove(recentFiles.begin(), recentFiles.end(), path), recentFiles.end());
    recentFiles.insert(recentFiles.begin(), path);
    if (recentFiles.size() > kMaxRecentFiles) recentFiles.resize(kMaxRecentFiles);
    SaveRecentFiles();
    RebuildRecentFilesMenu();
}

void ViewerApp::RebuildRecentFilesMenu()
{
    if (!recentMenu) return;
    // Item 0 is deleted repeatedly because the later positions move down after each deletion.
    while (GetMenuItemCount(recentMenu) > 0)
        DeleteMenu(recentMenu, 0, MF_BYPOSITION);
    for (std::size_t i = 0; i < recentFiles.size(); ++i)
        AppendMenuA(recentMenu, MF_STRING, ID_FILE_RECENT_FIRST + UINT(i),
                    MenuText(i, recentFiles[i]).c_str());
    if (recentFiles.empty())
        AppendMenuA(recentMenu, MF_STRING | MF_GRAYED, ID_FILE_RECENT_FIRST, "(none)");
}
