#pragma once
// What the store's tests share on both engines: a record like the roster's, its layout, and
// the drivers by engine name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/store/driver.h"

namespace store::pgtest {

#pragma pack(push, 1)
struct Rec {
    std::int32_t id = 0;
    char first[10];
    char last[10];
    char code[1];
};
#pragma pack(pop)
static_assert(sizeof(Rec) == 25);

Layout TestLayout();
Rec MakeRec(std::int32_t id, std::string_view first, std::string_view last);
std::string First(const Rec& r);
std::string Last(const Rec& r);
void SetFirst(Rec& r, std::string_view first);
Rec FromRow(const Row& row);

// "sqlite" with a file name, or "pg" with a connection string.
std::unique_ptr<Driver> MakeDriver(std::string_view engine, const std::string& target);

// The road of auto-numbering: the highest identifier plus one, added at once, again when
// another station took it. `id` is the number taken.
Result AutoNumber(Driver& f, std::int32_t& id);

}  // namespace store::pgtest
