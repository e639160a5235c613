#pragma once
// Display formats ("pictures"), parsed once into a Picture that formats a value into the text of
// a field and reads typed text back.
//
// Kinds: "d17" a StandardDate in the user's regional short date format; "t7" a StandardTime in
// the regional short time format (both through the default QLocale, so a test may set it);
// "n..." a number (n-27.0, n-20.0, n-14, n-_19.7: width after "n-", places after the point,
// grouping in threes unless '_', leading minus, right-justified with leading blanks); "sN"/"SN"
// a text of N characters (a number bound to it shows its plain digits); "D4" the long date of the
// status bar ("October 31, 2011") and "T3" its 12-hour clock ("5:30PM"), English whatever the
// locale. Dates, times and numbers travel as Decimal (dates and times as integers). A zero date
// or time shows blank. A value too wide for its picture formats as a row of '#' of the
// picture's width, never cut; so does a date whose year needs more than four digits.
//
// Reading never produces a wrong value: text that is not a valid value is refused and the caller
// keeps its variable. Dates read in the locale's order of day, month and year (the C locale's
// month first, as it shows them), with / . - or blanks alike, 1- or 2-digit day and month (or
// the month's name), and 2- or 4-digit years, and as year-month-day in every locale; a
// two-digit year falls in the 100 years from 80 before today's year to 19 after it. A date shown
// with a two-digit year outside that window is shown with four, so it reads back as itself.
// Times read in 12- or 24-hour form, with or without AM/PM, seconds and hundredths optional.
// Empty text reads as 0 (blank) for dates, times and numbers. Texts keep at most N characters
// of well-formed UTF-8; malformed UTF-8 is refused.
// "Today" comes from the clock the caller passes; it moves only the two-digit year window and the
// example of a date's hint. Pictures are immutable after parsing; any thread may use one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/decimal.h"

namespace rt {

enum class PictureKind { Date, Time, Number, Text, LongDate, ClockTime };

struct ReadResult {
    bool accepted = false;
    Decimal number;    // Date, Time, Number kinds
    std::string text;  // Text kind: the typed text, cut to the picture's width in characters
    std::string why;   // refused: why, where there is more to say than the picture's hint
};

class Picture {
public:
    // nullopt for a picture the suite does not know.
    static std::optional<Picture> Parse(std::string_view picture);

    PictureKind Kind() const { return m_kind; }
    const std::string& Source() const { return m_source; }
    // Width of the formatted text in characters.
    int Width() const { return m_width; }

    // Date, Time, Number, LongDate, ClockTime.
    std::string Format(const Decimal& value, const Clock& clock) const;
    std::string FormatText(std::string_view text) const;  // Text (numbers bound to S pictures too)
    ReadResult Read(std::string_view typed, const Clock& clock) const;
    // False when the value would show as a row of '#' (too wide, or a year beyond four digits),
    // whatever day it is.
    bool Shows(const Decimal& value) const;
    // What a field of this picture expects, for the user whose text it refused; empty for
    // pictures that refuse nothing a person types (texts) or are never typed into.
    std::string Hint(const Clock& clock) const;
    // The texts of the most characters a Number picture shows (its largest value and, signed,
    // its most negative), and for a Text picture the digits of the longest number it shows:
    // what a field must hold to show every value of its picture whole.
    std::vector<std::string> WidestTexts() const;

    // Number pictures' parts (for the implementation and tests).
    int Places() const { return m_places; }
    bool Grouped() const { return m_grouped; }
    bool LeadingBlanks() const { return m_blankFill; }

private:
    std::string format(const Decimal& value, StandardDate today) const;

    PictureKind m_kind = PictureKind::Text;
    std::string m_source;
    int m_width = 0;
    int m_places = 0;
    bool m_grouped = false;
    bool m_blankFill = false;
    bool m_signed = false;
    int m_variant = 0;  // the number after d or t
};

}  // namespace rt
