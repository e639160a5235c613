/*
 * Cuts, counts and tidies UTF-8 text by whole letters, so that a base letter never loses its
 * combining marks. The letter functions share one walker, eachBoundary, which hands byte offsets
 * in rising order to a callback until the callback returns false. CutWhole, First and WithoutLast
 * remember one offset and return a view into the caller's text, which must outlive the result.
 * Name works by code point instead and returns a string of its own.
 */
#include "platform/runtime/letters.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

#include "platform/runtime/utf8_text.h"

namespace rt::letters {
namespace {

// The byte offsets where whole letters begin, walked by ICU's character break iterator over
// the UTF-8 text itself (offsets are bytes). Falls back to code points should ICU refuse.
template <class Visit>
void eachBoundary(std::string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* it =
        U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr;
    if (it != nullptr && U_SUCCESS(status)) {
        ubrk_setUText(it, ut, &status);
    }
    if (it != nullptr && U_SUCCESS(status)) {
        // The iterator starts at 0 and is advanced before the first visit, so 0 is never reported:
        // each offset is the end of a letter, and an empty text gives no visit.
        for (int32_t at = ubrk_next(it); at != UBRK_DONE; at = ubrk_next(it)) {
            if (!visit(static_cast<std::size_t>(at))) {
                break;
            }
        }
    } else {
        for (std::size_t at = 0; at < text.size();) {
            const utf8::Char c = utf8::Decode(text, at);
            at += c.wellFormed ? c.length : 1;
            if (!visit(at)) {
                break;
            }
        }
    }
    if (it != nullptr) {
        ubrk_close(it);
    }
    utext_close(ut);
}

bool isBlank(char c) {
    return c == ' ';
}

}  // namespace

std::string_view CutWhole(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t kept = 0;
    // For 28 letters 'a', a 'u' and a two-byte mark cut at 30, the offsets near the end are 28 and
    // 31; 31 is too far, so 28 bytes stay.
    eachBoundary(text, [&](std::size_t at) {
        if (at > bytes) {
            return false;
        }
        kept = at;
        return true;
    });
    return text.substr(0, kept);
}

std::string_view First(std::string_view text) {
    std::size_t end = 0;
    eachBoundary(text, [&](std::size_t at) {
        end = at;
        return false;
    });
    return text.substr(0, end);
}

std::string_view WithoutLast(std::string_view text) {
    std::size_t previous = 0;
    eachBoundary(text, [&](std::size_t at) {
        // The last offset equals the text's size and is passed over, which leaves the start of the
        // last letter.
        if (at < text.size()) {
            previous = at;
        }
        return true;
    });
    return text.substr(0, previous);
}

std::size_t Count(std::string_view text) {
    std::size_t n = 0;
    eachBoundary(text, [&](std::size_t) {
        ++n;
        return true;
    });
    return n;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Char c = utf8::Decode(text, at);
        // A malformed byte is stepped over and copied singly, so the loop always advances.
        const std::size_t n = c.wellFormed ? c.length : 1;
        // C0, DEL and C1 controls, and the line and paragraph separators.
        const bool control = c.wellFormed && (c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0) ||
                                              c.code == 0x2028 || c.code == 0x2029);
        if (control) {
            out += ' ';
        } else {
            out.append(text.substr(at, n));
        }
        at += n;
    }
    // Trimming comes after the replacement, so that a tab or line break at either end goes too.
    return std::string(Trimmed(out));
}

}  // namespace rt::letters
