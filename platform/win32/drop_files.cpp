// Drag and drop of files: SDL's drop events become WM_DROPFILES for windows that accept drops,
// each with a drop handle that lives until DragFinish.
#include "platform/win32/internal/window_table.h"
#include "platform/win32/win32_drop.h"
#include "platform/win32/win32_messages.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace win32::detail
{
namespace
{

struct Drops
{
    std::set<HWND> accepting;
    std::unordered_map<HDROP, std::vector<std::string>> open;
    std::uintptr_t nextHandle = 0x70000;
};

Drops& GetDrops()
{
    static Drops drops;
    return drops;
}

} // namespace

void TranslateDrop(const SDL_DropEvent& drop)
{
    // SDL hands over the file name; it is ours to free whatever becomes of it
    std::unique_ptr<char, decltype(&SDL_free)> file(drop.file, &SDL_free);
    if (drop.type != SDL_DROPFILE || !file) return;
    Window* window = FindWindowOf(drop.windowID);
    Drops& drops = GetDrops();
    if (!window || !drops.accepting.count(window->handle)) return;
    HDROP handle = reinterpret_cast<HDROP>(drops.nextHandle);
    drops.nextHandle += 4;
    drops.open[handle] = {file.get()};
    PostMessageA(window->handle, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
}

} // namespace win32::detail

void DragAcceptFiles(HWND window, BOOL accept)
{
    auto& accepting = win32::detail::GetDrops().accepting;
    if (accept)
        accepting.insert(window);
    else
        accepting.erase(window);
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size)
{
    auto& open = win32::detail::GetDrops().open;
    auto found = open.find(drop);
    if (found == open.end()) return 0;
    const std::vector<std::string>& files = found->second;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(files.size());
    if (index >= files.size()) return 0;
    const std::string& path = files[index];
    if (!file || size == 0) return static_cast<UINT>(path.size());
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::memcpy(file, path.data(), copied);
    file[copied] = '\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop)
{
    win32::detail::GetDrops().open.erase(drop);
}
