// Ordered access: pages read by seeks on a key's index from a position, never by OFFSET, and
// the positions they hand out.

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/store/keyed_file.h"
#include "platform/store/record_coding.h"

namespace store {

// Reads pages of records in the order of a key and gives each row a position from which the next
// page, or that one record, can be read again. ReadPage picks a cached statement by key and
// direction, binds it and has stepPage decode the rows; a page read backwards is stepped in
// descending order and then reversed. Keys other than the primary one need two seeks for the rows
// beside a position, which readBeside holds in one snapshot. Fetch turns a position back into a
// record through Get, which also makes it the watched record that later writes are checked
// against.
Result KeyedFile::parsePosition(std::string_view position, int& key, std::int64_t& id,
                                std::string& value) const {
    return coding::ParsePosition(m_layout, position, key, id, value) ? Result::Ok
                                                                      : Result::BadArgument;
}

// The value part is the key as stored, not as shown, so it can be bound straight back against the
// key's column. Id 41 gives "0:41" for key 0, where the id is itself the key, and "2:41:" plus the
// stored value for key 2. A key out of range gives an empty string.
std::string KeyedFile::Position(int key, const void* record) const {
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size()) {
        return {};
    }
    std::string pos = std::to_string(key) + ":" + std::to_string(primary(record));
    if (key != 0) {
        pos += ":" + storedKey(key, record);
    }
    return pos;
}

Result KeyedFile::Fetch(std::string_view position, void* record) {
    WaitScope scope(*this);
    int key = 0;
    std::int64_t id = 0;
    std::string value;
    if (parsePosition(position, key, id, value) != Result::Ok) {
        return failText(Result::BadArgument, "malformed position");
    }
    // Read into a local row first: the caller's buffer stays untouched unless the record is found
    // and still stands where the position says.
    std::string row(m_layout.recordSize, '\0');
    const Result r = Get(id, row.data());
    if (r != Result::Ok) {
        return r;
    }
    // The id still exists, but its key value differs from the one in the position, so the row now
    // sits elsewhere in this key's order. Get has already made it the watched record; that is
    // dropped, as the caller is not given this record.
    if (key != 0 && storedKey(key, row.data()) != value) {
        m_watched.reset();
        return failText(Result::ChangedByOther, "record moved by another station");
    }
    std::memcpy(record, row.data(), row.size());
    return Result::Ok;
}

Result KeyedFile::bindKeyValue(sqlite3_stmt* s, int index, int key, std::string_view value,
                                bool stored) {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
    // A number key is parsed from text whether it was typed or came from a position, so `stored`
    // makes no difference here.
    if (f.kind == FieldKind::Int32) {
        std::int64_t v = 0;
        if (!coding::ParseInt(coding::Trimmed(value.data(), value.size()), v)) {
            return failText(Result::BadArgument, "not a number");
        }
        sqlite3_bind_int64(s, index, v);
        return Result::Ok;
    }
    if (!k.noCase) {
        sqlite3_bind_text(s, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return Result::Ok;
    }
    // A stored value is already in key form and must not be converted a second time; typed text is
    // trimmed and turned into a key first.
    bindKey(s, index, stored ? std::string(value) : keyOfText(coding::Trimmed(value.data(), value.size())));
    return Result::Ok;
}

// Appends the decimal digits of `v` (what a position is made of).
static void appendNumber(std::string& out, std::int64_t v) {
    char digits[24];
    int n = 0;
    // Negated as unsigned because the magnitude of the lowest 64-bit value, 9223372036854775808,
    // does not fit the signed type.
    auto u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // Digits come out lowest first, so 305 is held as 5, 0, 3 and copied out backwards below. The
    // body runs once even for zero, which gives "0". A 64-bit magnitude has at most 20 digits, so
    // the bound on n cuts nothing off.
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && n < 22);
    if (v < 0) {
        out += '-';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

// Steps `s` for up to `count` rows into rows[start...]; rows before `start` are kept.
Result KeyedFile::stepPage(sqlite3_stmt* s, int key, int count, std::size_t start,
                           std::vector<Row>& rows) {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    // Column of the key value in the select list.
    int keyCol = k.field;
    // A plain key is read from its field's own column. Case-blind keys have extra columns after
    // all the fields, in key order as storedColumns lists them: with 6 fields and keys 1 and 3
    // case-blind, key 3 is column 6 + 1 = 7.
    if (k.noCase) {
        keyCol = static_cast<int>(m_layout.fields.size());
        for (int j = 1; j < key; ++j) {
            keyCol += m_layout.keys[static_cast<std::size_t>(j)].noCase ? 1 : 0;
        }
    }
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
        if (n == rows.size()) {
            rows.emplace_back();
        }
        Row& row = rows[n++];
        row.record.resize(m_layout.recordSize);
        decode(s, row.record.data());
        // "key:id" or "key:id:value".
        row.position.clear();
        appendNumber(row.position, key);
        row.position += ':';
        appendNumber(row.position, sqlite3_column_int64(s, pkCol));
        if (key != 0) {
            // SQLite hands an integer column back here as its decimal text, which bindKeyValue can
            // parse again. A NULL or zero-length value comes as a null pointer, hence the empty
            // string with length 0.
            const auto* text = static_cast<const char*>(sqlite3_column_blob(s, keyCol));
            row.position += ':';
            row.position.append(text ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(s, keyCol)));
        }
    }
    // The loop can stop at `count` without seeing SQLITE_DONE, so the statement may still be in
    // the middle of a read; the reset ends it.
    sqlite3_reset(s);
    // Cuts off what is left of a longer page read before: 12 rows stepped into a vector of 20
    // leave 12. After an error nothing is kept, not even the rows before `start`.
    rows.resize(r == Result::Ok ? n : 0);
    return r;
}

// The rows beside a position of a key that is not the primary key: those of the same key value
// beyond the identifier, then those beyond the key value, each a seek on the key's index.
Result KeyedFile::readBeside(int key, bool before, std::string_view position, int count,
                             std::vector<Row>& rows) {
    int posKey = 0;
    std::int64_t id = 0;
    std::string value;
    // A position taken in another key's order is refused too, since its value belongs to a
    // different column.
    if (parsePosition(position, posKey, id, value) != Result::Ok || posKey != key) {
        return failText(Result::BadArgument, "malformed position");
    }
    // Both seeks read one snapshot, so a row that another process moves meanwhile shows once.
    const bool ownRead = sqlite3_get_autocommit(m_db) != 0;
    // SQLite does not nest BEGIN. When a transaction is already open, both seeks run inside it and
    // it is left open for whoever began it.
    if (ownRead) {
        if (Result r = exec("BEGIN"); r != Result::Ok) {
            return r;
        }
    }
    Result r = seekBeside(key, before, value, id, count, rows);
    if (ownRead) {
        // Runs after a failed seek as well, so the read transaction does not outlive the call.
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Both seeks went away from the position, nearest row first, so one reversal puts the whole
    // page in ascending order.
    if (r == Result::Ok && before) {
        std::reverse(rows.begin(), rows.end());
    }
    return r;
}

// Rows are returned nearest first in the direction of travel. With count 20 and 6 rows left under
// the same key value, the second seek asks for 14 and appends them after those 6.
Result KeyedFile::seekBeside(int key, bool before, const std::string& value, std::int64_t id,
                             int count, std::vector<Row>& rows) {
    const int base = kPerKey + key * kKeyStmts;
    sqlite3_stmt* same = statement(base + (before ? kBefore : kAfter));
    if (same == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    if (Result r = bindKeyValue(same, 1, key, value, true); r != Result::Ok) {
        return r;
    }
    sqlite3_bind_int64(same, 2, id);
    sqlite3_bind_int(same, 3, count);
    Result r = stepPage(same, key, count, 0, rows);
    const int got = static_cast<int>(rows.size());
    // A full page needs no second seek. A short one means the rows sharing this key value are used
    // up, so going on strictly beyond the value neither skips nor repeats a row.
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
    return stepPage(beyond, key, count - got, rows.size(), rows);
}

Result KeyedFile::ReadPage(int key, PageFrom from, std::string_view arg, int count,
                           std::vector<Row>& rows) {
    WaitScope scope(*this);
    const Result r = readPage(key, from, arg, count, rows);
    // readPage can leave early with the previous page still in `rows`; clearing here makes every
    // failure give an empty page.
    if (r != Result::Ok) {
        rows.clear();
    }
    return r;
}

Result KeyedFile::readPage(int key, PageFrom from, std::string_view arg, int count,
                           std::vector<Row>& rows) {
    if (m_db == nullptr) {
        rows.clear();
        return failText(Result::NotOpen, "file not open");
    }
    // A negative count must not reach the statement: SQLite takes a negative LIMIT as no limit at
    // all.
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size() || count < 0) {
        rows.clear();
        return failText(Result::BadArgument, "no such key");
    }
    if (count == 0) {
        rows.clear();
        return Result::Ok;
    }
    // Each key owns a block of kKeyStmts statements after the shared ones; sqlFor divides the
    // index back into key and kind.
    const int base = kPerKey + key * kKeyStmts;
    sqlite3_stmt* s = nullptr;
    bool reverse = false;
    switch (from) {
        case PageFrom::First:
        case PageFrom::Last:
            reverse = from == PageFrom::Last;
            s = statement(base + (reverse ? kLast : kFirst));
            if (s == nullptr) {
                return fail(sqlite3_errcode(m_db));
            }
            sqlite3_bind_int(s, 1, count);
            break;
        case PageFrom::After:
        case PageFrom::Before: {
            // Several rows can share the value of such a key, so its neighbours take two seeks.
            // The primary key is unique and the id alone marks the place.
            if (key != 0) {
                return readBeside(key, from == PageFrom::Before, arg, count, rows);
            }
            int posKey = 0;
            std::int64_t id = 0;
            std::string value;
            if (parsePosition(arg, posKey, id, value) != Result::Ok || posKey != key) {
                return failText(Result::BadArgument, "malformed position");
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
        // AtValue takes text as typed, AtKey a value already in stored form. The page starts at
        // the first key not below it, so a value with no match starts at the next higher one, and
        // a value past the last key gives an empty page with Ok.
        case PageFrom::AtValue:
        case PageFrom::AtKey:
            s = statement(base + kAtValue);
            if (s == nullptr) {
                return fail(sqlite3_errcode(m_db));
            }
            if (Result r = bindKeyValue(s, 1, key, arg, from == PageFrom::AtKey);
                r != Result::Ok) {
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

// The ends come back in stored form, the form PageFrom::AtKey takes. They are read by two separate
// statements, so `low` may already be assigned when reading `high` fails.
Result KeyedFile::KeyRange(int key, std::string& low, std::string& high) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size()) {
        return failText(Result::BadArgument, "no such key");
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
            // Copied before the reset, which ends the life of the pointer SQLite returned.
            out[i]->assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        }
        sqlite3_reset(s);
        if (rc == SQLITE_DONE) {
            return failText(Result::NotFound, "the file is empty");
        }
        if (rc != SQLITE_ROW) {
            return fail(rc);
        }
    }
    return Result::Ok;
}

}  // namespace store
