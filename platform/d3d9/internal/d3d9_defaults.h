// The state a Direct3D 9 device starts with, and returns to on every Reset, as the documented
// defaults give it. Shared by our device and by the recording device of the tests.
// Internal to the Direct3D layer (platform/d3d9).
#pragma once

#include "platform/d3d9/d3d9_types.h"

#include <cstddef>

namespace d3d9
{

// Writes all D3DRS_STATE_COUNT render states; depth testing is on when the device has an
// automatic depth-stencil buffer.
void RenderStates(DWORD* states, bool autoDepthStencil);

// Writes all D3DSAMP_STATE_COUNT states of one sampler.
void SamplerStates(DWORD* states);

// Writes the first count texture-stage states of stage (count covers D3DTSS_TEXCOORDINDEX).
void StageStates(DWORD stage, DWORD* states, std::size_t count);

} // namespace d3d9
