// Mesh processing spread over threads in blocks of items: each item's answer depends only on the
// input, so results are the same for any thread count.
// Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include <cstddef>
#include <functional>

namespace d3dx
{

// The threads mesh processing may use: 0 (the default) one per processor, 1 the calling thread
// alone.
void SetProcessingThreads(unsigned threads);

// The count of blocks ForBlocks splits count items into.
size_t BlockCount(size_t count);

// True when ForBlocks shares count items among threads (where threads are allowed).
bool WorthSharing(size_t count);

// Runs job(block, first, last) for each of the consecutive blocks of items covering [0, count);
// a few blocks, and calls made from a worker thread, run on the calling thread alone.
void RunBlocks(size_t count,
               const std::function<void(size_t block, size_t first, size_t last)>& job);

// RunBlocks without copying the job.
template <class Job> void ForBlocks(size_t count, const Job& job)
{
    RunBlocks(count, std::cref(job));
}

// Runs job(i) for every i below count, side by side where threads are allowed.
void RunEach(size_t count, const std::function<void(size_t)>& job);

// RunEach without copying the job.
template <class Job> void ForEachJob(size_t count, const Job& job)
{
    RunEach(count, std::cref(job));
}

} // namespace d3dx
