/*
 * Decodes, encodes and cuts UTF-8 held in byte strings, and builds fixed-width fields on top of
 * that. Decode does the full check of a sequence, and IsValid and FirstChars step through text by
 * its result. Cut moves by lead bytes alone, and StoreFixedText relies on it to keep the text
 * within the field. The functions share no state.
 */
#include "platform/runtime/utf8_text.h"

#include <cstring>

#include "platform/runtime/letters.h"

namespace rt::utf8 {
namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

Char Decode(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) {
        return {b0, 1, true};
    }
    std::size_t n;
    // The smallest code that needs this many bytes; a lower one is overlong. C0 80 decodes to 0,
    // below 0x80, so it is not well formed.
    char32_t min;
    char32_t code;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, min = 0x80, code = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, min = 0x800, code = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, code = b0 & 0x07;
    } else {
        return {};
    }
    if (at + n > text.size()) {
        return {};
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (!isContinuation(text[at + k])) {
            return {};
        }
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    const bool scalar = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    // The length stays n for an overlong form or a surrogate, which tells it apart from a broken
    // sequence, whose length is 0.
    return {code, n, code >= min && scalar};
}

bool IsValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Char c = Decode(text, i);
        if (!c.wellFormed) {
            return false;
        }
        i += c.length;
    }
    return true;
}

std::string_view FirstChars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < count && i < text.size(); ++k) {
        const Char c = Decode(text, i);
        // ED A0 80, a surrogate, has length 3 but is not well formed, so its bytes count as three
        // characters.
        i += c.wellFormed ? c.length : 1;
    }
    return text.substr(0, i);
}

void Append(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::size_t LeadLength(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

std::string_view Cut(std::string_view text, std::size_t bytes) {
    std::size_t used = 0;
    while (used < text.size()) {
        const std::size_t n = LeadLength(static_cast<unsigned char>(text[used]));
        // With C3 A9 and a limit of 1, 0 + 2 exceeds 1, so the result is empty rather than half a
        // character.
        if (used + n > bytes || used + n > text.size()) {
            break;
        }
        used += n;
    }
    return text.substr(0, used);
}

std::size_t BoundaryAtOrBefore(std::string_view text, std::size_t at) {
    // The end of the text is already a boundary, and text[at] must not be read there.
    while (at > 0 && at < text.size() && isContinuation(text[at])) {
        --at;
    }
    return at;
}

}  // namespace rt::utf8

namespace rt {

void StoreFixedText(std::span<char> field, std::string_view text) {
    // Whole letters, and no sequence that the text's end cuts short.
    const std::string_view kept = utf8::Cut(letters::CutWhole(text, field.size()), field.size());
    if (!kept.empty()) {
        std::memcpy(field.data(), kept.data(), kept.size());
    }
    std::memset(field.data() + kept.size(), ' ', field.size() - kept.size());
}

std::string_view ReadFixedText(std::span<const char> field) {
    std::size_t n = field.size();
    // Spaces that ended the stored text itself are dropped too; a NUL followed by other text
    // stays.
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0')) {
        --n;
    }
    return {field.data(), n};
}

}  // namespace rt
