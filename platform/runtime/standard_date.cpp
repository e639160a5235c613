#include "platform/runtime/standard_date.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/runtime/clock.h"

namespace rt {
namespace {

using namespace std::chrono;

constexpr sys_days kDayZero = sys_days{year{1800} / December / 28};

// The replaced clock, shared by every thread; the mutex guards only the swap and the copy.
std::mutex g_clockMutex;
std::shared_ptr<const ClockSource> g_clock;  // GUARDED_BY(g_clockMutex)

LocalNow now() {
    std::shared_ptr<const ClockSource> clock;
    {
        std::lock_guard lock(g_clockMutex);
        clock = g_clock;
    }
    return clock ? (*clock)() : SystemClock().Now();
}

}  // namespace

StandardDate DateFromCivil(year_month_day ymd) {
    return static_cast<StandardDate>((sys_days{ymd} - kDayZero).count());
}

year_month_day CivilFromDate(StandardDate date) {
    return year_month_day{kDayZero + days{date}};
}

int Weekday(StandardDate date) {
    int w = date % 7;
    return w < 0 ? w + 7 : w;
}

StandardTime TimeFromParts(int hours, int minutes, int seconds, int hundredths) {
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
        hundredths < 0 || hundredths > 99) {
        return 0;
    }
    return hours * 360'000 + minutes * 6'000 + seconds * 100 + hundredths + 1;
}

TimeOfDay PartsFromTime(StandardTime time) {
    // Wide arithmetic: time - 1 of the smallest int32 must not overflow.
    std::int64_t t = (static_cast<std::int64_t>(time) - 1) % kHundredthsPerDay;
    if (t < 0) {
        t += kHundredthsPerDay;
    }
    const int v = static_cast<int>(t);
    return {v / 360'000, v / 6'000 % 60, v / 100 % 60, v % 100};
}

void SetClockForTesting(ClockSource clock) {
    auto replaced = clock ? std::make_shared<const ClockSource>(std::move(clock)) : nullptr;
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(replaced);
}

StandardDate Today() {
    return now().date;
}

StandardTime ClockTime() {
    return now().time;
}

}  // namespace rt
