#pragma once
// The people file's record and its layout in the keyed-file driver.
//
// PeopleRecord is the fixed 65-byte record every read and write of a thread goes through: text
// fields hold UTF-8, padded with spaces, never longer than their bytes (cut at a character
// boundary). Each thread has its own buffer (People()).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/store_types.h"

namespace roster {

#pragma pack(push, 1)
struct PeopleRecord {
    std::int32_t ID;     // PEO:ID
    char FirstName[30];  // PEO:FirstName
    char LastName[30];   // PEO:LastName
    char Gender[1];      // PEO:Gender
};
#pragma pack(pop)

static_assert(sizeof(PeopleRecord) == 65);
static_assert(offsetof(PeopleRecord, ID) == 0);
static_assert(offsetof(PeopleRecord, FirstName) == 4);
static_assert(offsetof(PeopleRecord, LastName) == 34);
static_assert(offsetof(PeopleRecord, Gender) == 64);

// Driver key numbers, in the order the keys are registered.
enum PeopleKey : int {
    KeyId = 0,        // PEO:KeyId, unique
    KeyLastName = 1,  // PEO:KeyLastName, duplicates, letter case ignored
};

// The file's layout: table "people" with the plain columns id, first_name, last_name, gender.
const store::Layout& PeopleLayout();

// A cleared record: ID 0, blank texts.
void Clear(PeopleRecord& record);

// Field text: stored cut at a character boundary and padded; read without the padding.
void SetFirstName(PeopleRecord& record, std::string_view text);
void SetLastName(PeopleRecord& record, std::string_view text);
void SetGender(PeopleRecord& record, std::string_view text);
std::string FirstName(const PeopleRecord& record);
std::string LastName(const PeopleRecord& record);
std::string Gender(const PeopleRecord& record);

}  // namespace roster
