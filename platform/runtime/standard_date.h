#pragma once
// Dates and times of the platform's date and time fields.
//
// StandardDate: a signed day count, 0 = 28 December 1800 (a Sunday), 4 = 1 January 1801,
// 76,818 = 24 April 2011; 0 also means "no date". StandardTime: hundredths of a second since
// midnight plus one (1 = 00:00:00.00, 8,640,000 = 23:59:59.99); 0 means "no time".
// Conversions use <chrono> calendar types; they keep no state.

#include <chrono>
#include <cstdint>

namespace rt {

using StandardDate = std::int32_t;
using StandardTime = std::int32_t;

constexpr std::int32_t kHundredthsPerDay = 8'640'000;

StandardDate DateFromCivil(std::chrono::year_month_day ymd);
std::chrono::year_month_day CivilFromDate(StandardDate date);
// Weekday rule: date mod 7 as 0..6, 0 = Sunday.
int Weekday(StandardDate date);

struct TimeOfDay {
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
// 0 when out of range.
StandardTime TimeFromParts(int hours, int minutes, int seconds, int hundredths);
// Parts of a non-zero time (values above 8,640,000 wrap into the day).
TimeOfDay PartsFromTime(StandardTime time);

}  // namespace rt
