// Ordered access: pages read by seeks on a key's index from a position, never by OFFSET, and
// the positions they hand out.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/translation.h"
#include "platform/store/record_keys.h"
#include "platform/store/sqlite_driver.h"

namespace store {

// Reads rows in key order a page at a time, from either end, beside a position or at a key value.
// ReadPage holds the wait scope while readPage checks the arguments, picks the key's prepared
// statement and binds it; stepPage then decodes the rows and gives each a position, which a caller
// hands back to read on from there or to Fetch that one row. Keys other than the primary one go
// through readBeside and seekBeside, which may need two seeks to fill a page. Pages read backwards
// arrive nearest first and are reversed once complete.
std::string SqliteDriver::Position(int key, const void* record) const {
    return m_keys->Position(key, record);
}

// The lookup itself goes back through Get, by the lambda. `text` stays null unless m_keys has a
// message to give; then that message is recorded with the result, otherwise the result passes
// through as it is.
Result SqliteDriver::Fetch(std::string_view position, void* record) {
    WaitScope scope(*this);
    const char* text = nullptr;
    const auto get = [this](std::int64_t id, void* row) { return Get(id, row); };
    const Result r = m_keys->Fetch(position, record, get, m_watched, text);
    return text == nullptr ? r : failText(r, text);
}

// Steps `s` for up to `count` rows into rows[start...]; rows before `start` are kept.
Result SqliteDriver::stepPage(sqlite3_stmt* s, int key, int count, std::size_t start,
                              std::vector<Row>& rows) {
    const int keyCol = m_keys->KeyValueColumn(key);
    const int pkCol = m_layout.keys[0].field;
    // The rows of the last page are overwritten in place: a page is read at every scroll, and
    // their strings keep their storage.
    std::size_t n = start;
    Result r = Result::Ok;
    for (int i = 0; i < count; ++i) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            r = fail(rc);
            break;
        }
        // Grows only once the rows left from the last page are used up. This may move the vector's
        // storage, so `row` is taken anew on each pass.
        if (n == rows.size()) {
            rows.emplace_back();
        }
        Row& row = rows[n++];
        row.record.resize(m_layout.recordSize);
        decode(s, row.record.data());
        // AppendPosition adds to the string, so the reused row's old position has to go first.
        row.position.clear();
        // SQLite gives a null pointer for a NULL or empty value; it becomes an empty view with
        // length 0.
        const auto* value = static_cast<const char*>(sqlite3_column_blob(s, keyCol));
        RecordKeys::AppendPosition(
            row.position, key, sqlite3_column_int64(s, pkCol),
            std::string_view(value ? value : "",
                             static_cast<std::size_t>(sqlite3_column_bytes(s, keyCol))));
    }
    sqlite3_reset(s);
    // Cuts off what a longer last page left: 20 rows read over 50 leave 20. A failure empties the
    // whole page, also the rows before `start`.
    rows.resize(r == Result::Ok ? n : 0);
    return r;
}

// The rows beside a position of a key that is not the primary key: those of the same key value
// beyond the identifier, then those beyond the key value, each a seek on the key's index.
Result SqliteDriver::readBeside(int key, bool before, std::string_view position, int count,
                                std::vector<Row>& rows) {
    std::int64_t id = 0;
    std::string value;
    if (!m_keys->ParsePositionOf(key, position, id, value)) {
        return failText(Result::BadArgument, SUITE_TEXT("Message", "malformed position"));
    }
    // Both seeks read one snapshot, so a row that another process moves meanwhile shows once.
    const bool ownRead = sqlite3_get_autocommit(m_db) != 0;
    // SQLite refuses a BEGIN inside a transaction, so one already open serves as the snapshot and
    // is left open for its owner.
    if (ownRead) {
        if (Result r = exec("BEGIN"); r != Result::Ok) {
            return r;
        }
    }
    Result r = seekBeside(key, before, value, id, count, rows);
    if (ownRead) {
        // Runs after a failed seek too, or the connection would stay in the transaction; `r`
        // remains the seek's result.
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Reversed only after both seeks: before M with identifier 7, rows M5, M3, L9 become L9, M3,
    // M5.
    if (r == Result::Ok && before) {
        std::reverse(rows.begin(), rows.end());
    }
    return r;
}

Result SqliteDriver::seekBeside(int key, bool before, const std::string& value, std::int64_t id,
                                int count, std::vector<Row>& rows) {
    // Each key has a block of kKeyStmts statement numbers from kPerKey on, so key 2 starts at
    // kPerKey + 2 * kKeyStmts.
    const int base = kPerKey + key * kKeyStmts;
    sqlite3_stmt* same = statement(base + (before ? kBefore : kAfter));
    if (same == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    // The value comes out of a position, where stepPage put the stored key, so it is bound as for
    // PageFrom::AtKey.
    if (Result r = bindKeyValue(same, 1, key, value, true); r != Result::Ok) {
        return r;
    }
    sqlite3_bind_int64(same, 2, id);
    sqlite3_bind_int(same, 3, count);
    Result r = stepPage(same, key, count, 0, rows);
    const int got = static_cast<int>(rows.size());
    if (r != Result::Ok || got == count) {
        return r;
    }
    sqlite3_stmt* beyond = statement(base + (before ? kBeforeKey : kAfterKey));
    if (beyond == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    if (r = bindKeyValue(beyond, 1, key, value, true); r != Result::Ok) {
        return r;
    }
    sqlite3_bind_int(beyond, 2, count - got);
    // With 50 wanted and 20 found, asks for 30 more and writes them from index 20, behind the rows
    // of the first seek.
    return stepPage(beyond, key, count - got, rows.size(), rows);
}

Result SqliteDriver::ReadPage(int key, PageFrom from, std::string_view arg, int count,
                              std::vector<Row>& rows) {
    WaitScope scope(*this);
    return RecordKeys::Page(readPage(key, from, arg, count, rows), rows);
}

Result SqliteDriver::readPage(int key, PageFrom from, std::string_view arg, int count,
                              std::vector<Row>& rows) {
    if (m_db == nullptr) {
        rows.clear();
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    if (!m_keys->IsKey(key) || count < 0) {
        rows.clear();
        return failText(Result::BadArgument, SUITE_TEXT("Message", "no such key"));
    }
    if (count == 0) {
        rows.clear();
        return Result::Ok;
    }
    // FromPosition turns the request into another kind of start, in `from` and `at`, and the page
    // is read by a second pass through this method; `at` lives until that returns.
    if (from == PageFrom::From) {
        std::string at;
        if (!m_keys->FromPosition(key, arg, from, at)) {
            return failText(Result::BadArgument, "malformed position");
        }
        return readPage(key, from, at, count, rows);
    }
    const int base = kPerKey + key * kKeyStmts;
    sqlite3_stmt* s = nullptr;
    bool reverse = false;
    switch (from) {
        case PageFrom::First:
        case PageFrom::Last:
            // The last page is read from the end: of identifiers 1 to 10, three rows come as 10,
            // 9, 8 and are reversed to 8, 9, 10.
            reverse = from == PageFrom::Last;
            s = statement(base + (reverse ? kLast : kFirst));
            if (s == nullptr) {
                return fail(sqlite3_errcode(m_db));
            }
            sqlite3_bind_int(s, 1, count);
            break;
        case PageFrom::After:
        case PageFrom::Before: {
            // Identifiers are unique, so for key 0 one seek is enough. Its statements take only
            // the identifier and the count, where those of other keys take the key value first.
            if (key != 0) {
                return readBeside(key, from == PageFrom::Before, arg, count, rows);
            }
            std::int64_t id = 0;
            std::string value;
            if (!m_keys->ParsePositionOf(key, arg, id, value)) {
                return failText(Result::BadArgument, SUITE_TEXT("Message", "malformed position"));
            }
            reverse = from == PageFrom::Before;
            s = statement(base + (reverse ? kBefore : kAfter));
            if (s == nullptr) {
                return fail(sqlite3_errcode(m_db));
            }
            sqlite3_bind_int64(s, 1, id);
            sqlite3_bind_int(s, 2, count);
            break;
        }
        case PageFrom::From:
            return failText(Result::BadArgument, "malformed position");  // read as After above
        case PageFrom::AtValue:
        case PageFrom::AtKey:
            s = statement(base + kAtValue);
            if (s == nullptr) {
                return fail(sqlite3_errcode(m_db));
            }
            if (Result r = bindKeyValue(s, 1, key, arg, from == PageFrom::AtKey); r != Result::Ok) {
                return r;
            }
            sqlite3_bind_int(s, 2, count);
            break;
    }
    const Result r = stepPage(s, key, count, 0, rows);
    if (r == Result::Ok && reverse) {
        std::reverse(rows.begin(), rows.end());
    }
    return r;
}

Result SqliteDriver::KeyRange(int key, std::string& low, std::string& high) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    if (!m_keys->IsKey(key)) {
        return failText(Result::BadArgument, SUITE_TEXT("Message", "no such key"));
    }
    const int base = kPerKey + key * kKeyStmts;
    std::string* out[] = {&low, &high};
    const int which[] = {kLow, kHigh};
    for (int i = 0; i < 2; ++i) {
        sqlite3_stmt* s = statement(base + which[i]);
        if (s == nullptr) {
            return fail(sqlite3_errcode(m_db));
        }
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 0));
            // Copied before the reset below, which ends the life of SQLite's column memory.
            out[i]->assign(bytes ? bytes : "",
                           static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        }
        sqlite3_reset(s);
        // No row at all means an empty table; as the low end is asked first, both strings are then
        // still untouched.
        if (rc == SQLITE_DONE) {
            return failText(Result::NotFound, SUITE_TEXT("Message", "the file is empty"));
        }
        if (rc != SQLITE_ROW) {
            return fail(rc);
        }
    }
    return Result::Ok;
}

}  // namespace store
