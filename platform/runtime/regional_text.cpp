#include "platform/runtime/regional_text.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

#include "platform/runtime/translation.h"

namespace rt::regional {
namespace {

// The language the user reads (the first of the desktop's languages, LANGUAGE before LANG),
// whose names of the months and days the long date and the status bar show: every language has
// them, not only those of the catalogues.
QLocale namesLocale() {
    const QStringList languages = QLocale().uiLanguages();
    return languages.isEmpty() ? QLocale() : QLocale(languages.constFirst());
}

// Parses a run of ASCII digits; false for none, for junk or for a value beyond int.
bool parseInt(std::string_view s, int& out) {
    if (s.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Counts code points, not QChars: a character outside the basic plane takes two QChars but one
// place.
int charCount(const QString& s) {
    return static_cast<int>(s.toUcs4().size());
}

// The typed UTF-8 as a QString; nullopt when malformed (the decoder's replacement character is
// no part of any date or time either).
std::optional<QString> decode(std::string_view typed) {
    QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
    if (text.contains(QChar::ReplacementCharacter)) {
        return std::nullopt;
    }
    return text;
}

// The short date's format: the locale's own, but the C locale's as the C library writes it
// (month, day, two-digit year), where Qt's would put the day first.
QString shortDateFormat(const QLocale& locale) {
    if (locale.language() == QLocale::C) {
        return QStringLiteral("MM/dd/yy");
    }
    return locale.dateFormat(QLocale::ShortFormat);
}

// Two-digit years fall in the 100 years from 80 before this year to 19 after it.
int windowStartYear(StandardDate today) {
    const int y = static_cast<int>(CivilFromDate(today).year());
    return (y >= 1 && y <= 9999 ? y : 2000) - 80;
}

int yearFromTwoDigits(int yy, StandardDate today) {
    const int start = windowStartYear(today);
    // Finds the one year in the window that ends in these two digits. With a start of 1944, 43
    // gives -1901 % 100 = -1, corrected to 99, so 2043; 44 gives offset 0, so 1944. The correction
    // is needed because % keeps the sign of the left operand.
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
        // A doubled quote, which stands for a literal one, flips the state twice and so leaves it
        // as it was.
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
            // Only a run of exactly two is widened: "d/M/yy" becomes "d/M/yyyy", while "yyyy"
            // passes through unchanged.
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

// Reads "dd.MM.yyyy" as day, month, year. Repeated letters count once, and quoted text is skipped
// so that its letters are not taken for fields.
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
            // Steps to the last letter of the run; the loop's own increment then moves past it.
            // Otherwise the tail of a weekday's "dddd" would be seen as a day.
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
    // A format that lacks one of the three fields gives no usable order, so month, day, year
    // stays.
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
// A separator does not say which part follows; position alone does. "14.30" therefore reads as
// 14:30, not as seconds and hundredths.
constexpr std::u32string_view kTimeSeparators = U":.,";

// The apostrophe is left out of the format's own punctuation because in a format string it marks
// quoted text and is not part of what is shown.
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

// One run of digits or of letters; `number` tells which of the two strings is filled. Digits stay
// text because the readers judge their count: "24" and "2024" are different kinds of year, and
// "024" is none.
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
            // A change between digits and letters ends a token without any separator, so
            // "5Mar2024" gives 5, "mar" and 2024.
            if (open && !current.number) {
                close();
            }
            current.number = true;
            current.digits.push_back(static_cast<char>('0' + QChar::digitValue(c)));
            open = true;
        } else if (QChar::isLetter(c) || QChar::isMark(c)) {
            // Combining marks belong to the word, or an accented month name typed in decomposed
            // form would be refused.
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
        // Gives up once more than 16 tokens are finished. No date or time needs that many, so a
        // long pasted text is dropped early.
        if (tokens.size() > 16) {
            return false;
        }
    }
    close();
    return true;
}

// Returns the month from 1 to 12 for a full or short name in the given locale or in English, 0 for
// none. Standalone names are tried too, since some languages inflect the month inside a date. The
// word must match in full. Dots are taken off the names because a typed dot is a separator and
// never reaches the word.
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

// Year, month and day with hyphens and a four-digit year first, as ISO 8601 writes them: no
// locale's order begins with a four-digit day or month, so it is read so everywhere.
bool isoOrder(const std::vector<Token>& tokens, const QString& text) {
    return tokens.size() == 3 && tokens[0].number && tokens[0].digits.size() == 4 &&
           tokens[1].number && tokens[2].number && text.count(u'-') == 2;
}

void tell(std::string* why, std::string text) {
    if (why != nullptr) {
        *why = std::move(text);
    }
}

}  // namespace

std::optional<StandardDate> ReadShortDate(std::string_view typed, StandardDate today,
                                          std::string* why) {
    const std::optional<QString> decoded = decode(typed);
    if (!decoded) {
        return std::nullopt;
    }
    const QString text = decoded->trimmed();
    if (text.isEmpty()) {
        return 0;  // a blank date
    }
    const QLocale locale;
    const QString format = shortDateFormat(locale);
    std::vector<Token> tokens;
    if (!tokenize(text, kDateSeparators, format, tokens)) {
        return std::nullopt;
    }
    FieldOrder order = orderOf(format);
    const std::vector<QString> literals = literalWords(format);
    if (isoOrder(tokens, text)) {
        order.fields = {'y', 'M', 'd'};
    }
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
            year = yearFromTwoDigits(v, today);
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
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    if (!ymd.ok()) {
        // 31/02 is no date; the hint's form would not say why.
        tell(why,
             FillIn(Translate(kPlatformTexts, SUITE_TEXT("Platform", "%1 has no %2 %3")),
                    {std::to_string(year), std::to_string(day),
                     namesLocale().standaloneMonthName(month, QLocale::LongFormat).toStdString()}));
        return std::nullopt;
    }
    const StandardDate date = DateFromCivil(ymd);
    if (date == 0) {
        tell(why,
             FillIn(Translate(kPlatformTexts, SUITE_TEXT("Platform",
                                                         "%1 is day 0, which stands for no date: "
                                                         "leave the field empty for none")),
                    {decoded->trimmed().toStdString()}));
        return std::nullopt;
    }
    return date;
}

namespace {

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
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) {
        return a.text.size() > b.text.size();
    });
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

}  // namespace

// Takes "14:30", "2:30 PM" or "14:30:05.25". The marker is taken off first, the rest must be
// numbers or words of the regional format, and the numbers fill hour, minute, second and
// hundredths in that order.
std::optional<StandardTime> ReadTime(std::string_view typed) {
    const std::optional<QString> decoded = decode(typed);
    if (!decoded) {
        return std::nullopt;
    }
    QString text = decoded->trimmed();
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
    // Parts not typed stay 0, so "14:30" means no seconds and no hundredths.
    int v[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t n = parts[i].size();
        // The hour and the hundredths may have one digit or two, minutes and seconds need exactly
        // two. "9:05" is read, "9:5" is refused as unclear.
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
        // The remainder turns 12 into 0 before the afternoon's 12 is added: 12 AM is hour 0, 12 PM
        // is 12 and 2 PM is 14. The check above keeps "14:30 PM" from getting here.
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    const StandardTime t = TimeFromParts(hour, v[1], v[2], v[3]);
    // 0 is kept for the blank time, so a typed time that comes out as 0 is refused and not passed
    // off as blank.
    if (t == 0) {
        return std::nullopt;
    }
    return t;
}

namespace {

// Both date writers pass through here. The limits match the readers, which take a four-digit year
// from 1 to 9999, so no date is written that they would have to refuse for its year.
std::optional<QDate> qdateOf(StandardDate date) {
    const auto ymd = CivilFromDate(date);
    const int y = static_cast<int>(ymd.year());
    if (y < 1 || y > 9999) {
        return std::nullopt;  // beyond four year digits
    }
    return QDate(y, static_cast<int>(static_cast<unsigned>(ymd.month())),
                 static_cast<int>(static_cast<unsigned>(ymd.day())));
}

}  // namespace

std::optional<StandardDate> ReadLongDate(std::string_view typed) {
    // "October 31, 2011": English month, day, year of four digits
    std::vector<Token> tokens;
    const std::optional<QString> decoded = decode(typed);
    if (!decoded || !tokenize(*decoded, U",", QString(), tokens)) {
        return std::nullopt;
    }
    if (tokens.empty()) {
        return 0;
    }
    int month = 0, day = 0, year = 0;
    if (tokens.size() != 3 || tokens[0].number || !tokens[1].number || !tokens[2].number ||
        tokens[1].digits.size() > 2 || tokens[2].digits.size() != 4 ||
        !parseInt(tokens[1].digits, day) || !parseInt(tokens[2].digits, year) || year < 1) {
        return std::nullopt;
    }
    // The name as shown, or the English one.
    month = monthFromWord(tokens[0].word, namesLocale());
    const std::chrono::year_month_day ymd{std::chrono::year{year},
                                          std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    if (month == 0 || day < 1 || !ymd.ok()) {
        return std::nullopt;
    }
    return DateFromCivil(ymd);
}

int ShortDateWidth() {
    const QLocale locale;
    // Two-digit day and month and a four-digit year.
    const QString sample =
        locale.toString(QDate(2000, 12, 28), withFourDigitYear(shortDateFormat(locale)));
    return std::max(10, charCount(sample));
}

// Both samples have two-digit hours on a 12-hour clock as well, where 23:59 turns into 11:59 with
// its marker. The least width, 5, holds a plain hh:mm.
int ShortTimeWidth() {
    const QLocale locale;
    return std::max({5, charCount(locale.toString(QTime(12, 59, 59), QLocale::ShortFormat)),
                     charCount(locale.toString(QTime(23, 59, 59), QLocale::ShortFormat))});
}

std::optional<std::string> FormatShortDate(StandardDate date, StandardDate today) {
    const std::optional<QDate> qdate = qdateOf(date);
    if (!qdate) {
        return std::nullopt;
    }
    const QLocale locale;
    QString format = shortDateFormat(locale);
    const int start = windowStartYear(today);
    if (qdate->year() < start || qdate->year() >= start + 100) {
        // Two year digits would read back as another century.
        format = withFourDigitYear(format);
    }
    return locale.toString(*qdate, format).toStdString();
}

std::optional<std::string> FormatLongDate(StandardDate date) {
    const std::optional<QDate> qdate = qdateOf(date);
    if (!qdate) {
        return std::nullopt;
    }
    const auto shown = [&](const QLocale& names) {
        return names.standaloneMonthName(qdate->month(), QLocale::LongFormat).toStdString() + " " +
               std::to_string(qdate->day()) + ", " +
               QString::number(qdate->year()).rightJustified(4, u'0').toStdString();
    };
    // A name that does not read back as one word (Korean "10월" holds digits) would make a
    // value the field then refuses: the English name is shown there.
    const std::string own = shown(namesLocale());
    if (ReadLongDate(own) == std::optional<StandardDate>(date)) {
        return own;
    }
    return shown(QLocale(QLocale::English, QLocale::UnitedStates));
}

std::string FormatShortTime(StandardTime time) {
    const TimeOfDay t = PartsFromTime(time);
    return QLocale()
        .toString(QTime(t.hours, t.minutes, t.seconds, t.hundredths * 10), QLocale::ShortFormat)
        .toStdString();
}

std::string WeekdayName(int weekday) {
    // Qt counts from Monday, 1, to Sunday, 7.
    const int day = ((weekday % 7) + 7) % 7;
    return namesLocale().standaloneDayName(day == 0 ? 7 : day, QLocale::LongFormat).toStdString();
}

std::string FormatClockTime(StandardTime time) {
    const TimeOfDay t = PartsFromTime(time);
    const int h12 = t.hours % 12 == 0 ? 12 : t.hours % 12;
    const char* pad = t.minutes < 10 ? "0" : "";
    return std::to_string(h12) + ":" + pad + std::to_string(t.minutes) +
           (t.hours < 12 ? "AM" : "PM");
}

std::string ShortDateHint(StandardDate today) {
    const FieldOrder order = orderOf(shortDateFormat(QLocale()));
    auto name = [](char field) {
        return Translate(kPlatformTexts, field == 'd'   ? SUITE_TEXT("Platform", "day")
                                         : field == 'M' ? SUITE_TEXT("Platform", "month")
                                                        : SUITE_TEXT("Platform", "year"));
    };
    const std::string first = name(order.fields[0]), second = name(order.fields[1]),
                      third = name(order.fields[2]);
    if (const std::optional<std::string> example = FormatShortDate(today, today)) {
        return FillIn(
            Translate(kPlatformTexts,
                      SUITE_TEXT("Platform", "Expected: a date such as %1 (%2, %3 and %4)")),
            {*example, first, second, third});
    }
    return FillIn(
        Translate(kPlatformTexts, SUITE_TEXT("Platform", "Expected: a date (%1, %2 and %3)")),
        {first, second, third});
}

std::string ShortTimeHint() {
    // The regional form first, then the other clock; both read back alike.
    const std::string regional = FormatShortTime(TimeFromParts(14, 30, 0, 0));
    const std::string other = regional.find("14") != std::string::npos ? "2:30 PM" : "14:30";
    return FillIn(
        Translate(kPlatformTexts, SUITE_TEXT("Platform",
                                             "Expected: a time such as %1 or %2; seconds and "
                                             "hundredths may follow, as in 14:30:05.25")),
        {regional, other});
}

}  // namespace rt::regional
