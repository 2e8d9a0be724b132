// The date_ built-ins of the Misc family: making, checking, moving, breaking down, comparing and
// formatting script dates, on the C library's calendar and time-zone data.

#include "Files/Function/Function_Misc_Family.h"

#include "Files/Base/Date.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {
// Built instants must lie inside the years 1970 to 3000.
constexpr int64_t kLastBuilt = 32535215999;
// Cannot be mistaken for a real instant, because BuildInstant lets only values from 0 up through.
constexpr int32_t kCalendarFailed = -1;
constexpr size_t kDateTextBytes = 1024;

// February has its common length here; DaysInMonth puts in the leap day.
const int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0);
}

// The month must be 1 to 12, as it indexes the table unchecked. Callers make sure of that by a
// test or by taking it from a broken-down date.
int32_t DaysInMonth(int32_t year, int32_t month)
{
    return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// Seconds from the start of the year to the moment (month 1-12); 0 for a negative year.
int32_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    if (year < 0)
        return 0;
    // Only full days before the moment count, so day 1 adds nothing. For 1 March 2024 at 00:00 the
    // sum is 0 + 31 + 29 = 60 days, which makes 5184000 seconds. A whole leap year is 31622400
    // seconds, well inside 32 bits.
    int32_t days = day - 1;
    for (int32_t m = 1; m < month && m <= 12; ++m)
        days += DaysInMonth(year, m);
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

// The instant of the broken-down fields; the library normalises fields out of range. -1 when the
// instant lies outside the calendar.
int64_t BuildInstant(std::tm* fields, bool localTime)
{
    // mktime reads the fields in the process's time zone and timegm in UTC. Both write the
    // normalised fields back into the caller's struct, so 32 January comes back as 1 February.
    const std::time_t instant = localTime ? std::mktime(fields) : timegm(fields);
    // The library's failure value is also the second before 1970 began, and both are refused
    // alike.
    if (instant == static_cast<std::time_t>(-1) || instant < 0 || instant > kLastBuilt)
        return kCalendarFailed;
    return instant;
}

// Follows the current time-zone setting, unlike F_DateIncrement. The fields may be used only when
// this returns true, which is why callers put it first in their conditions.
bool BreakDownDate(double date, std::tm* out)
{
    return Date_BreakDown(Date_ToSeconds(date), Date_LocalTime, out);
}

void SetDateResult(RValue* result, int64_t seconds)
{
    RValue_SetNumber(result, Date_FromSeconds(seconds));
}

void SetTextResult(RValue* result, const char* text)
{
    RValue_SetUndefined(result);
    KKSetString(result, text);
}

// Compares exactly, with no tolerance. If either number is NaN both tests fail and the answer is
// -1.
int32_t CompareNumbers(double a, double b)
{
    if (a == b)
        return 0;
    return a > b ? 1 : -1;
}

void F_DateCurrentDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetDateResult(result, static_cast<int64_t>(std::time(nullptr)));
}

void F_DateCreateDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    fields.tm_year = KKGetInt32(args, 0) - 1900;
    // Years before 1900 become 1900. That still lies before 1970, so such a date ends in the error
    // below unless the other fields carry it far enough forward.
    if (fields.tm_year < 0)
        fields.tm_year = 0;
    fields.tm_mon = KKGetInt32(args, 1) - 1;
    fields.tm_mday = KKGetInt32(args, 2);
    fields.tm_hour = KKGetInt32(args, 3);
    fields.tm_min = KKGetInt32(args, 4);
    fields.tm_sec = KKGetInt32(args, 5);
    // Lets mktime work out whether daylight saving applies. The 0 left by the initialiser would
    // declare standard time and move summer dates by an hour.
    fields.tm_isdst = -1;
    const int64_t instant = BuildInstant(&fields, Date_LocalTime);
    if (instant == kCalendarFailed) {
        KKError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetDateResult(result, instant);
}

void F_DateValidDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t year = KKGetInt32(args, 0);
    const int32_t month = KKGetInt32(args, 1);
    const int32_t day = KKGetInt32(args, 2);
    // As unsigned numbers negative values turn huge, -1 into 4294967295, so the single upper test
    // below refuses them as well.
    const auto hour = static_cast<uint32_t>(KKGetInt32(args, 3));
    const auto minute = static_cast<uint32_t>(KKGetInt32(args, 4));
    const auto second = static_cast<uint32_t>(KKGetInt32(args, 5));
    // The month tests must stand before DaysInMonth, which indexes by month. Nothing is normalised
    // here: 31 April is invalid, whereas F_DateCreateDatetime would roll it over to 1 May.
    const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
                       hour <= 23 && minute <= 59 && second <= 59;
    RValue_SetNumber(result, valid ? 1.0 : 0.0);
}

// The seven date_inc_ built-ins: the amount is added to one field of the date broken down in
// UTC, whatever the setting, and the library normalises the fields again.
template <int std::tm::*Field, int Multiplier>
void F_DateIncrement(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Stored in advance, so -1 is the answer when the date cannot be broken down.
    RValue_SetNumber(result, -1.0);
    const double date = KKGetReal(args, 0);
    const int32_t amount = KKGetInt32(args, 1);
    std::tm fields{};
    if (!Date_BreakDown(Date_ToSeconds(date), false, &fields))
        return;
    // A week is seven steps of the day field. A month is added to the month number alone: 31
    // January plus one month is 31 February, which normalises to 3 March, or 2 March in a leap
    // year.
    fields.*Field += amount * Multiplier;
    // Rebuilt in UTC just as it was broken down, so no daylight-saving change slips in and one day
    // more is exactly 86400 seconds.
    SetDateResult(result, BuildInstant(&fields, false));
}

// The date_get_ built-ins of one field: the initial value when the date cannot be broken down.
template <int std::tm::*Field, int Offset>
void F_DateGetField(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    // Offset turns the C library's counting into the script's: years since 1900 get 1900 added and
    // months from 0 get 1. Weekdays stay as they are, with Sunday as 0.
    RValue_SetNumber(result, BreakDownDate(KKGetReal(args, 0), &fields) ? fields.*Field + Offset : -1);
}

// Passing the following day makes the division count from 1: on 1 January at 10:00 the sum is
// 86400 + 36000 = 122400 seconds, and dividing by 86400 gives 1. On the last day of a month this
// passes a day such as 32, which is harmless because the day is only added up.
int32_t DayOfYear(const std::tm& fields)
{
    return Date_SecondsOfYear(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday + 1, fields.tm_hour,
                              fields.tm_min, fields.tm_sec) /
           86400;
}

// Counts from 0 at midnight on 1 January. It works on calendar fields with days of 24 hours, so
// clock changes during the year do not show.
int32_t SecondOfYear(const std::tm& fields)
{
    return Date_SecondsOfYear(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                              fields.tm_sec);
}

// Weeks are blocks of seven from the day number, not calendar weeks: days 1 to 6 are week 0, day 7
// starts week 1 and day 365 falls in week 52.
void F_DateGetWeek(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    RValue_SetNumber(result, BreakDownDate(KKGetReal(args, 0), &fields) ? DayOfYear(fields) / 7 : -1);
}

void F_DateGetDayOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    // Days count from 1, so 0 can only mean that the date could not be broken down.
    RValue_SetNumber(result, BreakDownDate(KKGetReal(args, 0), &fields) ? DayOfYear(fields) : 0);
}

template <int Divisor> void F_DateGetPartOfYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    // Gives the full units passed since the year began: 1 January 01:30 is hour 1 and minute 90.
    // Here a failure gives 0, the same as the first unit of the year.
    RValue_SetNumber(result, BreakDownDate(KKGetReal(args, 0), &fields) ? SecondOfYear(fields) / Divisor : 0);
}

// Spans of years, months and weeks: the day difference times units per day (1 / 365.25,
// 1 / 30.4375, 1 / 7).
constexpr double kUnitsPerDay[] = {0.0027378507871321013, 0.03285420944558522, 0.14285714285714285};

template <int Unit> void F_DateSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The result keeps its fraction and uses average lengths, so the 366 days of a leap year come
    // to slightly more than one year.
    RValue_SetNumber(result, std::fabs(KKGetReal(args, 0) - KKGetReal(args, 1)) * kUnitsPerDay[Unit]);
}

void F_DateDaySpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double first = KKGetReal(args, 0);
    const double second = KKGetReal(args, 1);
    RValue_SetNumber(result, first > second ? first - second : second - first);
}

// Spans of hours, minutes and seconds: the day difference times the units per day.
template <int UnitsPerDay> void F_DateTimeSpan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Dates count in days, so half a day apart is 0.5 * 24 = 12 hours. The order of the two dates
    // does not matter.
    RValue_SetNumber(result, std::fabs((KKGetReal(args, 0) - KKGetReal(args, 1)) * UnitsPerDay));
}

void F_DateCompareDatetime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, CompareNumbers(KKGetReal(args, 0), KKGetReal(args, 1)));
}

void F_DateCompareDate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Both dates are read as integers, so whole day numbers are compared and no fraction decides
    // the result.
    RValue_SetNumber(result, CompareNumbers(KKGetInt32(args, 0), KKGetInt32(args, 1)));
}

void F_DateCompareTime(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    double whole = 0.0;
    // The time of day is the fraction of the date, so 45000.25 and 45001.25 compare as equal. The
    // whole part is needed only because modf demands somewhere to put it.
    const double first = std::modf(KKGetReal(args, 0), &whole);
    const double second = std::modf(KKGetReal(args, 1), &whole);
    RValue_SetNumber(result, CompareNumbers(first, second));
}

void F_DateDateOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, KKGetInt32(args, 0));
}

void F_DateTimeOf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    double whole = 0.0;
    // The time stays a fraction of a day: 45000.75 gives 0.75, which stands for 18 hours.
    RValue_SetNumber(result, std::modf(KKGetReal(args, 0), &whole));
}

// The date formatted in the user's locale; "invalid time" when it cannot be broken down.
template <char Format> void F_DateString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    if (!BreakDownDate(KKGetReal(args, 0), &fields)) {
        SetTextResult(result, "invalid time");
        return;
    }
    // The template character is the strftime conversion: c for date and time, x for the date and X
    // for the time.
    const char format[] = {'%', Format, '\0'};
    char text[kDateTextBytes] = {};
    // A locale object of its own leaves the process's global locale alone. It is null when the
    // environment names a locale that is not installed, and then the current locale does the
    // formatting.
    locale_t userLocale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (userLocale != static_cast<locale_t>(nullptr)) {
        strftime_l(text, sizeof text, format, &fields, userLocale);
        freelocale(userLocale);
    } else {
        std::strftime(text, sizeof text, format, &fields);
    }
    SetTextResult(result, text);
}

void F_DateDaysInMonth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    // 0 marks a date that could not be broken down, as no month has that length.
    RValue_SetNumber(
        result, BreakDownDate(KKGetReal(args, 0), &fields) ? DaysInMonth(fields.tm_year + 1900, fields.tm_mon + 1) : 0);
}

void F_DateDaysInYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    // The breakdown must come first, as it fills the year. A date that fails it counts as a common
    // year and gives 365.
    const bool leap = BreakDownDate(KKGetReal(args, 0), &fields) && IsLeapYear(fields.tm_year + 1900);
    RValue_SetNumber(result, leap ? 366 : 365);
}

void F_DateLeapYear(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    const bool leap = BreakDownDate(KKGetReal(args, 0), &fields) && IsLeapYear(fields.tm_year + 1900);
    RValue_SetNumber(result, leap ? 1 : 0);
}

void F_DateIsToday(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    std::tm fields{};
    std::tm today{};
    // Compares calendar days rather than a distance of 24 hours, so one minute before midnight
    // yesterday is not today. The current time is fetched only if the date could be broken down.
    const bool same = BreakDownDate(KKGetReal(args, 0), &fields) && Date_GetCurrentTime(&today) &&
                      fields.tm_year == today.tm_year && fields.tm_mon == today.tm_mon &&
                      fields.tm_yday == today.tm_yday;
    RValue_SetNumber(result, same ? 1 : 0);
}

void F_DateSetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // 0 selects local time and any other number UTC. The setting is shared: it changes how later
    // calls create dates and read their fields, while the increments stay in UTC and date values
    // already made keep their number.
    Date_LocalTime = KKGetInt32(args, 0) == 0;
    RValue_SetNumber(result, 0);
}

void F_DateGetTimezone(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Date_LocalTime ? 0 : 1);
}
} // namespace

// The last number of each row is its argument count. The template arguments carry the differences
// between rows that share a handler, so a new field or unit needs only a new row.
void InitMiscDateFunctions()
{
    Function_Add("date_current_datetime", F_DateCurrentDatetime, 0);
    Function_Add("date_create_datetime", F_DateCreateDatetime, 6);
    Function_Add("date_valid_datetime", F_DateValidDatetime, 6);
    Function_Add("date_inc_year", F_DateIncrement<&std::tm::tm_year, 1>, 2);
    Function_Add("date_inc_month", F_DateIncrement<&std::tm::tm_mon, 1>, 2);
    Function_Add("date_inc_week", F_DateIncrement<&std::tm::tm_mday, 7>, 2);
    Function_Add("date_inc_day", F_DateIncrement<&std::tm::tm_mday, 1>, 2);
    Function_Add("date_inc_hour", F_DateIncrement<&std::tm::tm_hour, 1>, 2);
    Function_Add("date_inc_minute", F_DateIncrement<&std::tm::tm_min, 1>, 2);
    Function_Add("date_inc_second", F_DateIncrement<&std::tm::tm_sec, 1>, 2);
    Function_Add("date_get_year", F_DateGetField<&std::tm::tm_year, 1900>, 1);
    Function_Add("date_get_month", F_DateGetField<&std::tm::tm_mon, 1>, 1);
    Function_Add("date_get_week", F_DateGetWeek, 1);
    Function_Add("date_get_day", F_DateGetField<&std::tm::tm_mday, 0>, 1);
    Function_Add("date_get_hour", F_DateGetField<&std::tm::tm_hour, 0>, 1);
    Function_Add("date_get_minute", F_DateGetField<&std::tm::tm_min, 0>, 1);
    Function_Add("date_get_second", F_DateGetField<&std::tm::tm_sec, 0>, 1);
    Function_Add("date_get_weekday", F_DateGetField<&std::tm::tm_wday, 0>, 1);
    Function_Add("date_get_day_of_year", F_DateGetDayOfYear, 1);
    Function_Add("date_get_hour_of_year", F_DateGetPartOfYear<3600>, 1);
    Function_Add("date_get_minute_of_year", F_DateGetPartOfYear<60>, 1);
    Function_Add("date_get_second_of_year", F_DateGetPartOfYear<1>, 1);
    // The numbers 0 to 2 index kUnitsPerDay and must keep its order of year, month and week.
    Function_Add("date_year_span", F_DateSpan<0>, 2);
    Function_Add("date_month_span", F_DateSpan<1>, 2);
    Function_Add("date_week_span", F_DateSpan<2>, 2);
    Function_Add("date_day_span", F_DateDaySpan, 2);
    Function_Add("date_hour_span", F_DateTimeSpan<24>, 2);
    Function_Add("date_minute_span", F_DateTimeSpan<1440>, 2);
    Function_Add("date_second_span", F_DateTimeSpan<86400>, 2);
    Function_Add("date_compare_datetime", F_DateCompareDatetime, 2);
    Function_Add("date_compare_date", F_DateCompareDate, 2);
    Function_Add("date_compare_time", F_DateCompareTime, 2);
    Function_Add("date_date_of", F_DateDateOf, 1);
    Function_Add("date_time_of", F_DateTimeOf, 1);
    Function_Add("date_datetime_string", F_DateString<'c'>, 1);
    Function_Add("date_date_string", F_DateString<'x'>, 1);
    Function_Add("date_time_string", F_DateString<'X'>, 1);
    Function_Add("date_days_in_month", F_DateDaysInMonth, 1);
    Function_Add("date_days_in_year", F_DateDaysInYear, 1);
    Function_Add("date_leap_year", F_DateLeapYear, 1);
    Function_Add("date_is_today", F_DateIsToday, 1);
    Function_Add("date_set_timezone", F_DateSetTimezone, 1);
    Function_Add("date_get_timezone", F_DateGetTimezone, 0);
}
