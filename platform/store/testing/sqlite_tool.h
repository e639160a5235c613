#pragma once
// A file on disk as another tool sees it: SQL run on a connection of its own, with none of the
// driver's guards, for tests that make, damage or look into a file. Header-only; a test that
// includes it links SQLite.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace store::testing {

// Runs `sql` (any number of statements) on the file.
inline ::testing::AssertionResult Tool(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return ::testing::AssertionFailure() << "cannot open " << file;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        return ::testing::AssertionFailure() << sql << ": " << text;
    }
    return ::testing::AssertionSuccess();
}

// The first column of the first row of a query, as its bytes; empty when there is no row.
inline std::string Query(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    std::string out;
    if (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
        out.assign(bytes != nullptr ? bytes : "",
                   static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// How the engine would run a statement of the driver: the details of its query plan, joined
// by "; ".
inline std::string PlanOf(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    EXPECT_EQ(sqlite3_prepare_v2(db, explain.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    std::string plan;
    while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
        plan += reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
        plan += "; ";
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return plan;
}

// Every ordered read of a driver (its OrderedReadSql) walks an index of `table` and none sorts:
// a sort of the whole table costs hundreds of milliseconds on a large file. A read that orders
// by `keyColumn` walks `index`; one beside a position seeks on both the key and the identifier,
// never walks every row that shares the key. Gives how many reads seek beside a position.
inline int ExpectOrderedReadsWalkTheirIndex(const std::string& file,
                                            const std::vector<std::string>& reads,
                                            const std::string& table, const std::string& keyColumn,
                                            const std::string& index) {
    int besides = 0;
    int byKey = 0;
    for (const std::string& sql : reads) {
        const std::string plan = PlanOf(file, sql);
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << " -> " << plan;
        if (sql.find("ORDER BY " + keyColumn) != std::string::npos) {
            ++byKey;
            EXPECT_NE(plan.find(index), std::string::npos) << sql << " -> " << plan;
            if (sql.find(keyColumn + " = ?1 AND id") != std::string::npos) {
                EXPECT_NE(plan.find("(" + keyColumn + "=? AND id"), std::string::npos) << plan;
                ++besides;
            }
        } else {
            EXPECT_EQ(plan.find("SCAN " + table + " USING INDEX"), std::string::npos) << plan;
        }
    }
    EXPECT_GT(byKey, 0) << "no read orders by " << keyColumn;
    EXPECT_LT(byKey, static_cast<int>(reads.size())) << "no read orders by the identifier";
    return besides;
}

}  // namespace store::testing
