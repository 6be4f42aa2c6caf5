// The model of the Open dialog: the filters, the folder being shown with its subfolders and
// the files that match the selected filter, and what the user does (go up, into a folder,
// type a path, pick a file, cancel). Testable without drawing; a hook can answer the dialog.
// Internal to the window layer (platform/win32).
#pragma once

#include "platform/win32/win32.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win32
{

struct FileFilter
{
    std::string description;
    std::vector<std::string> patterns; // "*.IWF", "*.X"
};

// The filter list of OPENFILENAMEA: description and ';'-separated patterns, pairs of strings
// ending in an empty one. A description without patterns is dropped.
std::vector<FileFilter> ParseFilters(const char* filter);
// Wildcard match ('*' any run, '?' any one character) without regard to case.
bool MatchesPattern(std::string_view name, std::string_view pattern);
bool MatchesFilter(std::string_view name, const FileFilter& filter);

struct FileEntry
{
    std::string name;
    bool folder = false;
};

class FileChooser
{
public:
    // filterIndex is 1-based as in OPENFILENAMEA; flags are the OFN_ flags.
    FileChooser(std::vector<FileFilter> filters, DWORD filterIndex, std::string folder,
                DWORD flags);

    const std::vector<FileFilter>& Filters() const { return filters; }
    DWORD FilterIndex() const { return filterIndex; }
    void SetFilter(DWORD index);
    const std::string& Folder() const { return folder; }
    // Subfolders first, then the files that match the filter, each in name order ignoring case.
    const std::vector<FileEntry>& Entries() const { return entries; }
    void Refresh();
    // Names starting with '.' are listed only when hidden files are shown (at first they are not).
    bool ShowsHidden() const { return showHidden; }
    void SetShowHidden(bool show);

    // The parent folder; false at the root.
    bool Up();
    // A subfolder of the current folder (or ".."); false when it is not a folder.
    bool Enter(const std::string& name);

    enum class Outcome
    {
        EnteredFolder,
        Chosen,
        Refused
    };
    // The user confirms a typed name or path (relative to the folder, or absolute; Windows
    // separators and case are mapped): a folder is entered, a file is chosen, subject to
    // OFN_PATHMUSTEXIST and OFN_FILEMUSTEXIST.
    Outcome Submit(const std::string& text);
    void Cancel();

    bool Done() const { return done; }
    bool Accepted() const { return accepted; }
    const std::string& ChosenPath() const { return chosen; }
    // Why the last Submit was refused, for the user.
    const std::string& Problem() const { return problem; }

private:
    std::vector<FileFilter> filters;
    DWORD filterIndex;
    std::string folder;
    DWORD flags;
    std::vector<FileEntry> entries;
    bool showHidden = false;
    bool done = false;
    bool accepted = false;
    std::string chosen;
    std::string problem;
};

// Called on every pass of the Open dialog's modal loop with its chooser, in place of the
// user; none: the dialog waits for the user.
void SetOpenFileHook(std::function<void(FileChooser&)> hook);

} // namespace win32
