#pragma once
// What both engines of the keyed file do alike with a record: its fixed text fields in and out
// of stored text, its normalised image (the watch compares those), its identifier, and the
// positions a page hands out ("key:id" or "key:id:stored key value").

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/runtime/utf8_text.h"
#include "platform/store/store_types.h"

namespace store::coding {

// A fixed field without its padding (trailing spaces or NULs): what is stored.
inline std::string_view Trimmed(const char* bytes, std::size_t size) {
    return rt::ReadFixedText({bytes, size});
}

// Fills a fixed field: cut at a character boundary, padded with spaces.
inline void StoreText(char* bytes, std::size_t size, std::string_view text) {
    rt::StoreFixedText({bytes, size}, text);
}

inline bool ParseInt(std::string_view text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

// The record as it reads back: text fields trimmed and padded again, bytes past a field kept
// out.
inline std::string Normalised(const Layout& layout, const void* record) {
    const char* image = static_cast<const char*>(record);
    std::string out(layout.recordSize, '\0');
    for (const FieldSpec& f : layout.fields) {
        if (f.kind == FieldKind::Int32) {
            std::memcpy(out.data() + f.offset, image + f.offset, f.size);
        } else {
            StoreText(out.data() + f.offset, f.size, Trimmed(image + f.offset, f.size));
        }
    }
    return out;
}

inline std::int64_t Primary(const Layout& layout, const void* record) {
    const FieldSpec& f = layout.fields[static_cast<std::size_t>(layout.keys[0].field)];
    std::int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(record) + f.offset, sizeof v);
    return v;
}

inline void SetPrimary(const Layout& layout, void* record, std::int32_t id) {
    const FieldSpec& f = layout.fields[static_cast<std::size_t>(layout.keys[0].field)];
    std::memcpy(static_cast<char*>(record) + f.offset, &id, sizeof id);
}

// "key:id" for the primary key, "key:id:value" for another; false for anything else.
inline bool ParsePosition(const Layout& layout, std::string_view position, int& key,
                          std::int64_t& id, std::string& value) {
    if (position.size() > kMaxPosition) {
        return false;
    }
    const std::size_t a = position.find(':');
    if (a == std::string_view::npos) {
        return false;
    }
    std::int64_t k = 0;
    if (!ParseInt(position.substr(0, a), k) || k < 0 ||
        k >= static_cast<std::int64_t>(layout.keys.size())) {
        return false;
    }
    key = static_cast<int>(k);
    const std::string_view rest = position.substr(a + 1);
    const std::size_t b = rest.find(':');
    if ((key == 0) != (b == std::string_view::npos)) {
        return false;
    }
    if (!ParseInt(rest.substr(0, b), id)) {
        return false;
    }
    value = key == 0 ? std::string() : std::string(rest.substr(b + 1));
    return true;
}

}  // namespace store::coding
