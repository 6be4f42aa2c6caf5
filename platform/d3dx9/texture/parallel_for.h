// Runs fn(0) .. fn(count - 1) on up to one thread per core. Each index is done exactly once and
// results go to slots of their own, so the outcome is the same for any thread count. A call made
// from inside another shares out only the cores of the outer call's thread, so that textures
// loaded side by side still use every core for their blocks.
// Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include <cstddef>
#include <functional>

namespace d3dx
{

void ParallelFor(size_t count, const std::function<void(size_t)>& fn);

} // namespace d3dx
