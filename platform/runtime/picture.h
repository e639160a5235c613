#pragma once
// Display formats ("pictures"), parsed once into a Picture that formats a value into the text of
// a field and reads typed text back.
//
// Kinds: "dN" a StandardDate (d17: the user's regional short date), "tN" a StandardTime (t7: the
// regional short time), "n..." a number (n-27.0, n-20.0, n-14, n-_19.7), "sN"/"SN" a text of N
// characters, "D4" the long date of the status bar, "T3" the 12-hour clock of the status bar.
// Dates, times and numbers travel as Decimal (dates and times as integers). A value too wide for
// its picture formats as a row of '#' of the picture's width. Reading never produces a wrong
// value: text that is not a valid value is refused and the caller keeps its variable.
// Pictures are immutable after parsing; any thread may use one.

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/decimal.h"

namespace rt {

enum class PictureKind { Date, Time, Number, Text, LongDate, ClockTime };

struct ReadResult {
    bool accepted = false;
    Decimal number;    // Date, Time, Number kinds
    std::string text;  // Text kind: the typed text, cut to the picture's width in characters
};

class Picture {
public:
    // nullopt for a picture the suite does not know.
    static std::optional<Picture> Parse(std::string_view picture);

    PictureKind Kind() const { return m_kind; }
    const std::string& Source() const { return m_source; }
    // Width of the formatted text in characters.
    int Width() const { return m_width; }

    std::string Format(const Decimal& value) const;      // Date, Time, Number, LongDate, ClockTime
    std::string FormatText(std::string_view text) const;  // Text (numbers bound to S pictures too)
    ReadResult Read(std::string_view typed) const;

    // Number pictures' parts (for the implementation and tests).
    int Places() const { return m_places; }
    bool Grouped() const { return m_grouped; }
    bool LeadingBlanks() const { return m_blankFill; }

private:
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
