#include "Host/Os/StopSignals.h"

#include <atomic>
#include <csignal>

namespace host {
namespace {
std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_stopEverRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int)
{
    g_stopRequested.store(true);
    g_stopEverRequested.store(true);
}
} // namespace

void InstallStopSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A second signal takes the default action, so a game stuck in its ending can still be stopped.
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGTERM, SIGINT}) {
        // A signal the starting shell told us to ignore (a background job's SIGINT) stays ignored.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

bool TakeStopRequest()
{
    return g_stopRequested.exchange(false);
}

bool StopEverRequested()
{
    return g_stopEverRequested.load();
}
} // namespace host
