#pragma once
// The calculator's arithmetic: a date and a time of day turned into a Star Date (day count with
// the time as a fraction of a day) and a Real Big Number (RBN: one count of hundredths of a
// second), and back, and an RBN split into days, hours, minutes and seconds.
//
// Two families: the decimal one is exact; the long one does the RBN in signed 32-bit integers
// and wraps modulo 2^32 (computed in uint32, so the wrap is defined behaviour). The Star Date
// and the split are shared by both. Nothing keeps state and nothing locks: any thread may call
// any operation at any time.

#include <cstdint>

#include "platform/runtime/decimal.h"
#include "platform/runtime/standard_date.h"

namespace calc {

inline constexpr std::int32_t kHundredthsPerDay = rt::kHundredthsPerDay;  // 8,640,000
inline constexpr std::int32_t kHundredthsPerHour = 360'000;
inline constexpr std::int32_t kHundredthsPerMinute = 6'000;
inline constexpr std::int32_t kHundredthsPerSecond = 100;

struct TimeSplit {
    std::int32_t Days = 0, Hours = 0, Minutes = 0, Seconds = 0;
    friend bool operator==(const TimeSplit&, const TimeSplit&) = default;
};

struct DateAndTime {
    rt::StandardDate date = 0;
    rt::StandardTime time = 0;
    friend bool operator==(const DateAndTime&, const DateAndTime&) = default;
};

// date * 8,640,000 + time, exact.
double MakeRBN(rt::StandardDate date, rt::StandardTime time);
// The same in signed 32-bit arithmetic, wrapped.
double MakeRBNLong(rt::StandardDate date, rt::StandardTime time);
// date + time / 8,640,000 stored into `places` (8, or 7 for the end Star Date of Compare Dates)
// by the suite's rule, rounding to the nearest.
rt::Decimal MakeStarDate(rt::StandardDate date, rt::StandardTime time, int places);
// Integer part as the date; the fraction times 8,640,000, truncated, as the time.
DateAndTime ParseStarDate(const rt::StarDate& starDate);
// The double back into 8 places, parsed, one hundredth added to the time, then MakeRBN.
double StarDateToRBN(double starDate);
// As StarDateToRBN without the added hundredth, then MakeRBNLong.
double StarDateToRBNLong(double starDate);
// Days truncated toward zero; hours, minutes and seconds from non-negative remainders.
TimeSplit SplitRBN(const rt::Decimal& rbn);
TimeSplit SplitRBN(double rbn);
// Adds 1 to the caller's variable, then splits its new value.
TimeSplit SplitRBNPlusOne(rt::RealBigNumber& rbn);

// The RBN operations as members, for the calculator window managers that carry them.
class RbnOperations {
public:
    double MakeRBN(rt::StandardDate date, rt::StandardTime time) const {
        return calc::MakeRBN(date, time);
    }
    double MakeRBNLong(rt::StandardDate date, rt::StandardTime time) const {
        return calc::MakeRBNLong(date, time);
    }
    double StarDateToRBN(double starDate) const { return calc::StarDateToRBN(starDate); }
    double StarDateToRBNLong(double starDate) const { return calc::StarDateToRBNLong(starDate); }
    TimeSplit SplitRBN(const rt::Decimal& rbn) const { return calc::SplitRBN(rbn); }
    TimeSplit SplitRBN(double rbn) const { return calc::SplitRBN(rbn); }
    TimeSplit SplitRBNPlusOne(rt::RealBigNumber& rbn) const { return calc::SplitRBNPlusOne(rbn); }

protected:
    ~RbnOperations() = default;  // a mix-in, never deleted through this base
};

// The calculators' global object: the Star Date operations, and the RBN ones for the program
// whose windows carry none of their own.
class DateTimeNumbers : public RbnOperations {
public:
    rt::Decimal MakeStarDate(rt::StandardDate date, rt::StandardTime time, int places) const {
        return calc::MakeStarDate(date, time, places);
    }
    DateAndTime ParseStarDate(const rt::StarDate& starDate) const {
        return calc::ParseStarDate(starDate);
    }
};

DateTimeNumbers& GlobalDateTimeNumbers();

}  // namespace calc
