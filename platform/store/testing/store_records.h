#pragma once
// What the store's tests share on both engines: a record like the roster's (an identifier, two
// names, a one-byte code), its layout, and a walk over every page of a key.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/driver.h"

namespace store::fixture {

#pragma pack(push, 1)
struct Rec {
    std::int32_t id = 0;
    char first[10];
    char last[10];
    char code[1];
};
#pragma pack(pop)
static_assert(sizeof(Rec) == 25);

// The last names of the page cases, added as identifiers 1 to 9: some differ only in case, some
// in an accent.
inline constexpr const char* kPageNames[] = {"ärger", "Baker", "adams", "Ärger", "baker",
                                             "Zed",   "Adams", "Çelik", "ARGER"};

// The table "persons": the identifier its primary key, the last name a key that ignores case.
Layout TestLayout();
Rec MakeRec(std::int32_t id, std::string_view first, std::string_view last);
std::string First(const Rec& r);
std::string Last(const Rec& r);
void SetFirst(Rec& r, std::string_view first);
Rec FromRow(const Row& row);

// Every row of a key, page by page from the first, each page read after the last row of the one
// before, as the browse reads them. The first failed read's result, Ok when none failed.
Result WalkPages(Driver& file, int key, int pageSize, std::vector<Row>& all);

}  // namespace store::fixture
