#include "platform/store/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <vector>

#include "platform/runtime/letters.h"
#include "platform/store/reason.h"

namespace store {
namespace {

// Names in keys are short: most never leave the stack buffers.
constexpr std::int32_t kShort = 128;
// The secondary weight of a letter without an accent in a sort key.
constexpr std::uint8_t kCommonSecondary = 0x05;

std::u16string toUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()),
                         static_cast<std::int32_t>(out.size()), &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

// The key with ICU's terminating zero, which the bounds below expect.
std::vector<std::uint8_t> sortKey(const UCollator* collator, std::string_view text) {
    const std::u16string s = toUtf16(text);
    const auto* chars = reinterpret_cast<const UChar*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::vector<std::uint8_t> key(kShort);
    std::int32_t n = ucol_getSortKey(collator, chars, length, key.data(), kShort);
    if (n > kShort) {
        key.resize(static_cast<std::size_t>(n));
        n = ucol_getSortKey(collator, chars, length, key.data(), n);
    }
    key.resize(static_cast<std::size_t>(n));
    return key;
}

std::string withoutTerminator(const std::uint8_t* bytes, std::int32_t n) {
    std::string out(reinterpret_cast<const char*>(bytes), n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!out.empty() && out.back() == '\0') {
        out.pop_back();
    }
    return out;
}

std::string bound(const std::vector<std::uint8_t>& key, UColBoundMode mode) {
    std::vector<std::uint8_t> out(key.size() + 8);
    UErrorCode status = U_ZERO_ERROR;
    // One level: the letters alone.
    std::int32_t n = ucol_getBound(key.data(), static_cast<std::int32_t>(key.size()), mode, 1,
                                   out.data(), static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<std::size_t>(n));
        status = U_ZERO_ERROR;
        n = ucol_getBound(key.data(), static_cast<std::int32_t>(key.size()), mode, 1, out.data(), n,
                          &status);
    }
    return U_SUCCESS(status) ? withoutTerminator(out.data(), n) : std::string();
}

}  // namespace

std::unique_ptr<Collation> Collation::Open(std::string_view name, std::string& error) {
    const std::string locale(name);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale == kRoot ? "" : locale.c_str(), &status);
    // A language the data does not know opens the root collation with a warning: a file made
    // for that language would not sort as asked, so the name is refused.
    if (U_FAILURE(status) || (status == U_USING_DEFAULT_WARNING && locale != kRoot) ||
        locale.empty() || locale.size() > 64) {
        if (collator != nullptr) {
            ucol_close(collator);
        }
        error = Reason(SUITE_TEXT("Message", "no collation for \"%1\""), {locale});
        return nullptr;
    }
    ucol_setStrength(collator, UCOL_SECONDARY);
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    if (U_FAILURE(status)) {
        ucol_close(collator);
        error =
            Reason(SUITE_TEXT("Message", "collation \"%1\": %2"), {locale, u_errorName(status)});
        return nullptr;
    }
    return std::unique_ptr<Collation>(new Collation(collator, locale));
}

std::string Collation::ForLanguage(std::string_view language) {
    if (language.empty() || language.size() > 8) {
        return kRoot;
    }
    const std::string locale(language);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status) || collator == nullptr) {
        return kRoot;
    }
    // The data the collator was actually built from: "root" for a language with no order of
    // its own ("en", "de").
    const char* actual = ucol_getLocaleByType(collator, ULOC_ACTUAL_LOCALE, &status);
    const std::string from = U_SUCCESS(status) && actual != nullptr ? actual : "";
    ucol_close(collator);
    return from.empty() || from == "root" || status == U_USING_DEFAULT_WARNING ? kRoot : locale;
}

Collation::Collation(UCollator* collator, std::string name)
    : m_collator(collator), m_name(std::move(name)) {
    UVersionInfo version;
    ucol_getVersion(m_collator, version);
    char text[U_MAX_VERSION_STRING_LENGTH] = {};
    u_versionToString(version, text);
    // The second part names how the keys are made here: strength, normalisation, and the
    // blanks at a text's ends left out.
    m_version = std::string(text) + " secondary normalised trimmed";
}

Collation::~Collation() {
    ucol_close(m_collator);
}

std::string Collation::Key(std::string_view text) const {
    const std::vector<std::uint8_t> key = sortKey(m_collator, text);
    return withoutTerminator(key.data(), static_cast<std::int32_t>(key.size()));
}

void Collation::PrefixRange(std::string_view typed, std::string& from, std::string& to) const {
    const std::vector<std::uint8_t> key = sortKey(m_collator, typed);
    if (key.empty() || key.front() <= 1) {
        // Nothing that sorts as a letter was typed: every name begins with it.
        from.clear();
        to = "\xFF\xFF";
        return;
    }
    from = bound(key, UCOL_BOUND_LOWER);
    to = bound(key, UCOL_BOUND_UPPER_LONG);
}

bool Collation::Accented(std::string_view letter) const {
    // After the primary weights and their separator, a letter without an accent has only the
    // common secondary weight.
    const std::vector<std::uint8_t> key = sortKey(m_collator, letter);
    std::size_t at = 0;
    while (at < key.size() && key[at] != 1) {
        ++at;
    }
    if (at == 0 || at >= key.size()) {
        return false;
    }
    for (++at; at < key.size() && key[at] > 1; ++at) {
        if (key[at] != kCommonSecondary) {
            return true;
        }
    }
    return false;
}

bool Collation::BeginsWithLetter(std::string_view text, std::string_view letter) const {
    const std::string_view first = rt::letters::First(rt::letters::Trimmed(text));
    if (first.empty() || letter.empty()) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(m_collator, first.data(), static_cast<std::int32_t>(first.size()),
                         letter.data(), static_cast<std::int32_t>(letter.size()), &status);
    return U_SUCCESS(status) && r == UCOL_EQUAL;
}

}  // namespace store
