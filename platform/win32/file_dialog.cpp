// GetOpenFileNameA: the Open dialog's modal loop around a FileChooser and its view.
#include "platform/host/path_mapping.h"
#include "platform/host/window_registry.h"
#include "platform/win32/internal/dialog_view.h"
#include "platform/win32/internal/file_chooser.h"
#include "platform/win32/internal/modality.h"
#include "platform/win32/internal/window_table.h"

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace win32
{
namespace
{

// A function-local static is built on first use, so a hook can be set even while other files'
// globals are still being initialised.
std::function<void(FileChooser&)>& Hook()
{
    static std::function<void(FileChooser&)> hook;
    return hook;
}

} // namespace

void SetOpenFileHook(std::function<void(FileChooser&)> hook)
{
    Hook() = std::move(hook);
}

} // namespace win32

using namespace win32;

// Writes nothing to the caller's structure or buffers until a path has been accepted and found to
// fit, so a FALSE return leaves them as they were.
BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog)
{
    if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) return FALSE;
    std::string start = dialog->lpstrInitialDir ? host::MapPath(dialog->lpstrInitialDir) : ".";
    FileChooser chooser(ParseFilters(dialog->lpstrFilter), dialog->nFilterIndex, start,
                        dialog->Flags);

    // the dialog's own window, when there is a display to draw it on
    SDL_Window* sdl = nullptr;
    if (host::EnsureVideo())
        sdl = SDL_CreateWindow(dialog->lpstrTitle ? dialog->lpstrTitle : "Open",
                               SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 420,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    detail::ModalScope modal(dialog->hwndOwner, sdl);
    auto view = sdl ? MakeFileDialogView(chooser, sdl) : nullptr;
    // With neither a view nor a hook, nothing else would mark the chooser done and the loop below
    // would have no end.
    if (!view && !Hook()) chooser.Cancel(); // nobody can answer
    modal.Show();

    detail::ModalLoop loop;
    loop.done = [&chooser] { return chooser.Done(); };
    if (auto hook = Hook()) loop.pass = [hook, &chooser] { hook(chooser); };
    if (view) loop.draw = [&view] { view->Draw(); };
    detail::RunModalLoop(loop);

    // The view's drawing surface was made for this window, so it has to go before the window is
    // destroyed.
    view.reset();
    modal.End();
    if (sdl)
    {
        detail::RemoveEventObserver(SDL_GetWindowID(sdl));
        SDL_DestroyWindow(sdl);
    }
    if (!chooser.Accepted()) return FALSE;

    // the path, if it fits in the caller's buffer with its terminating zero
    const std::string& path = chooser.ChosenPath();
    if (path.size() + 1 > dialog->nMaxFile) return FALSE;
    std::memcpy(dialog->lpstrFile, path.c_str(), path.size() + 1);
    std::size_t slash = path.find_last_of('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    dialog->nFileOffset = static_cast<WORD>(nameStart);
    // For "/home/u/map.txt" the name starts at 8 and the extension at 12. A dot in a folder name
    // or at the start of the file name does not count; the offset is then that of the terminating
    // zero.
    dialog->nFileExtension =
        static_cast<WORD>(dot != std::string::npos && dot > nameStart ? dot + 1 : path.size());
    dialog->nFilterIndex = chooser.FilterIndex();
    // A title buffer too small for the name and its zero is left unwritten, and the call still
    // succeeds.
    if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > path.size() - nameStart)
        std::memcpy(dialog->lpstrFileTitle, path.c_str() + nameStart, path.size() - nameStart + 1);
    if (!(dialog->Flags & OFN_NOCHANGEDIR))
    {
        // a folder that cannot be entered leaves the current directory as it was
        std::string folder = path.substr(0, nameStart);
        [[maybe_unused]] int changed = chdir(folder.c_str());
    }
    return TRUE;
}

// Runs the Open dialog on a copy in which the file need not exist but its folder must. On success
// the copy goes back with the caller's own title and flags restored; on failure the caller's
// structure is untouched.
BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog)
{
    if (!dialog) return FALSE;
    OPENFILENAMEA save = *dialog;
    save.Flags = (dialog->Flags & ~OFN_FILEMUSTEXIST) | OFN_PATHMUSTEXIST;
    if (!save.lpstrTitle) save.lpstrTitle = "Save As";
    if (!GetOpenFileNameA(&save)) return FALSE;
    save.lpstrTitle = dialog->lpstrTitle;
    save.Flags = dialog->Flags;
    *dialog = save;
    return TRUE;
}
