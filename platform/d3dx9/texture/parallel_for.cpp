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

TaskPool::TaskPool(size_t tasks)
{
    // the first worker starts the others, so that the owner gets on with its own work at once
    const size_t count =
        std::clamp<size_t>(tasks, 1, std::max<size_t>(1, std::thread::hardware_concurrency()));
    try
    {
        workers.emplace_back(
            [this, count]
            {
                StartMoreWorkers(count - 1);
                Work();
            });
    }
    catch (...)
    {
    }
}

TaskPool::~TaskPool()
{
    WaitUntil([this] { return tasks.empty(); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    queued.notify_all();
    // the first worker has handed over the others by the time it ends
    for (std::thread& worker : workers)
        worker.join();
    for (std::thread& helper : helpers)
        helper.join();
}

void TaskPool::Add(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
    }
    queued.notify_one();
}

void TaskPool::WaitUntil(const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!done())
    {
        if (workers.empty() && !tasks.empty())
            RunOne(lock);
        else
            finished.wait(lock);
    }
}

void TaskPool::Notify()
{
    std::lock_guard<std::mutex> lock(mutex);
    finished.notify_all();
}

void TaskPool::StartMoreWorkers(size_t count)
{
    std::vector<std::thread> started;
    // a thread that cannot be started leaves its share to the others
    try
    {
        for (size_t t = 0; t < count; ++t)
            started.emplace_back([this] { Work(); });
    }
    catch (...)
    {
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (std::thread& worker : started)
        helpers.push_back(std::move(worker));
}

void TaskPool::RunOne(std::unique_lock<std::mutex>& lock)
{
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    lock.unlock();
    task();
    lock.lock();
}

void TaskPool::Work()
{
    coresOfThisThread = 1;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        queued.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) return;
        RunOne(lock);
        finished.notify_all();
    }
}

} // namespace d3dx
