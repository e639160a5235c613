#pragma once
// Makes a people file of the realistic names of people_names.h through the roster's own driver,
// so that the file is what the program itself would have written (its key columns included).

#include <chrono>
#include <cstdint>
#include <string>

#include "bench/people_names.h"
#include "platform/store/sqlite_driver.h"
#include "roster/people_record.h"

namespace bench {

// Adds people 1..count to the file at `path` (created when missing). Empty on success, else
// what failed.
inline std::string MakePeopleFile(const std::string& path, std::int64_t count) {
    static const PeopleNames names;
    store::SqliteDriver file(roster::PeopleLayout());
    file.SetName(path);
    if (file.Open(store::Access::ReadWrite) != store::Result::Ok &&
        file.Create() != store::Result::Ok) {
        return "open: " + file.ErrorText();
    }
    constexpr std::int64_t kBatch = 50'000;
    roster::PeopleRecord record{};
    for (std::int64_t id = 1; id <= count; ++id) {
        if ((id - 1) % kBatch == 0 && file.Begin(std::chrono::seconds(10)) != store::Result::Ok) {
            return "begin: " + file.ErrorText();
        }
        roster::Clear(record);
        record.ID = static_cast<std::int32_t>(id);
        roster::SetFirstName(record, names.FirstName(id));
        roster::SetLastName(record, names.LastName(id));
        roster::SetGender(record, names.Gender(id));
        if (file.Add(&record) != store::Result::Ok) {
            return "add: " + file.ErrorText();
        }
        if ((id % kBatch == 0 || id == count) && file.Commit() != store::Result::Ok) {
            return "commit: " + file.ErrorText();
        }
    }
    file.Close();
    return {};
}

}  // namespace bench
