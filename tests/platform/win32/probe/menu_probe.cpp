// A small program with a menu bar for the tests of the real window under Xvfb: it draws its own
// frame with a GL context, calls the overlay as the Direct3D device does after each frame, and
// prints every WM_COMMAND it receives. File > Exit ends it.
#include "platform/host/window_registry.h"
#include "platform/win32/win32.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>

namespace
{

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
    {
        std::printf("WM_COMMAND %u\n", static_cast<unsigned>(LOWORD(wParam)));
        std::fflush(stdout);
        if (LOWORD(wParam) == ID_FILE_EXIT) PostQuitMessage(0);
        return 0;
    }
    if (message == WM_CLOSE)
    {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int main()
{
    resources::InstallResources();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "MorlithProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "MorlithProbe", "Morlith", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return 2;
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    SetMenu(window, menu);
    ShowWindow(window, SW_SHOW);

    // the frame: our own GL context on the window, as the device's
    host::HostWindow* host = host::FindHostWindow(window);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(host->window);
    if (!context) return 3;

    Uint32 start = SDL_GetTicks();
    bool announced = false;
    for (;;)
    {
        MSG msg;
        bool quit = false;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
            {
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (quit || SDL_GetTicks() - start > 60000) break;
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(host->window, &width, &height);
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (host->drawOverlay) host->drawOverlay(window);
        SDL_GL_SwapWindow(host->window);
        if (!announced && SDL_GetTicks() - start > 500)
        {
            std::printf("ready\n");
            std::fflush(stdout);
            announced = true;
        }
        SDL_Delay(10);
    }
    SDL_GL_DeleteContext(context);
    DestroyMenu(menu);
    DestroyWindow(window);
    return 0;
}
