/*
 * Holds the state of a file dialog without drawing it: the folder on show, its listing, the filter
 * in force and the outcome. The constructor makes the start folder absolute and fills the listing,
 * and later moves between folders or changes of filter and hidden files go through Refresh, which
 * rebuilds it. Submit takes a typed name and enters a folder, records a chosen path or refuses. A
 * caller keeps going until Submit or Cancel marks the chooser done, and then reads whether a path
 * was accepted.
 */
#include "platform/win32/internal/file_chooser.h"
#include "platform/host/path_mapping.h"
#include "platform/host/text.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace win32
{
namespace
{

bool LessIgnoringCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y)
                                        { return host::AsciiLower(x) < host::AsciiLower(y); });
}

std::string Trim(std::string text)
{
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start]))
        ++start;
    return text.substr(start);
}

} // namespace

// Text "Logs", zero, "*.txt; *.log", zero, zero gives one filter with the patterns "*.txt" and
// "*.log". A null pointer gives no filters, and a pair whose patterns are all blank is dropped.
std::vector<FileFilter> ParseFilters(const char* filter)
{
    std::vector<FileFilter> filters;
    if (!filter) return filters;
    // pairs of zero-terminated strings until an empty one
    for (const char* at = filter; *at;)
    {
        std::string description = at;
        at += description.size() + 1;
        if (!*at) break;
        std::string patterns = at;
        at += patterns.size() + 1;
        FileFilter parsed{description, {}};
        std::size_t start = 0;
        while (start <= patterns.size())
        {
            std::size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            std::string pattern = Trim(patterns.substr(start, end - start));
            if (!pattern.empty()) parsed.patterns.push_back(pattern);
            start = end + 1;
        }
        if (!parsed.patterns.empty()) filters.push_back(std::move(parsed));
    }
    return filters;
}

// On a mismatch the latest '*' takes one more character and matching resumes after it. For "abc"
// against "*c" the star takes nothing, then "a", then "ab", and 'c' matches. Case is ignored for
// ASCII letters.
bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    // iterative wildcard match with one backtrack point for the latest '*'
    std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size())
    {
        if (p < pattern.size() &&
            (pattern[p] == '?' || host::AsciiLower(pattern[p]) == host::AsciiLower(name[n])))
        {
            ++n;
            ++p;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            star = p++;
            resume = n;
        }
        else if (star != std::string_view::npos)
        {
            p = star + 1;
            n = ++resume;
        }
        else
            return false;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // "*.*" also matches names without a dot, as on Windows
    return p == pattern.size() || pattern.substr(p) == ".*";
}

bool MatchesFilter(std::string_view name, const FileFilter& filter)
{
    for (const std::string& pattern : filter.patterns)
        if (MatchesPattern(name, pattern)) return true;
    return false;
}

FileChooser::FileChooser(std::vector<FileFilter> filterList, DWORD index, std::string start,
                         DWORD ofnFlags)
    : filters(std::move(filterList)), filterIndex(index), folder(std::move(start)), flags(ofnFlags)
{
    // Filter numbers count from 1, and 0 means that files are not filtered, which happens only
    // with an empty filter list. Index 5 with three filters becomes 1.
    if (filterIndex == 0 || filterIndex > filters.size()) filterIndex = filters.empty() ? 0 : 1;
    std::error_code error;
    fs::path absolute = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), error);
    folder = (error ? fs::path("/") : absolute.lexically_normal()).string();
    // Normalising keeps a trailing slash, and the parent of "/home/u/" is "/home/u", so Up would
    // seem to stay in place. The root keeps its slash.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    Refresh();
}

void FileChooser::SetFilter(DWORD index)
{
    if (index >= 1 && index <= filters.size()) filterIndex = index;
    Refresh();
}

// Rebuilds the listing from disk with folders first, each group sorted without regard to case. A
// folder that cannot be opened gives an empty listing rather than a failure.
void FileChooser::Refresh()
{
    entries.clear();
    std::vector<FileEntry> folders, files;
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error))
    {
        std::string name = it->path().filename().string();
        if (!showHidden && !name.empty() && name[0] == '.') continue;
        std::error_code typeError;
        // Folders bypass the filter, so the user can still walk through them when only "*.txt" is
        // shown.
        if (it->is_directory(typeError))
            folders.push_back({name, true});
        else if (filterIndex == 0 || MatchesFilter(name, filters[filterIndex - 1]))
            files.push_back({name, false});
    }
    auto byName = [](const FileEntry& a, const FileEntry& b)
    { return LessIgnoringCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries = std::move(folders);
    entries.insert(entries.end(), files.begin(), files.end());
}

void FileChooser::SetShowHidden(bool show)
{
    showHidden = show;
    Refresh();
}

bool FileChooser::Up()
{
    fs::path current(folder);
    // The root has nothing after its root part, so there is nowhere to go up to.
    if (!current.has_relative_path()) return false;
    folder = current.parent_path().string();
    if (folder.empty()) folder = "/";
    Refresh();
    return true;
}

bool FileChooser::Enter(const std::string& name)
{
    if (name == "..") return Up();
    std::error_code error;
    fs::path target = fs::path(folder) / name;
    if (name.empty() || !fs::is_directory(target, error)) return false;
    folder = target.lexically_normal().string();
    Refresh();
    return true;
}

// A folder name moves the chooser there and leaves it open; another name ends it once the flags
// are satisfied. A refusal leaves folder and listing alone, and blank input is refused without a
// problem text.
FileChooser::Outcome FileChooser::Submit(const std::string& typed)
{
    problem.clear();
    std::string text = Trim(typed);
    if (text.empty()) return Outcome::Refused;
    std::string joined = text[0] == '/' || text[0] == '\\' ? text : folder + "/" + text;
    fs::path path = fs::path(host::MapPath(joined.c_str())).lexically_normal();
    std::error_code error;
    if (fs::is_directory(path, error))
    {
        folder = path.string();
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        Refresh();
        return Outcome::EnteredFolder;
    }
    fs::path parent = path.parent_path();
    // OFN_FILEMUSTEXIST implies the check on the folder too. With neither flag set, a path that
    // does not exist is accepted.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !fs::is_directory(parent, error))
    {
        problem = "The path does not exist: " + parent.string();
        return Outcome::Refused;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !fs::is_regular_file(path, error))
    {
        problem = "File not found: " + path.filename().string();
        return Outcome::Refused;
    }
    chosen = path.string();
    done = true;
    accepted = true;
    return Outcome::Chosen;
}

void FileChooser::Cancel()
{
    done = true;
    accepted = false;
}

} // namespace win32
