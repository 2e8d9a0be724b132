// wake_lateness: how late this machine wakes a sleeping thread, and what the engine's precise sleep
// makes of it, for the idle-processor script to print beside the idle game. Both run FRAMES frames
// at 60 a second, each frame due a period after the last was due:
// - plain: one absolute wait of the system's to each deadline (no timer slack, as the precise
//   sleep asks); how late each wake came is what the precise sleep's spin tail has to cover;
// - precise: the engine's precise sleep to each deadline, with its default margin; how late it
//   returned, how far the time between two returns was from the period (the idle script's pacing
//   error), and the processor time it used per second.
// Lateness and errors are printed at the median, 95th and 99th percentiles and the worst, in
// microseconds, with the count over a millisecond.
//   wake_lateness [FRAMES]

#include "Host/Os/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/prctl.h>
#include <vector>

namespace {
constexpr int64_t kPeriod = 1000000 / 60;

int64_t ThreadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void WaitUntil(int64_t due)
{
    const int64_t absolute = due + Timing_StartValue();
    timespec ts;
    ts.tv_sec = static_cast<time_t>(absolute / 1000000);
    ts.tv_nsec = static_cast<long>(absolute % 1000000 * 1000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void Print(const char* label, std::vector<int64_t> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
    };
    const auto over = std::count_if(values.begin(), values.end(), [](int64_t v) { return v > 1000; });
    std::printf("  %-28s median %5lld, p95 %5lld, p99 %5lld, worst %6lld us; %lld of %zu over 1 ms\n", label,
                static_cast<long long>(at(0.5)), static_cast<long long>(at(0.95)), static_cast<long long>(at(0.99)),
                static_cast<long long>(values.back()), static_cast<long long>(over), values.size());
}

// Lateness of plain absolute waits to each deadline.
std::vector<int64_t> PlainWakes(int32_t frames)
{
    std::vector<int64_t> late;
    int64_t due = Timing_Time();
    for (int32_t i = 0; i < frames; ++i) {
        due += kPeriod;
        WaitUntil(due);
        late.push_back(Timing_Time() - due);
    }
    return late;
}

struct PreciseRun {
    std::vector<int64_t> late;
    std::vector<int64_t> pacingError;
    double cpuShare = 0.0;
};

// The precise sleep to each deadline, a frame's schedule counted from the last deadline as the
// runner counts it.
PreciseRun PreciseSleeps(int32_t frames)
{
    PreciseRun run;
    const int64_t cpu0 = ThreadCpuMicros();
    const int64_t start = Timing_Time();
    int64_t due = start;
    int64_t previous = -1;
    for (int32_t i = 0; i < frames; ++i) {
        due += kPeriod;
        Timing_Sleep(due - Timing_Time(), true);
        const int64_t woke = Timing_Time();
        run.late.push_back(woke - due);
        if (previous >= 0)
            run.pacingError.push_back(std::abs(woke - previous - kPeriod));
        previous = woke;
    }
    run.cpuShare = static_cast<double>(ThreadCpuMicros() - cpu0) / static_cast<double>(Timing_Time() - start);
    return run;
}
} // namespace

int main(int argc, char** argv)
{
    const int32_t frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 600;
    Timing_Init();
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::printf("wake lateness, %d frames at 60 a second:\n", frames);
    Print("plain wait, late by", PlainWakes(frames));
    const PreciseRun precise = PreciseSleeps(frames);
    Print("precise sleep, late by", precise.late);
    Print("precise sleep, pacing error", precise.pacingError);
    std::printf("  precise sleep: %.2f %% of a core\n", 100.0 * precise.cpuShare);
    return 0;
}
