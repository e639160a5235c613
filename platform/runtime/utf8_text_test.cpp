#include "platform/runtime/utf8_text.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace rt {
namespace {

using namespace std::string_view_literals;

struct DecodeCase {
    std::string_view bytes;
    char32_t code;
    std::size_t length;
    bool wellFormed;
};

TEST(Utf8Decode, FormAndWellFormednessOfEverySequence) {
    const DecodeCase cases[] = {
        {"A", U'A', 1, true},
        {"\x7F", 0x7F, 1, true},
        {"\xC2\x80", 0x80, 2, true},
        {"\xC3\xA9", U'é', 2, true},
        {"\xE0\xA0\x80", 0x800, 3, true},
        {"\xE2\x82\xAC", U'€', 3, true},
        {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        // Read by their form, but not well formed: overlong, surrogate, beyond U+10FFFF.
        {"\xC0\xAF", 0x2F, 2, false},
        {"\xC1\x81", 0x41, 2, false},
        {"\xE0\x80\xAF", 0x2F, 3, false},
        {"\xF0\x80\x80\xAF", 0x2F, 4, false},
        {"\xED\xA0\x80", 0xD800, 3, false},
        {"\xF4\x90\x80\x80", 0x110000, 4, false},
        {"\xF7\xBF\xBF\xBF", 0x1FFFFF, 4, false},
        // No sequence at all: stray continuation, bytes that start none, cut short, broken.
        {"\x80", 0, 0, false},
        {"\xBF", 0, 0, false},
        {"\xF8\x88\x80\x80\x80", 0, 0, false},
        {"\xFF", 0, 0, false},
        {"\xC3", 0, 0, false},
        {"\xE2\x82", 0, 0, false},
        {"\xF0\x9F\x98", 0, 0, false},
        {"\xC3"
         "A",
         0, 0, false},
        {"\xE2\x82"
         "A",
         0, 0, false},
        {"\xF0\x9F\xC3\xA9", 0, 0, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const utf8::Char got = utf8::Decode(c.bytes, 0);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.wellFormed, c.wellFormed);
        EXPECT_EQ(utf8::IsValid(c.bytes), c.wellFormed && c.length == c.bytes.size());
    }
    // Decoding from inside a text reads only what follows the place.
    EXPECT_EQ(utf8::Decode("a\xC3\xA9", 1).code, U'é');
    EXPECT_EQ(utf8::Decode("\xC3\xA9", 1).length, 0u);
}

TEST(Utf8Decode, AppendWritesWhatDecodeReads) {
    for (char32_t code :
         {0x0u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu, 0x1FFFFFu}) {
        std::string out = "x";
        utf8::Append(code, out);
        const utf8::Char got = utf8::Decode(out, 1);
        EXPECT_EQ(got.code, code);
        EXPECT_EQ(got.length, out.size() - 1);
    }
}

TEST(Utf8Text, FirstCharsCountsABadByteAsOneCharacter) {
    EXPECT_EQ(utf8::FirstChars("日本語テキスト", 3), "日本語");
    EXPECT_EQ(utf8::FirstChars("Zoë", 10), "Zoë");
    EXPECT_EQ(utf8::FirstChars("Zoë", 0), "");
    EXPECT_EQ(utf8::FirstChars("a\xFF\xC3\xA9z", 3), "a\xFF\xC3\xA9");
    EXPECT_EQ(utf8::FirstChars("\xC0\xAFz", 1), "\xC0");
    EXPECT_EQ(utf8::FirstChars("\xE2\x82", 1), "\xE2");
}

// Every place in a text of 1-, 2-, 3- and 4-byte characters: the cut keeps the whole characters
// before the limit, and the boundary before the limit is the same place.
TEST(Utf8Cut, WellFormedTextIsCutBetweenCharactersAtEveryByte) {
    const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // aé€😀z
    const std::array<std::size_t, 6> ends = {0, 1, 3, 6, 10, 11};
    for (std::size_t limit = 0; limit <= text.size() + 1; ++limit) {
        SCOPED_TRACE(limit);
        std::size_t expected = 0;
        for (std::size_t e : ends) {
            if (e <= limit) {
                expected = e;
            }
        }
        EXPECT_EQ(utf8::Cut(text, limit), text.substr(0, expected));
        if (limit <= text.size()) {
            EXPECT_EQ(utf8::BoundaryAtOrBefore(text, limit), expected);
        }
    }
}

// Bytes that are not UTF-8: the cut trusts lead bytes and drops a sequence the end cuts short,
// the boundary looks only at continuation bytes. Stored fields and settings rely on each.
TEST(Utf8Cut, BadBytesAsEachCutReadsThem) {
    struct Case {
        std::string_view text;
        std::size_t limit;
        std::string_view cut;
        std::size_t boundary;
    };
    const Case cases[] = {
        {"\x80\x80\x80", 2, "\x80\x80", 0},
        {"\xF0"
         "ab",
         2, "", 2},
        {"\xFF"
         "abc",
         2, "", 2},
        {"\xC3"
         "A",
         2,
         "\xC3"
         "A",
         2},
        {"ab\xC3", 3, "ab", 3},
        {"ab\xE2\x82", 4, "ab", 4},
        {"a\xC3\xA9\xA9z", 3, "a\xC3\xA9", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " within " +
                     std::to_string(c.limit));
        EXPECT_EQ(utf8::Cut(c.text, c.limit), c.cut);
        EXPECT_EQ(utf8::BoundaryAtOrBefore(c.text, c.limit), c.boundary);
    }
}

TEST(FixedText, StoredCutAndPaddedReadWithoutPadding) {
    struct Case {
        std::string_view text;
        std::string_view field;  // of 5 bytes
        std::string_view read;
    };
    const Case cases[] = {
        {"", "     ", ""},         {"Ann", "Ann  ", "Ann"}, {"Ann Bo", "Ann B", "Ann B"},
        {"a b ", "a b  ", "a b"},  {"é€z", "é€", "é€"},     {"aé€", "aé  ", "aé"},
        {"ab\xC3", "ab   ", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        std::array<char, 5> field;
        field.fill('#');
        StoreFixedText(field, c.text);
        EXPECT_EQ(std::string_view(field.data(), field.size()), c.field);
        EXPECT_EQ(ReadFixedText(field), c.read);
    }
    const std::array<char, 5> padded = {'a', ' ', 'b', '\0', ' '};
    EXPECT_EQ(ReadFixedText(padded), "a b");
}

}  // namespace
}  // namespace rt
