#pragma once
// The store's own reasons, composed of its words and of values (names of tables, columns and
// indexes, what a file holds): the words, marked for the catalogue where they are written with
// %1 .. for the values, are taken in the user's language, and the values are filled in as they
// are. A reason of no values that becomes a file's error text as it stands may stay in English
// here: the file manager translates those.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/runtime/translation.h"

namespace store {

inline std::string Reason(const char* source, std::initializer_list<std::string_view> values) {
    return rt::FillIn(rt::Translate(rt::kMessageTexts, source), values);
}

}  // namespace store
