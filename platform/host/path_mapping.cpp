/*
 * Turns a Windows-style path into one the host file system can open. Separators are normalised
 * first, and a path that then exists is returned without any folder being scanned. Otherwise the
 * path is rebuilt from the left, each resolved component becoming part of the folder in which the
 * next is looked up.
 */
#include "platform/host/path_mapping.h"

#include "platform/host/text.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace host
{
namespace
{

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link with a missing target still counts as
    // existing.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The entry of the folder that equals the name ignoring case; empty when there is none.
std::string FindIgnoringCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string best;
    while (dirent* entry = readdir(dir))
    {
        if (!EqualIgnoringCase(name.c_str(), entry->d_name)) continue;
        // readdir gives no fixed order, so the smallest name in byte order wins: RANGER.x is
        // chosen over Ranger.x.
        if (best.empty() || best > entry->d_name) best = entry->d_name;
    }
    closedir(dir);
    return best;
}

} // namespace

std::string MapPath(const char* path)
{
    if (!path) return {};
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    slashed.erase(std::unique(slashed.begin(), slashed.end(),
                              [](char a, char b) { return a == '/' && b == '/'; }),
                  slashed.end());
    if (slashed.empty() || Exists(slashed)) return slashed;

    // walk the components, resolving each one against what is on disk
    std::string result;
    std::size_t start = 0;
    if (slashed[0] == '/')
    {
        result = "/";
        start = 1;
    }
    bool resolving = true;
    while (start <= slashed.size())
    {
        std::size_t end = slashed.find('/', start);
        if (end == std::string::npos) end = slashed.size();
        std::string component = slashed.substr(start, end - start);
        start = end + 1;
        if (component.empty())
        {
            continue;
        }

        std::string folder = result;
        std::string candidate = folder + component;
        // After one failed lookup nothing below it can be found, so the remaining components are
        // copied without touching the disk.
        if (resolving && component != "." && component != ".." && !Exists(candidate))
        {
            std::string found = FindIgnoringCase(folder, component);
            if (found.empty())
                resolving = false;
            else
                candidate = folder + found;
        }
        result = candidate;
        // Keeps result either empty or ending in a slash while components remain, which is why
        // folder and component can simply be joined.
        if (end < slashed.size()) result += '/';
    }
    return result;
}

} // namespace host
