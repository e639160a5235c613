#pragma once
// UTF-8 text as the platform keeps it: characters decoded one at a time, text cut to a number
// of bytes without splitting a character, and fixed-width text fields (padded with spaces).
// Plain functions of their arguments; safe from any thread.
//
// Callers differ in how strict they are with bytes that are not UTF-8, and stored data and
// typed text rely on each, so each strictness is offered as it is used:
// - Decode tells the form of a sequence (lead byte and continuation bytes) apart from its being
//   well formed (the shortest form of a Unicode scalar value).
// - Cut and StoreFixedText walk the text by lead bytes alone and check no continuation byte.
// - BoundaryAtOrBefore steps back over continuation bytes alone.
// For well-formed text they all agree.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace rt::utf8 {

struct Char {
    char32_t code = 0;
    // Bytes of the sequence at the place: its lead byte and as many continuation bytes as that
    // byte announces; 0 when no sequence starts there (a stray continuation byte, a byte no
    // sequence starts with, a sequence cut short or broken by a byte that does not continue it).
    std::size_t length = 0;
    // The shortest form of a Unicode scalar value; false for an overlong form, a surrogate,
    // anything beyond U+10FFFF and anything with no length.
    bool wellFormed = false;
};

// The character that starts at text[at]; at < text.size().
Char Decode(std::string_view text, std::size_t at);
// Every byte of it belongs to a well-formed character.
bool IsValid(std::string_view text);
// The first `count` characters; a byte that starts no well-formed character counts as one.
std::string_view FirstChars(std::string_view text, std::size_t count);
// Appends `code` in UTF-8 (any value up to 0x1FFFFF, as Decode reads them).
void Append(char32_t code, std::string& out);

// Bytes of the character that starts with `lead`, by that byte alone: 1 for ASCII and for a
// continuation byte, 4 for every byte from 0xF0.
std::size_t LeadLength(unsigned char lead);
// The longest start of `text` within `bytes` bytes, never half a character; a character the
// text's end cuts short is left out.
std::string_view Cut(std::string_view text, std::size_t bytes);
// The last place at or before `at` (at most text.size()) that is not a continuation byte: the
// text up to there ends between characters.
std::size_t BoundaryAtOrBefore(std::string_view text, std::size_t at);

}  // namespace rt::utf8

namespace rt {

// Writes `text` into a fixed field: cut between whole letters to fit, padded with spaces.
void StoreFixedText(std::span<char> field, std::string_view text);
// The field's text without its trailing padding (spaces or NULs).
std::string_view ReadFixedText(std::span<const char> field);

}  // namespace rt
