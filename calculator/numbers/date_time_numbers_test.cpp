#include "calculator/numbers/date_time_numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace calc {
namespace {

using rt::Decimal;

constexpr rt::StandardDate kApril24 = 76'818;  // 24 April 2011
constexpr rt::StandardTime kMidnight = 1;
constexpr rt::StandardTime kLastHundredth = 8'640'000;  // 23:59:59.99

TEST(MakeRBN, BothFamiliesAtTheirEdges) {
    struct Case {
        rt::StandardDate date;
        rt::StandardTime time;
        double rbn;
        double rbnLong;
    };
    const Case cases[] = {
        {kApril24, kMidnight, 663'707'520'001.0, -2'012'410'879.0},
        {248, 4'763'647, 2'147'483'647.0, 2'147'483'647.0},   // the last RBN that fits
        {248, 4'763'648, 2'147'483'648.0, -2'147'483'648.0},  // the first that wraps
        {247, kLastHundredth, 2'142'720'000.0, 2'142'720'000.0},
        {kApril24, 4'320'001, 663'711'840'001.0, -2'008'090'879.0},
        {-1, kMidnight, -8'639'999.0, -8'639'999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.time);
        EXPECT_EQ(MakeRBN(c.date, c.time), c.rbn);
        EXPECT_EQ(MakeRBNLong(c.date, c.time), c.rbnLong);
    }
}

TEST(SplitRBN, EdgeCases) {
    struct Case {
        double rbn;
        TimeSplit split;
    };
    const Case cases[] = {
        {663'711'840'001.0, {kApril24, 12, 0, 0}},
        {663'707'520'001.0, {kApril24, 0, 0, 0}},
        {(kApril24 + 1) * 8'640'000.0, {kApril24 + 1, 0, 0, 0}},  // 23:59:59.99 of the day before
        {-1.0, {0, 23, 59, 59}},
        {5'999.0, {0, 0, 0, 59}},  // r3 = 5,999: 59 seconds, not 60
        {4'320'000.0 + 5'999.0, {0, 12, 0, 59}},
        {-2'012'410'879.0, {-232, 1, 58, 11}},  // the wrapped RBN of 24 April 2011, 00:00
        {-8'640'000.0, {-1, 0, 0, 0}},
        {-8'640'001.0, {-1, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rbn);
        EXPECT_EQ(SplitRBN(c.rbn), c.split);
        EXPECT_EQ(SplitRBN(Decimal::FromDouble(c.rbn, 0)), c.split);
    }
    // 12:00:59.99 entered shows the next second.
    EXPECT_EQ(SplitRBN(MakeRBN(kApril24, rt::TimeFromParts(12, 0, 59, 99))),
              (TimeSplit{kApril24, 12, 1, 0}));
}

TEST(StarDate, LastHundredthOfTheDayIsTheNextDay) {
    const rt::StandardDate day = kApril24;
    EXPECT_EQ(MakeRBN(day, kLastHundredth), (day + 1) * 8'640'000.0);
    const Decimal star = MakeStarDate(day, kLastHundredth, 8);
    EXPECT_EQ(star, Decimal::FromInt(day + 1));
    EXPECT_EQ(ParseStarDate(star), (DateAndTime{day + 1, 0}));
}

TEST(StarDate, MakeRoundsOnceAndParseTruncates) {
    // 12:00:00.00 is 4,320,001 / 8,640,000 = 0.500000115740...
    EXPECT_EQ(MakeStarDate(kApril24, 4'320'001, 8).ToString(), "76818.50000012");
    EXPECT_EQ(MakeStarDate(kApril24, 4'320'001, 7).ToString(), "76818.5000001");
    EXPECT_EQ(MakeStarDate(kApril24, kMidnight, 8).ToString(), "76818.00000012");
    // Parse recovers 4,320,001.0368 hundredths, cut to 4,320,001.
    EXPECT_EQ(ParseStarDate(rt::StarDate(MakeStarDate(kApril24, 4'320'001, 8))),
              (DateAndTime{kApril24, 4'320'001}));
    // A fraction below one hundredth gives time 0.
    EXPECT_EQ(ParseStarDate(rt::StarDate(Decimal::FromScaled(7681800000011, 8))),
              (DateAndTime{kApril24, 0}));
    // Negative Star Dates: the date truncates toward zero, the time keeps the sign.
    EXPECT_EQ(MakeStarDate(-1, kMidnight, 8).ToString(), "-0.99999988");
    EXPECT_EQ(ParseStarDate(rt::StarDate(Decimal::FromScaled(-50000000, 8))),
              (DateAndTime{0, -4'320'000}));
}

TEST(StarDateToRBN, AddsOneHundredthOnlyInTheDecimalFamily) {
    const rt::StarDate star(MakeStarDate(kApril24, 4'320'001, 8));
    EXPECT_EQ(StarDateToRBN(star.ToDouble()), 663'711'840'002.0);
    EXPECT_EQ(StarDateToRBNLong(star.ToDouble()), MakeRBNLong(kApril24, 4'320'001));
    // The day's whole number: ParseStarDate gives time 0; the decimal family adds the one.
    EXPECT_EQ(StarDateToRBN(76'819.0), MakeRBN(76'819, 1));
    EXPECT_EQ(StarDateToRBNLong(76'819.0), MakeRBNLong(76'819, 0));
}

TEST(SplitRBNPlusOne, AddsOneToTheCallersVariable) {
    rt::RealBigNumber rbn(Decimal::FromInt(-1));
    EXPECT_EQ(SplitRBNPlusOne(rbn), (TimeSplit{0, 0, 0, 0}));
    EXPECT_EQ(rbn.Value(), Decimal::FromInt(0));
    rbn = Decimal::FromInt(663'711'839'999);
    EXPECT_EQ(SplitRBNPlusOne(rbn), (TimeSplit{kApril24, 12, 0, 0}));
    EXPECT_EQ(rbn.Value(), Decimal::FromInt(663'711'840'000));
}

TEST(DateTimeNumbers, MembersAreTheOperations) {
    const DateTimeNumbers& numbers = GlobalDateTimeNumbers();
    EXPECT_EQ(&numbers, &GlobalDateTimeNumbers());
    EXPECT_EQ(numbers.MakeStarDate(kApril24, 4'320'001, 8), MakeStarDate(kApril24, 4'320'001, 8));
    EXPECT_EQ(numbers.ParseStarDate(rt::StarDate(Decimal::FromInt(5))), (DateAndTime{5, 0}));
    EXPECT_EQ(numbers.MakeRBNLong(248, 4'763'648), -2'147'483'648.0);
    struct Manager : RbnOperations {};
    Manager manager;
    EXPECT_EQ(manager.MakeRBN(kApril24, kMidnight), 663'707'520'001.0);
    EXPECT_EQ(manager.SplitRBN(-1.0), (TimeSplit{0, 23, 59, 59}));
}

// Every time of one whole day: the RBN made back from the Star Date equals MakeRBN or exceeds it
// by one; the long family's equals it or falls short by one. Also for the 7-place end Star Date.
TEST(StarDateToRBN, WholeDayStaysWithinOneHundredth) {
    const rt::StandardDate day = kApril24;
    for (int places : {8, 7}) {
        int exceeded = 0;
        int shortLong = 0;
        for (rt::StandardTime t = 1; t <= kLastHundredth; ++t) {
            const double star = MakeStarDate(day, t, places).ToDouble();
            const double diff = StarDateToRBN(star) - MakeRBN(day, t);
            const double diffLong = StarDateToRBNLong(star) - MakeRBNLong(day, t);
            if ((diff != 0 && diff != 1) || (diffLong != 0 && diffLong != -1)) {
                FAIL() << "places " << places << " time " << t << ": " << diff << " " << diffLong;
            }
            exceeded += diff == 1;
            shortLong += diffLong == -1;
        }
        // Rounding to the nearest makes both cases occur.
        EXPECT_GT(exceeded, 0) << places;
        EXPECT_GT(shortLong, 0) << places;
    }
}

}  // namespace
}  // namespace calc
