/*
 * Takes the first collation variable that is set and not empty, and reduces its value to a
 * lower-case language code.
 */
#include "platform/runtime/user_language.h"

#include <cstdlib>
#include <string_view>

namespace rt {

std::string CollationLanguage() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string_view v(value);
        v = v.substr(0, v.find_first_of("_.@-"));
        // Two or three letters, as language codes are; anything else names no language.
        std::string language;
        for (const char c : v) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                return {};
            }
            language += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        // An unusable value ends the search: with LC_ALL=C the result is empty even when LANG is
        // pl_PL.
        return language.size() == 2 || language.size() == 3 ? language : std::string();
    }
    return {};
}

}  // namespace rt
