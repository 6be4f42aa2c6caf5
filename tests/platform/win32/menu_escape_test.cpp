// Escape with a menu open: the open popup closes and the key goes no further; with none open,
// Escape is the window's key. The menu bar is drawn over a GL frame as the device draws it.
#include "platform/host/window_registry.h"
#include "platform/win32/internal/menu_model.h"
#include "resources/resource_ids.h"
#include "test_window.h"
#include "tests/support/device/required.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace win32_test;

namespace
{

TEST(MenuEscapeTest, EscapeClosesTheOpenPopupBeforeItReachesTheWindow)
{
    // The handler is shared by all tests in the program, and one left set would answer messages in
    // place of DefWindowProcA.
    handler = nullptr;
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINMENU));
    SetMenu(window, menu);
    ShowWindow(window, SW_SHOW);
    host::HostWindow* host = host::FindHostWindow(window);
    // SDL reads these attributes when the context is created, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(host->window);
    if (!context)
    {
        DestroyWindow(window);
        MORLITH_MISSING("no OpenGL 3.3 context");
    }
    auto frame = [&]
    {
        host->drawOverlay(window);
        SDL_GL_SwapWindow(host->window);
    };
    // Puts a press and a release into SDL's own queue, addressed by window ID, then drains the
    // message queue so that whatever the menu lets through is dispatched and logged.
    auto escape = [&]
    {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP})
        {
            SDL_Event event{};
            event.type = type;
            event.key.windowID = SDL_GetWindowID(host->window);
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            event.key.keysym.sym = SDLK_ESCAPE;
            SDL_PushEvent(&event);
        }
        Drain();
    };
    // Messages from creating and showing the window are discarded here, so the key counts below
    // start from zero.
    frame();
    Flush();
    Log().clear();

    win32::OpenMenuPopup(window, 2);
    frame();
    frame();
    ASSERT_EQ(win32::OpenMenuPopupPosition(window), 2);
    escape();
    frame();
    EXPECT_EQ(win32::OpenMenuPopupPosition(window), -1);
    // The log is not cleared between the two Escapes: it must hold no WM_KEYDOWN after the first
    // and exactly one after the second.
    EXPECT_TRUE(LoggedOf(WM_KEYDOWN).empty()) << "the menu's Escape reached the window";
    escape();
    frame();
    EXPECT_EQ(LoggedOf(WM_KEYDOWN).size(), 1u);

    // Detaching the menu first leaves it to the test, which then destroys it itself.
    SetMenu(window, nullptr);
    DestroyMenu(menu);
    DestroyWindow(window);
    SDL_GL_DeleteContext(context);
    Flush();
}

} // namespace
