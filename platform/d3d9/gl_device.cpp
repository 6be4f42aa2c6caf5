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
    if (type == D3DMULTISAMPLE_NONE) return quality == 0 ? 0 : -1;
    if (type == D3DMULTISAMPLE_NONMASKABLE)
    {
        int samples = 2 + int(quality);
        return samples <= maxSamples ? samples : -1;
    }
    if (type >= D3DMULTISAMPLE_2_SAMPLES && type <= D3DMULTISAMPLE_16_SAMPLES &&
        int(type) <= maxSamples && quality == 0)
        return int(type);
    return -1;
}

// Clears the window's rows from `top` (counted from the bottom) up: the strip of the menu bar
// at least, which the frame leaves uncovered.
void ClearWindowAbove(int top, int width, int height)
{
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
    : direct3d_(direct3d), adapter_(adapter), window_(window), sdlWindow_(sdlWindow),
      behaviorFlags_(behaviorFlags)
{
    direct3d_->AddRef();
    softwareVertexProcessing_ =
        (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
}

HRESULT Device::Create(IDirect3D9* direct3d, UINT adapter, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!parameters || !VertexProcessingValid(behaviorFlags)) return D3DERR_INVALIDCALL;
    HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    host::HostWindow* record = host::FindHostWindow(window);
    if (!record || !record->window || !(SDL_GetWindowFlags(record->window) & SDL_WINDOW_OPENGL))
        return D3DERR_INVALIDCALL;
    if (!ProbeGl().available) return D3DERR_NOTAVAILABLE;

    SDL_GLContext context = AdoptProbeContext(record->window);
    if (!context)
    {
        SetContextAttributes();
        context = SDL_GL_CreateContext(record->window);
    }
    if (!context) return D3DERR_NOTAVAILABLE;
    Device* created = new Device(direct3d, adapter, window, record->window, behaviorFlags);
    created->context_ = context;

    // Objects that live as long as the device.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    created->ReadWindowFormat();
    glGenSamplers(kMaxSamplers, created->samplers_);
    created->paletteData_.assign(std::size_t(kPaletteSize) * kPaletteTexels * 4, 0.0f);
    glGenBuffers(1, &created->paletteBuffer_);
    glBindBuffer(GL_TEXTURE_BUFFER, created->paletteBuffer_);
    glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(created->paletteData_.size() * sizeof(float)),
                 nullptr, GL_DYNAMIC_DRAW);
    glGenTextures(1, &created->paletteTexture_);
    glActiveTexture(GL_TEXTURE0 + kPaletteUnit);
    glBindTexture(GL_TEXTURE_BUFFER, created->paletteTexture_);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, created->paletteBuffer_);
    glActiveTexture(GL_TEXTURE0);
    created->streamStore_ = std::make_unique<BufferStore>(created, 0);
    created->streamIndexStore_ = std::make_unique<BufferStore>(created, 0);
    if (ProbeGl().textureBufferRange)
        created->paletteRing_ = std::make_unique<BufferStore>(created, 0);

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

Device::~Device()
{
    MakeCurrent();
    for (int i = 0; i < kMaxSamplers; ++i)
        Assign(textures_[i], static_cast<IDirect3DBaseTexture9*>(nullptr));
    if (streams_[0].buffer) streams_[0].buffer->Release();
    if (indices_) indices_->Release();
    streamStore_.reset();
    streamIndexStore_.reset();
    paletteRing_.reset();
    for (auto& [key, program] : programs_)
        glDeleteProgram(program.program);
    glDeleteSamplers(kMaxSamplers, samplers_);
    glDeleteTextures(1, &paletteTexture_);
    glDeleteBuffers(1, &paletteBuffer_);
    DestroyFramebuffers();
    if (SDL_GL_GetCurrentContext() == context_)
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    SDL_GL_DeleteContext(context_);
    if (fallbackWindow_) SDL_DestroyWindow(fallbackWindow_);
    direct3d_->Release();
}

HRESULT Device::QueryInterface(REFIID riid, void** object)
{
    return Query(riid, object, {&IID_IUnknown, &IID_IDirect3DDevice9});
}

bool Device::WindowGone() const
{
    host::HostWindow* record = host::FindHostWindow(window_);
    return !record || record->window != sdlWindow_;
}

void Device::MakeCurrent()
{
    if (SDL_GL_GetCurrentContext() == context_) return;
    SDL_Window* target = sdlWindow_;
    if (WindowGone())
    {
        // The window is no more: a hidden window of our own carries the context.
        if (!fallbackWindow_)
            fallbackWindow_ =
                SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        target = fallbackWindow_;
    }
    SDL_GL_MakeCurrent(target, context_);
}

// Back buffer and window.

HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* parameters)
{
    D3DPRESENT_PARAMETERS wanted = *parameters;
    if (wanted.BackBufferFormat == D3DFMT_UNKNOWN && wanted.Windowed)
        wanted.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!BackBufferStorage(wanted.BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (wanted.EnableAutoDepthStencil && !DepthStencilStorage(wanted.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (wanted.BackBufferCount > 3) return D3DERR_INVALIDCALL;
    if (wanted.BackBufferCount == 0) wanted.BackBufferCount = 1;
    int samples = SampleCount(wanted.MultiSampleType, wanted.MultiSampleQuality);
    if (samples < 0) return D3DERR_INVALIDCALL;

    // Full-screen takes the mode's size and rate; windowed follows the client area when 0.
    Uint32 flags = SDL_GetWindowFlags(sdlWindow_);
    bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) == SDL_WINDOW_FULLSCREEN;
    if (!wanted.Windowed)
    {
        if (wanted.BackBufferWidth == 0 || wanted.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
        SDL_DisplayMode mode = {};
        mode.format = FormatBits(wanted.BackBufferFormat) == 16 ? SDL_PIXELFORMAT_RGB565
                                                                : SDL_PIXELFORMAT_RGB888;
        mode.w = int(wanted.BackBufferWidth);
        mode.h = int(wanted.BackBufferHeight);
        mode.refresh_rate = int(wanted.FullScreen_RefreshRateInHz);
        if (SDL_SetWindowDisplayMode(sdlWindow_, &mode) != 0) return D3DERR_NOTAVAILABLE;
        if (!fullscreen && SDL_SetWindowFullscreen(sdlWindow_, SDL_WINDOW_FULLSCREEN) != 0)
            return D3DERR_NOTAVAILABLE;
    }
    else
    {
        if (fullscreen) SDL_SetWindowFullscreen(sdlWindow_, 0);
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(sdlWindow_, &width, &height);
        host::HostWindow* record = host::FindHostWindow(window_);
        height -= record ? record->menuBarHeight : 0;
        if (wanted.BackBufferWidth == 0) wanted.BackBufferWidth = UINT(std::max(width, 1));
        if (wanted.BackBufferHeight == 0) wanted.BackBufferHeight = UINT(std::max(height, 1));
    }
    int maxSize = std::max(ProbeGl().maxTextureSize, 1);
    if (wanted.BackBufferWidth > UINT(maxSize) || wanted.BackBufferHeight > UINT(maxSize))
        return D3DERR_INVALIDCALL;

    MakeCurrent();
    D3DPRESENT_PARAMETERS previous = parameters_;
    parameters_ = wanted;
    samples_ = samples;
    if (!BuildFramebuffers())
    {
        parameters_ = previous;
        return D3DERR_OUTOFVIDEOMEMORY;
    }

    // The present interval becomes the swap interval of the window.
    if (SDL_GL_GetCurrentWindow() == sdlWindow_)
    {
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

void Device::DestroyFramebuffers()
{
    if (ownResolveFramebuffer_ && ownResolveFramebuffer_ != ownFramebuffer_)
        glDeleteFramebuffers(1, &ownResolveFramebuffer_);
    glDeleteFramebuffers(1, &ownFramebuffer_);
    glDeleteRenderbuffers(1, &colorBuffer_);
    glDeleteRenderbuffers(1, &depthBuffer_);
    glDeleteRenderbuffers(1, &resolveColorBuffer_);
    ownFramebuffer_ = ownResolveFramebuffer_ = colorBuffer_ = depthBuffer_ = resolveColorBuffer_ =
        0;
    UseTarget(false);
    shadow_.valid = false;
}

void Device::ReadWindowFormat()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto bits = [](GLenum attachment, GLenum name)
    {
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
    windowColorBits_ = red == green && green == blue ? red : 0;
    windowAlphaBits_ = bits(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
    windowDepthBits_ = bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    windowStencilBits_ = bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    glGetIntegerv(GL_SAMPLES, &windowSamples_);
    // A window without some buffer answers with errors, which are of no interest here.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    windowFormatKnown_ = true;
}

bool Device::CanDrawOnWindow(int drawableWidth, int drawableHeight, int menuBarHeight) const
{
    // Only where presenting would be a plain copy of a back buffer that is not kept.
    if (!windowFormatKnown_ || readBack_ || samples_ > 0 || windowSamples_ > 0) return false;
    if (parameters_.SwapEffect != D3DSWAPEFFECT_DISCARD) return false;
    if (WindowGone() || SDL_GL_GetCurrentWindow() != sdlWindow_) return false;
    if (drawableWidth != int(parameters_.BackBufferWidth) ||
        drawableHeight - menuBarHeight != int(parameters_.BackBufferHeight))
        return false;
    D3DFORMAT format = parameters_.BackBufferFormat;
    bool colour = windowColorBits_ == 8 && ((format == D3DFMT_X8R8G8B8 && windowAlphaBits_ == 0) ||
                                            (format == D3DFMT_A8R8G8B8 && windowAlphaBits_ == 8));
    if (!colour) return false;
    if (!haveDepth_) return true;
    int depthBits = 0;
    switch (parameters_.AutoDepthStencilFormat)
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
    return windowDepthBits_ == depthBits && (!haveStencil_ || windowStencilBits_ == 8);
}

void Device::UseTarget(bool onWindow)
{
    onWindow_ = onWindow;
    drawFramebuffer_ = onWindow ? 0 : ownFramebuffer_;
    resolveFramebuffer_ = onWindow ? 0 : ownResolveFramebuffer_;
}

bool Device::BuildFramebuffers()
{
    DestroyFramebuffers();
    GLsizei width = GLsizei(parameters_.BackBufferWidth);
    GLsizei height = GLsizei(parameters_.BackBufferHeight);
    auto storage = [&](GLuint buffer, GLenum format, GLsizei samples)
    {
        glBindRenderbuffer(GL_RENDERBUFFER, buffer);
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    };

    glGenFramebuffers(1, &ownFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, ownFramebuffer_);
    glGenRenderbuffers(1, &colorBuffer_);
    storage(colorBuffer_, BackBufferStorage(parameters_.BackBufferFormat), samples_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    haveDepth_ = parameters_.EnableAutoDepthStencil != FALSE;
    haveStencil_ = haveDepth_ && DepthHasStencil(parameters_.AutoDepthStencilFormat);
    if (haveDepth_)
    {
        glGenRenderbuffers(1, &depthBuffer_);
        storage(depthBuffer_, DepthStencilStorage(parameters_.AutoDepthStencilFormat), samples_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                  haveStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depthBuffer_);
    }
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    // A multisampled back buffer resolves into a single-sampled one for presenting and reading.
    ownResolveFramebuffer_ = ownFramebuffer_;
    if (complete && samples_ > 0)
    {
        glGenFramebuffers(1, &ownResolveFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, ownResolveFramebuffer_);
        glGenRenderbuffers(1, &resolveColorBuffer_);
        storage(resolveColorBuffer_, BackBufferStorage(parameters_.BackBufferFormat), 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  resolveColorBuffer_);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete)
    {
        DestroyFramebuffers();
        return false;
    }
    UseTarget(false);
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
    SDL_GL_GetDrawableSize(sdlWindow_, &drawableWidth, &drawableHeight);
    host::HostWindow* record = host::FindHostWindow(window_);
    UseTarget(CanDrawOnWindow(drawableWidth, drawableHeight, record ? record->menuBarHeight : 0));
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    if (onWindow_) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    shadow_.valid = false;
    return true;
}

void Device::ResolveBackBuffer()
{
    if (samples_ == 0) return;
    GLsizei width = GLsizei(parameters_.BackBufferWidth);
    GLsizei height = GLsizei(parameters_.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
}

HRESULT Device::TestCooperativeLevel()
{
    if (!lost_ && WindowGone())
    {
        lost_ = true;
        resetAllowed_ = false;
    }
    if (lost_) return resetAllowed_ ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
    return D3D_OK;
}

void Device::SimulateLoss()
{
    lost_ = true;
    resetAllowed_ = false;
}

void Device::AllowReset()
{
    if (lost_ && !WindowGone()) resetAllowed_ = true;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentParameters)
{
    if (!presentParameters) return D3DERR_INVALIDCALL;
    if (WindowGone() || (lost_ && !resetAllowed_)) return D3DERR_DEVICELOST;
    MakeCurrent();
    HRESULT result = ApplyPresentParameters(presentParameters);
    if (FAILED(result))
    {
        // A failed reset leaves the device waiting for another one.
        lost_ = true;
        resetAllowed_ = true;
        return result;
    }
    ResetState();
    lost_ = false;
    resetAllowed_ = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND, const void*)
{
    if (lost_) return D3DERR_DEVICELOST;
    host::HostWindow* record = host::FindHostWindow(window_);
    if (!record || record->window != sdlWindow_)
    {
        lost_ = true;
        resetAllowed_ = false;
        return D3DERR_DEVICELOST;
    }
    if (SDL_GL_GetCurrentContext() != context_ || SDL_GL_GetCurrentWindow() != sdlWindow_)
        SDL_GL_MakeCurrent(sdlWindow_, context_);
    ResolveBackBuffer();

    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(sdlWindow_, &width, &height);
    const int clientHeight = std::max(height - record->menuBarHeight, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    const bool inPlace = onWindow_ && !sourceRect && !destRect &&
                         width == LONG(parameters_.BackBufferWidth) &&
                         clientHeight == LONG(parameters_.BackBufferHeight);
    const bool copied = onWindow_ && !inPlace;
    if (copied) MoveFrameToOwnBackBuffer();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    if (inPlace)
        ClearWindowAbove(int(parameters_.BackBufferHeight), width, height);
    else
        BlitToWindow(sourceRect, destRect, width, height, clientHeight);
    if (record->drawOverlay) record->drawOverlay(window_);
    SDL_GL_SwapWindow(sdlWindow_);

    // The next frame goes straight into the window while the window matches the back buffer; a
    // frame that went through our own back buffer stays there to be read back.
    if (WindowGone())
        UseTarget(false);
    else if (!copied)
        UseTarget(CanDrawOnWindow(width, height, host::FindHostWindow(window_)->menuBarHeight));
    RestoreStateAfterPresent();
    return D3D_OK;
}

void Device::MoveFrameToOwnBackBuffer()
{
    // Drawn in the window but to be placed otherwise: it goes through our own back buffer.
    const LONG bufferWidth = LONG(parameters_.BackBufferWidth);
    const LONG bufferHeight = LONG(parameters_.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ownFramebuffer_);
    glBlitFramebuffer(0, 0, bufferWidth, bufferHeight, 0, 0, bufferWidth, bufferHeight,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    UseTarget(false);
}

void Device::BlitToWindow(const RECT* sourceRect, const RECT* destRect, int width, int height,
                          int clientHeight)
{
    // The back buffer (or its source rectangle) goes into the client area below the menu bar;
    // only what it leaves uncovered is cleared.
    const LONG bufferWidth = LONG(parameters_.BackBufferWidth);
    const LONG bufferHeight = LONG(parameters_.BackBufferHeight);
    RECT source = sourceRect ? *sourceRect : RECT{0, 0, bufferWidth, bufferHeight};
    RECT dest = destRect ? *destRect : RECT{0, 0, width, clientHeight};
    bool covers =
        dest.left <= 0 && dest.top <= 0 && dest.right >= width && dest.bottom >= clientHeight;
    if (covers)
        ClearWindowAbove(clientHeight, width, height);
    else
        glClear(GL_COLOR_BUFFER_BIT);
    bool sameSize = (source.right - source.left) == (dest.right - dest.left) &&
                    (source.bottom - source.top) == (dest.bottom - dest.top);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer_);
    glBlitFramebuffer(source.left, bufferHeight - source.bottom, source.right,
                      bufferHeight - source.top, dest.left, clientHeight - dest.bottom, dest.right,
                      clientHeight - dest.top, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
}

void Device::RestoreStateAfterPresent()
{
    // The overlay puts back the GL state it changes; what presenting changed is set back here.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    if (shadow_.valid)
        glViewport(shadow_.viewport[0], shadow_.viewport[1], shadow_.viewport[2],
                   shadow_.viewport[3]);
    for (int i = 0; i < 4; ++i)
        shadow_.colorMask[i] = GL_TRUE;
    rasterDirty_ = true;
}

HRESULT Device::GetDirect3D(IDirect3D9** direct3d)
{
    if (!direct3d) return D3DERR_INVALIDCALL;
    direct3d_->AddRef();
    *direct3d = direct3d_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = ReportedCaps(adapter_);
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    if (!parameters_.Windowed)
    {
        mode->Width = parameters_.BackBufferWidth;
        mode->Height = parameters_.BackBufferHeight;
        mode->RefreshRate =
            parameters_.FullScreen_RefreshRateInHz ? parameters_.FullScreen_RefreshRateInHz : 60;
        mode->Format =
            FormatBits(parameters_.BackBufferFormat) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
        return D3D_OK;
    }
    return direct3d_->GetAdapterDisplayMode(adapter_, mode);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT backBuffer, DWORD type,
                              IDirect3DSurface9** surface)
{
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || backBuffer >= parameters_.BackBufferCount ||
        type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    *surface =
        new Surface(this, Surface::Kind::BackBuffer, parameters_.BackBufferWidth,
                    parameters_.BackBufferHeight, parameters_.BackBufferFormat, D3DPOOL_DEFAULT);
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE*)
{
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || !BackBufferStorage(format) || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, Surface::Kind::Plain, width, height, format, pool);
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface)
{
    auto* source = dynamic_cast<Surface*>(renderTarget);
    auto* dest = dynamic_cast<Surface*>(destSurface);
    if (!source || !dest || source->SurfaceKind() != Surface::Kind::BackBuffer ||
        dest->SurfaceKind() != Surface::Kind::Plain ||
        dest->Width() != parameters_.BackBufferWidth ||
        dest->Height() != parameters_.BackBufferHeight ||
        FormatBits(dest->Format()) != FormatBits(parameters_.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    return ReadBackBufferAs(dest->Format(), &dest->Memory());
}

HRESULT Device::ReadBackBufferAs(D3DFORMAT format, std::vector<std::uint8_t>* pixels)
{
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

HRESULT Device::ReadBackBuffer(std::vector<std::uint8_t>* rgba, UINT* width, UINT* height)
{
    if (!rgba) return D3DERR_INVALIDCALL;
    ReadBackBufferRows(GL_RGBA, GL_UNSIGNED_BYTE, 4, rgba);
    if (width) *width = parameters_.BackBufferWidth;
    if (height) *height = parameters_.BackBufferHeight;
    return D3D_OK;
}

void Device::ReadBackBufferRows(GLenum glFormat, GLenum glType, UINT bytesPerPixel,
                                std::vector<std::uint8_t>* pixels)
{
    MakeCurrent();
    ResolveBackBuffer();
    readBack_ = true;
    const UINT width = parameters_.BackBufferWidth;
    const UINT height = parameters_.BackBufferHeight;
    const std::size_t row = std::size_t(width) * bytesPerPixel;
    pixels->resize(row * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer_);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), glFormat, glType, pixels->data());
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    // GL's rows run bottom-up; Direct3D's run top-down
    std::uint8_t* rows = pixels->data();
    for (std::size_t top = 0; top < height / 2; ++top)
        std::swap_ranges(rows + top * row, rows + (top + 1) * row, rows + (height - 1 - top) * row);
}

// Frames.

HRESULT Device::BeginScene()
{
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil)
{
    if ((flags & D3DCLEAR_ZBUFFER) && !haveDepth_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !haveStencil_) return D3DERR_INVALIDCALL;
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask == 0) return D3D_OK;
    MakeCurrent();
    if (!shadow_.valid) glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);

    // Clearing ignores the write masks of drawing; the next draw sets them again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    for (int i = 0; i < 4; ++i)
        shadow_.colorMask[i] = GL_TRUE;
    shadow_.depthMask = GL_TRUE;
    rasterDirty_ = true;
    const std::array<float, 4> clear = ColorToFloat4(color);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(GLint(stencil));

    // The viewport, or each given rectangle within it.
    LONG left = LONG(viewport_.X);
    LONG top = LONG(viewport_.Y);
    LONG right = LONG(viewport_.X + viewport_.Width);
    LONG bottom = LONG(viewport_.Y + viewport_.Height);
    LONG bufferHeight = LONG(parameters_.BackBufferHeight);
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
        if (x2 <= x1 || y2 <= y1) continue;
        // The whole back buffer is cleared unscissored, which GL does far faster than an area;
        // in the window that takes the menu bar strip too, which presenting clears anyway.
        bool whole =
            x1 <= 0 && y1 <= 0 && x2 >= LONG(parameters_.BackBufferWidth) && y2 >= bufferHeight;
        if (whole)
            glDisable(GL_SCISSOR_TEST);
        else
        {
            glEnable(GL_SCISSOR_TEST);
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
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_NOTAVAILABLE;
    const TextureFormat* info = FindTextureFormat(format, ProbeGl());
    if (!info) return D3DERR_INVALIDCALL;
    auto* created = new Texture(this, width, height, levels, usage, *info, pool);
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
