/*
 * Turns picture strings such as n10.2 or d17 into a kind, a width and flags, then uses them both
 * ways: from a decimal value to the text shown, and from typed text back to a value. Parse sets
 * the ranges for numbers and texts that the other methods rely on. The private format is the core:
 * Format, Shows, WidestTexts and the number part of Read all go through it, and a row of '#' is
 * their shared sign that a value does not fit. Dates and times travel as whole numbers, zero
 * meaning none, and their wording is left to the regional functions.
 */
#include "platform/runtime/picture.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "platform/runtime/regional_text.h"
#include "platform/runtime/standard_date.h"
#include "platform/runtime/utf8_text.h"

namespace rt {
namespace {

constexpr int kMaxNumberWidth = 40;
constexpr int kMaxTextWidth = 4096;
// Digits a typed number may carry at the picture's places; keeps it far inside 128 bits.
constexpr int kMaxTypedDigits = 32;

std::string hashes(int width) {
    return std::string(static_cast<std::size_t>(width), '#');
}

// Parses a run of ASCII digits; false for none, for junk or for a value beyond int.
bool parseInt(std::string_view s, int& out) {
    if (s.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// ---- numbers -----------------------------------------------------------------------------

std::string digitsOf(Int128 v) {
    // The sign is dropped here and put back by format, which needs the bare digits to place the
    // point and the commas.
    if (v < 0) {
        v = -v;
    }
    std::string digits;
    // The body runs before the test so that zero gives \"0\" and not an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return digits;
}

std::string groupThrees(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A comma goes wherever a multiple of three digits is left: for 1234567 that is before the
        // 2, with six left, and before the 5, with three left.
        if (i > 0 && (n - i) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Digits with commas only where a grouping in threes puts them ("1,234,567"); false otherwise.
bool integerDigits(std::string_view s, std::string& digits) {
    // Nothing before the point is allowed, so that \".5\" can be read; Read itself refuses input
    // with no digits at all.
    if (s.empty()) {
        return true;
    }
    const bool grouped = s.find(',') != std::string_view::npos;
    std::size_t groupLen = 0;
    bool firstGroup = true;
    for (char c : s) {
        if (c == ',') {
            // The first group may hold one to three digits and later ones exactly three.
            // \"1234,567\" fails at its comma, and \"12,34\" fails at the closing check because
            // its last group has two digits.
            if (!grouped || groupLen == 0 || groupLen > 3 || (!firstGroup && groupLen != 3)) {
                return false;
            }
            firstGroup = false;
            groupLen = 0;
        } else if (c >= '0' && c <= '9') {
            digits.push_back(c);
            ++groupLen;
        } else {
            return false;
        }
    }
    return !grouped || groupLen == 3;
}

bool isValidTime(std::int64_t t) {
    // Zero is outside the range because it stands for no time; format shows it as blank before it
    // asks here.
    return t >= 1 && t <= kHundredthsPerDay;
}

// A date or time value as an integer, nullopt beyond 32 bits.
std::optional<std::int32_t> asInt32(const Decimal& value) {
    // The range is checked in 128 bits before the cast, so a huge value is reported as unusable
    // and does not wrap into some other date or time.
    const Int128 whole = value.IntegerPart().Scaled();
    if (whole < INT32_MIN || whole > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

}  // namespace

std::optional<Picture> Picture::Parse(std::string_view picture) {
    if (!picture.empty() && picture.front() == '@') {
        picture.remove_prefix(1);  // as list formats write them
    }
    if (!picture.empty() && picture.back() == '@') {
        picture.remove_suffix(1);
    }
    Picture p;
    // The source is kept without its '@' marks, so \"@n10.2@\" and \"n10.2\" end up with the same
    // one.
    p.m_source = std::string(picture);
    if (picture.empty()) {
        return std::nullopt;
    }
    const char head = picture.front();
    std::string_view rest = picture.substr(1);
    if (picture == "d17") {
        p.m_kind = PictureKind::Date;
        p.m_variant = 17;
        // The regional width is read once, at parsing, and stays with the picture. For dates and
        // times format uses it only as the length of the row of '#'.
        p.m_width = regional::ShortDateWidth();
        return p;
    }
    if (picture == "t7") {
        p.m_kind = PictureKind::Time;
        p.m_variant = 7;
        p.m_width = regional::ShortTimeWidth();
        return p;
    }
    if (picture == "D4") {
        p.m_kind = PictureKind::LongDate;
        p.m_variant = 4;
        p.m_width = 18;  // "September 30, 2011"
        return p;
    }
    if (picture == "T3") {
        p.m_kind = PictureKind::ClockTime;
        p.m_variant = 3;
        p.m_width = 7;  // "12:59PM"
        return p;
    }
    if (head == 's' || head == 'S') {
        int n = 0;
        if (!parseInt(rest, n) || n < 1 || n > kMaxTextWidth) {
            return std::nullopt;
        }
        p.m_kind = PictureKind::Text;
        p.m_width = n;
        return p;
    }
    if (head == 'n') {
        p.m_kind = PictureKind::Number;
        p.m_grouped = true;
        p.m_blankFill = true;
        // The minus must come before the underscore, as in \"n-_10.2\". In \"n_-10\" the minus is
        // left to the number parser, which yields a width of -10 that the range check below
        // refuses.
        if (!rest.empty() && rest.front() == '-') {
            p.m_signed = true;
            rest.remove_prefix(1);
        }
        if (!rest.empty() && rest.front() == '_') {
            p.m_grouped = false;
            rest.remove_prefix(1);
        }
        const std::size_t dot = rest.find('.');
        int width = 0;
        int places = 0;
        // Without a point the first substr takes the whole rest. With one, digits must follow it,
        // so \"n10.\" is refused.
        if (!parseInt(rest.substr(0, dot), width) ||
            (dot != std::string_view::npos && !parseInt(rest.substr(dot + 1), places))) {
            return std::nullopt;
        }
        // Decimals need room for the point and one digit before it: \"n4.2\" can just hold
        // \"0.00\", while \"n3.2\" is refused. The room a minus takes is not counted here but
        // shows up in format.
        if (width < 1 || width > kMaxNumberWidth || places < 0 || places > Decimal::kMaxPlaces ||
            (places > 0 && places + 2 > width)) {
            return std::nullopt;
        }
        p.m_width = width;
        p.m_places = places;
        return p;
    }
    return std::nullopt;
}

std::string Picture::Format(const Decimal& value, const Clock& clock) const {
    // Only a short date asks the clock: a number in a tight loop never does.
    return format(value, m_kind == PictureKind::Date ? clock.Now().date : 0);
}

std::string Picture::format(const Decimal& value, StandardDate today) const {
    switch (m_kind) {
        case PictureKind::Number: {
            // The sign is tested after the value is brought to the picture's places, so a negative
            // that becomes zero there is not turned into '#' by an unsigned picture.
            const Decimal v = value.WithPlaces(m_places);
            if (v.IsNegative() && !m_signed) {
                return hashes(m_width);
            }
            // The scaled digits are split from the right. With two places, 12345 gives \"123\" and
            // \"45\"; a lone 5 is too short to split, so it gets a \"0\" before the point and is
            // padded to \"05\", giving 0.05.
            const std::string all = digitsOf(v.Scaled());
            std::string whole = all.size() > static_cast<std::size_t>(m_places)
                                    ? all.substr(0, all.size() - static_cast<std::size_t>(m_places))
                                    : "0";
            std::string fraction =
                all.size() > static_cast<std::size_t>(m_places)
                    ? all.substr(all.size() - static_cast<std::size_t>(m_places))
                    : std::string(static_cast<std::size_t>(m_places) - all.size(), '0') + all;
            std::string text = v.IsNegative() ? "-" : "";
            text += m_grouped ? groupThrees(whole) : whole;
            if (m_places > 0) {
                text += "." + fraction;
            }
            // Commas, point and minus all count towards the width: -1234.50 under \"n-6.2\" would
            // be \"-1,234.50\", nine characters, so six '#' are shown. A number is never cut,
            // since a shortened one would read as another value.
            if (static_cast<int>(text.size()) > m_width) {
                return hashes(m_width);
            }
            return std::string(static_cast<std::size_t>(m_width) - text.size(), ' ') + text;
        }
        case PictureKind::Text: {
            // Digits as they are, no grouping; a number never cut
            const std::string text = value.ToString();
            return static_cast<int>(text.size()) > m_width ? hashes(m_width) : text;
        }
        case PictureKind::Date:
        case PictureKind::LongDate: {
            const auto date = asInt32(value);
            // Zero must be caught before the regional call, so that it shows as blank. A value
            // beyond 32 bits, or one the regional function gives no text for, becomes '#'.
            if (date && *date == 0) {
                return "";
            }
            const std::optional<std::string> shown =
                !date ? std::nullopt
                      : (m_kind == PictureKind::LongDate ? regional::FormatLongDate(*date)
                                                         : regional::FormatShortDate(*date, today));
            return shown ? *shown : hashes(m_width);
        }
        case PictureKind::Time:
        case PictureKind::ClockTime: {
            const auto time = asInt32(value);
            if (time && *time == 0) {
                return "";
            }
            if (!time || !isValidTime(*time)) {
                return hashes(m_width);
            }
            return m_kind == PictureKind::ClockTime ? regional::FormatClockTime(*time)
                                                    : regional::FormatShortTime(*time);
        }
    }
    return "";
}

std::string Picture::FormatText(std::string_view text) const {
    // Only a text picture shortens text; under the other kinds it passes through whole.
    if (m_kind == PictureKind::Text) {
        return std::string(utf8::FirstChars(text, static_cast<std::size_t>(m_width)));
    }
    return std::string(text);
}

// True also for a zero date or time, whose blank text differs from the row of '#'.
bool Picture::Shows(const Decimal& value) const {
    // Today moves a date between two year digits and four, never into a row of '#'.
    return m_kind == PictureKind::Text || format(value, 0) != hashes(m_width);
}

std::string Picture::Hint(const Clock& clock) const {
    switch (m_kind) {
        case PictureKind::Date:
            return regional::ShortDateHint(clock.Now().date);
        case PictureKind::Time:
            return regional::ShortTimeHint();
        case PictureKind::Number:
            return m_places > 0
                       ? "Expected: a number with at most " + std::to_string(m_places) + " decimals"
                       : "Expected: a whole number";
        // Texts, long dates and clock times have no hint and give an empty string.
        default:
            return {};
    }
}

// Gives sample texts for numbers and plain texts only; for dates and times the list is empty, and
// a caller must allow for that.
std::vector<std::string> Picture::WidestTexts() const {
    std::vector<std::string> texts;
    if (m_kind == PictureKind::Text) {
        texts.push_back(
            std::string(static_cast<std::size_t>(std::min(m_width, kMaxTypedDigits)), '9'));
        return texts;
    }
    if (m_kind != PictureKind::Number) {
        return texts;
    }
    for (int sign : {1, -1}) {
        if (sign < 0 && !m_signed) {
            break;
        }
        // The nines of the most digits that still fit.
        std::string widest;
        // Nines are added until the text overflows. Under \"n6.2\" they run 0.09, 0.99, 9.99,
        // 99.99, 999.99, and the next, 9,999.99, takes eight characters, so 999.99 stays. With
        // \"n-6.2\" the minus takes one place and the negative text is -99.99.
        Int128 nines = 0;
        for (int digits = 1; digits <= kMaxTypedDigits; ++digits) {
            nines = nines * 10 + 9;
            const std::string shown = format(Decimal::FromScaled(sign * nines, m_places), 0);
            if (shown.front() == '#') {
                break;
            }
            widest = shown;
        }
        texts.push_back(widest);
    }
    return texts;
}

ReadResult Picture::Read(std::string_view typed, const Clock& clock) const {
    ReadResult result;
    // Acceptance is marked only when a value came back; otherwise the result goes out without it,
    // which is how the other early returns refuse input too.
    auto acceptNumber = [&result](std::optional<std::int32_t> v) {
        if (v) {
            result.accepted = true;
            result.number = Decimal::FromInt(*v);
        }
        return result;
    };
    switch (m_kind) {
        case PictureKind::Text:
            if (!utf8::IsValid(typed)) {
                return result;  // never store half a character
            }
            result.accepted = true;
            result.text = std::string(utf8::FirstChars(typed, static_cast<std::size_t>(m_width)));
            return result;
        case PictureKind::Date:
            // The reader fills in the reason while the argument is evaluated, before acceptNumber
            // copies the result, so a refused date carries its reason out.
            return acceptNumber(regional::ReadShortDate(typed, clock.Now().date, &result.why));
        case PictureKind::LongDate:
            return acceptNumber(regional::ReadLongDate(typed));
        case PictureKind::Time:
        case PictureKind::ClockTime:
            return acceptNumber(regional::ReadTime(typed));
        case PictureKind::Number:
            break;
    }

    std::string_view s = trimBlanks(typed);
    // A field left blank counts as zero at the picture's places, not as an error.
    if (s.empty()) {
        result.accepted = true;
        result.number = Decimal::FromScaled(0, m_places);
        return result;
    }
    bool negative = false;
    if (s.front() == '-') {
        if (!m_signed) {
            return result;
        }
        negative = true;
        s.remove_prefix(1);
    }
    const std::size_t dot = s.find('.');
    std::string digits;
    // Commas are accepted here even if the picture shows none, but only before the point; the loop
    // below takes nothing except digits.
    if (!integerDigits(s.substr(0, dot), digits)) {
        return result;
    }
    int fractionDigits = 0;
    if (dot != std::string_view::npos) {
        for (char c : s.substr(dot + 1)) {
            if (c < '0' || c > '9') {
                return result;
            }
            digits.push_back(c);
            ++fractionDigits;
        }
    }
    const int integerCount = static_cast<int>(digits.size()) - fractionDigits;
    // These limits come before the digits are summed up, so the 128-bit sum cannot overflow. The
    // larger of typed and shown places counts, because the value is held at both in turn. A lone
    // \"-\" or \".\" ends here for want of digits.
    if (digits.empty() || integerCount > m_width || fractionDigits > Decimal::kMaxPlaces ||
        integerCount + std::max(fractionDigits, m_places) > kMaxTypedDigits) {
        return result;
    }
    Int128 scaled = 0;
    for (char c : digits) {
        scaled = scaled * 10 + (c - '0');
    }
    // The value is built at the places typed and then brought to the picture's: \"1,234.5\" is
    // 12345 with one place, then 1234.50 under two.
    const Decimal value =
        Decimal::FromScaled(negative ? -scaled : scaled, fractionDigits).WithPlaces(m_places);
    // Formatting the value back applies the same width rule as showing it, so what is accepted can
    // also be displayed. \"1234.56\" has few enough digits for \"n6.2\", yet its grouped form
    // takes eight characters and is refused.
    if (format(value, 0).front() == '#') {
        return result;  // wider than the field
    }
    result.accepted = true;
    result.number = value;
    return result;
}

}  // namespace rt
