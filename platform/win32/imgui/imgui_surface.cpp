/*
 * Draws Dear ImGui into an SDL window, either in the GL context that is already current or in a
 * second one made for the window. Both factories go through Start, which builds a separate ImGui
 * context and its backends, so several surfaces can live side by side. A frame runs from
 * BeginFrame through the caller's widgets to EndFrame, and events are fed in through ProcessEvent.
 * An owned context is switched in for the frame, cleared, swapped and switched out again; a
 * borrowed one is drawn over and left for its owner to present.
 */
#include "platform/win32/internal/imgui_surface.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

namespace win32::imgui
{
namespace
{

// Keeps the caller's ImGui context across a call into another.
struct ContextScope
{
    explicit ContextScope(ImGuiContext* context) : previous(ImGui::GetCurrentContext())
    {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous); }
    ImGuiContext* previous;
};

} // namespace

// The GL context stays the caller's: the destructor never deletes it, and BeginFrame does not
// switch to it, so it has to be current whenever a frame is drawn.
std::unique_ptr<Surface> Surface::OnCurrentContext(SDL_Window* window)
{
    void* current = SDL_GL_GetCurrentContext();
    if (!window || !current) return nullptr;
    std::unique_ptr<Surface> surface(new Surface());
    if (!surface->Start(window, current, false)) return nullptr;
    return surface;
}

std::unique_ptr<Surface> Surface::WithOwnContext(SDL_Window* window)
{
    if (!window) return nullptr;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();

    // a 3.3 core context; the attributes are put back for whoever creates the next one
    int major = 0, minor = 0, profile = 0;
    // Context attributes are global to SDL and read at creation, so they are saved here and put
    // back straight after the create call, even if that fails.
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext own = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);

    std::unique_ptr<Surface> surface;
    if (own)
    {
        SDL_GL_MakeCurrent(window, own);
        // The swap interval belongs to the current context, so this has to follow the switch to
        // the new one.
        SDL_GL_SetSwapInterval(1);
        surface.reset(new Surface());
        if (!surface->Start(window, own, true))
        {
            surface.reset();
            SDL_GL_DeleteContext(own);
        }
    }
    if (previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return surface;
}

bool Surface::Start(SDL_Window* sdlWindow, void* gl, bool owned)
{
    window = sdlWindow;
    glContext = gl;
    ownsContext = owned;
    // Read before CreateContext, which makes the new context current by itself when there was
    // none.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // the window layer owns the cursor (SetCursor hides it during drags)
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange | ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.FramePadding.y = 3.0f;
    style.WindowRounding = 0.0f;
    // The renderer starts only once the SDL backend has; a failure of either is returned after the
    // caller's ImGui context is back.
    bool ok = ImGui_ImplSDL2_InitForOpenGL(window, gl) && renderer.Start();
    ImGui::SetCurrentContext(previous);
    return ok;
}

Surface::~Surface()
{
    if (!context) return;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    if (ownsContext) SDL_GL_MakeCurrent(window, glContext);
    {
        ContextScope scope(context);
        // GL objects can only be deleted with their own context current. A borrowed context may no
        // longer be current here, and then Stop would act on some other context's objects.
        if (SDL_GL_GetCurrentContext() == glContext)
            renderer.Stop();
        else
            renderer.Forget();
        ImGui_ImplSDL2_Shutdown();
    }
    // The scope has put back whatever was current before. If that was this very context, it is
    // cleared so that no pointer to a destroyed context stays current.
    if (ImGui::GetCurrentContext() == context) ImGui::SetCurrentContext(nullptr);
    ImGui::DestroyContext(context);
    if (ownsContext)
    {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(glContext);
        // A previous context equal to glContext was deleted just above and must not be made
        // current again.
        if (previousContext && previousContext != glContext)
            SDL_GL_MakeCurrent(previousWindow, previousContext);
    }
}

void Surface::ProcessEvent(const SDL_Event& event)
{
    ContextScope scope(context);
    ImGui_ImplSDL2_ProcessEvent(&event);
}

// Leaves this surface's ImGui context current so that the caller's widgets land in it; EndFrame
// must follow to render them and restore the GL context saved here.
void Surface::BeginFrame()
{
    previousWindow = SDL_GL_GetCurrentWindow();
    previousContext = SDL_GL_GetCurrentContext();
    if (ownsContext) SDL_GL_MakeCurrent(window, glContext);
    ImGui::SetCurrentContext(context);
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // Read after NewFrame, which works out the capture flags from the events fed in since the last
    // frame.
    wantsMouse = ImGui::GetIO().WantCaptureMouse;
    wantsKeyboard = ImGui::GetIO().WantCaptureKeyboard;
}

void Surface::EndFrame()
{
    ImGui::Render();
    GLint previousFramebuffer = 0;
    // The caller may be drawing to a framebuffer of its own, so its binding is saved, the window's
    // is used for the menu or dialog, and the caller's is put back.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (ownsContext)
    {
        int width = 0, height = 0;
        // Size in pixels, which can exceed the window size on high-density displays.
        SDL_GL_GetDrawableSize(window, &width, &height);
        glViewport(0, 0, width, height);
        ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
        glClearColor(background.x, background.y, background.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    renderer.Render(ImGui::GetDrawData());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    if (ownsContext)
    {
        SDL_GL_SwapWindow(window);
        if (previousContext && previousContext != glContext)
            SDL_GL_MakeCurrent(previousWindow, previousContext);
    }
    ImGui::SetCurrentContext(nullptr);
}

} // namespace win32::imgui
