// A Dear ImGui context drawing into one SDL window: the menu bar of a main window (on the GL
// context the device has current) or a dialog (on a GL context of its own).
// Internal to the window layer (platform/win32).
#pragma once

#include "platform/win32/internal/imgui_renderer.h"

#include <memory>

struct SDL_Window;
union SDL_Event;
struct ImGuiContext;

namespace win32::imgui
{

class Surface
{
public:
    // Draws with the GL context current now; none when no context is current.
    static std::unique_ptr<Surface> OnCurrentContext(SDL_Window* window);
    // Creates a GL context of its own on the window; none when that fails.
    static std::unique_ptr<Surface> WithOwnContext(SDL_Window* window);
    ~Surface();

    void* GlContext() const { return glContext; }
    void ProcessEvent(const SDL_Event& event);
    // Starts a frame; with its own context, makes that context current first.
    void BeginFrame();
    // Draws the frame over the window's framebuffer; with its own context, clears first,
    // swaps, and puts back the context that was current before BeginFrame.
    void EndFrame();
    // What Dear ImGui wanted at the last frame: the mouse (hovering or a popup open).
    bool WantsMouse() const { return wantsMouse; }
    bool WantsKeyboard() const { return wantsKeyboard; }

private:
    Surface() = default;
    bool Start(SDL_Window* window, void* context, bool owned);

    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    bool ownsContext = false;
    ImGuiContext* context = nullptr;
    SDL_Window* previousWindow = nullptr;
    void* previousContext = nullptr;
    bool wantsMouse = false;
    bool wantsKeyboard = false;
    Renderer renderer;
};

} // namespace win32::imgui
