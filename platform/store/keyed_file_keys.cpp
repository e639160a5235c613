// The stored keys: what a record's key is under the file's collation, the collation a file
// records, and keys made again when a file's were made otherwise or are damaged.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/store/collation.h"
#include "platform/store/keyed_file.h"
#include "platform/store/record_coding.h"

namespace store {

bool KeyedFile::hasNoCaseKey() const {
    return std::any_of(m_layout.keys.begin(), m_layout.keys.end(),
                       [](const KeySpec& k) { return k.noCase; });
}

// The collation recorded for the no-case keys: `recorded` is false for a file made before
// collations were recorded (or by another tool).
Result KeyedFile::readCollation(std::string& name, std::string& version, bool& recorded) {
    recorded = false;
    const std::string sql = "SELECT collation, version FROM " + collationTable() + " LIMIT 1";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return Result::Ok;  // no such table
    }
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        name = n ? n : "";
        version = v ? v : "";
        recorded = true;
    }
    sqlite3_finalize(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? Result::Ok : fail(rc);
}

// Keys made otherwise than this connection makes them. Values that are not sort keys (NULL,
// or the upper-case text of an older program) sort before every BLOB, so the first row of
// each key's index tells at once; the row itself confirms it, as a damaged index may show
// what the row does not hold (that damage is for the reads to find and report).
bool KeyedFile::keysStale(const std::string& version, bool recorded) {
    if (!recorded || !m_collation || version != m_collation->Version()) {
        return true;
    }
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        const std::string kc = keyColumn(static_cast<int>(k));
        const std::string sql = "SELECT typeof(" + kc + "), " + pk + ", (SELECT typeof(" + kc +
                                ") FROM " + m_layout.table + " NOT INDEXED WHERE " + pk + " = t." +
                                pk + ") FROM " + m_layout.table + " AS t ORDER BY " + kc + ", " +
                                pk + " LIMIT 1";
        sqlite3_stmt* s = nullptr;
        bool stale = false;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const auto* inIndex = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const auto* inRow = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            auto notKey = [](const char* type) {
                return type == nullptr || std::string_view(type) != "blob";
            };
            stale = notKey(inIndex) && notKey(inRow);
        }
        sqlite3_finalize(s);
        if (stale) {
            return true;
        }
    }
    return false;
}

// At every open: the collation the file records, and keys made again if they were made
// otherwise.
Result KeyedFile::prepareKeys() {
    m_rebuiltAtOpen = false;
    if (!hasNoCaseKey()) {
        return Result::Ok;
    }
    std::string name, version;
    bool recorded = false;
    if (Result r = readCollation(name, version, recorded); r != Result::Ok) {
        return r;
    }
    std::string error;
    m_collation = Collation::Open(recorded ? name : m_newCollation, error);
    if (!m_collation) {
        return failText(Result::Error, error);
    }
    if (!keysStale(version, recorded)) {
        return Result::Ok;
    }
    if (m_readOnly) {
        // Nothing can be written: read by the keys the file holds. Upper-case text is what an
        // older program stored; sort keys of another version are still this collation's.
        if (recorded && version != m_collation->Version()) {
            return Result::Ok;
        }
        m_collation.reset();
        return Result::Ok;
    }
    return renewKeys();
}

// Makes every no-case key again, once: a copy that waited for the lock while another made
// them finds them made. The index is made anew rather than kept up to date row by row.
Result KeyedFile::renewKeys() {
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    std::string name, version;
    bool recorded = false;
    r = readCollation(name, version, recorded);
    if (r == Result::Ok && !keysStale(version, recorded)) {
        return writeEnd(Result::Ok);
    }
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        const std::string drop =
            "DROP INDEX IF EXISTS " + m_layout.table + "_by_" + keyColumn(static_cast<int>(k));
        r = exec(drop.c_str());
        if (r == Result::Ok) {
            r = recomputeKeys(static_cast<int>(k));
        }
        if (r == Result::Ok) {
            r = exec(indexSql(static_cast<int>(k)).c_str());
        }
    }
    if (r == Result::Ok) {
        r = recordCollation();
    }
    r = writeEnd(r);
    m_rebuiltAtOpen = r == Result::Ok;
    return r;
}

// Inside a write transaction: the collation and version the keys are now made by.
Result KeyedFile::recordCollation() {
    if (!m_collation) {
        return Result::Ok;
    }
    const std::string create = "CREATE TABLE IF NOT EXISTS " + collationTable() +
                               " (key_column TEXT PRIMARY KEY, collation TEXT NOT NULL,"
                               " version TEXT NOT NULL)";
    if (Result r = exec(create.c_str()); r != Result::Ok) {
        return r;
    }
    const std::string sql =
        "INSERT OR REPLACE INTO " + collationTable() + " (key_column, collation, version) VALUES (?1, ?2, ?3)";
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr);
    for (std::size_t k = 1; rc == SQLITE_OK && k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        const std::string kc = keyColumn(static_cast<int>(k));
        sqlite3_bind_text(s, 1, kc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, m_collation->Name().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, m_collation->Version().c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(s);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return rc == SQLITE_OK ? Result::Ok : fail(rc);
}
std::int64_t KeyedFile::primary(const void* record) const {
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)];
    std::int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(record) + f.offset, sizeof v);
    return v;
}

std::string KeyedFile::storedKey(int key, const void* record) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
    const char* bytes = static_cast<const char*>(record) + f.offset;
    if (f.kind == FieldKind::Int32) {
        std::int32_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return std::to_string(v);
    }
    const std::string_view text = coding::Trimmed(bytes, f.size);
    return k.noCase ? keyOfText(text) : std::string(text);
}

std::string KeyedFile::keyOfText(std::string_view text) const {
    return m_collation ? m_collation->Key(text) : UpperCase(text);
}

// Sort keys are BLOBs; an older program's upper-case keys are TEXT, which SQLite orders apart.
void KeyedFile::bindKey(sqlite3_stmt* s, int index, const std::string& key) const {
    if (m_collation) {
        sqlite3_bind_blob(s, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_text(s, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }
}

std::string KeyedFile::KeyOf(int key, const void* record) const {
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size()) {
        return {};
    }
    return storedKey(key, record);
}

bool KeyedFile::KeyPrefix(int key, std::string_view typed, std::string& from,
                          std::string& to) const {
    if (key <= 0 || static_cast<std::size_t>(key) >= m_layout.keys.size() ||
        !m_layout.keys[static_cast<std::size_t>(key)].noCase) {
        return false;
    }
    if (m_collation) {
        m_collation->PrefixRange(typed, from, to);
    } else {
        from = UpperCase(typed);
        to = from + "\xFF";  // above every byte of UTF-8
    }
    return true;
}

Result KeyedFile::RebuildKeys() {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    const std::string reindex = "REINDEX " + m_layout.table;
    r = exec(reindex.c_str());
    if (r != Result::Ok && (m_errorCode & 0xFF) == SQLITE_CORRUPT && !m_inTransaction) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        r = remakeIndexes();
        if (r == Result::Ok) {
            r = writeBegin();
        }
        if (r != Result::Ok) {
            return r;
        }
    }
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            r = recomputeKeys(static_cast<int>(k));
        }
    }
    if (r == Result::Ok) {
        r = recordCollation();
    }
    return writeEnd(r);
}

// Inside a write transaction: every stored key of `key` that is not what this connection
// makes of its field (written by another tool or program, or under another collation) is made
// again.
Result KeyedFile::recomputeKeys(int key) {
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    const std::string& column =
        m_layout.fields[static_cast<std::size_t>(m_layout.keys[static_cast<std::size_t>(key)].field)]
            .column;
    const std::string kc = keyColumn(key);
    const std::string readSql = "SELECT " + pk + ", " + column + ", " + kc + " FROM " + m_layout.table;
    const std::string writeSql =
        "UPDATE " + m_layout.table + " SET " + kc + " = ?1 WHERE " + pk + " = ?2";
    const int wantType = m_collation ? SQLITE_BLOB : SQLITE_TEXT;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    int rc = sqlite3_prepare_v2(m_db, readSql.c_str(), -1, &read, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(m_db, writeSql.c_str(), -1, &write, nullptr);
    }
    while (rc == SQLITE_OK && (rc = sqlite3_step(read)) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(read, 1));
        const std::string want = keyOfText(
            coding::Trimmed(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(read, 1))));
        const auto* have = static_cast<const char*>(sqlite3_column_blob(read, 2));
        if (sqlite3_column_type(read, 2) != wantType ||
            std::string_view(have ? have : "",
                             static_cast<std::size_t>(sqlite3_column_bytes(read, 2))) != want) {
            bindKey(write, 1, want);
            sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
            rc = sqlite3_step(write);
            sqlite3_reset(write);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        } else {
            rc = SQLITE_OK;
        }
    }
    const Result r = rc == SQLITE_DONE || rc == SQLITE_OK ? Result::Ok : fail(rc);
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    return r;
}

}  // namespace store
