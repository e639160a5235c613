#include "platform/runtime/picture.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <cstdint>
#include <vector>

#include "platform/runtime/standard_date.h"

namespace rt {
namespace {

constexpr int kMaxNumberWidth = 40;
constexpr int kMaxTextWidth = 4096;
// Digits a typed number may carry at the picture's places; keeps it far inside 128 bits.
constexpr int kMaxTypedDigits = 32;

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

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

// ---- UTF-8 -------------------------------------------------------------------------------

// Length of the well-formed character at text[i], 0 when it is not well formed.
std::size_t utf8CharLength(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t n;
    char32_t min;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8CharLength(text, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// The first `chars` characters; a malformed byte counts as one character of its own.
std::string_view firstChars(std::string_view text, int chars) {
    std::size_t i = 0;
    for (int c = 0; c < chars && i < text.size(); ++c) {
        const std::size_t n = utf8CharLength(text, i);
        i += n == 0 ? 1 : n;
    }
    return text.substr(0, i);
}

int charCount(const QString& s) {
    return static_cast<int>(s.toUcs4().size());
}

// ---- numbers -----------------------------------------------------------------------------

std::string digitsOf(Int128 v) {
    if (v < 0) {
        v = -v;
    }
    std::string digits;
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
    if (s.empty()) {
        return true;
    }
    const bool grouped = s.find(',') != std::string_view::npos;
    std::size_t groupLen = 0;
    bool firstGroup = true;
    for (char c : s) {
        if (c == ',') {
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

// ---- regional dates and times -------------------------------------------------------------

// Two-digit years fall in the 100 years from 80 before this year to 19 after it.
int windowStartYear() {
    const StandardDate today = Today();
    const int y = static_cast<int>(CivilFromDate(today).year());
    return (y >= 1 && y <= 9999 ? y : 2000) - 80;
}

int yearFromTwoDigits(int yy) {
    const int start = windowStartYear();
    int offset = (yy - start) % 100;
    if (offset < 0) {
        offset += 100;
    }
    return start + offset;
}

// The format with every two-letter year run widened to four, quoted text left alone.
QString withFourDigitYear(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == u'y') {
            qsizetype run = 0;
            while (i + run < format.size() && format[i + run] == u'y') {
                ++run;
            }
            out += run == 2 ? QStringLiteral("yyyy") : QString(run, u'y');
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Order of day, month and year in a date format, by their first pattern letters.
struct FieldOrder {
    std::array<char, 3> fields{'M', 'd', 'y'};
};

FieldOrder orderOf(const QString& format) {
    FieldOrder order;
    std::vector<char> seen;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            continue;
        }
        char f = 0;
        if (c == u'd') {
            // "ddd" and longer are weekday names, not the day
            qsizetype run = 0;
            while (i + run < format.size() && format[i + run] == u'd') {
                ++run;
            }
            if (run <= 2) {
                f = 'd';
            }
            i += run - 1;
        } else if (c == u'M' || c == u'L') {
            f = 'M';
        } else if (c == u'y') {
            f = 'y';
        }
        if (f != 0 && std::find(seen.begin(), seen.end(), f) == seen.end()) {
            seen.push_back(f);
        }
    }
    if (seen.size() == 3) {
        std::copy(seen.begin(), seen.end(), order.fields.begin());
    }
    return order;
}

// Letters of the format's quoted text ("'г'."), which a typed value may repeat.
std::vector<QString> literalWords(const QString& format) {
    std::vector<QString> words;
    QString current;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (quoted && c.isLetter()) {
            current += c.toCaseFolded();
            continue;
        }
        if (!current.isEmpty()) {
            words.push_back(current);
            current.clear();
        }
    }
    if (!current.isEmpty()) {
        words.push_back(current);
    }
    return words;
}

constexpr std::u32string_view kDateSeparators = U"/.-,";
constexpr std::u32string_view kTimeSeparators = U":.,";

bool isSeparator(char32_t c, std::u32string_view separators, const QString& format) {
    if (separators.find(c) != std::u32string_view::npos) {
        return true;
    }
    if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Format) {
        return true;  // narrow no-break spaces, direction marks of the regional formats
    }
    // Punctuation that the regional format itself writes.
    return !QChar::isLetterOrNumber(c) && c != U'\'' && format.contains(QString::fromUcs4(&c, 1));
}

struct Token {
    bool number = false;
    std::string digits;  // ASCII digits of a number
    QString word;        // case-folded letters of a word
};

// Splits typed text into numbers (any script's decimal digits) and words; false on a character
// that is neither nor an allowed separator.
bool tokenize(const QString& text, std::u32string_view separators, const QString& format,
              std::vector<Token>& tokens) {
    Token current;
    bool open = false;
    auto close = [&] {
        if (open) {
            tokens.push_back(current);
            current = Token{};
            open = false;
        }
    };
    for (char32_t c : text.toUcs4()) {
        if (QChar::isDigit(c)) {
            if (open && !current.number) {
                close();
            }
            current.number = true;
            current.digits.push_back(static_cast<char>('0' + QChar::digitValue(c)));
            open = true;
        } else if (QChar::isLetter(c) || QChar::isMark(c)) {
            if (open && current.number) {
                close();
            }
            current.word += QString::fromUcs4(&c, 1).toCaseFolded();
            open = true;
        } else if (isSeparator(c, separators, format)) {
            close();
        } else {
            return false;
        }
        if (tokens.size() > 16) {
            return false;
        }
    }
    close();
    return true;
}

int monthFromWord(const QString& word, const QLocale& locale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (int m = 1; m <= 12; ++m) {
        for (const QLocale* l : {&locale, &english}) {
            for (auto type : {QLocale::LongFormat, QLocale::ShortFormat}) {
                if (word == l->monthName(m, type).toCaseFolded().remove(u'.') ||
                    word == l->standaloneMonthName(m, type).toCaseFolded().remove(u'.')) {
                    return m;
                }
            }
        }
    }
    return 0;
}

bool isLiteral(const QString& word, const std::vector<QString>& literals) {
    return std::find(literals.begin(), literals.end(), word) != literals.end();
}

std::optional<StandardDate> readShortDate(std::string_view typed) {
    if (!validUtf8(typed)) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())).trimmed();
    if (text.isEmpty()) {
        return 0;  // a blank date
    }
    const QLocale locale;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    std::vector<Token> tokens;
    if (!tokenize(text, kDateSeparators, format, tokens)) {
        return std::nullopt;
    }
    const FieldOrder order = orderOf(format);
    const std::vector<QString> literals = literalWords(format);
    int day = 0, month = 0, year = 0;
    std::size_t field = 0;
    for (const Token& t : tokens) {
        if (!t.number && isLiteral(t.word, literals)) {
            continue;
        }
        if (field >= 3) {
            return std::nullopt;
        }
        const char f = order.fields[field++];
        int v = 0;
        if (!t.number) {
            if (f != 'M' || (v = monthFromWord(t.word, locale)) == 0) {
                return std::nullopt;
            }
            month = v;
            continue;
        }
        if (!parseInt(t.digits, v)) {
            return std::nullopt;
        }
        const std::size_t n = t.digits.size();
        if (f == 'd') {
            if (n > 2) {
                return std::nullopt;
            }
            day = v;
        } else if (f == 'M') {
            if (n > 2) {
                return std::nullopt;
            }
            month = v;
        } else if (n == 2) {
            year = yearFromTwoDigits(v);
        } else if (n == 4 && v >= 1) {
            year = v;
        } else {
            return std::nullopt;
        }
    }
    if (field != 3) {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    if (month < 1 || day < 1 || !ymd.ok()) {
        return std::nullopt;  // 31/02 is no date
    }
    return DateFromCivil(ymd);
}

// Removes an AM or PM marker (the locale's or the English one, any case) from `text`; 0 none,
// 1 AM, 2 PM.
int takeMeridiem(QString& text, const QLocale& locale) {
    struct Marker {
        QString text;
        int kind;
    };
    std::vector<Marker> markers;
    for (const QString& am : {locale.amText(), QStringLiteral("a.m."), QStringLiteral("am")}) {
        markers.push_back({am, 1});
    }
    for (const QString& pm : {locale.pmText(), QStringLiteral("p.m."), QStringLiteral("pm")}) {
        markers.push_back({pm, 2});
    }
    // The longer marker first, so "a.m." is not read as a stray "m".
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.text.size() > b.text.size(); });
    for (const Marker& m : markers) {
        if (m.text.isEmpty()) {
            continue;
        }
        const qsizetype at = text.indexOf(m.text, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            text.remove(at, m.text.size());
            return m.kind;
        }
    }
    return 0;
}

std::optional<StandardTime> readTime(std::string_view typed) {
    if (!validUtf8(typed)) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())).trimmed();
    if (text.isEmpty()) {
        return 0;  // a blank time
    }
    const QLocale locale;
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const int meridiem = takeMeridiem(text, locale);
    std::vector<Token> tokens;
    if (!tokenize(text, kTimeSeparators, format, tokens)) {
        return std::nullopt;
    }
    const std::vector<QString> literals = literalWords(format);
    std::vector<std::string> parts;
    for (const Token& t : tokens) {
        if (!t.number) {
            if (!isLiteral(t.word, literals)) {
                return std::nullopt;
            }
            continue;
        }
        parts.push_back(t.digits);
    }
    // h[:mm[:ss[.hh]]]; the hour alone only with AM or PM
    if (parts.empty() || parts.size() > 4 || (parts.size() == 1 && meridiem == 0)) {
        return std::nullopt;
    }
    int v[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t n = parts[i].size();
        if (n == 0 || n > 2 || (i == 1 || i == 2 ? n != 2 : false) || !parseInt(parts[i], v[i])) {
            return std::nullopt;
        }
    }
    if (parts.size() == 4 && parts[3].size() == 1) {
        v[3] *= 10;  // ".5" is five tenths
    }
    int hour = v[0];
    if (meridiem != 0) {
        if (hour < 1 || hour > 12) {
            return std::nullopt;
        }
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    const StandardTime t = TimeFromParts(hour, v[1], v[2], v[3]);
    if (t == 0) {
        return std::nullopt;
    }
    return t;
}

bool isValidTime(std::int64_t t) {
    return t >= 1 && t <= kHundredthsPerDay;
}

// A date or time value as an integer, nullopt beyond 32 bits.
std::optional<std::int32_t> asInt32(const Decimal& value) {
    const Int128 whole = value.IntegerPart().Scaled();
    if (whole < INT32_MIN || whole > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

std::optional<QDate> qdateOf(StandardDate date) {
    const auto ymd = CivilFromDate(date);
    const int y = static_cast<int>(ymd.year());
    if (y < 1 || y > 9999) {
        return std::nullopt;  // beyond four year digits
    }
    return QDate(y, static_cast<int>(static_cast<unsigned>(ymd.month())),
                 static_cast<int>(static_cast<unsigned>(ymd.day())));
}

std::optional<StandardDate> readLongDate(std::string_view typed) {
    // "October 31, 2011": English month, day, year of four digits
    std::vector<Token> tokens;
    if (!validUtf8(typed) ||
        !tokenize(QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())), U",", QString(), tokens)) {
        return std::nullopt;
    }
    if (tokens.empty()) {
        return 0;
    }
    int month = 0, day = 0, year = 0;
    if (tokens.size() != 3 || tokens[0].number || !tokens[1].number || !tokens[2].number ||
        tokens[1].digits.size() > 2 || tokens[2].digits.size() != 4 || !parseInt(tokens[1].digits, day) ||
        !parseInt(tokens[2].digits, year) || year < 1) {
        return std::nullopt;
    }
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    month = monthFromWord(tokens[0].word, english);
    const std::chrono::year_month_day ymd{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    if (month == 0 || day < 1 || !ymd.ok()) {
        return std::nullopt;
    }
    return DateFromCivil(ymd);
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
    p.m_source = std::string(picture);
    if (picture.empty()) {
        return std::nullopt;
    }
    const char head = picture.front();
    std::string_view rest = picture.substr(1);
    if (picture == "d17") {
        p.m_kind = PictureKind::Date;
        p.m_variant = 17;
        const QLocale locale;
        // Wide enough for a four-digit year and two-digit day and month.
        const QString sample = locale.toString(QDate(2000, 12, 28),
                                               withFourDigitYear(locale.dateFormat(QLocale::ShortFormat)));
        p.m_width = std::max(10, charCount(sample));
        return p;
    }
    if (picture == "t7") {
        p.m_kind = PictureKind::Time;
        p.m_variant = 7;
        const QLocale locale;
        p.m_width = std::max({5, charCount(locale.toString(QTime(12, 59, 59), QLocale::ShortFormat)),
                              charCount(locale.toString(QTime(23, 59, 59), QLocale::ShortFormat))});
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
        if (!parseInt(rest.substr(0, dot), width) ||
            (dot != std::string_view::npos && !parseInt(rest.substr(dot + 1), places))) {
            return std::nullopt;
        }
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

std::string Picture::Format(const Decimal& value) const {
    switch (m_kind) {
    case PictureKind::Number: {
        const Decimal v = value.WithPlaces(m_places);
        if (v.IsNegative() && !m_signed) {
            return hashes(m_width);
        }
        const std::string all = digitsOf(v.Scaled());
        std::string whole = all.size() > static_cast<std::size_t>(m_places)
                                ? all.substr(0, all.size() - static_cast<std::size_t>(m_places))
                                : "0";
        std::string fraction = all.size() > static_cast<std::size_t>(m_places)
                                   ? all.substr(all.size() - static_cast<std::size_t>(m_places))
                                   : std::string(static_cast<std::size_t>(m_places) - all.size(), '0') + all;
        std::string text = v.IsNegative() ? "-" : "";
        text += m_grouped ? groupThrees(whole) : whole;
        if (m_places > 0) {
            text += "." + fraction;
        }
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
        if (date && *date == 0) {
            return "";
        }
        const auto qdate = date ? qdateOf(*date) : std::nullopt;
        if (!qdate) {
            return hashes(m_width);
        }
        if (m_kind == PictureKind::LongDate) {
            return std::string(kMonthNames[static_cast<std::size_t>(qdate->month() - 1)]) + " " +
                   std::to_string(qdate->day()) + ", " +
                   QString::number(qdate->year()).rightJustified(4, u'0').toStdString();
        }
        const QLocale locale;
        QString format = locale.dateFormat(QLocale::ShortFormat);
        const int start = windowStartYear();
        if (qdate->year() < start || qdate->year() >= start + 100) {
            // Two year digits would read back as another century.
            format = withFourDigitYear(format);
        }
        return locale.toString(*qdate, format).toStdString();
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
        const TimeOfDay t = PartsFromTime(*time);
        if (m_kind == PictureKind::ClockTime) {
            const int h12 = t.hours % 12 == 0 ? 12 : t.hours % 12;
            const char* mm = t.minutes < 10 ? "0" : "";
            return std::to_string(h12) + ":" + mm + std::to_string(t.minutes) + (t.hours < 12 ? "AM" : "PM");
        }
        const QTime qtime(t.hours, t.minutes, t.seconds, t.hundredths * 10);
        return QLocale().toString(qtime, QLocale::ShortFormat).toStdString();
    }
    }
    return "";
}

std::string Picture::FormatText(std::string_view text) const {
    if (m_kind == PictureKind::Text) {
        return std::string(firstChars(text, m_width));
    }
    return std::string(text);
}

ReadResult Picture::Read(std::string_view typed) const {
    ReadResult result;
    auto acceptNumber = [&result](std::optional<std::int32_t> v) {
        if (v) {
            result.accepted = true;
            result.number = Decimal::FromInt(*v);
        }
        return result;
    };
    switch (m_kind) {
    case PictureKind::Text:
        if (!validUtf8(typed)) {
            return result;  // never store half a character
        }
        result.accepted = true;
        result.text = std::string(firstChars(typed, m_width));
        return result;
    case PictureKind::Date:
        return acceptNumber(readShortDate(typed));
    case PictureKind::LongDate:
        return acceptNumber(readLongDate(typed));
    case PictureKind::Time:
    case PictureKind::ClockTime:
        return acceptNumber(readTime(typed));
    case PictureKind::Number:
        break;
    }

    std::string_view s = trimBlanks(typed);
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
    if (digits.empty() || integerCount > m_width || fractionDigits > Decimal::kMaxPlaces ||
        integerCount + std::max(fractionDigits, m_places) > kMaxTypedDigits) {
        return result;
    }
    Int128 scaled = 0;
    for (char c : digits) {
        scaled = scaled * 10 + (c - '0');
    }
    const Decimal value = Decimal::FromScaled(negative ? -scaled : scaled, fractionDigits).WithPlaces(m_places);
    if (Format(value).front() == '#') {
        return result;  // wider than the field
    }
    result.accepted = true;
    result.number = value;
    return result;
}

}  // namespace rt
