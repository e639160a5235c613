#include <locale.h>
#include <clocale>
#include <cwctype>

#include "platform/runtime/utf8_text.h"
#include "platform/store/record_keys.h"

namespace store {
namespace {

// The C.UTF-8 locale's table gives the same mapping on every machine of the suite, whatever
// locale the user runs in: stored keys written by one process must match another's.
locale_t utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

}  // namespace

std::string UpperCase(std::string_view text) {
    const locale_t locale = utf8Locale();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // By the form alone, as the stored keys were made: an overlong form upper-cases as the
        // character it spells.
        const rt::utf8::Char ch = rt::utf8::Decode(text, i);
        const char32_t c = ch.code;
        const std::size_t n = ch.length;
        if (n == 0) {
            out += text[i++];
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        } else if (locale != static_cast<locale_t>(0)) {
            const wint_t upper = towupper_l(static_cast<wint_t>(c), locale);
            rt::utf8::Append(static_cast<char32_t>(upper), out);
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace store
