// What the machine's OpenGL offers, read once from a probe context that the first device then
// adopts, so that start-up makes one context only.
// Internal to the Direct3D layer (platform/d3d9).
#pragma once

#include <SDL_video.h>

#include <string>

namespace d3d9
{

struct GlProbe
{
    bool available = false; // an OpenGL 3.3 core context could be made
    // When not: why, naming the version needed, the version found and the renderer.
    std::string failure;
    std::string renderer;
    std::string vendor;
    std::string version;
    int maxSamples = 0;
    int maxTextureSize = 0;
    float maxAnisotropy = 1.0f;
    bool anisotropy = false;
    bool s3tc = false;
    bool softwareRasteriser = false; // Mesa's llvmpipe or softpipe
    bool mirrorClampToEdge = false;
    // A buffer texture can view part of its buffer, at multiples of this many bytes.
    bool textureBufferRange = false;
    int textureBufferOffsetAlignment = 256;
    bool swapImmediate = false;
    bool swapOne = false;
    bool swapTwo = false;
};

// Sets SDL's OpenGL attributes for the device's contexts: 3.3 core, double-buffered.
void SetContextAttributes();

// The probe result; the first call makes the probe (SDL video must be initialised).
const GlProbe& ProbeGl();

// The probe's context, handed over once to the caller, who then owns it; null once taken (or
// when no probe context could be made). It is made current on `window` first and stays
// current; when it cannot be made current there it is deleted and null is returned.
SDL_GLContext AdoptProbeContext(SDL_Window* window);

} // namespace d3d9
