#include "platform/d3dx9/texture/parallel_for.h"

#include "platform/host/worker_pool.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace d3dx
{
namespace
{

// True on a task pool's worker: its tasks already keep every core busy.
thread_local bool onTaskWorker = false;

} // namespace

void ParallelFor(size_t count, const std::function<void(size_t)>& fn)
{
    if (onTaskWorker)
    {
        for (size_t i = 0; i < count; ++i)
            fn(i);
        return;
    }
    host::RunJobs(count, 0, fn);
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
    onTaskWorker = true;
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
