// Records in and out of rows, the writes with their watch, and transactions.

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/log.h"
#include "platform/runtime/translation.h"
#include "platform/store/record_keys.h"
#include "platform/store/sqlite_driver.h"

namespace store {

namespace {

struct Columns {
    sqlite3_stmt* s;
    std::int32_t Int(int c) const { return static_cast<std::int32_t>(sqlite3_column_int64(s, c)); }
    std::optional<std::string_view> Text(int c) const {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(s, c));
        if (text == nullptr) {
            return std::nullopt;
        }
        return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
    }
};

}  // namespace

// Binds values from parameter `p` on, in the order they are given.
struct SqliteDriver::Binder {
    const SqliteDriver& file;
    sqlite3_stmt* s;
    int p = 1;
    void Null() { sqlite3_bind_null(s, p++); }
    void Int(std::int32_t v) { sqlite3_bind_int(s, p++, v); }
    void Number(std::int64_t v) { sqlite3_bind_int64(s, p++, v); }
    void Text(std::string_view v) {
        sqlite3_bind_text(s, p++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void Key(const std::string& key) { file.bindKey(s, p++, key); }
};

void SqliteDriver::bindRecord(sqlite3_stmt* s, const void* record, const std::string* as,
                              bool update) const {
    Binder binder{*this, s};
    m_keys->Bind(record, as, update, binder);
}

Result SqliteDriver::bindKeyValue(sqlite3_stmt* s, int index, int key, std::string_view value,
                                  bool stored) {
    Binder binder{*this, s, index};
    return m_keys->BindKeyValue(key, value, stored, binder)
               ? Result::Ok
               : failText(Result::BadArgument, SUITE_TEXT("Message", "not a number"));
}

void SqliteDriver::decode(sqlite3_stmt* s, void* record) const {
    m_keys->Decode(Columns{s}, record);
}

Result SqliteDriver::writeBegin() {
    if (m_db == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, SUITE_TEXT("Message", "the file is open read-only"));
    }
    if (m_inTransaction) {
        return Result::Ok;
    }
    m_lockWait = m_wait;
    Result r = exec("BEGIN IMMEDIATE");
    if (r == Result::Ok) {
        r = checkName();
        if (r != Result::Ok) {
            rollBackQuietly();
        }
    }
    return r;
}

Result SqliteDriver::writeEnd(Result result) {
    if (m_inTransaction) {
        return result;  // the caller's transaction commits or rolls back
    }
    if (result == Result::Ok) {
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            return checkName();  // committed to a file that no longer has its name: lost
        }
        result = fail(rc);
    }
    const std::string text = m_errorText;
    rollBackQuietly();
    m_errorText = text;
    return result;
}

// Inside the write transaction: the row must still be the record as it was read.
Result SqliteDriver::checkWatch(std::int64_t id) {
    sqlite3_stmt* s = statement(kSelectId);
    if (s == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const Result r = fail(rc);
        sqlite3_reset(s);
        return r;
    }
    std::string current;
    if (rc == SQLITE_ROW) {
        current.resize(m_layout.recordSize);
        decode(s, current.data());
    }
    sqlite3_reset(s);
    const char* text = nullptr;
    const Result r = m_keys->CheckWatch(m_watched, id, rc == SQLITE_ROW ? &current : nullptr, text);
    return text == nullptr ? r : failText(r, text);
}

// One statement of a write, stepped to its end.
Result SqliteDriver::step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    const Result r = rc == SQLITE_DONE ? Result::Ok : fail(rc);
    sqlite3_reset(s);
    return r;
}

Result SqliteDriver::insert(const void* record) {
    sqlite3_stmt* s = statement(kInsert);
    if (s == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    bindRecord(s, record);
    return step(s);
}

Result SqliteDriver::Add(const void* record) {
    WaitScope scope(*this);
    return m_keys->Written(framed([&] { return insert(record); }), m_watched, record);
}

// A write of the watched record: in its own write transaction, and only while the row still
// is what was read.
Result SqliteDriver::writeWatched(const void* record, int index) {
    const std::int64_t id = m_keys->Primary(record);
    return framed([&] {
        Result r = checkWatch(id);
        sqlite3_stmt* s = r == Result::Ok ? statement(index) : nullptr;
        if (r == Result::Ok && s == nullptr) {
            r = fail(sqlite3_errcode(m_db));
        }
        if (r != Result::Ok) {
            return r;
        }
        if (index == kUpdate) {
            // Only what differs from the record as read is written: a stored value this
            // record cannot hold whole (longer than its field, not UTF-8) stays as stored.
            bindRecord(s, record, m_keys->AsRead(m_watched, id), true);
        }
        sqlite3_bind_int64(s, sqlite3_bind_parameter_count(s), id);
        r = step(s);
        return r == Result::Ok ? unreserve(id) : r;
    });
}

Result SqliteDriver::Update(const void* record) {
    WaitScope scope(*this);
    return m_keys->Written(writeWatched(record, kUpdate), m_watched, record);
}

Result SqliteDriver::Delete(const void* record) {
    WaitScope scope(*this);
    return RecordKeys::Deleted(writeWatched(record, kDelete), m_watched);
}

Result SqliteDriver::Get(std::int64_t id, void* record) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    sqlite3_stmt* s = statement(kSelectId);
    if (s == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    Result r = Result::Ok;
    if (rc == SQLITE_ROW) {
        decode(s, record);
        m_watched = std::string(static_cast<const char*>(record), m_layout.recordSize);
    } else {
        r = rc == SQLITE_DONE
                ? failText(Result::NotFound, SUITE_TEXT("Message", "record not found"))
                : fail(rc);
    }
    sqlite3_reset(s);
    return r;
}

Result SqliteDriver::Begin(std::chrono::milliseconds wait) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    if (m_inTransaction) {
        return failText(Result::Error, SUITE_TEXT("Message", "a transaction is already open"));
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, SUITE_TEXT("Message", "the file is open read-only"));
    }
    m_lockWait = wait;
    Result r = exec("BEGIN IMMEDIATE");
    m_lockWait = m_wait;
    if (r == Result::Ok) {
        r = checkName();
        if (r != Result::Ok) {
            rollBackQuietly();
        }
    }
    m_inTransaction = r == Result::Ok;
    return r;
}

Result SqliteDriver::Commit() {
    if (!m_inTransaction) {
        return failText(Result::Error, SUITE_TEXT("Message", "no transaction"));
    }
    WaitScope scope(*this);
    Result r = exec("COMMIT");
    if (r != Result::Ok) {
        rollBackQuietly();
    } else {
        r = checkName();  // committed to a file that no longer has its name: lost
    }
    m_inTransaction = false;
    return r;
}

// After a fault, which is what the caller reports: a rollback that fails as well is only logged.
// Where SQLite has ended the transaction itself there is nothing to undo.
void SqliteDriver::rollBackQuietly() {
    if (sqlite3_get_autocommit(m_db) != 0) {
        return;
    }
    // Undoing is never cut short by the bound that ended the work.
    boundWork(false);
    const int rc = sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        rt::log::Warning(rt::log::Category::Store,
                         logName() + ": a transaction was not rolled back: " +
                             sqlite3_errmsg(m_db) + " (" + std::to_string(rc) + ")");
    }
}

Result SqliteDriver::Rollback() {
    WaitScope scope(*this);
    if (!m_inTransaction) {
        return failText(Result::Error, SUITE_TEXT("Message", "no transaction"));
    }
    m_inTransaction = false;
    return exec("ROLLBACK");
}

}  // namespace store
