/*
 * Checks the letter functions against texts whose letters take several bytes or code points. The
 * cutting and naming tests run tables of cases, while the one for first, last and count states its
 * expectations singly. Combining marks and control characters are written as byte escapes, which
 * keeps them visible in the source.
 */
#include "platform/runtime/letters.h"

#include <gtest/gtest.h>

namespace {

// A name at the 30 bytes a people field holds: what stays is whole letters only.
TEST(Letters, CutWholeKeepsOnlyWholeLettersWithinTheBytes) {
    struct Case {
        const char* what;
        std::string text;
        std::string kept;
    };
    // The paddings put a letter across the 30-byte limit. After 25 bytes, the first emoji of the
    // joined pair would end at 29 and fit alone, but the whole sequence ends at 36, so all of it
    // must go.
    const std::string padded27(27, 'a');
    const std::string padded28(28, 'a');
    const std::string padded25(25, 'a');
    // Some literals are split after a hex escape because the escape would otherwise take in a
    // following 'b' or 'e' as one more digit.
    const Case cases[] = {
        {"Greek: 15 of 19 letters", "Παπαδημητρακόπουλος", "Παπαδημητρακόπο"},
        {"Cyrillic", "Константинопольский", "Константинополь"},
        {"CJK: 10 of 14", "中村山田佐藤鈴木高橋田中伊藤", "中村山田佐藤鈴木高橋"},
        {"u and a combining diaeresis past the end: both go", padded28 + "u\xCC\x88", padded28},
        {"the same precomposed fits", padded28 + "ü", padded28 + "ü"},
        {"a base and two marks are one letter", padded25 + "e\xCC\x81\xCC\xA3x",
         padded25 + "e\xCC\x81\xCC\xA3"},
        {"a ZWJ sequence whole or not at all", padded25 + "👩‍💻", padded25},
        {"a ZWJ sequence that fits", "ab👩‍💻", "ab👩‍💻"},
        {"a flag is one letter of two code points", padded27 + "🇵🇱", padded27},
        {"short text as it is", "Smith", "Smith"},
        {"a broken byte is a letter of its own",
         padded28 + "\xFF"
                    "b",
         padded28 + "\xFF"
                    "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::letters::CutWhole(c.text, 30), c.kept) << c.what;
        EXPECT_LE(rt::letters::CutWhole(c.text, 30).size(), 30u) << c.what;
    }
}

TEST(Letters, FirstLastAndCountGoByWholeLetters) {
    EXPECT_EQ(rt::letters::First("e\xCC\x81lan"), "e\xCC\x81");
    EXPECT_EQ(rt::letters::First("👩‍💻x"), "👩‍💻");
    EXPECT_EQ(rt::letters::First(""), "");
    EXPECT_EQ(rt::letters::WithoutLast("ab👩‍💻"), "ab");
    // Removing the last letter takes both the 'u' and its mark, three bytes in all.
    EXPECT_EQ(rt::letters::WithoutLast("mu\xCC\x88"), "m");
    EXPECT_EQ(rt::letters::WithoutLast("m"), "");
    EXPECT_EQ(rt::letters::Count("Παπα"), 4u);
    EXPECT_EQ(rt::letters::Count("e\xCC\x81👩‍💻"), 2u);
}

// What is pasted into a name field becomes one line without blanks at its ends.
TEST(Letters, NameTurnsControlsIntoBlanksAndTrimsItsEnds) {
    struct Case {
        std::string pasted, name;
    };
    // Each control becomes one blank, so a carriage return and line feed leave two between the
    // names.
    const Case cases[] = {
        {"Mary\nAnn", "Mary Ann"},
        {"Mary\r\nAnn", "Mary  Ann"},
        {"\tSmith", "Smith"},
        {"  Smith  ", "Smith"},
        {"O\x7F"
         "Brien",
         "O Brien"},
        {"Zo\xC2\x85"
         "e",
         "Zo e"},  // NEL, a C1 control
        {"a\xE2\x80\xA8"
         "b",
         "a b"},  // the line separator
        {"\n\t ", ""},
        {"Jean-Luc", "Jean-Luc"},
        {"Ünal", "Ünal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::letters::Name(c.pasted), c.name) << c.pasted;
    }
    EXPECT_EQ(rt::letters::Trimmed("  a b "), "a b");
}

}  // namespace
