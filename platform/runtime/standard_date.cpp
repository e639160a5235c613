/*
 * Dates and times are converted by fixed offsets: a date counts days from kDayZero, a time counts
 * hundredths from midnight plus one.
 */
#include "platform/runtime/standard_date.h"

namespace rt {
namespace {

using namespace std::chrono;

constexpr sys_days kDayZero = sys_days{year{1800} / December / 28};

}  // namespace

StandardDate DateFromCivil(year_month_day ymd) {
    return static_cast<StandardDate>((sys_days{ymd} - kDayZero).count());
}

year_month_day CivilFromDate(StandardDate date) {
    return year_month_day{kDayZero + days{date}};
}

int Weekday(StandardDate date) {
    // The remainder takes the sign of the date: -1 gives -1, which becomes 6, a Saturday.
    int w = date % 7;
    return w < 0 ? w + 7 : w;
}

StandardTime TimeFromParts(int hours, int minutes, int seconds, int hundredths) {
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
        hundredths < 0 || hundredths > 99) {
        return 0;
    }
    // The added one keeps midnight, stored as 1, apart from the 0 that stands for parts out of
    // range.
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

}  // namespace rt
