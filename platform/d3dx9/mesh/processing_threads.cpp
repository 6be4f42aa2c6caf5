#include "platform/d3dx9/mesh/processing_threads.h"

#include "platform/host/worker_pool.h"

#include <algorithm>
#include <atomic>

namespace d3dx
{

namespace
{

// items per job: large enough that a thread's start costs little beside its block
constexpr size_t kBlock = 32768;
// fewer blocks than this run on the calling thread: starting helpers would cost about as much
constexpr size_t kFewestSharedBlocks = 4;

std::atomic<unsigned> processingThreads{0};

// True when work may go to worker threads.
bool Threaded()
{
    return processingThreads != 1 && !host::OnWorkerThread();
}

} // namespace

void SetProcessingThreads(unsigned threads)
{
    processingThreads = threads;
}

size_t BlockCount(size_t count)
{
    return (count + kBlock - 1) / kBlock;
}

bool WorthSharing(size_t count)
{
    return BlockCount(count) >= kFewestSharedBlocks;
}

void RunEach(size_t count, const std::function<void(size_t)>& job)
{
    if (count < 2 || !Threaded())
    {
        for (size_t i = 0; i < count; ++i)
            job(i);
        return;
    }
    host::RunJobs(count, processingThreads, job);
}

void RunBlocks(size_t count, const std::function<void(size_t, size_t, size_t)>& job)
{
    const size_t blocks = BlockCount(count);
    auto run = [&](size_t block)
    { job(block, block * kBlock, std::min(count, (block + 1) * kBlock)); };
    if (!WorthSharing(count) || !Threaded())
    {
        for (size_t block = 0; block < blocks; ++block)
            run(block);
        return;
    }
    host::RunJobs(blocks, processingThreads, run);
}

} // namespace d3dx
