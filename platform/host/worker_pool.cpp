#include "platform/host/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace host
{

namespace
{

thread_local bool runningJobs = false;

// One call's jobs, taken one at a time by the caller and the threads that help it.
struct JobSet
{
    const std::function<void(std::size_t)>* job = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::size_t helpers = 0; // pool threads asked to help and not done yet (under the pool's lock)

    void Drain()
    {
        struct Running
        {
            const bool outer = runningJobs;
            Running() { runningJobs = true; }
            ~Running() { runningJobs = outer; }
        } running;
        for (std::size_t i = next++; i < count; i = next++)
            (*job)(i);
    }
    // where threads share the jobs, a job that throws ends the process
    void DrainShared() noexcept { Drain(); }
};

// Threads started once, one per processor but the caller's, that help the calls of RunJobs; a
// call takes back the help no thread has begun, so that a call made from a job never waits for
// a thread that is busy elsewhere.
class Pool
{
public:
    static Pool& Instance()
    {
        static Pool* pool = new Pool; // never destroyed: its threads wait until the process ends
        return *pool;
    }

    std::size_t Size() const { return threads.size(); }

    void Run(JobSet& set, std::size_t helpers)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (std::size_t h = 0; h < helpers; ++h)
                asked.push_back(&set);
            set.helpers = helpers;
        }
        if (helpers == 1)
            wake.notify_one();
        else if (helpers > 1)
            wake.notify_all();
        set.DrainShared();
        std::unique_lock<std::mutex> lock(mutex);
        const auto untaken = std::remove(asked.begin(), asked.end(), &set);
        set.helpers -= std::size_t(asked.end() - untaken);
        asked.erase(untaken, asked.end());
        finished.wait(lock, [&set] { return set.helpers == 0; });
    }

private:
    Pool()
    {
        try
        {
            for (unsigned t = 1; t < WorkerCount(); ++t)
                threads.emplace_back([this] { Help(); });
        }
        catch (const std::system_error&)
        {
            // fewer threads than processors: the calls do more themselves
        }
    }

    void Help()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            wake.wait(lock, [this] { return !asked.empty(); });
            JobSet* set = asked.front();
            asked.pop_front();
            lock.unlock();
            set->DrainShared();
            lock.lock();
            if (--set->helpers == 0) finished.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, finished;
    std::deque<JobSet*> asked; // one entry per thread asked to help a call
    std::vector<std::thread> threads;
};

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
    JobSet set;
    set.job = &job;
    set.count = count;
    if (helpers == 0)
    {
        set.Drain();
        return;
    }
    // the pool's threads help; more threads than the pool has are started for this call
    Pool& pool = Pool::Instance();
    std::vector<std::thread> extra;
    try
    {
        for (std::size_t t = pool.Size(); t < helpers; ++t)
            extra.emplace_back([&set] { set.DrainShared(); });
    }
    catch (const std::system_error&)
    {
        // fewer threads than asked: the ones started and this one do the rest
    }
    pool.Run(set, std::min(helpers, pool.Size()));
    for (std::thread& thread : extra)
        thread.join();
}

} // namespace host
