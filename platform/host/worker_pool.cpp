#include "platform/host/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace host
{

namespace
{

thread_local bool runningJobs = false;

} // namespace

unsigned WorkerCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

bool OnWorkerThread()
{
    return runningJobs;
}

void RunJobs(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job)
{
    if (threads == 0) threads = WorkerCount();
    const std::size_t helpers = std::min<std::size_t>(threads, count) - (count > 0 ? 1 : 0);
    std::atomic<std::size_t> next{0};
    auto work = [&]
    {
        const bool outer = runningJobs;
        runningJobs = true;
        for (std::size_t i = next++; i < count; i = next++)
            job(i);
        runningJobs = outer;
    };
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try
    {
        for (std::size_t t = 0; t < helpers; ++t)
            pool.emplace_back(work);
    }
    catch (const std::system_error&)
    {
        // fewer threads than asked: the ones started and this one do the rest
    }
    work();
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace host
