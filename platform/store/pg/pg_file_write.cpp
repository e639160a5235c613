// Records in and out of rows, the writes with their watch, and transactions.

#include "platform/store/pg/pg_file.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/translation.h"
#include "platform/store/collation.h"
#include "platform/store/pg/pg_wire.h"
#include "platform/store/reason.h"
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"

namespace store {

using namespace pgwire;

// Binds the record in full: with no as-read copy and update false there is nothing to compare
// against, unlike the update path in writeWatched.
Result PgFile::insertRecord(const void* record) {
    Params p;
    bindRecord(p, record, nullptr, false);
    return command(kInsert, p);
}

// The row goes in first and kReserve marks its key only if that succeeded; a failed insert's
// result is passed back unchanged.
Result PgFile::insertReserved(const void* record) {
    Params id;
    id.Int(m_keys->Primary(record));
    const Result done = insertRecord(record);
    return done == Result::Ok ? command(kReserve, id) : done;
}

// The key joins m_reserved only once the write is Ok. writeWatched later looks it up there to
// decide whether the reservation must be ended.
Result PgFile::reserved(Result written, const void* record) {
    const Result r = m_keys->Written(written, m_watched, record);
    if (r == Result::Ok) {
        m_reserved.push_back(static_cast<std::int32_t>(m_keys->Primary(record)));
    }
    return r;
}

Result PgFile::Reserve(const void* record) {
    return reserved(framed([&] { return insertReserved(record); }), record);
}

// Numbers the record one above the highest key in the table, then inserts and reserves it. The
// advisory lock is keyed by the table name and held until the transaction ends, so two callers
// taking numbers for one table cannot both read the same maximum.
Result PgFile::ReserveNext(void* record) {
    const std::string& t = m_layout.table;
    return reserved(
        framed([&] {
            // One snapshot per statement: the highest number is read after the lock is granted.
            // Bounded as every statement is: a backend stopped at the lock is given up.
            Reply highest(exec("SELECT pg_advisory_xact_lock(hashtext('keyed numbers " + t +
                               "')); SELECT max(" + m_keys->PkColumn() + ") FROM " + t));
            // An aggregate without GROUP BY yields exactly one row even for an empty table, so any
            // other count is a failure.
            if (!highest.Is(PGRES_TUPLES_OK) || PQntuples(highest.get()) != 1) {
                return failReply(highest.get());
            }
            // On an empty table max is NULL, which counts as 0, so the first number is 1; a
            // highest key of 41 gives 42. This value arrives as decimal text, whereas decode reads
            // integers as four binary bytes.
            const std::int64_t top =
                PQgetisnull(highest.get(), 0, 0) != 0
                    ? 0
                    : std::strtoll(PQgetvalue(highest.get(), 0, 0), nullptr, 10);
            // Checked before adding one, because the cast below has to fit 32 bits: 2147483646
            // still gives 2147483647, but 2147483647 has no successor.
            if (top >= INT32_MAX) {
                return failText(Result::Error,
                                SUITE_TEXT("Message", "no identifier left above the highest one"));
            }
            // Must come before insertReserved, which takes the key to reserve from the record
            // itself.
            coding::SetPrimary(m_layout, record, static_cast<std::int32_t>(top + 1));
            return insertReserved(record);
        }),
        record);
}

void PgFile::bindRecord(Params& p, const void* record, const std::string* as, bool update) const {
    m_keys->Bind(record, as, update, p);
}

// Columns is a thin view over one result row that m_keys->Decode pulls values through. It owns
// nothing, so the result has to stay alive for the whole call.
void PgFile::decode(PGresult* r, int row, void* record) const {
    struct Columns {
        PGresult* r;
        int row;
        // Only a four-byte value is converted. A NULL or a column of another width, such as an
        // eight-byte bigint, reads as 0.
        std::int32_t Int(int c) const {
            return PQgetisnull(r, row, c) != 0 || PQgetlength(r, row, c) != 4
                       ? 0
                       : int4From(PQgetvalue(r, row, c));
        }
        // NULL comes back as nullopt, distinct from an empty string. The view points into the
        // result's own memory and must not outlive it.
        std::optional<std::string_view> Text(int c) const {
            if (PQgetisnull(r, row, c) != 0) {
                return std::nullopt;
            }
            return std::string_view(PQgetvalue(r, row, c),
                                    static_cast<std::size_t>(PQgetlength(r, row, c)));
        }
    };
    m_keys->Decode(Columns{r, row}, record);
}

// The lock timeout is at least 1 ms, because PostgreSQL takes 0 as no limit. SET LOCAL confines it
// to this transaction; inside a caller's transaction the timeout set by Begin stays in force.
Result PgFile::writeBegin() {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, SUITE_TEXT("Message", "the file is open read-only"));
    }
    // In the caller's transaction a failed write must not end it: a savepoint takes the fall.
    // The notice goes with the write: sent at commit, dropped with a rollback.
    return m_inTransaction ? simple("SAVEPOINT keyed_write; NOTIFY " + channel())
                           : simple("BEGIN; SET LOCAL lock_timeout = '" +
                                    std::to_string(std::max<std::int64_t>(m_wait.count(), 1)) +
                                    "ms'; NOTIFY " + channel());
}

// Closes what writeBegin opened and returns the write's final result. The error is copied first
// because the rollback commands below may replace it.
Result PgFile::writeEnd(Result result) {
    const std::string text = m_errorText;
    const std::string state = m_errorState;
    auto keep = [&] {
        m_errorText = text;
        m_errorState = state;
        m_errorCode = packState(state.c_str());
    };
    // The server drops an open transaction with its connection, so the flag is cleared. Even a
    // write that succeeded is reported as failed, since it was not committed.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_inTransaction = false;
        return result == Result::Ok
                   ? failText(Result::Error, SUITE_TEXT("Message", "the connection was lost"))
                   : result;
    }
    if (m_inTransaction) {
        if (result == Result::Ok) {
            // Releasing folds the write into the caller's transaction; it becomes permanent only
            // with Commit.
            return simple("RELEASE SAVEPOINT keyed_write");
        }
        // ROLLBACK TO makes the failed transaction usable again but leaves the savepoint defined,
        // hence the RELEASE after it.
        simple("ROLLBACK TO SAVEPOINT keyed_write; RELEASE SAVEPOINT keyed_write");
        keep();
        return result;
    }
    if (result == Result::Ok) {
        Reply r(exec("COMMIT"));
        // COMMIT on a failed transaction still returns PGRES_COMMAND_OK, but with the tag
        // ROLLBACK, so the tag is compared as well.
        if (r.Is(PGRES_COMMAND_OK) && std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0) {
            return Result::Ok;
        }
        // Not confirmed (the connection lost on the way, say): never reported done.
        return r.Is(PGRES_COMMAND_OK)
                   ? failText(Result::Error,
                              SUITE_TEXT("Message", "the transaction was rolled back"))
                   : failReply(r.get());
    }
    simple("ROLLBACK");
    keep();
    return result;
}

// Inside the write: the row, locked, must still be the record as it was read.
Result PgFile::checkWatch(std::int64_t id) {
    Params p;
    p.Int(id);
    Reply r(run(kLockId, p));
    if (!r.Is(PGRES_TUPLES_OK)) {
        return failReply(r.get());
    }
    // Stays empty when the row is gone; CheckWatch then gets a null pointer instead of a record.
    std::string current;
    if (PQntuples(r.get()) != 0) {
        // decode writes straight into this buffer, so it needs its full record size beforehand.
        current.resize(m_layout.recordSize);
        decode(r.get(), 0, current.data());
    }
    const char* text = nullptr;
    const Result result =
        m_keys->CheckWatch(m_watched, id, PQntuples(r.get()) != 0 ? &current : nullptr, text);
    return text == nullptr ? result : failText(result, text);
}

// For statements that return no rows; a result with tuples counts as a failure. The number of rows
// affected is not looked at.
Result PgFile::command(int index, const Params& p) {
    Reply reply(run(index, p));
    return reply.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(reply.get());
}

Result PgFile::Add(const void* record) {
    return m_keys->Written(framed([&] { return insertRecord(record); }), m_watched, record);
}

// Tells whether the record as read holds nothing but its key, which writeWatched treats as a
// reservation even if the key is not in m_reserved. Text fields may hold spaces or zero bytes,
// other fields only zero bytes: an integer 32 contains the byte of a space, yet is not blank.
bool PgFile::readBlank(std::int64_t id) const {
    const std::string* asRead = m_keys->AsRead(m_watched, id);
    if (asRead == nullptr) {
        return false;
    }
    const std::string& pk = m_keys->PkColumn();
    for (const FieldSpec& f : m_layout.fields) {
        if (f.column == pk) {
            continue;
        }
        const std::string_view bytes(asRead->data() + f.offset, f.size);
        const char pad = f.kind == FieldKind::Text ? ' ' : '\0';
        for (const char c : bytes) {
            if (c != pad && c != '\0') {
                return false;
            }
        }
    }
    return true;
}

Result PgFile::writeWatched(const void* record, int index) {
    const std::int64_t id = m_keys->Primary(record);
    // The iterator is used again after the write, so nothing in between may change m_reserved.
    const auto mine = std::find(m_reserved.begin(), m_reserved.end(), id);
    const bool reservation = mine != m_reserved.end() || readBlank(id);
    const Result r = framed([&] {
        Result done = checkWatch(id);
        if (done != Result::Ok) {
            return done;
        }
        Params p;
        if (index == kUpdate) {
            // Only what differs from the record as read is written: a stored value this record
            // cannot hold whole (longer than its field, not UTF-8) stays as stored.
            bindRecord(p, record, m_keys->AsRead(m_watched, id), true);
        }
        // Bound last: in an update the id follows the field values, while a delete has it as its
        // only parameter.
        p.Int(id);
        done = command(index, p);
        // The record's next write ends its reservation, in the same transaction.
        Params reserved;
        reserved.Int(id);
        return done == Result::Ok && reservation ? command(kUnreserve, reserved) : done;
    });
    // Forgotten only after the whole write succeeded, so a failed one keeps its reservation for
    // the next attempt.
    if (r == Result::Ok && mine != m_reserved.end()) {
        m_reserved.erase(mine);
    }
    return r;
}

Result PgFile::Update(const void* record) {
    return m_keys->Written(writeWatched(record, kUpdate), m_watched, record);
}

Result PgFile::Delete(const void* record) {
    return RecordKeys::Deleted(writeWatched(record, kDelete), m_watched);
}

Result PgFile::Get(std::int64_t id, void* record) {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    // Keys are 32-bit, so an id such as 2147483648 cannot exist and is answered without a query.
    if (id < INT32_MIN || id > INT32_MAX) {
        return failText(Result::NotFound, SUITE_TEXT("Message", "record not found"));
    }
    Params p;
    p.Int(id);
    Reply reply(run(kSelectId, p));
    if (!reply.Is(PGRES_TUPLES_OK)) {
        return failReply(reply.get());
    }
    if (PQntuples(reply.get()) == 0) {
        return failText(Result::NotFound, SUITE_TEXT("Message", "record not found"));
    }
    decode(reply.get(), 0, record);
    // Keeps the bytes as read for later writes to compare against. A failed Get returns earlier
    // and leaves the previous watch in place.
    m_watched = std::string(static_cast<const char*>(record), m_layout.recordSize);
    return Result::Ok;
}

Result PgFile::Begin(std::chrono::milliseconds wait) {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (m_inTransaction) {
        return failText(Result::Error, SUITE_TEXT("Message", "a transaction is already open"));
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, SUITE_TEXT("Message", "the file is open read-only"));
    }
    const Result r = simple("BEGIN; SET LOCAL lock_timeout = '" +
                            std::to_string(std::max<std::int64_t>(wait.count(), 1)) + "ms'");
    // Set only if BEGIN worked; from then on writeBegin uses savepoints instead of transactions of
    // its own.
    m_inTransaction = r == Result::Ok;
    return r;
}

Result PgFile::Commit() {
    if (!m_inTransaction) {
        return failText(Result::Error, SUITE_TEXT("Message", "no transaction"));
    }
    // Cleared before the outcome is known: whether COMMIT succeeds or fails, the next write starts
    // its own transaction.
    m_inTransaction = false;
    Reply r(exec("COMMIT"));
    if (r.Is(PGRES_COMMAND_OK) && std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0) {
        return Result::Ok;
    }
    return r.Is(PGRES_COMMAND_OK)
               ? failText(Result::Error, SUITE_TEXT("Message", "the transaction was rolled back"))
               : failReply(r.get());
}

Result PgFile::Rollback() {
    if (!m_inTransaction) {
        return failText(Result::Error, SUITE_TEXT("Message", "no transaction"));
    }
    m_inTransaction = false;
    return simple("ROLLBACK");
}

}  // namespace store
