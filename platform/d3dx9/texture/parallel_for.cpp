#include "platform/d3dx9/texture/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace d3dx
{
namespace
{

thread_local bool insideParallelFor = false;

} // namespace

void ParallelFor(size_t count, const std::function<void(size_t)>& fn)
{
    const size_t threads =
        std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    if (threads <= 1 || insideParallelFor)
    {
        for (size_t i = 0; i < count; ++i)
            fn(i);
        return;
    }
    std::atomic<size_t> next{0};
    auto work = [&]
    {
        insideParallelFor = true;
        for (size_t i = next++; i < count; i = next++)
            fn(i);
        insideParallelFor = false;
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
