// Records in and out of rows, the writes with their watch, and transactions.

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/store/keyed_file.h"
#include "platform/store/record_coding.h"

namespace store {

// Converts records between the caller's fixed-size buffer and table rows, and writes them only
// while the row is still what was read. bindRecord and decode are the two directions, both in the
// column order of storedColumns. Get, Add and Update leave their record in m_watched; Update and
// Delete go through writeWatched, which compares the row with it under the write lock. writeBegin
// and writeEnd wrap each write in its own transaction, but inside one opened by Begin they leave
// the outcome to Commit or Rollback.
void KeyedFile::bindRecord(sqlite3_stmt* s, const void* record, const std::string* as) const {
    int p = 1;
    const char* base = static_cast<const char*>(record);
    // Fields equal to `as` (the record as read) are bound NULL.
    std::vector<bool> same(m_layout.fields.size(), false);
    if (as != nullptr) {
        // The record is normalised first because the watched copy it is compared with is kept in
        // that form or as decode made it.
        const std::string now = normalised(record);
        for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
            const FieldSpec& f = m_layout.fields[i];
            same[i] = now.compare(f.offset, f.size, *as, f.offset, f.size) == 0;
        }
    }
    for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
        const FieldSpec& f = m_layout.fields[i];
        if (same[i]) {
            // The update statement turns NULL into the stored value through coalesce. An insert
            // passes no `as`, so there every field is bound with its own value.
            sqlite3_bind_null(s, p++);
        } else if (f.kind == FieldKind::Int32) {
            std::int32_t v = 0;
            // Copied instead of read through an int pointer, since a field's offset in the record
            // need not be aligned.
            std::memcpy(&v, base + f.offset, sizeof v);
            sqlite3_bind_int(s, p++, v);
        } else {
            const std::string_view text = coding::Trimmed(base + f.offset, f.size);
            sqlite3_bind_text(s, p++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    }
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        // The key column is skipped together with its field, so the two go on describing the same
        // text.
        if (m_layout.keys[k].noCase && same[static_cast<std::size_t>(m_layout.keys[k].field)]) {
            sqlite3_bind_null(s, p++);
        } else if (m_layout.keys[k].noCase) {
            bindKey(s, p++, storedKey(static_cast<int>(k), record));
        }
    }
}

void KeyedFile::decode(sqlite3_stmt* s, void* record) const {
    char* base = static_cast<char*>(record);
    // Bytes that no field covers become zero, so two decodes of an unchanged row are equal byte
    // for byte; checkWatch compares whole records that way.
    std::memset(base, 0, m_layout.recordSize);
    int c = 0;
    for (const FieldSpec& f : m_layout.fields) {
        if (f.kind == FieldKind::Int32) {
            const auto v = static_cast<std::int32_t>(sqlite3_column_int64(s, c));
            std::memcpy(base + f.offset, &v, sizeof v);
        } else {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(s, c));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, c));
            coding::StoreText(base + f.offset, f.size,
                      text ? std::string_view(text, n) : std::string_view());
        }
        ++c;
    }
}

std::string KeyedFile::normalised(const void* record) const {
    return coding::Normalised(m_layout, record);
}

Result KeyedFile::writeBegin() {
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, "the file is open read-only");
    }
    // The transaction opened by Begin already holds the write lock and had its name check there.
    if (m_inTransaction) {
        return Result::Ok;
    }
    m_lockWait = m_wait;
    // IMMEDIATE takes the write lock before anything is read, so no other connection can change
    // the row between checkWatch and the write.
    Result r = exec("BEGIN IMMEDIATE");
    if (r == Result::Ok) {
        r = checkName();
        if (r != Result::Ok) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    return r;
}

// Takes the result of the work so far: Ok is committed, anything else is rolled back and returned
// as it came. A COMMIT that fails turns into an error and takes the rollback path too.
Result KeyedFile::writeEnd(Result result) {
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
    // The error text is saved and put back so that the caller sees the reason for the failure,
    // whatever happens during the rollback.
    const std::string text = m_errorText;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_errorText = text;
    return result;
}

// Inside the write transaction: the row must still be the record as it was read.
Result KeyedFile::checkWatch(std::int64_t id) {
    sqlite3_stmt* s = statement(kSelectId);
    if (s == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    // The watch counts only for its own id. With record 41 watched, a write of record 57 checks no
    // more than that row 57 exists.
    const bool watched = m_watched && primary(m_watched->data()) == id;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(s);
        return watched ? failText(Result::ChangedByOther, "record deleted by another station")
                       : failText(Result::NotFound, "record not found");
    }
    if (rc != SQLITE_ROW) {
        const Result r = fail(rc);
        sqlite3_reset(s);
        return r;
    }
    Result r = Result::Ok;
    if (watched) {
        std::string current(m_layout.recordSize, '\0');
        decode(s, current.data());
        // Every field counts, also those this write would leave alone: a change to any of them by
        // another station refuses the write.
        if (current != *m_watched) {
            r = failText(Result::ChangedByOther, "record changed by another station");
        }
    }
    sqlite3_reset(s);
    return r;
}

Result KeyedFile::Add(const void* record) {
    WaitScope scope(*this);
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    sqlite3_stmt* s = statement(kInsert);
    if (s == nullptr) {
        r = fail(sqlite3_errcode(m_db));
    } else {
        bindRecord(s, record);
        const int rc = sqlite3_step(s);
        // An insert returns no rows, so SQLITE_DONE is its success. An id that is already in the
        // table ends as a constraint error and goes through fail.
        r = rc == SQLITE_DONE ? Result::Ok : fail(rc);
        sqlite3_reset(s);
    }
    r = writeEnd(r);
    // Set only after writeEnd, so a failed insert or commit leaves the earlier watch in place.
    if (r == Result::Ok) {
        m_watched = normalised(record);
    }
    return r;
}

// A write of the watched record: in its own write transaction, and only while the row still
// is what was read.
Result KeyedFile::writeWatched(const void* record, int index) {
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    const std::int64_t id = primary(record);
    r = checkWatch(id);
    if (r == Result::Ok) {
        sqlite3_stmt* s = statement(index);
        if (s == nullptr) {
            r = fail(sqlite3_errcode(m_db));
        } else {
            if (index == kUpdate) {
                // Only what differs from the record as read is written: a stored value this
                // record cannot hold whole (longer than its field, not UTF-8) stays as stored.
                const bool asRead = m_watched && primary(m_watched->data()) == id;
                bindRecord(s, record, asRead ? &*m_watched : nullptr);
            }
            // The id is the last parameter of both statements: ?1 in the delete, where it is the
            // only one, and the one after all the columns in the update.
            sqlite3_bind_int64(s, sqlite3_bind_parameter_count(s), id);
            const int rc = sqlite3_step(s);
            r = rc == SQLITE_DONE ? Result::Ok : fail(rc);
            sqlite3_reset(s);
        }
    }
    // Runs before writeEnd, so it shares the transaction of the write: if it fails outside a
    // caller's transaction, the write is rolled back with it.
    if (r == Result::Ok) {
        r = unreserve(id);
    }
    return writeEnd(r);
}

Result KeyedFile::Update(const void* record) {
    WaitScope scope(*this);
    const Result r = writeWatched(record, kUpdate);
    if (r == Result::Ok) {
        m_watched = normalised(record);
    }
    return r;
}

Result KeyedFile::Delete(const void* record) {
    WaitScope scope(*this);
    const Result r = writeWatched(record, kDelete);
    if (r == Result::Ok) {
        // The row is gone, so there is nothing left to compare a later write with.
        m_watched.reset();
    }
    return r;
}

Result KeyedFile::Get(std::int64_t id, void* record) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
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
        // Watches the record exactly as decoded. When no row is found, or the read fails, neither
        // the caller's buffer nor the earlier watch is touched.
        m_watched = std::string(static_cast<const char*>(record), m_layout.recordSize);
    } else {
        r = rc == SQLITE_DONE ? failText(Result::NotFound, "record not found") : fail(rc);
    }
    sqlite3_reset(s);
    return r;
}

Result KeyedFile::Begin(std::chrono::milliseconds wait) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    if (m_inTransaction) {
        return failText(Result::Error, "a transaction is already open");
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, "the file is open read-only");
    }
    // The caller's wait applies only to getting the write lock; the usual wait is back before the
    // result is looked at.
    m_lockWait = wait;
    Result r = exec("BEGIN IMMEDIATE");
    m_lockWait = m_wait;
    if (r == Result::Ok) {
        r = checkName();
        if (r != Result::Ok) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // Set only when both the lock and the name check succeeded, as the flag makes writeBegin skip
    // its own BEGIN.
    m_inTransaction = r == Result::Ok;
    return r;
}

Result KeyedFile::Commit() {
    if (!m_inTransaction) {
        return failText(Result::Error, "no transaction");
    }
    WaitScope scope(*this);
    Result r = exec("COMMIT");
    if (r != Result::Ok) {
        // A COMMIT that fails, for instance on a busy file, can leave the transaction open in
        // SQLite. Rolling back makes sure it is over, which is what the cleared flag below says in
        // either case.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        r = checkName();  // committed to a file that no longer has its name: lost
    }
    m_inTransaction = false;
    return r;
}

Result KeyedFile::Rollback() {
    WaitScope scope(*this);
    if (!m_inTransaction) {
        return failText(Result::Error, "no transaction");
    }
    // Cleared before the statement runs, so the next write opens its own transaction whatever
    // ROLLBACK returns.
    m_inTransaction = false;
    return exec("ROLLBACK");
}

}  // namespace store
