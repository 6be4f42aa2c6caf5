// The menu bar of a main window, drawn with Dear ImGui over each presented frame. It reads the
// menu model and turns clicks into picks of ChooseMenuItem.
#include "platform/win32/internal/imgui_surface.h"
#include "platform/win32/internal/menu_model.h"
#include "platform/win32/internal/window_table.h"
#include "platform/win32/window_overlay.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unordered_map>

namespace win32
{
namespace
{

struct MenuBarView
{
    std::unique_ptr<imgui::Surface> surface;
    int requestedPosition = -2; // -2: nothing asked; -1: close; else open that popup
    int openPosition = -1;
    bool popupOpen = false;
    // Escape pressed with a popup open: the innermost one closes on the next frame
    int escapes = 0;
    // Items picked at the last frame, delivered after the next one: that frame shows the menu
    // closed, so a dialog the command opens has no menu drawn behind it.
    std::vector<UINT> picks;
    std::function<void()> overlay;
};

std::unordered_map<HWND, MenuBarView>& Views()
{
    static std::unordered_map<HWND, MenuBarView> views;
    return views;
}

bool SeesEvent(HWND window, const SDL_Event& event)
{
    auto found = Views().find(window);
    if (found == Views().end() || !found->second.surface) return false;
    MenuBarView& view = found->second;
    // Escape closes one level of open popups per press, as Windows' menu loop does
    if (view.popupOpen && event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
    {
        ++view.escapes;
        return true;
    }
    view.surface->ProcessEvent(event);
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
        // an open menu takes the mouse, as Windows' menu loop does
        return view.popupOpen;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return view.popupOpen;
    default:
        return false;
    }
}

void DrawItems(const Menu& menu, std::vector<UINT>& picks, int depth)
{
    if (depth > 16) return;
    for (std::size_t position = 0; position < menu.items.size(); ++position)
    {
        const MenuItem& item = menu.items[position];
        ImGui::PushID(static_cast<int>(position));
        std::string label = detail::StripMnemonic(item.text);
        bool enabled = !item.grayed && !item.disabled;
        switch (item.kind)
        {
        case MenuItem::Kind::Separator:
            ImGui::Separator();
            break;
        case MenuItem::Kind::Popup:
            if (const Menu* submenu = FindMenu(item.submenu))
                if (ImGui::BeginMenu(label.c_str(), enabled))
                {
                    DrawItems(*submenu, picks, depth + 1);
                    ImGui::EndMenu();
                }
            break;
        case MenuItem::Kind::Item:
        {
            // "Text\tKey": the key is shown as the item's shortcut
            const std::size_t tab = label.find('\t');
            const std::string shortcut = tab == std::string::npos ? "" : label.substr(tab + 1);
            if (tab != std::string::npos) label.resize(tab);
            if (ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(),
                                item.checked, enabled))
                picks.push_back(item.id);
            break;
        }
        }
        ImGui::PopID();
    }
}

} // namespace

void SetWindowOverlay(HWND window, std::function<void()> draw)
{
    if (draw)
        Views()[window].overlay = std::move(draw);
    else if (auto found = Views().find(window); found != Views().end())
        found->second.overlay = nullptr;
}

void OpenMenuPopup(HWND window, int position)
{
    if (detail::FindWindowRecord(window))
        Views()[window].requestedPosition = position < 0 ? -1 : position;
}

int OpenMenuPopupPosition(HWND window)
{
    auto found = Views().find(window);
    if (found == Views().end()) return -1;
    if (found->second.requestedPosition >= -1) return found->second.requestedPosition;
    return found->second.openPosition;
}

namespace detail
{

bool OpenMenuByMnemonic(HWND window, int virtualKey)
{
    Window* record = FindWindowRecord(window);
    const Menu* menu = record ? FindMenu(record->menu) : nullptr;
    if (!menu) return false;
    for (std::size_t position = 0; position < menu->items.size(); ++position)
        if (MnemonicOf(menu->items[position].text) == virtualKey)
        {
            OpenMenuPopup(window, static_cast<int>(position));
            return true;
        }
    return false;
}

void DrawMenuBar(HWND handle)
{
    Window* window = FindWindowRecord(handle);
    if (!window || !window->sdl) return;
    const Menu* menu = FindMenu(window->menu);
    MenuBarView& view = Views()[handle];
    if (!menu && !view.overlay)
    {
        view.popupOpen = false;
        view.openPosition = -1;
        return;
    }
    void* current = SDL_GL_GetCurrentContext();
    if (!current) return;
    // a new device context: start over on it
    if (!view.surface || view.surface->GlContext() != current)
    {
        view.surface.reset();
        view.surface = imgui::Surface::OnCurrentContext(window->sdl);
        if (!view.surface) return;
        SetEventObserver(SDL_GetWindowID(window->sdl),
                         [handle](const SDL_Event& event) { return SeesEvent(handle, event); });
    }

    std::vector<UINT> delivered = std::move(view.picks);
    std::vector<UINT>& picks = view.picks;
    picks.clear();
    view.surface->BeginFrame();
    int requested = view.requestedPosition;
    view.requestedPosition = -2;
    if (requested == -1) ImGui::ClosePopupsOverWindow(nullptr, false);
    for (; view.escapes > 0; --view.escapes)
    {
        int open = ImGui::GetCurrentContext()->OpenPopupStack.Size;
        if (open == 0) break;
        ImGui::ClosePopupToLevel(open - 1, false);
        // the last one closed: the bar keeps no highlight
        if (open == 1) ImGui::FocusWindow(nullptr);
    }
    view.escapes = 0;
    view.openPosition = -1;
    if (menu && ImGui::BeginMainMenuBar())
    {
        for (std::size_t position = 0; position < menu->items.size(); ++position)
        {
            const MenuItem& item = menu->items[position];
            ImGui::PushID(static_cast<int>(position));
            std::string label = detail::StripMnemonic(item.text);
            if (requested == static_cast<int>(position)) ImGui::OpenPopup(label.c_str());
            bool enabled = !item.grayed && !item.disabled;
            if (item.kind == MenuItem::Kind::Popup)
            {
                const Menu* submenu = FindMenu(item.submenu);
                if (submenu && ImGui::BeginMenu(label.c_str(), enabled))
                {
                    view.openPosition = static_cast<int>(position);
                    DrawItems(*submenu, picks, 1);
                    ImGui::EndMenu();
                }
            }
            else if (item.kind == MenuItem::Kind::Item)
            {
                if (ImGui::MenuItem(label.c_str(), nullptr, item.checked, enabled))
                    picks.push_back(item.id);
            }
            ImGui::PopID();
        }
        ImGui::EndMainMenuBar();
    }
    if (view.overlay) view.overlay();
    view.popupOpen =
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    view.surface->EndFrame();
    for (UINT id : delivered)
        ChooseMenuItem(handle, id);
}

void ForgetMenuBar(HWND handle)
{
    Views().erase(handle);
}

} // namespace detail
} // namespace win32
