/*
 * Calls the date built-ins by name and checks how dates are built, read, moved, compared and
 * printed. A date is a double counting days, in which 25569 is 1 January 1970, and created dates
 * carry half a second more. The fixture pins the zone, the locale and the global Date_LocalTime
 * switch before each test. Create and Number make the calls and fail the test on any reported
 * error, so cases that expect an error or a text go to CallBuiltin directly.
 */
#include "support/BuiltinHarness.h"
#include "support/EnvOverride.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Base/Date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {
// What date_create_datetime gives for midnight on 1 January 1970: 25569 whole days and half a
// second, about 25569.0000058.
constexpr double kEpochDate = 25569.0 + 0.5 / 86400.0;

// Dates are read and built in UTC (or a fixed zone) so that the answers do not depend on the machine.
class MiscDate : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitMiscFunctions();
        m_env.Set("TZ", "UTC");
        m_env.Set("LC_ALL", "C");
        // Makes the C library take up the new TZ; without it, conversions could go on using a zone
        // read earlier.
        tzset();
        Date_LocalTime = false;
    }
    void TearDown() override
    {
        // The switch is global and outlives the fixture, so it is turned on again for tests that
        // follow.
        Date_LocalTime = true;
        Function_Free();
    }
    void UseZone(const char* zone)
    {
        m_env.Set("TZ", zone);
        tzset();
    }

private:
    EnvOverride m_env;
};

// A reported error fails the test but does not stop it: the call's number is still returned and
// compared.
double Create(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    BuiltinCall call = CallBuiltin("date_create_datetime", {year, month, day, hour, minute, second});
    EXPECT_TRUE(call.errors.empty()) << year << "-" << month << "-" << day;
    return call.Number();
}

double Number(const char* name, const std::vector<BuiltinArg>& args)
{
    BuiltinCall call = CallBuiltin(name, args);
    EXPECT_TRUE(call.called) << name;
    EXPECT_TRUE(call.errors.empty()) << name;
    return call.Number();
}
} // namespace

TEST_F(MiscDate, CreatedDatesCountDaysFromTheEndOf1899WithHalfASecond)
{
    EXPECT_DOUBLE_EQ(Create(1970, 1, 1), kEpochDate);
    // 29 February 2024 is 19782 days after the epoch, and 25569 + 19782 = 45351; noon adds the .5.
    EXPECT_DOUBLE_EQ(Create(2024, 2, 29, 12), 45351.5 + 0.5 / 86400.0);
    // Fields out of range are carried over by the calendar.
    EXPECT_DOUBLE_EQ(Create(2023, 13, 1), Create(2024, 1, 1));
    // Day 0 of March is the day before 1 March, which is the 29th in a leap year.
    EXPECT_DOUBLE_EQ(Create(2024, 3, 0), Create(2024, 2, 29));

    // Years before 1970 are refused with one error and leave the result undefined, whether just
    // before the epoch or far from it.
    for (int year : {1969, 1800}) {
        SCOPED_TRACE(year);
        BuiltinCall call = CallBuiltin("date_create_datetime", {year, 6, 1, 0, 0, 0});
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_NE(call.errors[0].find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"),
                  std::string::npos);
        EXPECT_EQ(call.Kind(), KIND_UNDEFINED);
    }
}

TEST_F(MiscDate, DatesNearTheEpochAreReadAsSecondsOfTheDateItself)
{
    // Within 0.0001 days of 25569 the date itself is taken as days: 25569 days after 1970.
    EXPECT_EQ(Number("date_get_year", {kEpochDate}), 2040);
    // The 70 years from 1970 to 2040 hold 25550 + 17 leap days = 25567 days, so day 25569 falls
    // two days after 1 January 2040, on the 3rd.
    EXPECT_EQ(Number("date_get_month", {kEpochDate}), 1);
    EXPECT_EQ(Number("date_get_day", {kEpochDate}), 3);
    // 0.0002 days are 17.28 seconds, beyond the limit of 0.0001 days (8.64 seconds), so this date
    // is read in the normal way and the seconds are cut to 17.
    const double seventeenSeconds = 25569.0002;
    EXPECT_EQ(Number("date_get_year", {seventeenSeconds}), 1970);
    EXPECT_EQ(Number("date_get_second", {seventeenSeconds}), 17);
}

TEST_F(MiscDate, FieldsOfADate)
{
    const double date = Create(2024, 2, 29, 13, 45, 30);
    struct Case {
        const char* name;
        double expected;
    };
    // The day is a Thursday, 4 when Sunday is 0. It is day 31 + 29 = 60 of the year, counted from
    // 1, while hours, minutes and seconds of the year count elapsed time from 0 and so start from
    // the 59 full days before it.
    const Case cases[] = {
        {"date_get_year", 2024},
        {"date_get_month", 2},
        {"date_get_day", 29},
        {"date_get_hour", 13},
        {"date_get_minute", 45},
        {"date_get_second", 30},
        {"date_get_weekday", 4},
        {"date_get_day_of_year", 60},
        {"date_get_week", 8},
        {"date_get_hour_of_year", 59 * 24 + 13},
        {"date_get_minute_of_year", (59 * 24 + 13) * 60 + 45},
        {"date_get_second_of_year", ((59 * 24 + 13) * 60 + 45) * 60 + 30},
        {"date_days_in_month", 29},
        {"date_days_in_year", 366},
        {"date_leap_year", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Number(c.name, {date}), c.expected);
    }
}

TEST_F(MiscDate, WeeksAndDaysOfTheYearCountFromTheFirstOfJanuary)
{
    struct Case {
        int month, day, hour;
        double week, dayOfYear, hourOfYear;
    };
    // The week is the day of the year divided by 7 and cut to a whole number: day 6 gives 0, day 7
    // gives 1 and day 365 gives 52. Week 0 therefore has only six days, and the hour of the day
    // plays no part.
    const Case cases[] = {
        {1, 1, 0, 0, 1, 0},
        {1, 1, 5, 0, 1, 5},
        {1, 6, 0, 0, 6, 120},
        {1, 7, 0, 1, 7, 144},
        {12, 31, 23, 52, 365, 364 * 24 + 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << " " << c.hour);
        const double date = Create(2023, c.month, c.day, c.hour);
        EXPECT_EQ(Number("date_get_week", {date}), c.week);
        EXPECT_EQ(Number("date_get_day_of_year", {date}), c.dayOfYear);
        EXPECT_EQ(Number("date_get_hour_of_year", {date}), c.hourOfYear);
    }
}

TEST_F(MiscDate, LeapYearsFollowTheGregorianRule)
{
    struct Case {
        int year;
        double leap, daysInYear, daysInFebruary;
    };
    // 2000 is divisible by 400 and stays a leap year, while 2100 is divisible by 100 only and does
    // not.
    const Case cases[] = {{2000, 1, 366, 29}, {2023, 0, 365, 28}, {2024, 1, 366, 29}, {2100, 0, 365, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const double february = Create(c.year, 2, 10);
        EXPECT_EQ(Number("date_leap_year", {february}), c.leap);
        EXPECT_EQ(Number("date_days_in_year", {february}), c.daysInYear);
        EXPECT_EQ(Number("date_days_in_month", {february}), c.daysInFebruary);
    }
}

TEST_F(MiscDate, ValidDatesLieInTheCalendarFrom1970)
{
    struct Case {
        int year, month, day, hour, minute, second;
        double valid;
    };
    // Unlike creation, validation carries nothing over: month 13, day 0, hour 24 and minute 60 are
    // refused instead of rolling into the next field. 31 December 1969 is a real day but lies
    // before the first accepted date.
    const Case cases[] = {
        {2000, 2, 29, 0, 0, 0, 1}, {2100, 2, 29, 0, 0, 0, 0},   {2023, 2, 29, 0, 0, 0, 0}, {1969, 12, 31, 0, 0, 0, 0},
        {1970, 1, 1, 0, 0, 0, 1},  {2023, 4, 31, 0, 0, 0, 0},   {2023, 13, 1, 0, 0, 0, 0}, {2023, 0, 1, 0, 0, 0, 0},
        {2023, 1, 0, 0, 0, 0, 0},  {2023, 1, 1, 23, 59, 59, 1}, {2023, 1, 1, 24, 0, 0, 0}, {2023, 1, 1, -1, 0, 0, 0},
        {2023, 1, 1, 0, 60, 0, 0}, {2023, 1, 1, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute
                                        << ":" << c.second);
        EXPECT_EQ(Number("date_valid_datetime", {c.year, c.month, c.day, c.hour, c.minute, c.second}), c.valid);
    }
}

TEST_F(MiscDate, IncrementsMoveOneFieldAndLetTheCalendarCarry)
{
    struct Case {
        const char* name;
        double from;
        int amount;
        double expected;
    };
    // The field is moved first and the calendar then repairs the date. 31 January plus a month is
    // 31 February, which becomes 3 March in 2021 and 2 March in 2020; 29 February 2020 plus a year
    // becomes 1 March 2021.
    const Case cases[] = {
        {"date_inc_month", Create(2021, 1, 31), 1, Create(2021, 3, 3)},
        {"date_inc_month", Create(2020, 1, 31), 1, Create(2020, 3, 2)},
        {"date_inc_year", Create(2020, 2, 29), 1, Create(2021, 3, 1)},
        {"date_inc_week", Create(2023, 12, 28), 1, Create(2024, 1, 4)},
        {"date_inc_day", Create(2023, 3, 1), -1, Create(2023, 2, 28)},
        {"date_inc_hour", Create(2023, 12, 31, 23), 2, Create(2024, 1, 1, 1)},
        {"date_inc_minute", Create(2023, 1, 1, 0, 59), 1, Create(2023, 1, 1, 1, 0)},
        {"date_inc_second", Create(2023, 1, 1), 86400, Create(2023, 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected dates come from Create, so this also requires the result to keep the half
        // second of a created date.
        EXPECT_DOUBLE_EQ(Number(c.name, {c.from, c.amount}), c.expected);
    }
    // A date the calendar cannot break down gives -1.
    EXPECT_EQ(Number("date_inc_day", {-1e9, 1}), -1);
}

TEST_F(MiscDate, SpansAndComparisons)
{
    struct Case {
        const char* name;
        double first, second, expected;
    };
    // NaN is neither equal to, below nor above another number, yet the comparison still has to
    // answer; -1 is the pinned result.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Spans are positive whichever date comes first and may be fractions: 40000.5 and 40000 are
    // 0.5 days apart. A year counts as 365.25 days and a month as a twelfth of that, 30.4375.
    // Comparing dates ignores the fraction, and comparing times ignores the whole days, so 45000.1
    // is earlier than 45003.9 because .1 is below .9.
    const Case cases[] = {
        {"date_year_span", 40000, 40000 + 365.25, 1}, {"date_month_span", 40000 + 30.4375, 40000, 1},
        {"date_week_span", 40000, 40014, 2},          {"date_day_span", 40000.5, 40000, 0.5},
        {"date_day_span", 40000, 40003.25, 3.25},     {"date_hour_span", 40000.5, 40000, 12},
        {"date_minute_span", 40000, 40000.5, 720},    {"date_second_span", 40000, 40001, 86400},
        {"date_compare_datetime", 40000, 40000, 0},   {"date_compare_datetime", 40001, 40000, 1},
        {"date_compare_datetime", 40000, 40001, -1},  {"date_compare_datetime", nan, 40000, -1},
        {"date_compare_date", 45000.9, 45000.1, 0},   {"date_compare_date", 45000.9, 45001.1, -1},
        {"date_compare_date", 45002.1, 45001.9, 1},   {"date_compare_time", 45000.9, 45000.1, 1},
        {"date_compare_time", 45000.1, 45003.9, -1},  {"date_compare_time", 45000.5, 1.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "(" << c.first << ", " << c.second << ")");
        // Fractions of a day such as 0.9 have no exact double, so the results are compared with a
        // small tolerance.
        EXPECT_NEAR(Number(c.name, {c.first, c.second}), c.expected, 1e-9);
    }
    EXPECT_EQ(Number("date_date_of", {45000.9}), 45000);
    EXPECT_DOUBLE_EQ(Number("date_time_of", {45000.25}), 0.25);
}

TEST_F(MiscDate, DatesTheCalendarRefusesKeepTheInitialAnswers)
{
    // The fallback depends on the function: -1 for the year and weekday, 0 for the day of the year
    // and the days in the month, and 365 for the days in the year, which agrees with the leap year
    // answer of 0. The numeric ones must also report no error, since Number checks for that.
    for (const double date : {-1e9, 1e9}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(Number("date_get_year", {date}), -1);
        EXPECT_EQ(Number("date_get_weekday", {date}), -1);
        EXPECT_EQ(Number("date_get_day_of_year", {date}), 0);
        EXPECT_EQ(Number("date_days_in_month", {date}), 0);
        EXPECT_EQ(Number("date_days_in_year", {date}), 365);
        EXPECT_EQ(Number("date_leap_year", {date}), 0);
        EXPECT_EQ(Number("date_is_today", {date}), 0);
        for (const char* name : {"date_datetime_string", "date_date_string", "date_time_string"})
            EXPECT_EQ(CallBuiltin(name, {date}).Text(), "invalid time") << name;
    }
}

TEST_F(MiscDate, StringsUseTheUserLocale)
{
    // A one-digit minute and second show the zero padding. The exact texts hold because SetUp
    // selects the C locale.
    const double date = Create(2024, 2, 29, 13, 5, 9);
    EXPECT_EQ(CallBuiltin("date_datetime_string", {date}).Text(), "Thu Feb 29 13:05:09 2024");
    EXPECT_EQ(CallBuiltin("date_date_string", {date}).Text(), "02/29/24");
    EXPECT_EQ(CallBuiltin("date_time_string", {date}).Text(), "13:05:09");
}

TEST_F(MiscDate, TheTimeZoneSwitchChangesHowFieldsAreReadAndBuilt)
{
    UseZone("EST5"); // five hours behind UTC all year
    Date_LocalTime = true;
    EXPECT_EQ(Number("date_get_timezone", {}), 0);
    // Noon here is 17:00 UTC. The stored number is an instant, so the same date reads as hour 12
    // in local time and hour 17 once UTC is selected.
    const double localNoon = Create(2023, 6, 1, 12);
    EXPECT_EQ(Number("date_get_hour", {localNoon}), 12);

    EXPECT_EQ(Number("date_set_timezone", {1}), 0);
    EXPECT_EQ(Number("date_get_timezone", {}), 1);
    EXPECT_EQ(Number("date_get_hour", {localNoon}), 17);
    EXPECT_DOUBLE_EQ(Create(2023, 6, 1, 17), localNoon);
    // Taken while UTC is selected, to be compared below with the same increment made under local
    // time.
    const double utcIncrement = Number("date_inc_hour", {localNoon, 3});

    EXPECT_EQ(Number("date_set_timezone", {0}), 0);
    EXPECT_EQ(Number("date_get_timezone", {}), 0);
    EXPECT_EQ(Number("date_get_hour", {localNoon}), 12);
    // Increments work in UTC whatever the setting.
    EXPECT_DOUBLE_EQ(Number("date_inc_hour", {localNoon, 3}), utcIncrement);
    EXPECT_NEAR(utcIncrement, localNoon + 3.0 / 24.0, 1e-9);
}

TEST_F(MiscDate, TheCurrentDateIsToday)
{
    // Reading the clock on both sides of the call gives bounds that hold even if a second passes
    // in between. They include the half second that the current date also carries.
    const double before = static_cast<double>(std::time(nullptr));
    const double now = Number("date_current_datetime", {});
    const double after = static_cast<double>(std::time(nullptr));
    EXPECT_GE(now, (before + 0.5) / 86400 + 25569);
    EXPECT_LE(now, (after + 0.5) / 86400 + 25569);
    EXPECT_EQ(Number("date_is_today", {now}), 1);
    EXPECT_EQ(Number("date_is_today", {now - 1}), 0);
    // When a 29 February lies in between, 366 days on is the same day and month of the next year,
    // so the year has to be compared too.
    EXPECT_EQ(Number("date_is_today", {now + 366}), 0);
}
