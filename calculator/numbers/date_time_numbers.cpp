#include "calculator/numbers/date_time_numbers.h"

#include <cstdint>

namespace calc {
namespace {

using rt::Decimal;

// Exact: every 32-bit date and time gives an RBN of at most 17 digits, well inside 64 bits.
std::int64_t exactRbn(rt::StandardDate date, rt::StandardTime time) {
    return static_cast<std::int64_t>(date) * kHundredthsPerDay + time;
}

std::int32_t wrappedRbn(rt::StandardDate date, rt::StandardTime time) {
    // Unsigned arithmetic wraps by definition; the conversion back is modulo 2^32 (C++20).
    const std::uint32_t rbn =
        static_cast<std::uint32_t>(date) * static_cast<std::uint32_t>(kHundredthsPerDay) +
        static_cast<std::uint32_t>(time);
    return static_cast<std::int32_t>(rbn);
}

// A remainder in 0 .. divisor - 1 whatever the sign.
std::int32_t modulo(const Decimal& rbn, std::int32_t divisor) {
    return static_cast<std::int32_t>(rbn.Mod(divisor));
}

}  // namespace

double MakeRBN(rt::StandardDate date, rt::StandardTime time) {
    return static_cast<double>(exactRbn(date, time));  // exact below 2^53
}

double MakeRBNLong(rt::StandardDate date, rt::StandardTime time) {
    return wrappedRbn(date, time);
}

rt::Decimal MakeStarDate(rt::StandardDate date, rt::StandardTime time, int places) {
    const std::int64_t rbn = exactRbn(date, time);
    if (places < 0 || places > 10) {
        return Decimal::Divide(Decimal::FromInt(rbn), Decimal::FromInt(kHundredthsPerDay), places);
    }
    // rbn / 8,640,000 as whole days and a rest of the same sign: rounding the rest's share of a
    // day rounds the whole value, once, halves away from zero, all in 64 bits.
    std::int64_t unit = 1;
    for (int i = 0; i < places; ++i) {
        unit *= 10;
    }
    const std::int64_t days = rbn / kHundredthsPerDay;
    const std::int64_t rest = rbn % kHundredthsPerDay * unit;
    std::int64_t share = rest / kHundredthsPerDay;
    const std::int64_t left = rest % kHundredthsPerDay;
    if (2 * (left < 0 ? -left : left) >= kHundredthsPerDay) {
        share += rest < 0 ? -1 : 1;
    }
    return Decimal::FromScaled(static_cast<rt::Int128>(days) * unit + share, places);
}

DateAndTime ParseStarDate(const rt::StarDate& starDate) {
    // On the scaled integer: value = scaled / 10^places, all exact.
    const Decimal& s = starDate.Value();
    if (s.Places() == rt::StarDate::kPlaces && s.Scaled() >= INT64_MIN && s.Scaled() <= INT64_MAX) {
        // Every 15-digit Star Date: the same steps in 64 bits.
        constexpr std::int64_t kOne = 100'000'000;
        const auto scaled = static_cast<std::int64_t>(s.Scaled());
        const std::int64_t whole = scaled / kOne;
        const std::int64_t time = (scaled - whole * kOne) * kHundredthsPerDay / kOne;
        return {Decimal::FromInt(whole).TruncateToInt32(), static_cast<std::int32_t>(time)};
    }
    const rt::Int128 one = Decimal::FromInt(1).WithPlaces(s.Places()).Scaled();
    const rt::Int128 whole = s.Scaled() / one;  // truncated toward zero
    const rt::Int128 fraction = s.Scaled() - whole * one;
    const rt::Int128 time = fraction * kHundredthsPerDay / one;  // truncated toward zero
    return {Decimal::FromScaled(whole, 0).TruncateToInt32(), static_cast<std::int32_t>(time)};
}

double StarDateToRBN(double starDate) {
    const DateAndTime parsed = ParseStarDate(rt::StarDate::FromDouble(starDate));
    // The time's magnitude stays below 8,640,000, so the added one cannot overflow.
    return MakeRBN(parsed.date, parsed.time + 1);
}

double StarDateToRBNLong(double starDate) {
    const DateAndTime parsed = ParseStarDate(rt::StarDate::FromDouble(starDate));
    return MakeRBNLong(parsed.date, parsed.time);
}

TimeSplit SplitRBN(const rt::Decimal& rbn) {
    const Decimal whole = rbn.IntegerPart();
    TimeSplit split;
    split.Days = Decimal::FromScaled(whole.Scaled() / kHundredthsPerDay, 0).TruncateToInt32();
    split.Hours = modulo(whole, kHundredthsPerDay) / kHundredthsPerHour;
    const std::int32_t r2 = modulo(whole, kHundredthsPerHour);
    split.Minutes = r2 / kHundredthsPerMinute;
    split.Seconds = r2 % kHundredthsPerMinute / kHundredthsPerSecond;  // hundredths dropped
    return split;
}

TimeSplit SplitRBN(double rbn) {
    return SplitRBN(Decimal::FromDouble(rbn, 0));
}

TimeSplit SplitRBNPlusOne(rt::RealBigNumber& rbn) {
    rbn = rbn.Value() + Decimal::FromInt(1);
    return SplitRBN(rbn.Value());
}

DateTimeNumbers& GlobalDateTimeNumbers() {
    static DateTimeNumbers numbers;
    return numbers;
}

}  // namespace calc
