/*
 * Describes the people record to the keyed-file driver and converts its space-padded text fields
 * to and from strings. The layout's offsets come from PeopleRecord, so the driver and these
 * accessors address the same bytes.
 */
#include "roster/people_record.h"

#include <cstring>
#include <span>

#include "platform/runtime/utf8_text.h"

namespace roster {

const store::Layout& PeopleLayout() {
    // Built once, on the first call; every caller gets the same object.
    static const store::Layout layout = [] {
        store::Layout l;
        l.table = "people";
        l.recordSize = sizeof(PeopleRecord);
        l.fields = {
            {"id", store::FieldKind::Int32, offsetof(PeopleRecord, ID), 4},
            {"first_name", store::FieldKind::Text, offsetof(PeopleRecord, FirstName), 30},
            {"last_name", store::FieldKind::Text, offsetof(PeopleRecord, LastName), 30},
            {"gender", store::FieldKind::Text, offsetof(PeopleRecord, Gender), 1},
        };
        // Position here is the key number in PeopleKey, and 0 and 2 are positions in l.fields (id,
        // last_name), so reordering either list breaks the match.
        l.keys = {{"PEO:KEYID", 0, true, false}, {"PEO:KEYLASTNAME", 2, false, true}};
        return l;
    }();
    return layout;
}

// Text is filled with spaces, not zero bytes, to match the padding of stored fields.
void Clear(PeopleRecord& record) {
    record.ID = 0;
    std::memset(record.FirstName, ' ', sizeof record.FirstName);
    std::memset(record.LastName, ' ', sizeof record.LastName);
    std::memset(record.Gender, ' ', sizeof record.Gender);
}

void SetFirstName(PeopleRecord& record, std::string_view text) {
    rt::StoreFixedText(std::span<char>(record.FirstName), text);
}

void SetLastName(PeopleRecord& record, std::string_view text) {
    rt::StoreFixedText(std::span<char>(record.LastName), text);
}

// The field holds one byte, so a character that takes two in UTF-8 does not fit.
void SetGender(PeopleRecord& record, std::string_view text) {
    rt::StoreFixedText(std::span<char>(record.Gender), text);
}

std::string FirstName(const PeopleRecord& record) {
    return std::string(rt::ReadFixedText(std::span<const char>(record.FirstName)));
}

std::string LastName(const PeopleRecord& record) {
    return std::string(rt::ReadFixedText(std::span<const char>(record.LastName)));
}

std::string Gender(const PeopleRecord& record) {
    return std::string(rt::ReadFixedText(std::span<const char>(record.Gender)));
}

}  // namespace roster
