// How far a load has come, for a caller that shows it and may stop it: while a LoadProgressScope
// lives, the loaders on its thread report each step's units done (bytes read, meshes built,
// textures made) at cheap, bounded points, and unwind as a failure once the watcher says stop.
// Worker threads never report; only the thread that watches does.
//
//   struct Bar : host::LoadProgress { bool Report(...) override { draw; return !escape; } };
//   Bar bar;
//   host::LoadProgressScope watching(bar);
//   if (!scene.LoadIwf(path, limit) && host::LoadCancelled()) ... // stopped, not broken
#pragma once

#include <cstdint>

namespace host
{

class LoadProgress
{
public:
    virtual ~LoadProgress() = default;
    // done of total units of the step named by what ("reading", "building meshes", ...);
    // false asks the load to stop.
    virtual bool Report(std::uint64_t done, std::uint64_t total, const char* what) = 0;
};

// While it lives, the loaders on this thread report to the progress, and nothing is cancelled;
// the progress watched before comes back when it ends.
class LoadProgressScope
{
public:
    explicit LoadProgressScope(LoadProgress& progress);
    ~LoadProgressScope();
    LoadProgressScope(const LoadProgressScope&) = delete;
    LoadProgressScope& operator=(const LoadProgressScope&) = delete;

private:
    LoadProgress* previous;
    bool previousCancelled;
};

// The progress watched on this thread, or none.
LoadProgress* WatchedLoadProgress();
// Reports to the watched progress (none: nothing); false when the load is to stop. Once one
// report has said stop, every later one on this thread says so too until the scope ends.
bool ReportLoadProgress(std::uint64_t done, std::uint64_t total, const char* what);
// Whether the watched load was asked to stop.
bool LoadCancelled();

// The reason a stopped load gives.
inline constexpr const char* kLoadCancelledReason = "cancelled";

} // namespace host
