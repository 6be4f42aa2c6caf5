/*
 * Finds out once what the machine's OpenGL can do, and keeps the context made for this so that a
 * device can take it over. ProbeGl makes a hidden window with a 3.3 core context, records its
 * limits and extensions in a GlProbe and makes the previously current context current again.
 * AdoptProbeContext then moves the kept context to the caller's window and destroys the hidden
 * one; it gives the context away once, and later calls get null.
 */
#include "platform/d3d9/internal/gl_probe.h"

#include <SDL.h>
#include <epoxy/gl.h>

namespace d3d9
{

// SDL reads these attributes when a window or context is created, so they must be set before
// either is made.
void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // A window with depth lets a matching back buffer be drawn straight into it; others are
    // drawn in framebuffers of our own and copied to the window.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

namespace
{

// glGetString gives null when it fails; that becomes an empty string, which DescribeMissingGl
// tests for.
std::string GlString(GLenum name)
{
    const GLubyte* value = glGetString(name);
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

// Why no 3.3 core context: what a context of SDL's default kind says the machine offers.
std::string DescribeMissingGl(SDL_Window* window)
{
    std::string found = "no OpenGL at all";
    // With the 3.3 core request still set, this context would fail like the first one. The
    // attributes are put back below for windows made later.
    SDL_GL_ResetAttributes();
    if (SDL_GLContext any = SDL_GL_CreateContext(window))
    {
        const std::string version = GlString(GL_VERSION);
        found = "OpenGL " + (version.empty() ? std::string("of an unknown version") : version) +
                ", renderer " + GlString(GL_RENDERER);
        SDL_GL_DeleteContext(any);
    }
    else
        found += " (" + std::string(SDL_GetError()) + ")";
    SetContextAttributes();
    return "OpenGL 3.3 (core profile) is needed; found " + found;
}

// The probe's hidden window and context, kept until the first device adopts the context.
SDL_Window* probeWindow = nullptr;
SDL_GLContext probeContext = nullptr;

GlProbe MakeProbe()
{
    GlProbe probe;
    // Creating a context also makes it current, so the caller's one is remembered and restored at
    // the end.
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();

    SetContextAttributes();
    SDL_Window* window =
        SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
    {
        probe.failure = "OpenGL 3.3 (core profile) is needed; no OpenGL window could be made (" +
                        std::string(SDL_GetError()) + ")";
        return probe;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    // epoxy reports a version as ten times the major number plus the minor, so 33 is OpenGL 3.3.
    if (context && epoxy_gl_version() >= 33)
    {
        probe.available = true;
        probe.renderer = GlString(GL_RENDERER);
        // rfind from position 0 can match only at the start, which makes it a prefix test.
        probe.softwareRasteriser =
            probe.renderer.rfind("llvmpipe", 0) == 0 || probe.renderer.rfind("softpipe", 0) == 0;
        probe.vendor = GlString(GL_VENDOR);
        probe.version = GlString(GL_VERSION);
        glGetIntegerv(GL_MAX_SAMPLES, &probe.maxSamples);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &probe.maxTextureSize);
        probe.anisotropy = epoxy_gl_version() >= 46 ||
                           epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                           epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        if (probe.anisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &probe.maxAnisotropy);
        probe.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        probe.mirrorClampToEdge = epoxy_gl_version() >= 44 ||
                                  epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                                  epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
        probe.textureBufferRange =
            epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_texture_buffer_range");
        if (probe.textureBufferRange)
            glGetIntegerv(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, &probe.textureBufferOffsetAlignment);
        // Setting an interval is the way to learn whether the driver accepts it. Interval 1 is
        // tried last, so the context keeps it where it is accepted.
        probe.swapImmediate = SDL_GL_SetSwapInterval(0) == 0;
        probe.swapTwo = SDL_GL_SetSwapInterval(2) == 0;
        probe.swapOne = SDL_GL_SetSwapInterval(1) == 0;
    }
    if (probe.available)
    {
        probeWindow = window;
        probeContext = context;
    }
    else
    {
        // DescribeMissingGl makes another context on the same window, so the window is destroyed
        // only after it.
        if (context) SDL_GL_DeleteContext(context);
        probe.failure = DescribeMissingGl(window);
        SDL_DestroyWindow(window);
    }
    if (previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return probe;
}

} // namespace

const GlProbe& ProbeGl()
{
    // The static runs the probe on the first call only; a failed result is kept too and is not
    // tried again.
    static const GlProbe probe = MakeProbe();
    return probe;
}

SDL_GLContext AdoptProbeContext(SDL_Window* window)
{
    // Makes sure the probe has run, since it is what fills probeContext.
    ProbeGl();
    SDL_GLContext context = probeContext;
    if (!context) return nullptr;
    // Cleared before the attempt, so a context that cannot be made current on this window is
    // deleted and never offered again.
    probeContext = nullptr;
    // The context moves to the new window before the hidden one, which it was made with, is
    // destroyed.
    const bool current = SDL_GL_MakeCurrent(window, context) == 0;
    if (!current) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(probeWindow);
    probeWindow = nullptr;
    return current ? context : nullptr;
}

} // namespace d3d9
