/*
 * Checks the conversions between day counts and calendar dates, and between hundredths of a second
 * and clock parts, in both directions. Fixed tables pin known values, a sweep compares results
 * with the standard library's calendar, and extreme 32-bit values are passed to show that the
 * arithmetic stays in range.
 */
#include "platform/runtime/standard_date.h"

#include <gtest/gtest.h>

namespace rt {
namespace {

using namespace std::chrono;

TEST(StandardDate, KnownDays) {
    struct Case {
        StandardDate date;
        year_month_day ymd;
        int weekday;
    };
    // Days before the zero day are negative, yet their weekday still counts forwards: -1 gives 6,
    // where the % operator alone would give -1.
    const Case cases[] = {
        {0, year{1800} / December / 28, 0},  // a Sunday
        {4, year{1801} / January / 1, 4},     {247, year{1801} / September / 1, 2},
        {76'818, year{2011} / April / 24, 0}, {-1, year{1800} / December / 27, 6},
        {-7, year{1800} / December / 21, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(DateFromCivil(c.ymd), c.date);
        EXPECT_EQ(CivilFromDate(c.date), c.ymd);
        EXPECT_EQ(Weekday(c.date), c.weekday);
    }
}

TEST(StandardDate, WeekdayAgreesWithTheCalendar) {
    // 997 leaves 3 when divided by 7, so the steps reach every weekday on both sides of zero.
    for (StandardDate d = -3'000; d <= 3'000'000; d += 997) {
        ASSERT_EQ(static_cast<unsigned>(Weekday(d)),
                  weekday{sys_days{CivilFromDate(d)}}.c_encoding())
            << d;
        ASSERT_EQ(DateFromCivil(CivilFromDate(d)), d);
    }
    // 2^31 leaves 2 when divided by 7, so its negative gives 7 - 2 = 5.
    EXPECT_EQ(Weekday(INT32_MIN), 5);  // no overflow at the ends
    EXPECT_GE(Weekday(INT32_MAX), 0);
}

TEST(StandardTime, PartsBothWays) {
    struct Case {
        int h, m, s, hh;
        StandardTime time;
    };
    // Times count from one: 12:00:59.99 is 4,325,999 hundredths after midnight, stored as
    // 4,326,000.
    const Case cases[] = {
        {0, 0, 0, 0, 1},
        {1, 0, 0, 0, 360'001},
        {12, 0, 0, 0, 4'320'001},
        {12, 0, 59, 99, 4'326'000},
        {23, 59, 59, 99, 8'640'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeFromParts(c.h, c.m, c.s, c.hh), c.time);
        const TimeOfDay parts = PartsFromTime(c.time);
        EXPECT_EQ(parts.hours, c.h);
        EXPECT_EQ(parts.minutes, c.m);
        EXPECT_EQ(parts.seconds, c.s);
        EXPECT_EQ(parts.hundredths, c.hh);
    }
    for (auto [h, m, s, hh] :
         {std::array{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}, {-1, 0, 0, 0}}) {
        EXPECT_EQ(TimeFromParts(h, m, s, hh), 0);
    }
    EXPECT_EQ(PartsFromTime(8'640'001).hours, 0);  // wraps into the day
    EXPECT_EQ(PartsFromTime(0).hundredths, 99);    // the hundredth before midnight
    EXPECT_GE(PartsFromTime(INT32_MIN).hours, 0);  // no overflow at the end
}

}  // namespace
}  // namespace rt
