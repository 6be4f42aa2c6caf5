/*
 * Checks that RunJobs runs each index exactly once for any mix of job and thread counts, that
 * nested and concurrent calls finish, and that an exception from a job run on the calling thread
 * reaches the caller. OnWorkerThread must be true inside a job and false again once the call is
 * over.
 */
#include "platform/host/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace
{

// How often each job ran.
using Runs = std::vector<std::atomic<int>>;

void ExpectEachRanOnce(const Runs& runs)
{
    for (size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << "job " << i;
}

TEST(WorkerPool, RunsEveryJobOnceForAnyThreadCount)
{
    const unsigned counts[] = {0, 1, 2, 3, 16, 1000};
    const unsigned threads[] = {0, 1, 2, 3, host::WorkerCount() + 5};
    for (unsigned count : counts)
        for (unsigned t : threads)
        {
            SCOPED_TRACE(testing::Message() << count << " jobs on " << t << " threads");
            Runs runs(count);
            std::atomic<bool> outside{false};
            host::RunJobs(count, t,
                          [&](size_t i)
                          {
                              // Jobs may run at the same time, so the counters and the flag are
                              // atomic.
                              ++runs[i];
                              if (!host::OnWorkerThread()) outside = true;
                          });
            ExpectEachRanOnce(runs);
            EXPECT_FALSE(outside);
            EXPECT_FALSE(host::OnWorkerThread());
        }
}

TEST(WorkerPool, JobsThatRunJobsAndCallsFromManyThreadsAllFinish)
{
    // every pool thread busy with an outer job that waits on inner jobs of its own
    constexpr size_t outer = 64, inner = 50;
    Runs runs(outer * inner);
    // Each pair has a slot of its own: outer job 3 with inner job 7 counts in slot 3 * 50 + 7 =
    // 157.
    auto nested = [&](size_t o)
    { host::RunJobs(inner, 0, [&](size_t i) { ++runs[o * inner + i]; }); };
    // Four callers take 16 outer jobs each, so caller 2 covers 32 to 47 and no slot is shared.
    std::vector<std::thread> callers;
    for (size_t c = 0; c < 4; ++c)
        callers.emplace_back(
            [&, c]
            { host::RunJobs(outer / 4, 0, [&](size_t o) { nested(c * (outer / 4) + o); }); });
    for (std::thread& caller : callers)
        caller.join();
    ExpectEachRanOnce(runs);
}

TEST(WorkerPool, AJobThatThrowsOnTheCallingThreadAloneLeavesTheCall)
{
    // as a job that runs out of memory on a worker thread, whose own calls run on it alone
    for (size_t count : {size_t(1), size_t(5)})
    {
        EXPECT_THROW(host::RunJobs(count, 1,
                                   [count](size_t i)
                                   {
                                       if (i == count - 1) throw std::bad_alloc();
                                   }),
                     std::bad_alloc);
        // The mark must be cleared on the way out through an exception too, or this thread would
        // go on looking like a worker.
        EXPECT_FALSE(host::OnWorkerThread());
    }
}

} // namespace
