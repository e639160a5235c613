/*
 * Builds the driver for an engine name, with the same record layout on both engines, and numbers
 * records by adding one to the highest key and trying again when that number is taken.
 */
#include "platform/store/pg/testing/store_cases.h"

#include "platform/store/pg/pg_file.h"
#include "platform/store/keyed_file_driver.h"

namespace store::pgtest {

std::unique_ptr<Driver> MakeDriver(std::string_view engine, const std::string& target) {
    if (engine == "pg") {
        return std::make_unique<PgFile>(TestLayout(), target);
    }
    auto f = std::make_unique<SqliteDriver>(TestLayout());
    f->SetName(target);
    return f;
}

Result AutoNumber(Driver& f, std::int32_t& id) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string low, high;
        const Result range = f.KeyRange(0, low, high);
        if (range != Result::Ok && range != Result::NotFound) {
            return range;
        }
        // An empty store gives NotFound and starts at 1; with 9 highest, 10 is tried.
        id = range == Result::NotFound ? 1 : std::stoi(high) + 1;
        Rec r = MakeRec(id, "", "");
        const Result r2 = f.Reserve(&r);
        if (r2 != Result::DuplicateKey) {
            return r2;
        }
    }
    return Result::DuplicateKey;
}

}  // namespace store::pgtest
