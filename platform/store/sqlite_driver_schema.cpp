// The SQL the driver speaks: the table and its keys as made in a new file, and every statement
// of a connection, each prepared once.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/log.h"
#include "platform/store/reason.h"
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"
#include "platform/store/sqlite_driver.h"

namespace store {

// The first statements of a connection: a file that is not a database fails here, before
// anything is written to it. Every read of the open shares one read transaction (one lock, one
// look at the journal); the writes an open may need follow it, and most opens have none.
Result SqliteDriver::probe() {
    m_lockWait = std::min(m_keys->OpenWait(), m_wait);
    m_rebuiltAtOpen = false;
    OpenReads reads;
    const unsigned long recovered = recoveries();
    const bool hadJournal = journalToApply(m_openPath);
    Result r = exec("BEGIN");
    if (r == Result::Ok) {
        r = openReads(reads);
        // A journal is applied at the first read: the file is checked before anything is
        // written, and its verdict is what a read of a damaged file failed by.
        if (recoveredAtOpen(recovered, hadJournal)) {
            const Result checked = checkRecovered();
            r = checked != Result::Ok ? checked : r;
        }
        // Ends a read: nothing was written.
        if (r != Result::Ok ||
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            rollBackQuietly();
        }
    }
    if (r != Result::Ok) {
        return r;
    }
    if (!m_readOnly) {
        if (Result w = exec("PRAGMA journal_mode=WAL"); w != Result::Ok) {
            return w;
        }
        if (Result w = exec("PRAGMA synchronous=FULL"); w != Result::Ok) {
            return w;
        }
        if (m_building) {
            exec("PRAGMA synchronous=OFF");  // made durable at once, before it has its name
        }
    }
    m_lockWait = m_wait;
    if (!reads.table) {
        r = createTable();
        reads.stale = false;  // an empty table's keys are this connection's
    }
    // The keys first: a rebuild stopped leaves the file as it was.
    if (r == Result::Ok && reads.stale) {
        r = renewKeys();
    }
    if (r == Result::Ok && !m_readOnly) {
        openReservations(reads.reservations, reads.gone);
    } else {
        m_hasReservations = reads.reservations;  // read by the reads, which leave them out
    }
    return r;
}

// Inside the open's read transaction: what the file holds, its shape checked, its collation
// taken, and what the writes after it have to do.
Result SqliteDriver::openReads(OpenReads& reads) {
    // The schema's rows counted here: a statement that counts them costs more to make than
    // reading them does.
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT type, name FROM sqlite_schema", -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    const std::string reserved = m_keys->ReservedTable();
    const std::string collation = m_keys->CollationTable();
    int objects = 0;
    bool recordsCollation = false;
    bool triggers = false;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++objects;
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        triggers = triggers || (type != nullptr && std::string_view(type) == "trigger");
        if (type == nullptr || name == nullptr || std::string_view(type) != "table") {
            continue;
        }
        reads.table = reads.table || m_layout.table == name;
        reads.reservations = reads.reservations || reserved == name;
        recordsCollation = recordsCollation || collation == name;
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
        return fail(rc);
    }
    if (!reads.table) {
        // Only an empty database becomes ours: a database of something else is left alone.
        if (objects != 0 || m_readOnly) {
            return failText(
                Result::NotDatabase,
                Reason(SUITE_TEXT("Message", "no %1 table in the file"), {m_layout.table}));
        }
        std::string error;
        if (m_keys->HasNoCaseKey() && !m_keys->OpenNewCollation(error)) {
            return failText(Result::BadArgument, error);
        }
        return Result::Ok;
    }
    // A trigger would act on every save of this connection, with its rights: off on the
    // connection, and the file refused for writing, since a save would not do what it says.
    if (triggers && !m_readOnly) {
        return failText(Result::NotDatabase,
                        "the file holds triggers, which would act on every save");
    }
    // Checked before anything is set on the file: a file refused is left as it was.
    if (Result r = checkShape(); r != Result::Ok) {
        return r;
    }
    if (Result r = prepareKeys(recordsCollation, reads.stale); r != Result::Ok) {
        return r;
    }
    if (reads.reservations && !m_readOnly) {
        // Reservations that cannot be read now are swept by a later open.
        const std::string text = m_errorText;
        const int code = m_errorCode;
        if (findEnded(reads.gone) != Result::Ok) {
            rt::log::Info(rt::log::Category::Store,
                          logName() + ": reservations of ended copies not read: " + m_errorText);
            reads.gone.clear();
        }
        m_errorText = text;
        m_errorCode = code;
    }
    return Result::Ok;
}

// The table and its keys in an empty file.
Result SqliteDriver::createTable() {
    const SchemaText schema(*m_keys, kFileSql);
    std::string sql = "BEGIN IMMEDIATE; " + schema.CreateTable() + ";";
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        sql.append(" ").append(schema.CreateIndex(static_cast<int>(k))).append(";");
    }
    Result r = exec(sql.c_str());
    if (r == Result::Ok) {
        r = recordCollation();
    }
    r = r == Result::Ok ? exec("COMMIT") : r;
    if (r != Result::Ok) {
        rollBackQuietly();
    }
    return r;
}

std::string SqliteDriver::sqlFor(int index) const {
    SchemaText schema(*m_keys, kFileSql);
    if (m_hasReservations) {
        schema.HideReserved("id");
    }
    static_assert(int{kSelectId} == int{SchemaText::kSelectId});
    if (index < SchemaText::kRecordSql) {
        return schema.Record(index);
    }
    switch (index) {
        case kReserve:
            return "INSERT OR REPLACE INTO " + m_keys->ReservedTable() +
                   " (id, host, pid, started) VALUES (?1, ?2, ?3, ?4)";
        case kUnreserve:
            return "DELETE FROM " + m_keys->ReservedTable() + " WHERE id = ?1";
        case kDataVersion:
            return "PRAGMA data_version";
        default:
            break;
    }
    const int key = (index - kPerKey) / kKeyStmts;
    const int which = (index - kPerKey) % kKeyStmts;
    static_assert(int{kAtValue} + 1 == int{SchemaText::kReadSql});
    switch (which) {
        case kAfterKey:
        case kBeforeKey:
            return schema.Beyond(key, which == kBeforeKey, 2);
        case kLow:
        case kHigh:
            return schema.End(key, which == kHigh);
        default:
            return schema.Read(key, which);
    }
}

std::vector<std::string> SqliteDriver::OrderedReadSql() const {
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

sqlite3_stmt* SqliteDriver::statement(int index) {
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
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

}  // namespace store
