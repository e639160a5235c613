/*
 * Checks pictures from parsing through formatting and back, mostly by tables of cases that each
 * name the picture, the value and the exact text expected. Much of it is a round trip: what Format
 * shows is handed to Read, which must give the same value again. Calls that need a clock get the
 * fixed kToday, so two-digit years and hints do not depend on the day the tests run. Tests that
 * depend on regional forms use the RegionalTest fixture and call Use first, because the default
 * locale is shared by the whole process.
 */
#include "platform/runtime/picture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <span>
#include <thread>
#include <vector>

#include "platform/runtime/regional_text.h"
#include "platform/runtime/standard_date.h"
#include "platform/runtime/testing/locale_rollback.h"

namespace rt {
namespace {

using namespace std::chrono;

// Dates count days with 29 December 1800 as day 1, so 1 January 1801 is day 4 and this date lies
// 76,817 days after day 1.
constexpr StandardDate kApril24 = 76'818;  // 24 April 2011

// EXPECT_TRUE records a failure but does not stop the test, so an unknown source falls back to S1
// instead of dereferencing an empty optional.
Picture picture(std::string_view source) {
    std::optional<Picture> p = Picture::Parse(source);
    EXPECT_TRUE(p.has_value()) << source;
    return p ? *p : *Picture::Parse("S1");
}

// The value is v divided by ten to the power of places: scaled(7'681'850'000'011, 8) is
// 76818.50000011.
Decimal scaled(Int128 v, int places) {
    return Decimal::FromScaled(v, places);
}

// "Today" of every picture here: 21 December 2026, at noon.
const FixedClock kToday{DateFromCivil(year{2026} / December / 21), 4'320'001};

// What a date or time picture reads each typed text as, and the texts it refuses.
struct Typed {
    const char* typed;
    // Days for a date; for a time, hundredths of a second since midnight plus 1, so that midnight
    // (1) differs from blank (0). Noon is 12 * 360,000 + 1 = 4,320,001, and 23:59:59.99 is
    // 8,640,000.
    std::int32_t number;
};
// Accepted texts must also give the exact number, while for refused ones only the refusal counts;
// tests that care about the reason look at `why` themselves. Each failure prints the typed text,
// since the loop alone would not tell which row broke.
void expectReads(const Picture& p, std::span<const Typed> good,
                 std::initializer_list<const char*> bad) {
    for (const Typed& c : good) {
        const ReadResult r = p.Read(c.typed, kToday);
        EXPECT_TRUE(r.accepted) << c.typed;
        EXPECT_EQ(r.number, Decimal::FromInt(c.number)) << c.typed;
    }
    for (const char* typed : bad) {
        EXPECT_FALSE(p.Read(typed, kToday).accepted) << typed;
    }
}

// Sets the default locale, and puts it back.
class RegionalTest : public ::testing::Test {
protected:
    static void Use(const char* name) { rt::testing::LocaleRollback::Use(name); }

private:
    // Held as a member because googletest builds a fresh fixture for each test and destroys it
    // afterwards, so the rollback does not depend on how the test body ends.
    rt::testing::LocaleRollback m_locale;
};

TEST(Picture, ParsesTheSuitesPicturesOnly) {
    struct Case {
        const char* source;
        PictureKind kind;
        int width, places;
        bool grouped;
    };
    // The widths of the last two rows come from their longest English texts: "September 30, 2011"
    // has 18 characters and "12:00AM" has 7. A picture may also come wrapped in '@' signs, which
    // do not count towards its width.
    const Case known[] = {
        {"n-27.0", PictureKind::Number, 27, 0, true},
        {"n-20.0", PictureKind::Number, 20, 0, true},
        {"n-14", PictureKind::Number, 14, 0, true},
        {"n-_19.7", PictureKind::Number, 19, 7, false},
        {"S10", PictureKind::Text, 10, 0, false},
        {"S30", PictureKind::Text, 30, 0, false},
        {"S1", PictureKind::Text, 1, 0, false},
        {"@S10@", PictureKind::Text, 10, 0, false},
        {"D4", PictureKind::LongDate, 18, 0, false},
        {"T3", PictureKind::ClockTime, 7, 0, false},
    };
    for (const Case& c : known) {
        const Picture p = picture(c.source);
        EXPECT_EQ(p.Kind(), c.kind) << c.source;
        EXPECT_EQ(p.Width(), c.width) << c.source;
        EXPECT_EQ(p.Places(), c.places) << c.source;
        EXPECT_EQ(p.Grouped(), c.grouped) << c.source;
    }
    // Only the kind is checked here; later tests ask these two pictures for their Width() instead
    // of expecting a fixed number.
    EXPECT_EQ(picture("d17").Kind(), PictureKind::Date);
    EXPECT_EQ(picture("t7").Kind(), PictureKind::Time);
    // Texts of prompts and buttons pass through the same parser and must not become pictures.
    for (const char* other :
         {"", "Test Date:", "&Close", "Seconds Component:", "S", "S0", "Sx", "n-", "n-14.",
          "n-14.x", "n-2.5", "n-99", "d", "d18", "t", "D", "T3x", "@"}) {
        // Several of these are near misses: a width of zero, a point with no digits after it, more
        // places than the width can hold ("n-2.5"), a date number that is not known ("d18") and a
        // valid picture with a letter after it ("T3x").
        EXPECT_FALSE(Picture::Parse(other).has_value()) << other;
    }
}

TEST(Picture, FormatsNumbers) {
    struct Case {
        const char* picture;
        Decimal value;
        std::string shown;
    };
    // Built from two parts because a 21-digit literal does not fit a 64-bit integer:
    // 123,456,789,012,345 times a million, plus 678,901.
    const Decimal rbn21 =
        Decimal::FromScaled(static_cast<Int128>(123'456'789'012'345) * 1'000'000 + 678'901, 0);
    // The n-14 rows probe the edge of the field: "-2,147,483,648" takes exactly 14 characters,
    // while 100,000,000,000,000 would take 19 and becomes hash signs. In the n-_19.7 rows a last
    // digit of 5 rounds up and 1 or 2 rounds down, and 9999999.99999999 carries all the way to
    // 10000000.0000000.
    const Case cases[] = {
        // 21 digits and 6 commas fill the field exactly; with a sign they no longer fit
        {"n-27.0", rbn21, "123,456,789,012,345,678,901"},
        {"n-27.0", -rbn21, std::string(27, '#')},
        {"n-27.0", Decimal::FromInt(663'707'520'001), std::string(12, ' ') + "663,707,520,001"},
        {"n-20.0", Decimal::FromInt(-2'012'410'879), std::string(6, ' ') + "-2,012,410,879"},
        {"n-14", Decimal::FromInt(INT32_MIN), "-2,147,483,648"},
        {"n-14", Decimal::FromInt(INT32_MAX), " 2,147,483,647"},
        {"n-14", Decimal::FromInt(0), std::string(13, ' ') + "0"},
        {"n-14", Decimal::FromInt(-232), std::string(10, ' ') + "-232"},
        {"n-14", Decimal::FromInt(100'000'000'000'000), std::string(14, '#')},
        // an 8-place Star Date shows 7 decimals, the 8th rounded off by the suite's rule
        {"n-_19.7", scaled(7'681'850'000'011, 8), std::string(6, ' ') + "76818.5000001"},
        {"n-_19.7", scaled(7'681'850'000'015, 8), std::string(6, ' ') + "76818.5000002"},
        {"n-_19.7", scaled(7'681'850'000'012, 8), std::string(6, ' ') + "76818.5000001"},
        {"n-_19.7", scaled(-99'999'988, 8), std::string(9, ' ') + "-0.9999999"},
        {"n-_19.7", scaled(-1, 8), std::string(10, ' ') + "0.0000000"},  // never "-0"
        {"n-_19.7", scaled(999'999'999'999'999, 8), std::string(3, ' ') + "10000000.0000000"},
        {"n-_19.7", Decimal::FromInt(1'234'567), std::string(4, ' ') + "1234567.0000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.picture << " " << c.value.ToString());
        const std::string shown = picture(c.picture).Format(c.value, kToday);
        EXPECT_EQ(shown, c.shown);
        // Bytes can stand for characters here because digits, commas, signs, blanks and '#' are
        // all ASCII.
        EXPECT_EQ(static_cast<int>(shown.size()), picture(c.picture).Width());
    }
}

TEST(Picture, WidestTextsAreTheLongestValuesEachSignShows) {
    struct Case {
        const char* picture;
        std::vector<std::string> widest;
    };
    // The sign costs a character: 21 digits and 6 commas fill n-27.0, so a negative value keeps 20
    // digits. In n-20.0, 15 digits and 4 commas take 19 characters, and a 16th digit would bring a
    // fifth comma and need 21, so the positive text keeps a leading blank. n-_19.7 spends 8
    // characters on the point and places, leaving 11 whole digits, or 10 after a minus. Without
    // the '-' in the picture (n14) there is no negative text.
    const Case cases[] = {
        {"n-27.0", {"999,999,999,999,999,999,999", "-99,999,999,999,999,999,999"}},
        {"n-20.0", {" 999,999,999,999,999", "-999,999,999,999,999"}},
        {"n-14", {"99,999,999,999", "-9,999,999,999"}},
        {"n-_19.7", {"99999999999.9999999", "-9999999999.9999999"}},
        {"n14", {"99,999,999,999"}},
        {"S10", {"9999999999"}},
        {"d17", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(rt::Picture::Parse(c.picture)->WidestTexts(), c.widest);
    }
}

TEST(Picture, ReadsNumbersBackAndRefusesJunk) {
    const Picture n14 = picture("n-14");
    struct Good {
        const char* typed;
        std::int64_t value;
    };
    // Commas may be left out, and blanks around the number are ignored. "-0" must equal plain 0.
    for (const Good& g :
         {Good{"  2,147,483,647", INT32_MAX}, Good{"-2,147,483,648", INT32_MIN}, Good{"1234", 1234},
          Good{"1,234", 1234}, Good{" 0 ", 0}, Good{"", 0}, Good{"-0", 0}, Good{"999", 999}}) {
        const ReadResult r = n14.Read(g.typed, kToday);
        EXPECT_TRUE(r.accepted) << g.typed;
        EXPECT_EQ(r.number, Decimal::FromInt(g.value)) << g.typed;
    }
    // Commas are optional, but once typed they must split the digits in threes. A sign must touch
    // its digits, blanks may not split a number, and the row of '#' that Format shows is not a
    // value. The last two texts have 15 digits where the field holds 11.
    for (const char* junk : {"1,23", "12,3456", ",123", "123,", "1,,234", "abc", "1-2", "--1",
                             "- 1", "+-1", "##############", "1e5", "1.5.2", "0x10", "12 34",
                             "999,999,999,999,999", "123456789012345"}) {
        EXPECT_FALSE(n14.Read(junk, kToday).accepted) << junk;
    }
    // Too many digits for the field are refused before they can overflow anything.
    EXPECT_FALSE(picture("n-27.0").Read("1234567890123456789012345678", kToday).accepted);
    EXPECT_FALSE(picture("n-_19.7").Read("99999999999999999999999999999999.5", kToday).accepted);
    const Picture star = picture("n-_19.7");
    // The expected values count ten-millionths: 768,185,000,001 of them make 76818.5000001. An
    // eighth typed decimal is rounded as Format rounds it, so Read and Format agree on the last
    // place.
    EXPECT_EQ(star.Read("   76818.5000001", kToday).number, scaled(768'185'000'001, 7));
    EXPECT_EQ(star.Read("76818.50000015", kToday).number,
              scaled(768'185'000'002, 7));  // by the rule
    EXPECT_EQ(star.Read("-0.5", kToday).number, scaled(-5'000'000, 7));
    // Whatever Format shows, Read gives back.
    for (const char* pic : {"n-27.0", "n-20.0", "n-14", "n-_19.7"}) {
        const Picture p = picture(pic);
        for (Int128 v : {Int128{0}, Int128{-1}, Int128{7'681'850'000'011}, Int128{-2'147'483'648},
                         Int128{663'711'840'001}}) {
            // The same v gives a different value for each picture: 7,681,850,000,011 stays whole
            // where there are no places and becomes 768185.0000011 with seven.
            const Decimal value = Decimal::FromScaled(v, p.Places());
            const std::string shown = p.Format(value, kToday);
            // A row of '#' cannot be read back, so those pairs are left out: 663,711,840,001 needs
            // 15 characters and does not fit n-14.
            if (shown.front() != '#') {
                const ReadResult r = p.Read(shown, kToday);
                EXPECT_TRUE(r.accepted) << pic << " " << shown;
                EXPECT_EQ(r.number, value) << pic << " " << shown;
            }
        }
    }
}

TEST(Picture, TextsAreCharactersNotBytes) {
    const Picture s10 = picture("S10");
    EXPECT_EQ(s10.FormatText("Smith"), "Smith");
    EXPECT_EQ(s10.FormatText("abcdefghijklmnop"), "abcdefghij");
    // Each accented letter takes two bytes in UTF-8, so these three characters are five bytes
    // long; a cut after three bytes would lose the last one.
    EXPECT_EQ(picture("S3").FormatText("Ñañoz"), "Ñañ");
    const ReadResult r = picture("S3").Read("日本語テキスト", kToday);
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "日本語");
    // Trailing blanks are part of the text and must survive reading.
    EXPECT_EQ(picture("S30").Read("Zoë  ", kToday).text, "Zoë  ");
    EXPECT_EQ(picture("S1").Read("", kToday).text, "");
    // Malformed UTF-8 is refused rather than stored as half a character.
    for (const char* bad : {"\xC3", "ab\xFF", "\xED\xA0\x80", "\xC0\xAF"}) {
        // A bad sequence after good letters refuses the whole text; it is not shortened to the
        // part before it.
        EXPECT_FALSE(s10.Read(bad, kToday).accepted);
    }
    // A number bound to an S picture: its digits, no grouping, never cut.
    EXPECT_EQ(s10.Format(Decimal::FromInt(1'234'567), kToday), "1234567");
    EXPECT_EQ(s10.Format(Decimal::FromInt(-42), kToday), "-42");
    // "-2147483648" has 11 characters, one more than the picture, and dropping a digit would show
    // a different number.
    EXPECT_EQ(s10.Format(Decimal::FromInt(INT32_MIN), kToday), std::string(10, '#'));
}

TEST_F(RegionalTest, ShortDatesInTheUnitedStates) {
    Use("en_US");
    const Picture d17 = picture("d17");
    EXPECT_EQ(d17.Format(Decimal::FromInt(kApril24), kToday), "4/24/11");
    EXPECT_EQ(d17.Format(Decimal::FromInt(0), kToday), "");
    // Outside the two-digit window the year shows whole, so it reads back as the same day.
    const StandardDate y1911 = DateFromCivil(year{1911} / April / 24);
    EXPECT_EQ(d17.Format(Decimal::FromInt(y1911), kToday), "4/24/1911");
    EXPECT_EQ(d17.Read("4/24/1911", kToday).number, Decimal::FromInt(y1911));
    // The year 10000 needs five digits, so the field is filled with '#' to its width.
    EXPECT_EQ(d17.Format(Decimal::FromInt(DateFromCivil(year{10000} / 1 / 1)), kToday),
              std::string(d17.Width(), '#'));

    // Separators and leading zeros make no difference. The year-month-day form is told apart by
    // its four-digit first part, whatever order the locale uses.
    const Typed good[] = {
        {"4/24/11", kApril24},
        {"04/24/2011", kApril24},
        {"4-24-11", kApril24},
        {"4.24.11", kApril24},
        {" 4 24 11 ", kApril24},
        {"", 0},
        {"2/29/12", DateFromCivil(year{2012} / 2 / 29)},
        // today is 2026: two-digit years run from 1946 to 2045
        {"12/31/45", DateFromCivil(year{2045} / 12 / 31)},
        {"1/1/46", DateFromCivil(year{1946} / 1 / 1)},
        {"12/29/1800", 1},
        {"2011-04-24", kApril24},
        {"2011-4-24", kApril24},
    };
    // The refused texts cover days the month lacks, too few or too many parts, years of three or
    // five digits, and year-month-day with the last two swapped. A month of 13 is refused, not
    // read as a day with the order changed.
    expectReads(d17, good,
                {"2/31/11", "2/29/11", "13/1/11", "0/1/11", "1/0/11", "4/24", "4/24/11/1",
                 "x4/24/11", "4/24/011", "4/24/11111", "4/24/0000", "424/11", "4*24*11", "ab/cd/ef",
                 "\xFF", "12/28/1800", "2011-24-04", "2011/04/24x", "02011-04-24"});
    // Refused where the hint's form would not say why.
    EXPECT_EQ(d17.Read("2/29/1900", kToday).why, "1900 has no 29 February");
    // The reason names the year as understood, so a typed "11" comes back as 2011.
    EXPECT_EQ(d17.Read("4/31/11", kToday).why, "2011 has no 31 April");
    // 28 December 1800 would be number 0, which means blank, so it cannot be stored as a date and
    // the reason says so.
    EXPECT_NE(d17.Read("12/28/1800", kToday).why.find("day 0"), std::string::npos);
    // With a wrong month the hint already shows the expected order, so no further reason is given.
    EXPECT_EQ(d17.Read("13/1/11", kToday).why, "");
}

TEST_F(RegionalTest, ShortDatesFollowTheLocalesOrder) {
    Use("de_DE");
    const Picture d17 = picture("d17");
    EXPECT_EQ(d17.Format(Decimal::FromInt(kApril24), kToday), "24.04.11");
    // The separator may differ from the locale's own point; only the order of the parts is fixed.
    for (const char* typed : {"24.04.11", "24.4.2011", "24/4/11", "24-04-2011"}) {
        EXPECT_EQ(d17.Read(typed, kToday).number, Decimal::FromInt(kApril24)) << typed;
    }
    EXPECT_FALSE(d17.Read("31.02.11", kToday).accepted);
    EXPECT_FALSE(d17.Read("4/24/11", kToday).accepted);  // month 24
    EXPECT_EQ(d17.Read("2011-04-24", kToday).number, Decimal::FromInt(kApril24));

    // The C locale as the C library writes its short date: month, day, two-digit year.
    Use("C");
    const Picture c = picture("d17");
    EXPECT_EQ(c.Format(Decimal::FromInt(kApril24), kToday), "04/24/11");
    EXPECT_EQ(c.Read("4/24/2011", kToday).number, Decimal::FromInt(kApril24));
    EXPECT_EQ(c.Read("1/4/2027", kToday).number,
              Decimal::FromInt(DateFromCivil(year{2027} / January / 4)));
    // The month's name is matched without regard to case and may be shortened, and a word that
    // names no month is refused below.
    EXPECT_EQ(c.Read("apr 24 2011", kToday).number, Decimal::FromInt(kApril24));
    EXPECT_EQ(c.Read("2011-04-24", kToday).number, Decimal::FromInt(kApril24));
    EXPECT_FALSE(c.Read("24/4/2011", kToday).accepted);
    EXPECT_FALSE(c.Read("Foo 24 2011", kToday).accepted);
}

// Whatever a locale shows, it reads back: scripts, digits, marks and literal words of its own.
TEST_F(RegionalTest, EveryLocaleReadsBackWhatItShows) {
    // One date inside the two-digit window, one before it that must show four digits, one in its
    // last year, and 1 January 1801, close to the first day.
    const StandardDate dates[] = {kApril24, DateFromCivil(year{1911} / 12 / 1),
                                  DateFromCivil(year{2045} / 1 / 31), 4};
    // All of these are whole minutes, because a short time format that shows no seconds could not
    // give them back.
    const StandardTime times[] = {1, TimeFromParts(12, 0, 0, 0), TimeFromParts(23, 59, 0, 0),
                                  TimeFromParts(0, 30, 0, 0), TimeFromParts(15, 5, 0, 0)};
    for (const char* name :
         {"C", "en_US", "en_GB", "de_DE", "fr_FR", "fi_FI", "hu_HU", "zh_CN", "ja_JP", "ko_KR",
          "ar_EG", "fa_IR", "bg_BG", "ru_RU", "he_IL", "hi_IN", "th_TH"}) {
        Use(name);
        const Picture d17 = picture("d17");
        const Picture t7 = picture("t7");
        for (StandardDate d : dates) {
            const std::string shown = d17.Format(Decimal::FromInt(d), kToday);
            const ReadResult r = d17.Read(shown, kToday);
            EXPECT_TRUE(r.accepted && r.number == Decimal::FromInt(d)) << name << " " << shown;
        }
        for (StandardTime t : times) {
            const std::string shown = t7.Format(Decimal::FromInt(t), kToday);
            const ReadResult r = t7.Read(shown, kToday);
            EXPECT_TRUE(r.accepted && r.number == Decimal::FromInt(t)) << name << " " << shown;
        }
    }
}

TEST_F(RegionalTest, TimesTypedInEitherClock) {
    Use("en_US");
    const Picture t7 = picture("t7");
    EXPECT_EQ(t7.Format(Decimal::FromInt(0), kToday), "");
    EXPECT_EQ(t7.Read(t7.Format(Decimal::FromInt(4'320'001), kToday), kToday).number,
              Decimal::FromInt(4'320'001));
    // Midnight is 1 under either clock, and "12:30 AM" falls in hour 0. A single digit after the
    // point means tenths: "12:00:00.5" is 50 hundredths, not 5.
    const Typed good[] = {
        {"12:00", TimeFromParts(12, 0, 0, 0)},
        {"12:00:00", TimeFromParts(12, 0, 0, 0)},
        {"12:00:00.00", TimeFromParts(12, 0, 0, 0)},
        {"3:05 pm", TimeFromParts(15, 5, 0, 0)},
        {"3:05PM", TimeFromParts(15, 5, 0, 0)},
        {"3:05 Pm", TimeFromParts(15, 5, 0, 0)},
        {"3:05 p.m.", TimeFromParts(15, 5, 0, 0)},
        {"23:59:59.99", 8'640'000},
        {"12:00 am", 1},
        {"12:30 AM", TimeFromParts(0, 30, 0, 0)},
        {"12:15 PM", TimeFromParts(12, 15, 0, 0)},
        {"3 pm", TimeFromParts(15, 0, 0, 0)},
        {"0:00", 1},
        {"12:00:00.5", TimeFromParts(12, 0, 0, 50)},
        {"", 0},
    };
    // With AM or PM the hour must run from 1 to 12, so both "13:00 pm" and "0:00 am" fail. An hour
    // alone needs the mark: "3 pm" reads but "12" does not. Minutes need two digits, and
    // hundredths at most two.
    expectReads(t7, good,
                {"13:00 pm", "0:00 am", "24:00", "12:60", "12:00:60", "12:5", "12:00:00.100", "abc",
                 "12", "12:00 xm", "1:2:3:4:5", "12:00 pm pm", "-1:00"});
    // 8,640,001 would be 24:00, one past the last hundredth of the day.
    EXPECT_EQ(t7.Format(Decimal::FromInt(8'640'001), kToday), std::string(t7.Width(), '#'));

    Use("de_DE");
    EXPECT_EQ(picture("t7").Format(Decimal::FromInt(TimeFromParts(15, 5, 0, 0)), kToday), "15:05");
    // A locale that shows the 24-hour clock still reads PM.
    EXPECT_EQ(picture("t7").Read("3:05 PM", kToday).number,
              Decimal::FromInt(TimeFromParts(15, 5, 0, 0)));
}

// A refused field says what it expects: the regional order with today as the example, and the
// two clocks; the examples read back as valid values.
TEST_F(RegionalTest, HintsGiveTheRegionalFormWithExamplesThatReadBack) {
    struct Case {
        const char* locale;
        const char* today;
        const char* order;
        const char* clocks[2];
    };
    const Case cases[] = {
        {"en_US", "12/21/26", "(month, day and year)", {"2:30", "14:30"}},
        {"de_DE", "21.12.26", "(day, month and year)", {"14:30", "2:30 PM"}},
        {"ja_JP", "2026/12/21", "(year, month and day)", {"14:30", "2:30 PM"}},
    };
    for (const Case& c : cases) {
        Use(c.locale);
        const std::string date = picture("d17").Hint(kToday);
        // The blank on each side makes the example match as a whole, so "12/21/26" cannot be found
        // inside a longer text.
        EXPECT_NE(date.find(std::string(" such as ") + c.today + " "), std::string::npos) << date;
        EXPECT_NE(date.find(c.order), std::string::npos) << date;
        // An example that the field itself refused would mislead the user, so it goes back through
        // Read.
        EXPECT_TRUE(picture("d17").Read(c.today, kToday).accepted) << c.locale;
        const std::string time = picture("t7").Hint(kToday);
        for (const char* clock : c.clocks) {
            EXPECT_NE(time.find(clock), std::string::npos) << c.locale << ": " << time;
        }
        for (const char* example : {"2:30 PM", "14:30", "14:30:05.25"}) {
            EXPECT_TRUE(picture("t7").Read(example, kToday).accepted)
                << c.locale << ": " << example;
        }
    }
    EXPECT_TRUE(picture("S30").Hint(kToday).empty());
}

// What a spin box may step to: nothing that shows as a row of '#'.
TEST_F(RegionalTest, ShowsTellsTheValuesAPictureCanShow) {
    Use("en_US");
    const Picture date = picture("d17");
    const StandardDate last = DateFromCivil(year{9999} / December / 31);
    // The lower bound is the first four-digit year, not day 1 of the count: dates before 1800 can
    // be shown too.
    const StandardDate first = DateFromCivil(year{1} / January / 1);
    EXPECT_TRUE(date.Shows(Decimal::FromInt(last)));
    EXPECT_FALSE(date.Shows(Decimal::FromInt(last + 1)));
    EXPECT_TRUE(date.Shows(Decimal::FromInt(first)));
    EXPECT_FALSE(date.Shows(Decimal::FromInt(first - 1)));
    EXPECT_TRUE(date.Shows(Decimal::FromInt(0)));  // blank
    const Picture n = picture("n-14");
    // Takes all 14 characters, so it only just fits.
    EXPECT_TRUE(n.Shows(Decimal::FromInt(-2147483647 - 1)));
    // Two to the power of 100 has 31 digits, while this picture holds 11 before the point.
    EXPECT_FALSE(picture("n-_19.7").Shows(scaled(Int128{1} << 100, 0)));
}

// The status bar's formats keep their English form whatever the locale; the names of months
// and days are the language's own, for every language, and read back.
TEST_F(RegionalTest, StatusBarFormatsAreEnglishInFormWithTheLanguagesNames) {
    // Both pictures are made once, before any locale is set, yet the month names below must change
    // with each Use. The names therefore have to be looked up when formatting, not when parsing.
    const Picture d4 = picture("D4");
    const Picture t3 = picture("T3");
    const StandardDate halloween = DateFromCivil(year{2011} / October / 31);
    struct Names {
        const char* locale;
        const char* october;
        const char* sunday;
        const char* friday;
    };
    for (const Names& n : {Names{"en_US", "October", "Sunday", "Friday"},
                           Names{"de_DE", "Oktober", "Sonntag", "Freitag"},
                           Names{"fr_FR", "octobre", "dimanche", "vendredi"},
                           Names{"ar_EG", "أكتوبر", "الأحد", "الجمعة"}}) {
        Use(n.locale);
        // Only the month's name varies; the order, the comma and the four-digit year stay as in
        // English.
        const std::string shown = std::string(n.october) + " 31, 2011";
        EXPECT_EQ(d4.Format(Decimal::FromInt(halloween), kToday), shown) << n.locale;
        EXPECT_EQ(d4.Read(shown, kToday).number, Decimal::FromInt(halloween)) << n.locale;
        // The English name is read in each of these languages as well as their own.
        EXPECT_EQ(d4.Read("October 31, 2011", kToday).number, Decimal::FromInt(halloween));
        // Weekdays count from 0 for Sunday, which makes Friday 5.
        EXPECT_EQ(regional::WeekdayName(0), n.sunday) << n.locale;
        EXPECT_EQ(regional::WeekdayName(5), n.friday) << n.locale;
    }
    // A language whose month names hold digits ("10월") would show a date the field refuses:
    // the English name is shown there, and reads back.
    Use("ko_KR");
    EXPECT_EQ(d4.Format(Decimal::FromInt(halloween), kToday), "October 31, 2011");
    EXPECT_EQ(d4.Read("October 31, 2011", kToday).number, Decimal::FromInt(halloween));
    Use("de_DE");
    EXPECT_EQ(d4.Format(Decimal::FromInt(kApril24), kToday), "April 24, 2011");
    EXPECT_EQ(d4.Format(Decimal::FromInt(0), kToday), "");
    EXPECT_FALSE(d4.Read("October 32, 2011", kToday).accepted);
    struct Case {
        StandardTime time;
        const char* shown;
    };
    // The clock cuts seconds off instead of rounding: 9:05:59.99 stays 9:05AM, and the last
    // hundredth of the day shows 11:59PM, not midnight. Hours 0 and 12 both show as 12.
    for (const Case& c :
         {Case{TimeFromParts(17, 30, 0, 0), "5:30PM"}, Case{1, "12:00AM"},
          Case{TimeFromParts(12, 0, 0, 0), "12:00PM"}, Case{TimeFromParts(9, 5, 59, 99), "9:05AM"},
          Case{8'640'000, "11:59PM"}}) {
        EXPECT_EQ(t3.Format(Decimal::FromInt(c.time), kToday), c.shown);
    }
    EXPECT_EQ(t3.Read("5:30PM", kToday).number, Decimal::FromInt(TimeFromParts(17, 30, 0, 0)));
}

// Calculator windows on threads of their own format and read through shared pictures at once.
TEST_F(RegionalTest, PicturesAreSharedByThreads) {
    // The locale is set before the threads start and left alone while they run, since it is shared
    // by all of them.
    Use("en_US");
    const Picture d17 = picture("d17");
    const Picture t7 = picture("t7");
    const Picture star = picture("n-_19.7");
    // The expected texts are made on this thread first, so each worker compares with a result
    // formed without competition.
    const std::string date = d17.Format(Decimal::FromInt(kApril24), kToday);
    const std::string time = t7.Format(Decimal::FromInt(4'320'001), kToday);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        // The threads capture the pictures, the texts and the counter by reference, so they must
        // all be joined before this test returns.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const bool ok =
                    d17.Format(Decimal::FromInt(kApril24), kToday) == date &&
                    d17.Read("4/24/11", kToday).number == Decimal::FromInt(kApril24) &&
                    t7.Format(Decimal::FromInt(4'320'001), kToday) == time &&
                    t7.Read("3:05 pm", kToday).accepted &&
                    star.Read(star.Format(scaled(i, 7), kToday), kToday).number == scaled(i, 7);
                // Workers only count their mismatches, and the one expectation after the joins
                // reports the total of the 800 rounds.
                wrong += ok ? 0 : 1;
            }
        });
    }
    // Joining also makes the count final before it is read; destroying a std::thread that is still
    // joinable would end the process.
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace rt
