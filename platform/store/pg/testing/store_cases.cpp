/*
 * Makes a driver of either engine over the one test layout, and numbers a record by reserving
 * again as long as the number is met taken.
 */
#include "platform/store/pg/testing/store_cases.h"

#include "platform/store/pg/pg_file.h"
#include "platform/store/sqlite_driver.h"

namespace store::pgtest {

std::unique_ptr<Driver> MakeDriver(std::string_view engine, const std::string& target) {
    // An engine name other than "pg" gives the SQLite driver.
    if (engine == "pg") {
        return std::make_unique<PgFile>(TestLayout(), target);
    }
    auto f = std::make_unique<SqliteDriver>(TestLayout());
    f->SetName(target);
    return f;
}

Result AutoNumber(Driver& f, std::int32_t& id, int* duplicates) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Rec r = MakeRec(0, "", "");
        const Result reserved = f.ReserveNext(&r);
        id = r.id;
        if (reserved != Result::DuplicateKey) {
            return reserved;
        }
        if (duplicates != nullptr) {
            ++*duplicates;
        }
    }
    // After 1000 numbers met taken, `id` still holds the last one tried.
    return Result::DuplicateKey;
}

}  // namespace store::pgtest
