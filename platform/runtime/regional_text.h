#pragma once
// Dates and times as text, for the pictures: the user's regional short date and time (through
// the default QLocale, which tests may set), and the long date and 12-hour clock of the status
// bar in their English forms. Reading is lenient in form and strict in value: whatever is not one
// valid date or time gives nullopt. The long date's month and the weekdays are named in the
// language the user reads. Empty text reads as 0 (blank). No state beyond the locale; the short
// date's functions are told what day it is.

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/standard_date.h"

namespace rt::regional {

// Characters the short date and the short time need at most (four-digit years included).
int ShortDateWidth();
int ShortTimeWidth();

// nullopt for a date whose year needs more than four digits. A two-digit year outside the
// reading window (80 years before today's year to 19 after) is written with four digits.
std::optional<std::string> FormatShortDate(StandardDate date, StandardDate today);
// "October 31, 2011": the form kept, the month named in the user's language ("Oktober 31, 2011").
std::optional<std::string> FormatLongDate(StandardDate date);
// The weekday's name in the user's language: 0 Sunday ... 6 Saturday.
std::string WeekdayName(int weekday);
// For a valid time (1 .. 8,640,000).
std::string FormatShortTime(StandardTime time);
std::string FormatClockTime(StandardTime time);  // "5:30PM"

// Day, month and year in the locale's order (the C locale's month first); / . - and blanks
// alike; 2- or 4-digit years; year-month-day (2011-04-24) in every locale. A day the calendar
// lacks (29 February 1900) and day 0 (which stands for no date) are refused with `why` told,
// where given.
std::optional<StandardDate> ReadShortDate(std::string_view typed, StandardDate today,
                                          std::string* why = nullptr);
// 12- or 24-hour, with or without AM/PM, seconds and hundredths optional.
std::optional<StandardTime> ReadTime(std::string_view typed);
std::optional<StandardDate> ReadLongDate(std::string_view typed);

// What a short date or time field expects, said to the user when a typed text is refused: the
// date's order with today's date as the example, the time's 12- and 24-hour forms.
std::string ShortDateHint(StandardDate today);
std::string ShortTimeHint();

}  // namespace rt::regional
