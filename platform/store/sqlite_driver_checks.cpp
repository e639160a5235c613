// What the driver checks of a file it did not write, and the repair of damaged keys.

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/reason.h"
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"
#include "platform/store/sqlite_driver.h"

namespace store {

namespace {

bool parseInt(const std::string& text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end;
}

// The affinity SQLite gives a declared column type.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity affinityOf(std::string type) {
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (type.find("INT") != std::string::npos) {
        return Affinity::Integer;
    }
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
        type.find("TEXT") != std::string::npos) {
        return Affinity::Text;
    }
    if (type.empty() || type.find("BLOB") != std::string::npos) {
        return Affinity::Blob;
    }
    if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
        type.find("DOUB") != std::string::npos) {
        return Affinity::Real;
    }
    return Affinity::Numeric;
}

// The first value of a one-column query, quoted as SQL shows it; empty when there is none.
std::optional<std::string> firstValue(sqlite3* db, const std::string& sql, int& rc) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    std::optional<std::string> out;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            out = std::string(text ? text : "NULL");
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return out;
}

std::string columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

// Every row of a query, each handed to `row`; SQLITE_OK when all were read.
template <class Row>
int rows(sqlite3* db, const std::string& sql, Row row) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        row(s);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

// A table that another tool made or wrote may break the promises every read and write here
// relies on: one row per identifier, identifiers that are whole numbers within 32 bits (a
// record holds no more), text kept as typed. A file whose rows break them is refused; a file
// whose rows keep them but whose table would not keep them on a write is opened read-only.
Result SqliteDriver::checkShape() {
    struct Column {
        std::string type;
        bool pk = false;
    };
    std::vector<std::pair<std::string, Column>> columns;
    const std::string& t = m_layout.table;
    // From the schema the open has already read: no statement to prepare at every open.
    for (const std::string& name : m_keys->StoredColumns()) {
        const char* type = nullptr;
        int pk = 0;
        const int rc = sqlite3_table_column_metadata(m_db, "main", t.c_str(), name.c_str(), &type,
                                                     nullptr, nullptr, &pk, nullptr);
        if (rc == SQLITE_ERROR) {
            return failText(
                Result::NotDatabase,
                Reason(SUITE_TEXT("Message", "no column %1 in the %2 table"), {name, t}));
        }
        if (rc != SQLITE_OK) {
            return fail(rc);
        }
        columns.push_back({name, {type ? type : "", pk != 0}});
    }
    auto column = [&](const std::string& name) -> const Column* {
        for (const auto& [n, c] : columns) {
            if (n == name) {
                return &c;
            }
        }
        return nullptr;
    };

    // Safe to write: the identifier is the table's own integer primary key (its rowid, so
    // unique and whole), and every text column keeps text as it is bound. Any other primary
    // key (of more columns, descending, or of a table without rowids) is an index of its own.
    const std::string& pk = m_keys->PkColumn();
    const Column* id = column(pk);
    bool pkIndex = false;
    int rc = rows(m_db, "PRAGMA main.index_list('" + t + "')",
                  [&](sqlite3_stmt* s) { pkIndex = pkIndex || columnText(s, 3) == "pk"; });
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    const bool rowid = !pkIndex && id->pk && sqlite3_stricmp(id->type.c_str(), "INTEGER") == 0;
    bool writable = rowid;
    for (const FieldSpec& f : m_layout.fields) {
        if (f.kind == FieldKind::Text) {
            const Affinity a = affinityOf(column(f.column)->type);
            writable = writable && (a == Affinity::Text || a == Affinity::Blob);
        }
    }

    // The rows as they stand.
    const std::optional<std::string> notWhole =
        rowid ? std::nullopt
              : firstValue(m_db,
                           "SELECT typeof(" + pk + ") FROM " + t + " NOT INDEXED WHERE typeof(" +
                               pk + ") <> 'integer' LIMIT 1",
                           rc);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    if (notWhole) {
        // The kind of value only: the value itself may be a person's data.
        return failText(
            Result::NotDatabase,
            Reason(SUITE_TEXT("Message", "an identifier is stored as %1, not as a whole number"),
                   {*notWhole}));
    }
    // Of a rowid only the two ends are read, so that a large file opens at once.
    std::optional<std::string> outside;
    const std::string ends = rowid ? "SELECT (SELECT min(" + pk + ") FROM " + t +
                                         " NOT INDEXED), (SELECT max(" + pk + ") FROM " + t +
                                         " NOT INDEXED)"
                                   : "SELECT " + pk + " FROM " + t + " NOT INDEXED WHERE " + pk +
                                         " NOT BETWEEN -2147483648 AND 2147483647 LIMIT 1";
    rc = rows(m_db, ends, [&](sqlite3_stmt* s) {
        for (int c = 0; c < sqlite3_column_count(s) && !outside; ++c) {
            std::int64_t n = 0;
            const std::string v = columnText(s, c);
            if (sqlite3_column_type(s, c) != SQLITE_NULL && parseInt(v, n) &&
                (n < std::numeric_limits<std::int32_t>::min() ||
                 n > std::numeric_limits<std::int32_t>::max())) {
                outside = v;
            }
        }
    });
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    if (outside) {
        return failText(
            Result::NotDatabase,
            Reason(SUITE_TEXT("Message", "identifier %1 is outside the 32-bit range of a record"),
                   {*outside}));
    }
    const std::optional<std::string> twice =
        rowid ? std::nullopt
              : firstValue(m_db,
                           "SELECT " + pk + " FROM " + t + " NOT INDEXED GROUP BY " + pk +
                               " HAVING count(*) > 1 LIMIT 1",
                           rc);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    if (twice) {
        return failText(
            Result::NotDatabase,
            Reason(SUITE_TEXT("Message", "identifier %1 is held by more than one row"), {*twice}));
    }
    m_shapeWritable = writable;
    if (!writable && !m_readOnly) {
        return failText(
            Result::ReadOnly,
            rowid
                ? Reason(SUITE_TEXT("Message", "a text column of the %1 table does not keep text"),
                         {t})
                : Reason(SUITE_TEXT("Message",
                                    "the %1 column is not the %2 table's integer primary key"),
                         {pk, t}));
    }
    return Result::Ok;
}

// Reads every column of every row by the table itself, without any index.
bool SqliteDriver::tableReads() {
    if (m_db == nullptr || m_layout.keys.empty()) {
        return false;
    }
    const std::string sql = "SELECT * FROM " + m_layout.table + " NOT INDEXED";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return false;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            sqlite3_column_blob(s, c);
        }
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE;
}

// Pages of an index too damaged even to be emptied (so REINDEX and DROP INDEX fail): in one
// transaction the table's indexes are taken out of the schema as they stand, leaving their
// pages behind, and the layout's keys made again (never from the definitions the file holds:
// text there may carry more statements); a vacuum then frees the pages left.
Result SqliteDriver::remakeIndexes() {
    const SchemaText schema(*m_keys, kFileSql);
    std::vector<std::string> definitions;
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        definitions.push_back(schema.CreateIndex(static_cast<int>(k)));
    }
    sqlite3_stmt* s = nullptr;
    int rc = SQLITE_OK;
    int defensive = 0;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    Result r = exec("BEGIN IMMEDIATE");
    int version = 0;
    if (r == Result::Ok) {
        rc = sqlite3_prepare_v2(m_db, "PRAGMA schema_version", -1, &s, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
            version = sqlite3_column_int(s, 0);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(s);
        r = rc == SQLITE_OK ? exec("PRAGMA writable_schema = ON") : fail(rc);
    }
    if (r == Result::Ok) {
        rc = sqlite3_prepare_v2(m_db,
                                "DELETE FROM sqlite_schema WHERE type = 'index' AND "
                                "tbl_name = ?1 AND sql IS NOT NULL",
                                -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(s, 1, m_layout.table.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(s);
        }
        sqlite3_finalize(s);
        r = rc == SQLITE_DONE ? Result::Ok : fail(rc);
    }
    if (r == Result::Ok) {
        // Other connections read the schema again; this one forgets the indexes at once.
        r = exec(("PRAGMA schema_version = " + std::to_string(version + 1)).c_str());
    }
    if (r == Result::Ok) {
        r = exec("PRAGMA writable_schema = RESET");
    }
    for (std::size_t i = 0; r == Result::Ok && i < definitions.size(); ++i) {
        r = exec(definitions[i].c_str());
    }
    if (r == Result::Ok) {
        r = exec("COMMIT");
    }
    if (r != Result::Ok) {
        const std::string text = m_errorText;
        rollBackQuietly();
        m_errorText = text;
    }
    sqlite3_exec(m_db, "PRAGMA writable_schema = RESET", nullptr, nullptr, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, defensive, nullptr);
    if (r == Result::Ok) {
        // The keys are whole again even when the vacuum is refused (a lock another copy
        // holds): the pages left behind do no harm meanwhile.
        m_vacuuming = true;
        const int vacuum = sqlite3_exec(m_db, "VACUUM", nullptr, nullptr, nullptr);
        m_vacuuming = false;
        if (vacuum != SQLITE_OK) {
            shrinkJournal();
        }
    }
    return r;
}

namespace {

// The text the engine keeps for an index made by SchemaText::CreateIndex.
std::string storedIndex(std::string made) {
    const std::string ifNot = "IF NOT EXISTS ";
    if (const std::size_t at = made.find(ifNot); at != std::string::npos) {
        made.erase(at, ifNot.size());
    }
    return made;
}

}  // namespace

// Inside a write transaction: every key's index as the layout defines it. One the file defines
// otherwise (other columns, another order or collation, a part of the rows) is made again. The
// file's definition is only compared, never run.
Result SqliteDriver::layoutIndexes() {
    const SchemaText schema(*m_keys, kFileSql);
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db,
                                "SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?1 "
                                "AND tbl_name = ?2",
                                -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    Result r = Result::Ok;
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        const int key = static_cast<int>(k);
        const std::string name = m_keys->IndexName(key);
        const std::string made = schema.CreateIndex(key);
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, m_layout.table.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(s);
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const bool same = rc == SQLITE_ROW && sql != nullptr && storedIndex(made) == sql;
        sqlite3_reset(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            r = fail(rc);
        } else if (!same) {
            r = exec(("DROP INDEX IF EXISTS " + name).c_str());
            r = r == Result::Ok ? exec(made.c_str()) : r;
        }
    }
    sqlite3_finalize(s);
    return r;
}

}  // namespace store
