#pragma once
// The language the user sorts text in, as the environment names it: the collation category
// (LC_ALL, then LC_COLLATE, then LANG), its language part alone ("pl" of "pl_PL.UTF-8"), in
// lower case; empty for the C and POSIX locales and for anything that is not a language code.
// Read again at every call; safe from any thread that does not change the environment.

#include <string>

namespace rt {

std::string CollationLanguage();

}  // namespace rt
