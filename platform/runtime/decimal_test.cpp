/*
 * Checks the decimal arithmetic at its edges: halves of both signs, doubles out of range, more
 * places than are kept, and the ends of the integer types. Rounding is checked through the printed
 * text, truncation and ordering by comparing values. The tests share only the helper that builds a
 * Decimal from its raw integer, so they can run in any order.
 */
#include "platform/runtime/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rt {
namespace {

Decimal scaled(Int128 v, int places) {
    return Decimal::FromScaled(v, places);
}

// Every store into fewer places rounds to the nearest, halves away from zero.
TEST(Decimal, StoresRoundHalvesAwayFromZero) {
    // Text is compared because == ignores the count of places: "0.0000000" also proves that seven
    // places were kept, which a comparison with zero would not.
    struct Case {
        Decimal stored;
        std::string shown;
    };
    // The quotient of 4320001 by 8640000 is 0.500000115..., so its eighth decimal shows rounding
    // up where truncation would give 0.50000011.
    const Case cases[] = {
        {scaled(15, 1).WithPlaces(0), "2"},
        {scaled(-15, 1).WithPlaces(0), "-2"},
        {scaled(25, 1).WithPlaces(0), "3"},
        {scaled(-14, 1).WithPlaces(0), "-1"},
        {scaled(-1, 8).WithPlaces(7), "0.0000000"},
        {Decimal::Divide(Decimal::FromInt(1), Decimal::FromInt(8), 2), "0.13"},
        {Decimal::Divide(Decimal::FromInt(-1), Decimal::FromInt(8), 2), "-0.13"},
        {Decimal::Divide(Decimal::FromInt(2), Decimal::FromInt(3), 8), "0.66666667"},
        {Decimal::Divide(Decimal::FromInt(4'320'001), Decimal::FromInt(8'640'000), 8),
         "0.50000012"},
        {Decimal::Divide(scaled(1, 18), Decimal::FromInt(3), 18), "0.000000000000000000"},
        {Decimal::FromDouble(0.125, 2), "0.13"},
        {Decimal::FromDouble(-0.125, 2), "-0.13"},
        {Decimal::FromDouble(0.1, 18), "0.100000000000000006"},  // the double read exactly
        {Decimal::FromDouble(663'707'520'001.0, 0), "663707520001"},
        {Decimal::FromDouble(std::nan(""), 2), "0.00"},
        {Decimal::FromDouble(1e300, 8), "0.00000000"},  // beyond every field: no overflow
        {Decimal::FromDouble(-1e300, 18), "0.000000000000000000"},
        {Decimal::FromDouble(1e-300, 8), "0.00000000"},
        {scaled(123, 2) * scaled(-2, 1), "-0.246"},
        {scaled(15, 19), "0.000000000000000002"},  // more places than kept: stored by the rule
        {scaled(-15, 19), "-0.000000000000000002"},
        {scaled(7, -2), "700"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.stored.ToString(), c.shown);
    }
}

TEST(Decimal, StarDatesSurviveADouble) {
    // Largest, smallest and typical 15-digit Star Dates go through a double and come back.
    for (Int128 v : {Int128{7'681'850'000'012}, Int128{999'999'999'999'999},
                     Int128{-999'999'999'999'999}, Int128{1}, Int128{7'681'899'999'999}}) {
        // At this size a double lies much closer to the decimal than half of the eighth place, so
        // rounding finds the same digits again; truncation could land one unit lower.
        const StarDate s(scaled(v, 8));
        EXPECT_EQ(StarDate::FromDouble(s.ToDouble()).Value(), s.Value()) << s.Value().ToString();
    }
}

TEST(Decimal, IntegersTruncateAndRemaindersAreNeverNegative) {
    EXPECT_EQ(scaled(-29, 1).IntegerPart(), Decimal::FromInt(-2));
    EXPECT_EQ(scaled(-29, 1).TruncateToInt32(), -2);
    EXPECT_EQ(Decimal::FromInt(2'147'483'648).TruncateToInt32(), INT32_MIN);  // modulo 2^32
    EXPECT_EQ(Decimal::FromInt(-1).Mod(8'640'000), 8'639'999);
    EXPECT_EQ(Decimal::FromInt(-8'640'000).Mod(8'640'000), 0);
    EXPECT_EQ(scaled(-15, 1).Mod(7), 6);  // of the integer part, -1
    // A divisor of zero gives 0 instead of a division by zero.
    EXPECT_EQ(Decimal::FromInt(5).Mod(0), 0);
}

// Operands differ in places on purpose: 1.00000001 is greater than 1 only once 1 is scaled to
// 100000000.
TEST(Decimal, ComparesAcrossPlacesAndPrints) {
    EXPECT_EQ(scaled(150, 2), scaled(15, 1));
    EXPECT_LT(scaled(-1, 8), Decimal::FromInt(0));
    EXPECT_GT(scaled(100'000'001, 8), Decimal::FromInt(1));
    EXPECT_EQ(scaled(-1, 8).ToString(), "-0.00000001");
    EXPECT_EQ(scaled(5, 2).ToString(), "0.05");
    EXPECT_EQ(Decimal::FromInt(-123).ToString(), "-123");
    // The smallest 128-bit value has no positive counterpart in the signed type, so its digits
    // must come from an unsigned magnitude.
    EXPECT_EQ(Decimal::FromScaled(std::numeric_limits<Int128>::min(), 0).ToString(),
              "-170141183460469231731687303715884105728");
    RealBigNumber rbn = scaled(15, 1);  // a store into no places
    EXPECT_EQ(rbn.Value().ToString(), "2");
}

}  // namespace
}  // namespace rt
