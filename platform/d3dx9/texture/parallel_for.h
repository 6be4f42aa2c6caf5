// Work shared out over the machine's cores.
// ParallelFor runs fn(0) .. fn(count - 1) over the host's worker threads. Each index is done
// exactly once and results go to slots of their own, so the outcome is the same for any thread
// count. Internal to the D3DX layer (platform/d3dx9).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace d3dx
{

void ParallelFor(size_t count, const std::function<void(size_t)>& fn);

// Tasks shared out over worker threads, taken in the order they are added; a task may add more.
// The owner is free meanwhile and waits for what the tasks make true (every finished task wakes
// it). A ParallelFor inside a task runs on the task's thread alone.
class TaskPool
{
public:
    // Workers for as many tasks as are expected at once, at most one per core.
    explicit TaskPool(size_t tasks);
    // Runs the tasks left, then stops the workers.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void Add(std::function<void()> task);
    // Returns once done() holds (checked with the pool's lock held). Without workers (none could
    // be started) the owner runs the tasks itself.
    void WaitUntil(const std::function<bool()>& done);
    // Wakes the owner to check again, for what a task makes true before it ends.
    void Notify();

private:
    void StartMoreWorkers(size_t count);
    void Work();
    // Runs the first queued task, the lock given up meanwhile.
    void RunOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    std::condition_variable queued, finished;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::vector<std::thread> workers; // the first worker, started by the owner
    std::vector<std::thread> helpers; // the others, started by the first
};

} // namespace d3dx
