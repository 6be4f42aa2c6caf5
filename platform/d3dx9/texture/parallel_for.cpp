#include "platform/d3dx9/texture/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace d3dx
{
namespace
{

// The cores a call on this thread may use; 0 outside any call: all of the machine's.
thread_local size_t coresOfThisThread = 0;

} // namespace

void ParallelFor(size_t count, const std::function<void(size_t)>& fn)
{
    const size_t cores = coresOfThisThread
                             ? coresOfThisThread
                             : std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t threads = std::min(count, cores);
    if (threads <= 1)
    {
        for (size_t i = 0; i < count; ++i)
            fn(i);
        return;
    }
    // each thread of this call hands its share of the cores to the calls made inside it
    const size_t share = std::max<size_t>(1, cores / threads);
    std::atomic<size_t> next{0};
    auto work = [&]
    {
        const size_t outer = coresOfThisThread;
        coresOfThisThread = share;
        for (size_t i = next++; i < count; i = next++)
            fn(i);
        coresOfThisThread = outer;
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    // a thread that cannot be started leaves its share to the others
    try
    {
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    }
    catch (...)
    {
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace d3dx
