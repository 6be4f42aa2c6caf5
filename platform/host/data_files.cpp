/*
 * Finds a data file by testing paths built from the executable's folder on disk, and hands back
 * the bare name when none matches. The folder comes from one process-wide override if set, else
 * from /proc/self/exe on every call, so a change of override takes effect at the next search.
 */
#include "platform/host/data_files.h"

#include "platform/host/path_mapping.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace host
{
namespace
{

bool IsFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(MapPath(path.c_str()), error);
}

std::optional<std::string>& FolderOverride()
{
    // No value means the real folder, while an empty string is a set value that turns the folder
    // search off.
    static std::optional<std::string> folder;
    return folder;
}

} // namespace

void SetExecutableFolder(const char* folder)
{
    if (folder)
        FolderOverride() = folder;
    else
        FolderOverride().reset();
}

std::string ExecutableFolder()
{
    if (FolderOverride()) return *FolderOverride();
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) return {};
    return executable.parent_path().string();
}

std::string FindDataFile(const char* name)
{
    if (!name) return {};
    const std::filesystem::path folder = ExecutableFolder();
    if (!folder.empty() && std::filesystem::path(MapPath(name)).is_relative())
    {
        const std::filesystem::path prefix = folder.parent_path();
        for (const std::filesystem::path& place : {prefix, prefix / "share" / "morlith"})
        {
            // Joining with "" only adds the closing separator. The name is appended as text, so
            // its backslashes stay until IsFile maps them: /opt/m/bin gives "/opt/m/Data\US
            // Ranger.x" first.
            std::string candidate = (place / "").string() + name;
            if (IsFile(candidate)) return candidate;
        }
    }
    return name;
}

} // namespace host
