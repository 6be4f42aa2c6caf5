// Work spread over threads: jobs numbered 0 .. count-1, each run once, on up to one thread per
// processor; the call returns when every job has run. The threads are started once, at the first
// call that shares its jobs, and help every later call; a job may itself run jobs.
#pragma once

#include <cstddef>
#include <functional>

namespace host
{

// The threads a pool of the machine's size has: one per processor, at least one.
unsigned WorkerCount();

// Runs job(i) for every i below count on at most threads threads (0: WorkerCount()), the calling
// thread among them (more than the machine has are started for the call). Jobs must not depend
// on one another's order; a job that throws ends the process unless the call runs on this
// thread alone (then the exception leaves the call).
void RunJobs(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);

// True on a thread while it runs jobs of RunJobs.
bool OnWorkerThread();

} // namespace host
