#pragma once
// Script dates: a date-time is a double counting days from 30 December 1899, the instant always
// in UTC; one process-wide setting says whether fields are read and built in local time or UTC.

#include <cstdint>
#include <ctime>

// True (at start) while dates are broken down and built in local time; false for UTC.
extern bool Date_LocalTime;

// The date-time of an instant in whole seconds since 1 January 1970 UTC.
double Date_FromSeconds(int64_t seconds);
// The instant of a date-time, truncated toward zero to whole seconds.
int64_t Date_ToSeconds(double date);
// Breaks the instant down in the current setting; false for instants the calendar does not take.
bool Date_BreakDown(int64_t seconds, bool localTime, std::tm* out);
// The current instant broken down in the current setting (for the current_ built-in variables);
// false when the clock cannot be read.
bool Date_GetCurrentTime(std::tm* out);
