// The SQL the driver speaks: the table and its keys as made in a new file, and every statement
// of a connection, each prepared once.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/store/collation.h"
#include "platform/store/keyed_file.h"

namespace store {

// The first statements of a connection: a file that is not a database fails here, before
// anything is written to it.
Result KeyedFile::probe() {
    // While the file is being opened, a lock is waited for no longer than the shorter of the two
    // limits; the full wait is put back before the table is made and again at the end.
    m_lockWait = std::min(m_openWait, m_wait);
    sqlite3_stmt* s = nullptr;
    // Two subqueries without a FROM give exactly one row, even for an empty schema, so anything
    // but SQLITE_ROW is an error. The first counts everything in the file, the second only our
    // table.
    int rc =
        sqlite3_prepare_v2(m_db,
                           "SELECT (SELECT count(*) FROM sqlite_schema),"
                           " (SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=?1)",
                           -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    sqlite3_bind_text(s, 1, m_layout.table.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    // Both counts are taken out before the finalize, which frees the statement and its row.
    const int objects = sqlite3_column_int(s, 0);
    const int tables = sqlite3_column_int(s, 1);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    if (tables != 0) {
        // Checked before anything is set on the file: a file refused is left as it was.
        if (Result r = checkShape(); r != Result::Ok) {
            return r;
        }
    }
    // WAL mode is recorded in the file itself, so setting it is a write and is left out for a
    // read-only connection.
    if (!m_readOnly) {
        if (Result r = exec("PRAGMA journal_mode=WAL"); r != Result::Ok) {
            return r;
        }
        if (Result r = exec("PRAGMA synchronous=FULL"); r != Result::Ok) {
            return r;
        }
        if (m_building) {
            exec("PRAGMA synchronous=OFF");  // made durable at once, before it has its name
        }
    }
    // No objects at all means a new file to be filled. Three objects with none of them our table
    // means a database of something else, which is refused.
    if (tables == 0) {
        // Only an empty database becomes ours: a database of something else is left alone.
        if (objects != 0 || m_readOnly) {
            return failText(Result::NotDatabase, "no " + m_layout.table + " table in the file");
        }
        // Opened before BEGIN, so a failure here leaves no transaction to undo.
        if (hasNoCaseKey()) {
            std::string error;
            m_collation = Collation::Open(m_newCollation, error);
            if (!m_collation) {
                return failText(Result::BadArgument, error);
            }
        }
        // BEGIN IMMEDIATE takes the write lock at the start. Another process may have made the
        // table between the count above and this lock, hence IF NOT EXISTS. Table, indexes and
        // collation record commit together, so no other connection sees a table without its keys.
        std::string sql = "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS " + m_layout.table + " (";
        for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
            const FieldSpec& f = m_layout.fields[i];
            sql += (i ? ", " : "") + f.column;
            // In SQLite an INTEGER PRIMARY KEY column is the rowid itself, so seeks by id go
            // straight to the table and key 0 gets no index of its own.
            if (static_cast<int>(i) == m_layout.keys[0].field) {
                sql += " INTEGER PRIMARY KEY";
            } else {
                sql += f.kind == FieldKind::Int32 ? " INTEGER" : " TEXT";
            }
        }
        // A case-blind key is kept beside its field in a BLOB column, which SQLite compares byte
        // by byte; the field itself keeps the text as entered.
        for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
            if (m_layout.keys[k].noCase) {
                sql += ", " + keyColumn(static_cast<int>(k)) + " BLOB";
            }
        }
        sql += ");";
        for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
            sql += " " + indexSql(static_cast<int>(k)) + ";";
        }
        m_lockWait = m_wait;
        Result r = exec(sql.c_str());
        if (r == Result::Ok) {
            r = recordCollation();
        }
        // Commits only if both the table and the collation record went in; otherwise the first
        // error is carried to the rollback below.
        r = r == Result::Ok ? exec("COMMIT") : r;
        if (r != Result::Ok) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return r;
        }
    }
    m_lockWait = m_wait;
    openReservations();
    return prepareKeys();
}

// The id is the second index column, so rows with equal key values have a fixed order, the same
// one the paging statements ask for, and need no sorting. A case-blind key on column "last" of
// table "t" gives an index t_by_last_key on (last_key, id column).
std::string KeyedFile::indexSql(int key) const {
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    const std::string kc = keyColumn(key);
    return "CREATE INDEX IF NOT EXISTS " + m_layout.table + "_by_" + kc + " ON " + m_layout.table +
           " (" + kc + ", " + pk + ")";
}

// For a case-blind key this names the extra column, not the field; ordering and seeking by the
// field would bring case back in.
std::string KeyedFile::keyColumn(int key) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const std::string& column = m_layout.fields[static_cast<std::size_t>(k.field)].column;
    return k.noCase ? column + "_key" : column;
}

// Every column a row is stored in: the record's fields, then the case-blind keys' columns.
std::vector<std::string> KeyedFile::storedColumns() const {
    std::vector<std::string> columns;
    for (const FieldSpec& f : m_layout.fields) {
        columns.push_back(f.column);
    }
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            columns.push_back(keyColumn(static_cast<int>(k)));
        }
    }
    return columns;
}

// Builds the text for one slot of the statement cache. Columns are listed in storedColumns order,
// and bindRecord, decode and stepPage go by that order instead of by name, so a change to it must
// be made in all of them.
std::string KeyedFile::sqlFor(int index) const {
    const std::string& t = m_layout.table;
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    std::string list;
    const std::vector<std::string> columns = storedColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        list += (i ? ", " : "") + columns[i];
    }
    switch (index) {
        case kInsert: {
            std::string values;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                values += (i ? ", ?" : "?") + std::to_string(i + 1);
            }
            return "INSERT INTO " + t + " (" + list + ") VALUES (" + values + ")";
        }
        case kUpdate: {
            std::string sets;
            // A NULL keeps the stored value: a field the user left alone is not rewritten.
            for (std::size_t i = 0; i < columns.size(); ++i) {
                sets += (i ? ", " : "") + columns[i] + " = coalesce(?" + std::to_string(i + 1) +
                        ", " + columns[i] + ")";
            }
            // The id takes the number after the last column: with 7 stored columns it is ?8.
            // writeWatched relies on it being the highest parameter.
            return "UPDATE " + t + " SET " + sets + " WHERE " + pk + " = ?" +
                   std::to_string(columns.size() + 1);
        }
        case kDelete:
            return "DELETE FROM " + t + " WHERE " + pk + " = ?1";
        case kSelectId:
            return "SELECT " + list + " FROM " + t + " WHERE " + pk + " = ?1";
        case kReserve:
            return "INSERT OR REPLACE INTO " + reservedTable() +
                   " (id, host, pid, started) VALUES (?1, ?2, ?3, ?4)";
        case kUnreserve:
            return "DELETE FROM " + reservedTable() + " WHERE id = ?1";
        default:
            break;
    }
    // Undoes the sum made by the callers: kPerKey + 2 * kKeyStmts + kLast gives key 2 and kLast.
    const int key = (index - kPerKey) / kKeyStmts;
    const int which = (index - kPerKey) % kKeyStmts;
    const std::string kc = keyColumn(key);
    const bool primaryKey = key == 0;
    const std::string up = primaryKey ? pk : kc + ", " + pk;
    // Both columns are turned round, not just the key, so the (key, id) index can be walked
    // backwards as it is. With only one reversed, the rows would need a sort.
    const std::string down = primaryKey ? pk + " DESC" : kc + " DESC, " + pk + " DESC";
    const std::string from = "SELECT " + list + " FROM " + t;
    switch (which) {
        case kFirst:
            return from + " ORDER BY " + up + " LIMIT ?1";
        case kLast:
            return from + " ORDER BY " + down + " LIMIT ?1";
        // A row value (key, id) > (?, ?) would seek only on the key and then walk every row
        // that shares it: the commonest last name holds a tenth of a real file.
        case kAfter:
            return primaryKey ? from + " WHERE " + pk + " > ?1 ORDER BY " + up + " LIMIT ?2"
                              : from + " WHERE " + kc + " = ?1 AND " + pk + " > ?2 ORDER BY " + up +
                                    " LIMIT ?3";
        case kBefore:
            return primaryKey ? from + " WHERE " + pk + " < ?1 ORDER BY " + down + " LIMIT ?2"
                              : from + " WHERE " + kc + " = ?1 AND " + pk + " < ?2 ORDER BY " +
                                    down + " LIMIT ?3";
        // Starts strictly past the key value; the rows that share it belong to kAfter, which
        // seekBeside runs first.
        case kAfterKey:
            return from + " WHERE " + kc + " > ?1 ORDER BY " + up + " LIMIT ?2";
        case kBeforeKey:
            return from + " WHERE " + kc + " < ?1 ORDER BY " + down + " LIMIT ?2";
        case kAtValue:
            return from + " WHERE " + kc + " >= ?1 ORDER BY " + up + " LIMIT ?2";
        case kLow:
            return "SELECT " + kc + " FROM " + t + " ORDER BY " + up + " LIMIT 1";
        case kHigh:
            return "SELECT " + kc + " FROM " + t + " ORDER BY " + down + " LIMIT 1";
        default:
            return {};
    }
}

// Takes its text from sqlFor with the same indexes that statement() uses, so the list is what a
// connection really runs for its ordered reads.
std::vector<std::string> KeyedFile::OrderedReadSql() const {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < m_layout.keys.size(); ++k) {
        for (int w = 0; w < kKeyStmts; ++w) {
            if (k == 0 && (w == kAfterKey || w == kBeforeKey)) {
                continue;  // the primary key is unique: one seek
            }
            out.push_back(sqlFor(kPerKey + static_cast<int>(k) * kKeyStmts + w));
        }
    }
    return out;
}

// Prepares a statement at its first use and hands out the same one from then on, so two uses of
// one index cannot overlap: the second call resets the first. Returns null when preparing fails,
// leaving the slot empty for another try.
sqlite3_stmt* KeyedFile::statement(int index) {
    if (m_statements.empty()) {
        m_statements.assign(static_cast<std::size_t>(kPerKey) + m_layout.keys.size() * kKeyStmts,
                            nullptr);
    }
    sqlite3_stmt*& s = m_statements[static_cast<std::size_t>(index)];
    if (s == nullptr) {
        const std::string sql = sqlFor(index);
        const int rc =
            sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) {
            fail(rc);
            s = nullptr;
            return nullptr;
        }
    }
    // The reset comes first because SQLite refuses new bindings on a statement that is still being
    // stepped. Clearing sets every parameter to NULL, so no value of an earlier record can slip
    // into the next use.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

}  // namespace store
