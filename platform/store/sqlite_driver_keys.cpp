// The stored keys: what a record's key is under the file's collation, the collation a file
// records, and keys made again when a file's were made otherwise or are damaged.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/runtime/program.h"
#include "platform/runtime/progress.h"
#include "platform/runtime/translation.h"
#include "platform/store/collation.h"
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"
#include "platform/store/sqlite_driver.h"

namespace store {

// The collation recorded for the no-case keys: `recorded` is false for a file made before
// collations were recorded (or by another tool).
Result SqliteDriver::readCollation(std::string& name, std::string& version, bool& recorded) {
    recorded = false;
    const std::string sql = SchemaText(*m_keys, kFileSql).ReadCollation();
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
// or the upper-case text of the file's earlier shape) sort before every BLOB, so the first entry of
// each key's index tells at once; the row itself confirms it, as a damaged index may show
// what the row does not hold (that damage is for the reads to find and report).
bool SqliteDriver::keysStale(const std::string& version, bool recorded) {
    const Collation* collation = m_keys->GetCollation();
    if (!recorded || collation == nullptr || version != collation->Version()) {
        return true;
    }
    const std::string& pk = m_keys->PkColumn();
    auto notKey = [](sqlite3_stmt* s) { return sqlite3_column_type(s, 0) != SQLITE_BLOB; };
    for (const int k : m_keys->NoCaseKeys()) {
        const std::string kc = m_keys->KeyColumn(k);
        const std::string first = "SELECT " + kc + ", " + pk + " FROM " + m_layout.table +
                                  " ORDER BY " + kc + ", " + pk + " LIMIT 1";
        sqlite3_stmt* s = nullptr;
        bool stale = false;
        if (sqlite3_prepare_v2(m_db, first.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && notKey(s)) {
            const std::int64_t id = sqlite3_column_int64(s, 1);
            sqlite3_finalize(s);
            s = nullptr;
            const std::string row =
                "SELECT " + kc + " FROM " + m_layout.table + " NOT INDEXED WHERE " + pk + " = ?1";
            if (sqlite3_prepare_v2(m_db, row.c_str(), -1, &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(s, 1, id);
                stale = sqlite3_step(s) != SQLITE_ROW || notKey(s);
            }
        }
        sqlite3_finalize(s);
        if (stale) {
            return true;
        }
    }
    return false;
}

Result SqliteDriver::openCollation(bool stored, std::string& version, bool& recorded) {
    std::string error;
    const Result r = m_keys->OpenRecorded(
        [this, stored](std::string& n, std::string& v, bool& is) {
            is = false;
            return stored ? readCollation(n, v, is) : Result::Ok;
        },
        version, recorded, error);
    return error.empty() ? r : failText(r, error);
}

// At every open, inside its read: the collation the file records (`stored`: it has the table
// of it), and whether the keys must be made again as they were made otherwise.
Result SqliteDriver::prepareKeys(bool stored, bool& stale) {
    stale = false;
    std::string version;
    bool recorded = false;
    if (Result r = openCollation(stored, version, recorded);
        r != Result::Ok || !m_keys->GetCollation()) {
        return r;
    }
    if (!keysStale(version, recorded)) {
        return Result::Ok;
    }
    if (m_readOnly) {
        // Nothing can be written: read by the keys the file holds. Upper-case text is what the
        // file's earlier shape stored; sort keys of another version are still this collation's.
        if (recorded && version != m_keys->GetCollation()->Version()) {
            return Result::Ok;
        }
        // Upper-case keys put every accented or non-Latin first letter after Z. An order that
        // wrong is not shown: one open with write rights makes the keys, and this open is tried
        // again. A file of a shape never written keeps them.
        if (m_shapeWritable) {
            return failText(Result::Error,
                            SUITE_TEXT("Message",
                                       "its names are in the order of an earlier version; one "
                                       "open with write rights puts them in order"));
        }
        m_keys->DropCollation();
        return Result::Ok;
    }
    stale = true;
    return Result::Ok;
}

// The rebuild at open takes seconds on a large file: the person sees how far it is and may stop
// it, which rolls it back whole. SQLite's progress calls, every kOps steps of its machine, tell
// how far it is against an estimate from the rows; the estimate is of the rebuild's own
// statements, so the rebuild has no statement deadline of its own.
class SqliteDriver::RenewShown {
public:
    explicit RenewShown(SqliteDriver& file);
    ~RenewShown();
    RenewShown(const RenewShown&) = delete;
    RenewShown& operator=(const RenewShown&) = delete;
    // The rebuild's result, as stopped when the person stopped it.
    Result Outcome(Result r);

private:
    static int tick(void* self);
    static constexpr int kOps = 10000;
    // Machine steps per row and key, measured on the rebuild of an earlier file.
    static constexpr std::int64_t kOpsPerRow = 34;
    SqliteDriver& m_file;
    rt::ProgressReport m_report;
    std::int64_t m_expected = 1;
    std::int64_t m_ticks = 0;
    bool m_stopped = false;
};

// Makes every no-case key again, once: a copy that waited for the lock while another made
// them finds them made. The index is made anew rather than kept up to date row by row.
Result SqliteDriver::renewKeys() {
    // The program is ending (the person stopped this work, or the session ends): an open tried
    // again on the way out does not begin it anew.
    if (rt::EndRequested()) {
        return failText(Result::Error, SUITE_TEXT("Message", "stopped; the file is as it was"));
    }
    boundWork(true);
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
    {
        RenewShown shown(*this);
        const SchemaText schema(*m_keys, kFileSql);
        for (const int k : m_keys->NoCaseKeys()) {
            if (r == Result::Ok) {
                r = exec(("DROP INDEX IF EXISTS " + m_keys->IndexName(k)).c_str());
            }
            if (r == Result::Ok) {
                r = recomputeKeys(k);
            }
            if (r == Result::Ok) {
                r = exec(schema.CreateIndex(k).c_str());
            }
        }
        if (r == Result::Ok) {
            r = recordCollation();
        }
        r = shown.Outcome(r);
    }
    r = writeEnd(r);
    m_rebuiltAtOpen = r == Result::Ok;
    if (r != Result::Ok) {
        shrinkJournal();
    }
    return r;
}

SqliteDriver::RenewShown::RenewShown(SqliteDriver& file)
    : m_file(file),
      m_report(rt::FillIn(rt::Translate(rt::kMessageTexts,
                                        SUITE_TEXT("Message",
                                                   "Putting the names of %1 in order for this "
                                                   "version of the program. This is done once.")),
                          {file.m_openPath})) {
    const std::string sql =
        "SELECT max(" + file.m_keys->PkColumn() + ") FROM " + file.m_layout.table;
    sqlite3_stmt* s = nullptr;
    std::int64_t rows = 0;
    if (sqlite3_prepare_v2(file.m_db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
        rows = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    const auto keys = static_cast<std::int64_t>(file.m_keys->NoCaseKeys().size());
    m_expected = std::max<std::int64_t>(1, rows * keys * kOpsPerRow / kOps);
    sqlite3_progress_handler(file.m_db, kOps, &RenewShown::tick, this);
}

SqliteDriver::RenewShown::~RenewShown() {
    m_file.guardProgress();
}

int SqliteDriver::RenewShown::tick(void* self) {
    auto* shown = static_cast<RenewShown*>(self);
    ++shown->m_ticks;
    shown->m_report.Set(
        static_cast<int>(std::min<std::int64_t>(990, shown->m_ticks * 1000 / shown->m_expected)));
    shown->m_stopped = shown->m_report.Stopped();
    // Stopped by the person, or past the rebuild's own bound.
    return shown->m_stopped ? 1 : progressHandler(&shown->m_file);
}

Result SqliteDriver::RenewShown::Outcome(Result r) {
    // The person's stop is taken off before the roll-back, which must not be stopped in its
    // turn; the roll-back or the commit gets a bound of its own.
    m_file.boundWork(false);
    m_file.guardProgress();
    if (m_stopped && r != Result::Ok) {
        return m_file.failText(Result::Error,
                               SUITE_TEXT("Message", "stopped; the file is as it was"));
    }
    m_report.Set(1000);
    return r;
}

// Inside a write transaction: the collation and version the keys are now made by.
Result SqliteDriver::recordCollation() {
    const Collation* collation = m_keys->GetCollation();
    if (collation == nullptr) {
        return Result::Ok;
    }
    const SchemaText schema(*m_keys, kFileSql);
    if (Result r = exec(schema.CreateCollationTable().c_str()); r != Result::Ok) {
        return r;
    }
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, schema.RecordCollation().c_str(), -1, &s, nullptr);
    for (const int k : m_keys->NoCaseKeys()) {
        if (rc != SQLITE_OK) {
            break;
        }
        const std::string kc = m_keys->KeyColumn(k);
        sqlite3_bind_text(s, 1, kc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, collation->Name().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, collation->Version().c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(s);
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return rc == SQLITE_OK ? Result::Ok : fail(rc);
}

// Sort keys are BLOBs; the earlier shape's upper-case keys are TEXT, which SQLite orders apart.
void SqliteDriver::bindKey(sqlite3_stmt* s, int index, const std::string& key) const {
    if (m_keys->GetCollation() != nullptr) {
        sqlite3_bind_blob(s, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_text(s, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }
}

std::string SqliteDriver::KeyOf(int key, const void* record) const {
    return m_keys->KeyOf(key, record);
}

bool SqliteDriver::KeyPrefix(int key, std::string_view typed, std::string& from,
                             std::string& to) const {
    return m_keys->KeyPrefix(key, typed, from, to);
}

bool SqliteDriver::LetterAccented(int key, std::string_view letter) const {
    return m_keys->LetterAccented(key, letter);
}

bool SqliteDriver::BeginsWithLetter(int key, const void* record, std::string_view letter) const {
    return m_keys->BeginsWithLetter(key, record, letter);
}

Result SqliteDriver::RebuildKeys() {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    boundWork(true);
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    const std::string reindex = "REINDEX " + m_layout.table;
    r = exec(reindex.c_str());
    if (r != Result::Ok && (m_errorCode & 0xFF) == SQLITE_CORRUPT && !m_inTransaction) {
        rollBackQuietly();
        r = remakeIndexes();
        if (r == Result::Ok) {
            r = writeBegin();
        }
        if (r != Result::Ok) {
            shrinkJournal();
            return r;
        }
    }
    if (r == Result::Ok) {
        r = layoutIndexes();
    }
    for (const int k : m_keys->NoCaseKeys()) {
        r = r == Result::Ok ? recomputeKeys(k) : r;
    }
    if (r == Result::Ok) {
        r = recordCollation();
    }
    r = writeEnd(r);
    if (r != Result::Ok && !m_inTransaction) {
        shrinkJournal();
    }
    return r;
}

// Inside a write transaction: every stored key of `key` that is not what this connection
// makes of its field (written by another tool or program, or under another collation) is made
// again.
Result SqliteDriver::recomputeKeys(int key) {
    const SchemaText schema(*m_keys, kFileSql);
    const std::string readSql = schema.ReadKeySources(key);
    const std::string writeSql = schema.WriteKey(key);
    const int wantType = m_keys->GetCollation() != nullptr ? SQLITE_BLOB : SQLITE_TEXT;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    int rc = sqlite3_prepare_v2(m_db, readSql.c_str(), -1, &read, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(m_db, writeSql.c_str(), -1, &write, nullptr);
    }
    while (rc == SQLITE_OK && (rc = sqlite3_step(read)) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(read, 1));
        const std::string want = m_keys->KeyOfText(coding::Trimmed(
            text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(read, 1))));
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
