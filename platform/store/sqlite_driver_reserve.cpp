// Reservations of the keyed file: who holds a number taken before its record was filled in, and
// the removal of the blank records whose holder on this machine has ended.

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/runtime/log.h"
#include "platform/runtime/translation.h"
#include "platform/store/reason.h"
#include "platform/store/record_coding.h"
#include "platform/store/record_keys.h"
#include "platform/store/sqlite_driver.h"

namespace store {
namespace {

// When a process started: the boot and the start time in clock ticks since that boot, which
// together tell a reused process id from the process that held it. Empty when it cannot be
// read (no such process, or no /proc).
std::string processStart(long pid) {
    static const std::string boot = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string id;
        std::getline(in, id);
        return id;
    }();
    if (boot.empty()) {
        return {};
    }
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) {
        return {};
    }
    // The command name may hold spaces and parentheses; the fields after its last ')' do not.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // After the name: state (field 3) ... starttime (field 22).
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) {
            return {};
        }
    }
    return boot + ":" + field;
}

// Whether the process that made a reservation on this machine has ended: no process of that
// id, or one that started at another time (the id was given again). A process that cannot be
// looked at is taken as alive.
bool ownerGone(long pid, const std::string& started) {
    if (pid <= 0) {
        return false;
    }
    if (kill(static_cast<pid_t>(pid), 0) != 0) {
        return errno == ESRCH;
    }
    const std::string now = processStart(pid);
    return !now.empty() && now != started;
}

struct Owner {
    std::string host;
    long pid = 0;
    std::string started;
    bool Known() const { return !host.empty() && !started.empty(); }
};

const Owner& self() {
    // Made once per process: a forked child asks again (its pid differs).
    thread_local Owner owner;
    const long pid = static_cast<long>(getpid());
    if (owner.pid != pid) {
        char host[HOST_NAME_MAX + 1] = {};
        owner.host = gethostname(host, sizeof host - 1) == 0 ? host : "";
        owner.pid = pid;
        owner.started = processStart(pid);
    }
    return owner;
}

std::string columnText(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                : std::string();
}

}  // namespace

// After the open's read, which found whether the file has the table (`has`) and which of its
// reservations have ended (`gone`): the table made where it is missing, and those swept. What
// fails here is left for a later open and fails no open.
void SqliteDriver::openReservations(bool has, const std::vector<std::int64_t>& gone) {
    const std::string text = m_errorText;
    const int code = m_errorCode;
    m_hasReservations = has;
    if (!m_hasReservations) {
        // A file of an older shape gets the table at its first open for writing.
        const std::string sql = "CREATE TABLE IF NOT EXISTS " + m_keys->ReservedTable() +
                                " (id INTEGER PRIMARY KEY, host TEXT NOT NULL,"
                                " pid INTEGER NOT NULL, started TEXT NOT NULL)";
        m_hasReservations = exec(sql.c_str()) == Result::Ok;
    }
    if (!gone.empty() && sweep(gone, nullptr) != Result::Ok) {
        // Left for the next open to sweep; this one goes on as if it had found none.
        rt::log::Info(rt::log::Category::Store,
                      logName() + ": reservations of ended copies not swept: " + m_errorText);
    }
    m_errorText = text;
    m_errorCode = code;
}

// Ends the write a reservation began itself (`own`); a reservation that failed watches nothing.
Result SqliteDriver::endReserving(bool own, Result r) {
    if (own) {
        m_inTransaction = false;
        r = writeEnd(r);
    }
    if (r != Result::Ok) {
        m_watched.reset();
    }
    return r;
}

Result SqliteDriver::Reserve(const void* record) {
    WaitScope scope(*this);
    if (!m_hasReservations || !self().Known()) {
        return Add(record);
    }
    const bool own = !m_inTransaction;
    if (own) {
        if (m_db == nullptr || m_readOnly) {
            return Add(record);  // reports why
        }
        // Deferred: the write lock is taken by the add itself, with the wait.
        m_lockWait = m_wait;
        if (Result r = exec("BEGIN"); r != Result::Ok) {
            return r;
        }
        m_inTransaction = true;
    }
    Result r = Add(record);
    if (r == Result::Ok) {
        sqlite3_stmt* s = statement(kReserve);
        if (s == nullptr) {
            r = fail(sqlite3_errcode(m_db));
        } else {
            const Owner& me = self();
            sqlite3_bind_int64(s, 1, m_keys->Primary(record));
            sqlite3_bind_text(s, 2, me.host.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(s, 3, me.pid);
            sqlite3_bind_text(s, 4, me.started.c_str(), -1, SQLITE_TRANSIENT);
            const int rc = sqlite3_step(s);
            r = rc == SQLITE_DONE ? Result::Ok : fail(rc);
            sqlite3_reset(s);
        }
    }
    return endReserving(own, r);
}

Result SqliteDriver::ReserveNext(void* record) {
    WaitScope scope(*this);
    if (m_db == nullptr || m_readOnly) {
        return Reserve(record);  // reports why
    }
    const bool own = !m_inTransaction;
    if (Result r = writeBegin(); r != Result::Ok) {
        return r;
    }
    m_inTransaction = true;
    std::string low;
    std::string high;
    std::int64_t highest = 0;
    Result r = KeyRange(0, low, high);
    if (r == Result::NotFound) {
        r = Result::Ok;
    } else if (r == Result::Ok) {
        const auto [end, ec] = std::from_chars(high.data(), high.data() + high.size(), highest);
        if (ec != std::errc() || end != high.data() + high.size()) {
            r = failText(
                Result::Error,
                Reason(SUITE_TEXT("Message", "the highest identifier %1 is not a number"), {high}));
        }
    }
    if (r == Result::Ok && highest >= INT32_MAX) {
        // Wrapping would give a negative number, and then the same one again.
        r = failText(Result::Error,
                     SUITE_TEXT("Message", "no identifier left above the highest one"));
    }
    if (r == Result::Ok) {
        coding::SetPrimary(m_layout, record, static_cast<std::int32_t>(highest + 1));
        r = Reserve(record);
    }
    return endReserving(own, r);
}

bool SqliteDriver::OthersChanged() {
    if (m_db == nullptr || m_inTransaction) {
        return false;
    }
    if (m_immutable) {
        // Read as the file alone: a writer that came (or went) shows in the file and its
        // journal. Opened again, through that writer's journal when it is there.
        if (journalStamp() == m_stamp) {
            return false;
        }
        (void)Open(Access::ReadOnly);  // a failure is told by the read that follows
        return true;
    }
    WaitScope scope(*this);
    sqlite3_stmt* s = statement(kDataVersion);
    if (s == nullptr) {
        return false;
    }
    m_lockWait = std::chrono::milliseconds(0);  // a file busy now is looked at again next time
    const std::int64_t version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_reset(s);
    if (version < 0) {
        return false;
    }
    const bool changed = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    return changed;
}

Result SqliteDriver::unreserve(std::int64_t id) {
    if (!m_hasReservations) {
        return Result::Ok;
    }
    sqlite3_stmt* s = statement(kUnreserve);
    if (s == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    return rc == SQLITE_DONE ? Result::Ok : fail(rc);
}

Result SqliteDriver::SweepReservations(int* removed) {
    WaitScope scope(*this);
    if (removed != nullptr) {
        *removed = 0;
    }
    if (m_db == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    if (m_readOnly || !m_hasReservations || m_inTransaction) {
        return Result::Ok;
    }
    std::vector<std::int64_t> gone;
    const Result r = findEnded(gone);
    return r == Result::Ok && !gone.empty() ? sweep(gone, removed) : r;
}

// The reservations of this machine whose owner has ended. Reading needs no lock: most opens
// find nothing to do.
Result SqliteDriver::findEnded(std::vector<std::int64_t>& gone) {
    gone.clear();
    const Owner& me = self();
    if (!me.Known()) {
        return Result::Ok;
    }
    const std::string readSql =
        "SELECT id, pid, started FROM " + m_keys->ReservedTable() + " WHERE host = ?1";
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, readSql.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    sqlite3_bind_text(s, 1, me.host.c_str(), -1, SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const long pid = static_cast<long>(sqlite3_column_int64(s, 1));
        if (ownerGone(pid, columnText(s, 2))) {
            gone.push_back(sqlite3_column_int64(s, 0));
        }
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? Result::Ok : fail(rc);
}

// Removes the blank records of `gone`, each looked at again under the write lock.
Result SqliteDriver::sweep(const std::vector<std::int64_t>& gone, int* removed) {
    const Owner& me = self();
    // Only a record still blank goes: whatever another tool wrote into it is kept.
    const std::string& pk = m_keys->PkColumn();
    std::string blank;
    for (const FieldSpec& f : m_layout.fields) {
        if (f.column == pk) {
            continue;
        }
        blank += " AND (" + f.column + " IS NULL OR " + f.column +
                 (f.kind == FieldKind::Int32 ? " = 0)" : " = '')");
    }
    const std::string deleteRecord = "DELETE FROM " + m_layout.table + " WHERE " + pk + " = ?1" +
                                     blank + " AND EXISTS (SELECT 1 FROM " +
                                     m_keys->ReservedTable() +
                                     " WHERE id = ?1 AND host = ?2 AND pid = ?3 AND started = ?4)";
    const std::string checkOwner =
        "SELECT pid, started FROM " + m_keys->ReservedTable() + " WHERE id = ?1 AND host = ?2";
    // A short wait: the sweep is done again by the next open if a writer holds the file now.
    m_lockWait = std::min(std::chrono::milliseconds(250), m_wait);
    Result r = exec("BEGIN IMMEDIATE");
    m_lockWait = m_wait;
    if (r != Result::Ok) {
        return r;
    }
    sqlite3_stmt* check = nullptr;
    sqlite3_stmt* del = nullptr;
    int rc = sqlite3_prepare_v2(m_db, checkOwner.c_str(), -1, &check, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(m_db, deleteRecord.c_str(), -1, &del, nullptr);
    }
    int count = 0;
    for (std::size_t i = 0; rc == SQLITE_OK && i < gone.size(); ++i) {
        // Looked at again under the write lock: the holder may have finished meanwhile.
        sqlite3_bind_int64(check, 1, gone[i]);
        sqlite3_bind_text(check, 2, me.host.c_str(), -1, SQLITE_TRANSIENT);
        const int found = sqlite3_step(check);
        long pid = 0;
        std::string started;
        if (found == SQLITE_ROW) {
            pid = static_cast<long>(sqlite3_column_int64(check, 0));
            started = columnText(check, 1);
        }
        sqlite3_reset(check);
        if (found != SQLITE_ROW || !ownerGone(pid, started)) {
            rc = found == SQLITE_ROW || found == SQLITE_DONE ? SQLITE_OK : found;
            continue;
        }
        sqlite3_bind_int64(del, 1, gone[i]);
        sqlite3_bind_text(del, 2, me.host.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(del, 3, pid);
        sqlite3_bind_text(del, 4, started.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(del);
        count += rc == SQLITE_DONE ? sqlite3_changes(m_db) : 0;
        sqlite3_reset(del);
        if (rc == SQLITE_DONE) {
            rc = unreserve(gone[i]) == Result::Ok ? SQLITE_OK : SQLITE_ERROR;
        }
    }
    sqlite3_finalize(check);
    sqlite3_finalize(del);
    r = rc == SQLITE_OK ? Result::Ok : fail(rc);
    r = writeEnd(r);
    if (r == Result::Ok && removed != nullptr) {
        *removed = count;
    }
    return r;
}

}  // namespace store
