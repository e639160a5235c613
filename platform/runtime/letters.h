#pragma once
// Text as a person sees it: letters whole (a user-perceived character, however many code
// points it takes: a base letter and its combining marks, an emoji joined by zero-width
// joiners), and a typed or pasted name made one line without blanks at its ends.
// Plain functions of their arguments; safe from any thread. Text is UTF-8; a byte that is not
// counts as a letter of its own.

#include <cstddef>
#include <string>
#include <string_view>

namespace rt::letters {

// The longest start of `text` within `bytes` bytes that ends between two whole letters.
std::string_view CutWhole(std::string_view text, std::size_t bytes);
// The first whole letter of `text` (empty for an empty text).
std::string_view First(std::string_view text);
// `text` without its last whole letter.
std::string_view WithoutLast(std::string_view text);
// The number of whole letters.
std::size_t Count(std::string_view text);
// A name as entered: every control character (a line break, a tab) is a blank, and the blanks
// at its start and end are no part of it.
std::string Name(std::string_view text);
// `text` without the blanks at its start and end.
std::string_view Trimmed(std::string_view text);

}  // namespace rt::letters
