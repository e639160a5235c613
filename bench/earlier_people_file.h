#pragma once
// A people file of its earlier shape, as the benchmarks of its one-time key making need it: the
// last-name key its upper case in a text column, and no record of a collation. Made by bare SQL.

#include <sqlite3.h>

#include <string>

#include "bench/people_names.h"
#include "platform/store/record_keys.h"

namespace bench {

// People 1..count into a new file at `path`. Empty on success, else what failed.
inline std::string MakeEarlierPeopleFile(const std::string& path, long long count,
                                         const PeopleNames& names) {
    sqlite3* db = nullptr;
    std::string failed;
    auto check = [&](int rc, const char* what) {
        if (failed.empty() && rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
            failed = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        }
        return failed.empty();
    };
    sqlite3_stmt* add = nullptr;
    if (check(sqlite3_open(path.c_str(), &db), "create") &&
        check(sqlite3_exec(db,
                           "PRAGMA journal_mode=WAL; BEGIN;"
                           " CREATE TABLE people (id INTEGER PRIMARY KEY, first_name TEXT,"
                           " last_name TEXT, gender TEXT, last_name_key TEXT);"
                           " CREATE INDEX people_by_last_name_key ON people (last_name_key, id);",
                           nullptr, nullptr, nullptr),
              "schema") &&
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO people (id, first_name, last_name, gender,"
                                 " last_name_key) VALUES (?1, ?2, ?3, ?4, ?5)",
                                 -1, &add, nullptr),
              "prepare")) {
        for (long long id = 1; id <= count && failed.empty(); ++id) {
            const std::string& last = names.LastName(id);
            const std::string key = store::UpperCase(last);
            sqlite3_bind_int64(add, 1, id);
            sqlite3_bind_text(add, 2, names.FirstName(id), -1, SQLITE_STATIC);
            sqlite3_bind_text(add, 3, last.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(add, 4, names.Gender(id), -1, SQLITE_STATIC);
            sqlite3_bind_text(add, 5, key.c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(add), "insert");
            sqlite3_reset(add);
        }
        check(
            sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr),
            "commit");
    }
    sqlite3_finalize(add);
    sqlite3_close(db);
    return failed;
}

}  // namespace bench
