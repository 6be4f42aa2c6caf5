// The thread's watched load progress and whether it asked to stop.
#include "platform/host/load_progress.h"

namespace host
{
namespace
{

thread_local LoadProgress* watched = nullptr;
thread_local bool cancelled = false;

} // namespace

LoadProgressScope::LoadProgressScope(LoadProgress& progress)
    : previous(watched), previousCancelled(cancelled)
{
    // The flag is cleared along with the switch, so a load nested inside one already stopped can
    // still run; the destructor puts the outer answer back.
    watched = &progress;
    cancelled = false;
}

LoadProgressScope::~LoadProgressScope()
{
    watched = previous;
    cancelled = previousCancelled;
}

LoadProgress* WatchedLoadProgress()
{
    return watched;
}

bool ReportLoadProgress(std::uint64_t done, std::uint64_t total, const char* what)
{
    // Tested before the watcher, so after one refusal Report is not called again in this scope.
    if (cancelled) return false;
    if (!watched) return true;
    if (!watched->Report(done, total, what ? what : "")) cancelled = true;
    return !cancelled;
}

bool LoadCancelled()
{
    return cancelled;
}

} // namespace host
