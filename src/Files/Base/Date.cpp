#include "Files/Base/Date.h"

#include <cmath>

bool Date_LocalTime = true;

namespace {
constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochDay = 25569.0; // 1 January 1970 counted from 30 December 1899
constexpr double kNearEpoch = 0.0001;
// The calendar's range: break-downs take half a day either side of the years 1970 to 3000.
constexpr int64_t kFirstBrokenDown = -43200;
constexpr int64_t kPastLastBrokenDown = 32536850400;
} // namespace

double Date_FromSeconds(int64_t seconds)
{
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay;
}

int64_t Date_ToSeconds(double date)
{
    // Dates within a moment of the epoch are read as seconds of the date itself.
    const double days = std::fabs(date - kUnixEpochDay) <= kNearEpoch ? date : date - kUnixEpochDay;
    const double seconds = days * kSecondsPerDay;
    // Out of the 64-bit range (or NaN) the instant is one the calendar refuses anyway.
    if (!(seconds > -9.2e18 && seconds < 9.2e18))
        return kFirstBrokenDown - 1;
    return static_cast<int64_t>(seconds);
}

bool Date_BreakDown(int64_t seconds, bool localTime, std::tm* out)
{
    if (seconds < kFirstBrokenDown || seconds >= kPastLastBrokenDown)
        return false;
    const auto instant = static_cast<std::time_t>(seconds);
    return (localTime ? localtime_r(&instant, out) : gmtime_r(&instant, out)) != nullptr;
}

bool Date_GetCurrentTime(std::tm* out)
{
    return Date_BreakDown(static_cast<int64_t>(std::time(nullptr)), Date_LocalTime, out);
}
