/*
 * Supplies the local date and time of day to the hundredth of a second, from the system or from a
 * moment set by hand. The system clock derives all parts from one reading; the fixed clock packs
 * date and time into one atomic value, which Set writes and Now unpacks.
 */
#include "platform/runtime/clock.h"

#include <chrono>
#include <ctime>

namespace rt {
namespace {

using namespace std::chrono;

class LocalClock final : public Clock {
public:
    LocalNow Now() const override {
        const auto now = system_clock::now();
        const std::time_t seconds = system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        // to_time_t may round up; take the hundredths from the same whole second it chose.
        const auto sinceSecond = now - system_clock::from_time_t(seconds);
        // 987 milliseconds past the second give 98: the division cuts and does not round.
        auto hundredths = static_cast<int>(duration_cast<milliseconds>(sinceSecond).count() / 10);
        if (hundredths < 0 || hundredths > 99) {
            hundredths = 0;
        }
        // std::tm counts years from 1900 and months from 0.
        const year_month_day ymd{year{local.tm_year + 1900},
                                 month{static_cast<unsigned>(local.tm_mon + 1)},
                                 day{static_cast<unsigned>(local.tm_mday)}};
        // A leap second (tm_sec 60) shows as the last hundredth of the minute before.
        const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
        const StandardTime time =
            TimeFromParts(local.tm_hour, local.tm_min, sec, local.tm_sec > 59 ? 99 : hundredths);
        return {DateFromCivil(ymd), time};
    }
};

}  // namespace

const Clock& SystemClock() {
    static const LocalClock clock;
    return clock;
}

void FixedClock::Set(StandardDate date, StandardTime time) {
    // Going through uint32_t keeps the sign bits of a negative time out of the date's half.
    m_moment = static_cast<std::uint64_t>(static_cast<std::uint32_t>(date)) << 32 |
               static_cast<std::uint32_t>(time);
}

LocalNow FixedClock::Now() const {
    // A single load, so both halves come from the same Set.
    const std::uint64_t moment = m_moment.load();
    return {static_cast<StandardDate>(static_cast<std::uint32_t>(moment >> 32)),
            static_cast<StandardTime>(static_cast<std::uint32_t>(moment))};
}

}  // namespace rt
