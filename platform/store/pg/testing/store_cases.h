#pragma once
// What the store's tests share on both engines: the record of store_records.h, and the drivers
// by engine name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/store/driver.h"
#include "platform/store/testing/store_records.h"

namespace store::pgtest {

using fixture::First;
using fixture::FromRow;
using fixture::Last;
using fixture::MakeRec;
using fixture::Rec;
using fixture::SetFirst;
using fixture::TestLayout;

// "sqlite" with a file name, or "pg" with a connection string.
std::unique_ptr<Driver> MakeDriver(std::string_view engine, const std::string& target);

// The road of auto-numbering: the highest identifier plus one, added at once, again when
// another station took it. `id` is the number taken; `duplicates` counts the numbers met taken.
Result AutoNumber(Driver& f, std::int32_t& id, int* duplicates = nullptr);

}  // namespace store::pgtest
