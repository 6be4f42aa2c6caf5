/*
 * Runs a Direct3D 9 device on an OpenGL context in an SDL window: creation and reset, back buffer,
 * presenting, clearing, read-back and the making of resources. Create and Reset both go through
 * ApplyPresentParameters, which checks the request and has BuildFramebuffers allocate the back
 * buffer. A frame is drawn either into that framebuffer or straight into the window; UseTarget
 * records the choice, and Present may change it for the next frame. Parts of the GL state are
 * mirrored in shadow, so code that changes them must update the mirror or mark it invalid.
 */
#include "platform/d3d9/internal/gl_device.h"

#include "platform/d3d9/internal/gl_format.h"
#include "platform/d3d9/internal/gl_probe.h"
#include "platform/d3d9/internal/gl_resources.h"
#include "platform/host/window_registry.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace d3d9
{
namespace
{

// Exactly one of the three vertex processing kinds must be asked for, and a pure device must go
// with the hardware kind: PUREDEVICE with MIXED fails.
bool VertexProcessingValid(DWORD flags)
{
    int kinds = ((flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? 1 : 0) +
                ((flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) ? 1 : 0) +
                ((flags & D3DCREATE_MIXED_VERTEXPROCESSING) ? 1 : 0);
    if (kinds != 1) return false;
    return !(flags & D3DCREATE_PUREDEVICE) || (flags & D3DCREATE_HARDWARE_VERTEXPROCESSING);
}

// Sample count of a multisample type and quality; -1 when the GL cannot give it.
int SampleCount(D3DMULTISAMPLE_TYPE type, DWORD quality)
{
    int maxSamples = ProbeGl().maxSamples;
    // No multisampling gives 0, which BuildFramebuffers takes as plain storage; a quality other
    // than 0 is then an error.
    if (type == D3DMULTISAMPLE_NONE) return quality == 0 ? 0 : -1;
    if (type == D3DMULTISAMPLE_NONMASKABLE)
    {
        // Non-maskable qualities count up from two samples: quality 2 asks for 4, and quality 3
        // asks for 5, which a limit of 4 refuses.
        int samples = 2 + int(quality);
        return samples <= maxSamples ? samples : -1;
    }
    // The enumerators' values are the sample counts themselves, so the type can be compared with
    // the limit and returned as it is.
    if (type >= D3DMULTISAMPLE_2_SAMPLES && type <= D3DMULTISAMPLE_16_SAMPLES &&
        int(type) <= maxSamples && quality == 0)
        return int(type);
    return -1;
}

// Clears the window's rows from `top` (counted from the bottom) up: the strip of the menu bar
// at least, which the frame leaves uncovered.
void ClearWindowAbove(int top, int width, int height)
{
    // With no strip above the frame there is nothing to clear, and a negative scissor height would
    // be a GL error.
    if (height <= top) return;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, top, width, height - top);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

// Creation and destruction.

Device::Device(IDirect3D9* direct3d, UINT adapter, HWND window, SDL_Window* sdlWindow,
               DWORD behaviorFlags)
    : creator(direct3d), adapterOrdinal(adapter), deviceWindow(window), deviceSdlWindow(sdlWindow),
      creationFlags(behaviorFlags)
{
    // The device holds this reference on its creator until the end of the destructor.
    creator->AddRef();
    softwareVertexProcessing = (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
}

// Once device itself is known to be given, *device stays null unless creation succeeds fully.
HRESULT Device::Create(IDirect3D9* direct3d, UINT adapter, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!parameters || !VertexProcessingValid(behaviorFlags)) return D3DERR_INVALIDCALL;
    HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    host::HostWindow* record = host::FindHostWindow(window);
    // The window must be in the host's registry and have been created for OpenGL, as the context
    // is to be used with it.
    if (!record || !record->window || !(SDL_GetWindowFlags(record->window) & SDL_WINDOW_OPENGL))
        return D3DERR_INVALIDCALL;
    if (!ProbeGl().available) return D3DERR_NOTAVAILABLE;

    // A context taken over from the probe is preferred. Otherwise one is created, with the
    // attributes set beforehand because SDL reads them at context creation.
    SDL_GLContext context = AdoptProbeContext(record->window);
    if (!context)
    {
        SetContextAttributes();
        context = SDL_GL_CreateContext(record->window);
    }
    if (!context) return D3DERR_NOTAVAILABLE;
    Device* created = new Device(direct3d, adapter, window, record->window, behaviorFlags);
    // From here on the destructor deletes the context, so the failure path below needs no clean-up
    // of its own beyond Release.
    created->glContext = context;

    // Objects that live as long as the device.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // ReadBackBufferRows counts on tightly packed rows: 641 pixels of 16 bits take 1282 bytes,
    // which GL's default alignment of 4 would pad to 1284.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    created->ReadWindowFormat();
    glGenSamplers(kMaxSamplers, created->samplers);
    // A palette texel is one RGBA32F value, hence the factor of four floats. The GL buffer gets
    // the same size but no contents yet.
    created->paletteData.assign(std::size_t(kPaletteSize) * kPaletteTexels * 4, 0.0f);
    glGenBuffers(1, &created->paletteBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, created->paletteBuffer);
    glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(created->paletteData.size() * sizeof(float)),
                 nullptr, GL_DYNAMIC_DRAW);
    glGenTextures(1, &created->paletteTexture);
    // The buffer texture is bound on a unit of its own, and unit 0 is made active again for the
    // calls that follow.
    glActiveTexture(GL_TEXTURE0 + kPaletteUnit);
    glBindTexture(GL_TEXTURE_BUFFER, created->paletteTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, created->paletteBuffer);
    glActiveTexture(GL_TEXTURE0);
    created->streamStore = std::make_unique<BufferStore>(created, 0);
    created->streamIndexStore = std::make_unique<BufferStore>(created, 0);
    if (ProbeGl().textureBufferRange)
        created->paletteRing = std::make_unique<BufferStore>(created, 0);

    // This needs the window format read above, because BuildFramebuffers uses it to decide whether
    // frames can go straight into the window.
    HRESULT result = created->ApplyPresentParameters(parameters);
    if (FAILED(result))
    {
        created->Release();
        return result;
    }
    created->ResetState();
    *device = created;
    return D3D_OK;
}

// GL objects can be deleted only while their context is current, so MakeCurrent comes first, even
// when the window has gone.
Device::~Device()
{
    MakeCurrent();
    for (int i = 0; i < kMaxSamplers; ++i)
        Assign(textures[i], static_cast<IDirect3DBaseTexture9*>(nullptr));
    if (streams[0].buffer) streams[0].buffer->Release();
    if (currentIndices) currentIndices->Release();
    // The stores are reset by hand because members are destroyed after this body, when the context
    // no longer exists.
    streamStore.reset();
    streamIndexStore.reset();
    paletteRing.reset();
    for (auto& [key, program] : programs)
        glDeleteProgram(program.program);
    glDeleteSamplers(kMaxSamplers, samplers);
    glDeleteTextures(1, &paletteTexture);
    glDeleteBuffers(1, &paletteBuffer);
    DestroyFramebuffers();
    if (SDL_GL_GetCurrentContext() == glContext)
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    SDL_GL_DeleteContext(glContext);
    // The fallback window may be the one that carried the context, so it goes after the context.
    if (fallbackWindow) SDL_DestroyWindow(fallbackWindow);
    creator->Release();
}

HRESULT Device::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object, {&IID_IUnknown, &IID_IDirect3DDevice9});
}

// A window also counts as gone when its handle is registered with another SDL window, since the
// device was set up for the old one.
bool Device::WindowGone() const
{
    host::HostWindow* record = host::FindHostWindow(deviceWindow);
    return !record || record->window != deviceSdlWindow;
}

void Device::MakeCurrent()
{
    // Returns early even when the context is current on another window. Present needs the right
    // window too and checks that itself.
    if (SDL_GL_GetCurrentContext() == glContext) return;
    SDL_Window* target = deviceSdlWindow;
    if (WindowGone())
    {
        // The window is no more: a hidden window of our own carries the context.
        if (!fallbackWindow)
            fallbackWindow =
                SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        // Kept until the destructor, so later calls find the same hidden window.
        target = fallbackWindow;
    }
    SDL_GL_MakeCurrent(target, glContext);
}

// Back buffer and window.

HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* parameters)
{
    // Defaults and sizes are filled into a copy. The caller's structure is written only on
    // success, and then shows the values in use.
    D3DPRESENT_PARAMETERS wanted = *parameters;
    if (wanted.BackBufferFormat == D3DFMT_UNKNOWN && wanted.Windowed)
        wanted.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!BackBufferStorage(wanted.BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (wanted.EnableAutoDepthStencil && !DepthStencilStorage(wanted.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (wanted.BackBufferCount > 3) return D3DERR_INVALIDCALL;
    // Zero asks for the default of one buffer. GetBackBuffer later checks its index against the
    // stored count.
    if (wanted.BackBufferCount == 0) wanted.BackBufferCount = 1;
    int samples = SampleCount(wanted.MultiSampleType, wanted.MultiSampleQuality);
    if (samples < 0) return D3DERR_INVALIDCALL;

    // Full-screen takes the mode's size and rate; windowed follows the client area when 0.
    Uint32 flags = SDL_GetWindowFlags(deviceSdlWindow);
    bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN;
    if (!wanted.Windowed)
    {
        if (wanted.BackBufferWidth == 0 || wanted.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
        // A 16-bit back buffer asks the display for RGB565, also when its own layout is 1-5-5-5;
        // other depths ask for RGB888.
        SDL_DisplayMode mode = {};
        mode.format = FormatBits(wanted.BackBufferFormat) == 16 ? SDL_PIXELFORMAT_RGB565
                                                                : SDL_PIXELFORMAT_RGB888;
        mode.w = int(wanted.BackBufferWidth);
        mode.h = int(wanted.BackBufferHeight);
        mode.refresh_rate = int(wanted.FullScreen_RefreshRateInHz);
        // The mode is set first, because SDL switches to the window's display mode on entering
        // full screen.
        if (SDL_SetWindowDisplayMode(deviceSdlWindow, &mode) != 0) return D3DERR_NOTAVAILABLE;
        if (!fullscreen && SDL_SetWindowFullscreen(deviceSdlWindow, SDL_WINDOW_FULLSCREEN) != 0)
            return D3DERR_NOTAVAILABLE;
    }
    else
    {
        if (fullscreen) SDL_SetWindowFullscreen(deviceSdlWindow, 0);
        int width = 0;
        int height = 0;
        // The drawable size is in pixels and includes the menu bar: 640 by 500 with a bar of 20
        // gives a back buffer of 640 by 480. The minimum of 1 covers an empty client area.
        SDL_GL_GetDrawableSize(deviceSdlWindow, &width, &height);
        host::HostWindow* record = host::FindHostWindow(deviceWindow);
        height -= record ? record->menuBarHeight : 0;
        if (wanted.BackBufferWidth == 0) wanted.BackBufferWidth = UINT(std::max(width, 1));
        if (wanted.BackBufferHeight == 0) wanted.BackBufferHeight = UINT(std::max(height, 1));
    }
    // Sizes beyond the limit are turned down while the old framebuffers still exist.
    int maxSize = std::max(ProbeGl().maxTextureSize, 1);
    if (wanted.BackBufferWidth > UINT(maxSize) || wanted.BackBufferHeight > UINT(maxSize))
        return D3DERR_INVALIDCALL;

    MakeCurrent();
    // BuildFramebuffers reads size, formats and sample count from the members, so they are set
    // before the call.
    D3DPRESENT_PARAMETERS previous = activeParameters;
    activeParameters = wanted;
    sampleCount = samples;
    if (!BuildFramebuffers())
    {
        activeParameters = previous;
        return D3DERR_OUTOFVIDEOMEMORY;
    }

    // The present interval becomes the swap interval of the window.
    if (SDL_GL_GetCurrentWindow() == deviceSdlWindow)
    {
        // Intervals other than immediate and two come out as 1. If the driver refuses 2, the
        // fallback is 1 as well.
        int interval = 1;
        if (wanted.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE)
            interval = 0;
        else if (wanted.PresentationInterval == D3DPRESENT_INTERVAL_TWO)
            interval = 2;
        if (SDL_GL_SetSwapInterval(interval) != 0 && interval == 2) SDL_GL_SetSwapInterval(1);
    }
    *parameters = wanted;
    return D3D_OK;
}

// Also used after a build that stopped halfway: GL ignores the name 0, so parts that were never
// generated do no harm.
void Device::DestroyFramebuffers()
{
    // Without multisampling both members hold the same name, which is to be deleted once.
    if (ownResolveFramebuffer && ownResolveFramebuffer != ownFramebuffer)
        glDeleteFramebuffers(1, &ownResolveFramebuffer);
    glDeleteFramebuffers(1, &ownFramebuffer);
    glDeleteRenderbuffers(1, &colorBuffer);
    glDeleteRenderbuffers(1, &depthBuffer);
    glDeleteRenderbuffers(1, &resolveColorBuffer);
    ownFramebuffer = ownResolveFramebuffer = colorBuffer = depthBuffer = resolveColorBuffer = 0;
    // Comes after the names are zeroed, so the draw and resolve targets do not keep deleted ones.
    UseTarget(false);
    shadow.valid = false;
}

// Records the sizes of the window's own buffers, which CanDrawOnWindow later compares with the
// back buffer's format. The context must be current on the window.
void Device::ReadWindowFormat()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto bits = [](GLenum attachment, GLenum name)
    {
        // Asking GL for the size of an attachment that does not exist is an error, so the type is
        // asked first and a missing buffer counts as 0 bits.
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        GLint value = 0;
        if (type != GL_NONE)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &value);
        return value;
    };
    GLint red = bits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
    GLint green = bits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
    GLint blue = bits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
    // Channels of unequal size, such as 5-6-5, are stored as 0 and so fail the test for 8 bits in
    // CanDrawOnWindow.
    windowColorBits = red == green && green == blue ? red : 0;
    windowAlphaBits = bits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
    windowDepthBits = bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    windowStencilBits = bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    glGetIntegerv(GL_SAMPLES, &windowSamples);
    // A window without some buffer answers with errors, which are of no interest here.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    windowFormatKnown = true;
}

bool Device::CanDrawOnWindow(int drawableWidth, int drawableHeight, int menuBarHeight) const
{
    // Only where presenting would be a plain copy of a back buffer that is not kept.
    if (!windowFormatKnown || readBack || sampleCount > 0 || windowSamples > 0) return false;
    // The other swap effects promise something about the contents after presenting, while a
    // window's back buffer is undefined after a swap.
    if (activeParameters.SwapEffect != D3DSWAPEFFECT_DISCARD) return false;
    // Framebuffer 0 belongs to whichever window is current, so that has to be the device's window.
    if (WindowGone() || SDL_GL_GetCurrentWindow() != deviceSdlWindow) return false;
    // The frame must fill the client area exactly: a drawable height of 500 with a bar of 20 needs
    // a back buffer 480 high.
    if (drawableWidth != int(activeParameters.BackBufferWidth) ||
        drawableHeight - menuBarHeight != int(activeParameters.BackBufferHeight))
        return false;
    D3DFORMAT format = activeParameters.BackBufferFormat;
    // Alpha must match both ways: the X8 format needs a window without alpha, the A8 format one
    // with 8 bits.
    bool colour = windowColorBits == 8 && ((format == D3DFMT_X8R8G8B8 && windowAlphaBits == 0) ||
                                           (format == D3DFMT_A8R8G8B8 && windowAlphaBits == 8));
    if (!colour) return false;
    if (!haveDepth) return true;
    int depthBits = 0;
    // Depth formats not listed here keep the frame in our own framebuffer.
    switch (activeParameters.AutoDepthStencilFormat)
    {
    case D3DFMT_D16:
        depthBits = 16;
        break;
    case D3DFMT_D24X8:
    case D3DFMT_D24S8:
        depthBits = 24;
        break;
    case D3DFMT_D32:
        depthBits = 32;
        break;
    default:
        return false;
    }
    // Window stencil bits the device did not ask for are ignored; if it did ask, there must be 8.
    return windowDepthBits == depthBits && (!haveStencil || windowStencilBits == 8);
}

// Sets both targets together but binds neither, so the caller has to bind drawFramebuffer. Name 0
// is the window, which serves as its own resolve target because CanDrawOnWindow refuses
// multisampling.
void Device::UseTarget(bool onWindow)
{
    drawingOnWindow = onWindow;
    drawFramebuffer = onWindow ? 0 : ownFramebuffer;
    resolveFramebuffer = onWindow ? 0 : ownResolveFramebuffer;
}

// Replaces the framebuffers according to activeParameters and sampleCount; the context must be
// current. On failure the new objects are deleted again and the old ones are gone too.
bool Device::BuildFramebuffers()
{
    DestroyFramebuffers();
    GLsizei width = GLsizei(activeParameters.BackBufferWidth);
    GLsizei height = GLsizei(activeParameters.BackBufferHeight);
    auto storage = [&](GLuint buffer, GLenum format, GLsizei samples)
    {
        glBindRenderbuffer(GL_RENDERBUFFER, buffer);
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    };

    glGenFramebuffers(1, &ownFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, ownFramebuffer);
    glGenRenderbuffers(1, &colorBuffer);
    storage(colorBuffer, BackBufferStorage(activeParameters.BackBufferFormat), sampleCount);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    // These flags also tell Clear which buffers exist and CanDrawOnWindow what it has to compare.
    haveDepth = activeParameters.EnableAutoDepthStencil != FALSE;
    haveStencil = haveDepth && DepthHasStencil(activeParameters.AutoDepthStencilFormat);
    if (haveDepth)
    {
        glGenRenderbuffers(1, &depthBuffer);
        storage(depthBuffer, DepthStencilStorage(activeParameters.AutoDepthStencilFormat),
                sampleCount);
        // A format with stencil goes to the combined attachment point, so that depth and stencil
        // tests both find their buffer.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  haveStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depthBuffer);
    }
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    // A multisampled back buffer resolves into a single-sampled one for presenting and reading.
    ownResolveFramebuffer = ownFramebuffer;
    // With no samples the two names stay equal, so presenting and reading can use
    // resolveFramebuffer in either case.
    if (complete && sampleCount > 0)
    {
        glGenFramebuffers(1, &ownResolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, ownResolveFramebuffer);
        glGenRenderbuffers(1, &resolveColorBuffer);
        storage(resolveColorBuffer, BackBufferStorage(activeParameters.BackBufferFormat), 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  resolveColorBuffer);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete)
    {
        DestroyFramebuffers();
        return false;
    }
    UseTarget(false);
    // glClear obeys the scissor and the write masks, so they are opened first. New renderbuffer
    // storage has undefined contents.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // A back buffer the window's own framebuffer matches is drawn straight into the window.
    int drawableWidth = 0;
    int drawableHeight = 0;
    SDL_GL_GetDrawableSize(deviceSdlWindow, &drawableWidth, &drawableHeight);
    host::HostWindow* record = host::FindHostWindow(deviceWindow);
    // Our own buffers are kept even when the window is chosen, because MoveFrameToOwnBackBuffer
    // and later frames can still need them.
    UseTarget(CanDrawOnWindow(drawableWidth, drawableHeight, record ? record->menuBarHeight : 0));
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
    if (drawingOnWindow) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Masks and bindings were changed above without updating the mirror.
    shadow.valid = false;
    return true;
}

void Device::ResolveBackBuffer()
{
    // Without multisampling, resolveFramebuffer already holds the picture.
    if (sampleCount == 0) return;
    GLsizei width = GLsizei(activeParameters.BackBufferWidth);
    GLsizei height = GLsizei(activeParameters.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    // A scissor would cut the blit. Source and target rectangles are equal, as GL demands when it
    // resolves samples.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // GL_FRAMEBUFFER sets the read and draw bindings together, so drawing can go on as before.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
}

// A lost device reports DEVICELOST until a reset is allowed, then DEVICENOTRESET until one
// succeeds. A vanished window is noticed here as well and puts the device in the first of these
// states.
HRESULT Device::TestCooperativeLevel()
{
    if (!lost && WindowGone())
    {
        lost = true;
        resetAllowed = false;
    }
    if (lost) return resetAllowed ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
    return D3D_OK;
}

void Device::SimulateLoss()
{
    lost = true;
    resetAllowed = false;
}

void Device::AllowReset()
{
    // With the window gone there is nothing to reset to, so the device stays lost.
    if (lost && !WindowGone()) resetAllowed = true;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentParameters)
{
    if (!presentParameters) return D3DERR_INVALIDCALL;
    // A device that is not lost passes this test too, so Reset also serves to change size, format
    // or mode.
    if (WindowGone() || (lost && !resetAllowed)) return D3DERR_DEVICELOST;
    MakeCurrent();
    HRESULT result = ApplyPresentParameters(presentParameters);
    if (FAILED(result))
    {
        // A failed reset leaves the device waiting for another one.
        lost = true;
        resetAllowed = true;
        return result;
    }
    ResetState();
    lost = false;
    resetAllowed = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND, const void*)
{
    if (lost) return D3DERR_DEVICELOST;
    host::HostWindow* record = host::FindHostWindow(deviceWindow);
    // The same test as WindowGone, but the record is kept for its menu bar height and overlay.
    if (!record || record->window != deviceSdlWindow)
    {
        lost = true;
        resetAllowed = false;
        return D3DERR_DEVICELOST;
    }
    // MakeCurrent would be satisfied with the context being current on another window, but the
    // swap needs this one.
    if (SDL_GL_GetCurrentContext() != glContext || SDL_GL_GetCurrentWindow() != deviceSdlWindow)
        SDL_GL_MakeCurrent(deviceSdlWindow, glContext);
    ResolveBackBuffer();

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(deviceSdlWindow, &width, &height);
    // A menu bar taller than the drawable gives a client height of 0, not a negative one.
    const int clientHeight = std::max(height - record->menuBarHeight, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    // The frame already lies where it belongs if no rectangles are given and the window still has
    // the size of the back buffer. After a resize, for example, it has to be stretched instead.
    const bool inPlace = drawingOnWindow && !sourceRect && !destRect &&
                         width == LONG(activeParameters.BackBufferWidth) &&
                         clientHeight == LONG(activeParameters.BackBufferHeight);
    const bool copied = drawingOnWindow && !inPlace;
    // Must come before the window is cleared or written, since the frame still lies there.
    if (copied) MoveFrameToOwnBackBuffer();
    // Both branches below clear or write through the draw binding, so it must be the window.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    if (inPlace)
        ClearWindowAbove(int(activeParameters.BackBufferHeight), width, height);
    else
        BlitToWindow(sourceRect, destRect, width, height, clientHeight);
    // Drawn after the frame and before the swap, so it lies on top in the same picture.
    if (record->drawOverlay) record->drawOverlay(deviceWindow);
    SDL_GL_SwapWindow(deviceSdlWindow);
    EndFrameParts();

    // The next frame goes straight into the window while the window matches the back buffer; a
    // frame that went through our own back buffer stays there to be read back.
    if (WindowGone())
        UseTarget(false);
    else if (!copied)
        UseTarget(
            CanDrawOnWindow(width, height, host::FindHostWindow(deviceWindow)->menuBarHeight));
    RestoreStateAfterPresent();
    return D3D_OK;
}

void Device::MoveFrameToOwnBackBuffer()
{
    // Drawn in the window but to be placed otherwise: it goes through our own back buffer.
    const LONG bufferWidth = LONG(activeParameters.BackBufferWidth);
    const LONG bufferHeight = LONG(activeParameters.BackBufferHeight);
    // GL counts rows from the bottom, so a frame in the window starts at row 0 and the menu bar
    // strip lies above it. Equal rectangles copy it unchanged.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ownFramebuffer);
    glBlitFramebuffer(0, 0, bufferWidth, bufferHeight, 0, 0, bufferWidth, bufferHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // BlitToWindow reads from resolveFramebuffer, which from here on names the copy.
    UseTarget(false);
}

void Device::BlitToWindow(const RECT* sourceRect, const RECT* destRect, int width, int height,
                          int clientHeight)
{
    // The back buffer (or its source rectangle) goes into the client area below the menu bar;
    // only what it leaves uncovered is cleared.
    const LONG bufferWidth = LONG(activeParameters.BackBufferWidth);
    const LONG bufferHeight = LONG(activeParameters.BackBufferHeight);
    // Missing rectangles mean the whole back buffer and the whole client area; where the two
    // differ in size, the picture is stretched.
    RECT source = sourceRect ? *sourceRect : RECT{0, 0, bufferWidth, bufferHeight};
    RECT dest = destRect ? *destRect : RECT{0, 0, width, clientHeight};
    bool covers =
        dest.left <= 0 && dest.top <= 0 && dest.right >= width && dest.bottom >= clientHeight;
    if (covers)
        ClearWindowAbove(clientHeight, width, height);
    else
        glClear(GL_COLOR_BUFFER_BIT);
    // Equal sizes copy pixel for pixel; filtering is for stretching.
    bool sameSize = (source.right - source.left) == (dest.right - dest.left) &&
                    (source.bottom - source.top) == (dest.bottom - dest.top);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
    // Direct3D counts rows from the top, GL from the bottom: in a buffer 480 high, source rows 10
    // to 110 become 370 to 470. The target is flipped within clientHeight, not the full height,
    // which puts it below the menu bar.
    glBlitFramebuffer(source.left, bufferHeight - source.bottom, source.right,
                      bufferHeight - source.top, dest.left, clientHeight - dest.bottom, dest.right,
                      clientHeight - dest.top, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
}

void Device::RestoreStateAfterPresent()
{
    // The overlay puts back the GL state it changes; what presenting changed is set back here.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
    // Without a valid mirror there is no known viewport to put back.
    if (shadow.valid)
        glViewport(shadow.viewport[0], shadow.viewport[1], shadow.viewport[2], shadow.viewport[3]);
    // Present opened the colour mask in GL, and the mirror must agree with that.
    for (int i = 0; i < 4; ++i)
        shadow.colorMask[i] = GL_TRUE;
    rasterDirty = true;
}

HRESULT Device::GetDirect3D(IDirect3D9** direct3d)
{
    if (!direct3d) return D3DERR_INVALIDCALL;
    // This reference belongs to the caller, who has to release it.
    creator->AddRef();
    *direct3d = creator;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = ReportedCaps(adapterOrdinal);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    // In full screen the answer comes from the applied parameters, with 60 Hz reported when no
    // rate was given. In a window it is the adapter's own mode.
    if (!activeParameters.Windowed)
    {
        mode->Width = activeParameters.BackBufferWidth;
        mode->Height = activeParameters.BackBufferHeight;
        mode->RefreshRate = activeParameters.FullScreen_RefreshRateInHz
                                ? activeParameters.FullScreen_RefreshRateInHz
                                : 60;
        mode->Format =
            FormatBits(activeParameters.BackBufferFormat) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
        return D3D_OK;
    }
    return creator->GetAdapterDisplayMode(adapterOrdinal, mode);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, DWORD type,
                              IDirect3DSurface9** surface)
{
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The index is checked against the count but does not reach the surface. A new object is made
    // per call, so pointers from two calls differ.
    if (swapChain != 0 || backBuffer >= activeParameters.BackBufferCount ||
        type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, Surface::Kind::BackBuffer, activeParameters.BackBufferWidth,
                           activeParameters.BackBufferHeight, activeParameters.BackBufferFormat,
                           D3DPOOL_DEFAULT);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*)
{
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Accepts sides of 1 to 16384 and the formats that BackBufferStorage knows.
    if (width == 0 || height == 0 || !BackBufferStorage(format) || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, Surface::Kind::Plain, width, height, format, pool);
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface)
{
    // The casts give null for a null pointer or a surface of another class, which the test below
    // turns into INVALIDCALL.
    auto* source = dynamic_cast<Surface*>(renderTarget);
    auto* dest = dynamic_cast<Surface*>(destSurface);
    if (!source || !dest || source->SurfaceKind() != Surface::Kind::BackBuffer ||
        dest->SurfaceKind() != Surface::Kind::Plain ||
        dest->Width() != activeParameters.BackBufferWidth ||
        dest->Height() != activeParameters.BackBufferHeight ||
        FormatBits(dest->Format()) != FormatBits(activeParameters.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    // Equal bit depths are enough, since GL converts while reading: an R5G6B5 back buffer can be
    // read as X1R5G5B5.
    return ReadBackBufferAs(dest->Format(), &dest->Memory());
}

HRESULT Device::ReadBackBufferAs(D3DFORMAT format, std::vector<std::uint8_t>* pixels)
{
    // BGRA bytes are how Direct3D's X8R8G8B8 and A8R8G8B8 lie in memory. The 1-5-5-5 formats keep
    // that channel order and change the type; 5-6-5 has no alpha and needs RGB.
    GLenum glFormat = GL_BGRA;
    GLenum glType = GL_UNSIGNED_BYTE;
    if (format == D3DFMT_R5G6B5)
    {
        glFormat = GL_RGB;
        glType = GL_UNSIGNED_SHORT_5_6_5;
    }
    else if (format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5)
    {
        glType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
    }
    else if (FormatBits(format) != 32)
    {
        return D3DERR_INVALIDCALL;
    }
    ReadBackBufferRows(glFormat, glType, FormatBits(format) / 8, pixels);
    return D3D_OK;
}

// Gives RGBA bytes whatever the back buffer's format is. The width and height pointers may be
// null.
HRESULT Device::ReadBackBuffer(std::vector<std::uint8_t>* rgba, UINT* width, UINT* height)
{
    if (!rgba) return D3DERR_INVALIDCALL;
    ReadBackBufferRows(GL_RGBA, GL_UNSIGNED_BYTE, 4, rgba);
    if (width) *width = activeParameters.BackBufferWidth;
    if (height) *height = activeParameters.BackBufferHeight;
    return D3D_OK;
}

void Device::ReadBackBufferRows(GLenum glFormat, GLenum glType, UINT bytesPerPixel,
                                std::vector<std::uint8_t>* pixels)
{
    MakeCurrent();
    ResolveBackBuffer();
    // While this is set, CanDrawOnWindow refuses the window, so later frames stay in a framebuffer
    // that can still be read after the swap.
    readBack = true;
    const UINT width = activeParameters.BackBufferWidth;
    const UINT height = activeParameters.BackBufferHeight;
    // The bytes of one row without padding, which holds because Create set the pack alignment to
    // 1.
    const std::size_t row = std::size_t(width) * bytesPerPixel;
    pixels->resize(row * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), glFormat, glType, pixels->data());
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);
    // GL's rows run bottom-up; Direct3D's run top-down
    std::uint8_t* rows = pixels->data();
    // Swapping rows from the outside inwards needs no second buffer. With 5 rows, 0 trades with 4
    // and 1 with 3, and the middle one stays.
    for (std::size_t top = 0; top < height / 2; ++top)
        std::swap_ranges(rows + top * row, rows + (top + 1) * row, rows + (height - 1 - top) * row);
}

// Frames.

HRESULT Device::BeginScene()
{
    // Scenes do not nest: a second BeginScene before EndScene is refused, as is an EndScene
    // without a scene.
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil)
{
    // Checked before GL is touched, so a refused call clears nothing, not even the colour.
    if ((flags & D3DCLEAR_ZBUFFER) && !haveDepth) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !haveStencil) return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0) return D3D_OK;
    MakeCurrent();
    // An invalid mirror means the framebuffer binding cannot be relied on.
    if (!shadow.valid) glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer);

    // Clearing ignores the write masks of drawing; the next draw sets them again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    for (int i = 0; i < 4; ++i)
        shadow.colorMask[i] = GL_TRUE;
    shadow.depthMask = GL_TRUE;
    rasterDirty = true;
    const std::array<float, 4> clear = ColorToFloat4(color);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(GLint(stencil));

    // The viewport, or each given rectangle within it.
    LONG left = LONG(currentViewport.X);
    // These edges are in Direct3D coordinates, counted from the top, with right and bottom
    // exclusive.
    LONG top = LONG(currentViewport.Y);
    LONG right = LONG(currentViewport.X + currentViewport.Width);
    LONG bottom = LONG(currentViewport.Y + currentViewport.Height);
    LONG bufferHeight = LONG(activeParameters.BackBufferHeight);
    // Without rectangles the loop runs once, for the viewport itself.
    DWORD areas = count ? count : 1;
    for (DWORD i = 0; i < areas; ++i)
    {
        LONG x1 = left, y1 = top, x2 = right, y2 = bottom;
        if (count)
        {
            x1 = std::max(x1, rects[i].x1);
            y1 = std::max(y1, rects[i].y1);
            x2 = std::min(x2, rects[i].x2);
            y2 = std::min(y2, rects[i].y2);
        }
        // A rectangle outside the viewport comes out empty or inverted after the clipping; it is
        // passed over and the others are still cleared.
        if (x2 <= x1 || y2 <= y1) continue;
        // The whole back buffer is cleared unscissored, which GL does far faster than an area;
        // in the window that takes the menu bar strip too, which presenting clears anyway.
        bool whole = x1 <= 0 && y1 <= 0 && x2 >= LONG(activeParameters.BackBufferWidth) &&
                     y2 >= bufferHeight;
        if (whole)
            glDisable(GL_SCISSOR_TEST);
        else
        {
            glEnable(GL_SCISSOR_TEST);
            // The scissor counts from the bottom: rows 10 to 110 of a buffer 480 high start at 370
            // with a height of 100.
            glScissor(x1, bufferHeight - y2, x2 - x1, y2 - y1);
        }
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

// Resources.

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE*)
{
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    UINT maxSize = UINT(std::max(ProbeGl().maxTextureSize, 1));
    if (width == 0 || height == 0 || width > maxSize || height > maxSize) return D3DERR_INVALIDCALL;
    // Textures as render targets or depth buffers are not offered, and NOTAVAILABLE tells that
    // apart from a malformed call.
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_NOTAVAILABLE;
    const TextureFormat* info = FindTextureFormat(format, ProbeGl());
    if (!info) return D3DERR_INVALIDCALL;
    auto* created = new Texture(this, width, height, levels, usage, *info, pool);
    // A constructor cannot return an error code, so success is asked for afterwards and a failed
    // object is released before the caller sees it. The two buffer methods below do the same.
    if (!created->Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** vertexBuffer, HANDLE*)
{
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    // The upper bound of 1 << 30 bytes keeps the length within a signed 32-bit value.
    if (length == 0 || length > (1u << 30)) return D3DERR_INVALIDCALL;
    auto* created = new VertexBuffer(this, length, usage, fvf, pool);
    if (!created->Store().Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *vertexBuffer = created;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** indexBuffer, HANDLE*)
{
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    // The length is in bytes, not indices, and has the same bounds as for vertex buffers. Indices
    // are 16 or 32 bits wide.
    if (length == 0 || length > (1u << 30) ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    auto* created = new IndexBuffer(this, length, usage, format, pool);
    if (!created->Store().Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *indexBuffer = created;
    return D3D_OK;
}

} // namespace d3d9
