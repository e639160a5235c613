// Ordered access on the server: pages read by key ranges from a position, never by OFFSET.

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
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"

namespace store {

using namespace pgwire;

// A position of `key`; an identifier beyond 32 bits becomes the nearest end, which orders the
// same against every stored identifier.
Result PgFile::parsePosition(int key, std::string_view position, std::int64_t& id,
                             std::string& value) {
    if (!m_keys->ParsePositionOf(key, position, id, value)) {
        return failText(Result::BadArgument, SUITE_TEXT("Message", "malformed position"));
    }
    // The identifier is sent as a four-byte integer (see typesFor), so 3000000000 goes out as
    // 2147483647 instead of failing to fit.
    id = std::clamp<std::int64_t>(id, INT32_MIN, INT32_MAX);
    return Result::Ok;
}

std::string PgFile::Position(int key, const void* record) const {
    return m_keys->Position(key, record);
}

Result PgFile::Fetch(std::string_view position, void* record) {
    const char* text = nullptr;
    // The lookup goes through this class's own Get, handed over as a callback. If a message is
    // left in text, the result is reported with it; if text stays null, the result passes through
    // as it is.
    const auto get = [this](std::int64_t id, void* row) { return Get(id, row); };
    const Result r = m_keys->Fetch(position, record, get, m_watched, text);
    return text == nullptr ? r : failText(r, text);
}

// `stored`: the value is a stored key (of a position), else a text to make the key of.
Result PgFile::bindKeyValue(Params& p, int key, std::string_view value, bool stored) {
    // A false answer means the value cannot serve as this key. It becomes BadArgument here, before
    // any statement is sent, and both callers return on it.
    return m_keys->BindKeyValue(key, value, stored, p)
               ? Result::Ok
               : failText(Result::BadArgument, SUITE_TEXT("Message", "not a number"));
}

// Appends to rows without clearing them, so the caller must start with an empty list. The reply
// must hold binary columns, since the numbers are taken from their raw four bytes.
Result PgFile::takeRows(PGresult* r, int key, std::vector<Row>& rows) {
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        return failReply(r);
    }
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const int keyCol = m_keys->KeyValueColumn(key);
    const int pkCol = m_layout.keys[0].field;
    const bool intKey = m_layout.fields[static_cast<std::size_t>(k.field)].kind == FieldKind::Int32;
    for (int i = 0; i < PQntuples(r); ++i) {
        Row& row = rows.emplace_back();
        row.record.resize(m_layout.recordSize);
        decode(r, i, row.record.data());
        // The primary key adds no value, because the identifier alone gives the position. An
        // integer key is written in decimal; any other key is copied by its length, as key bytes
        // may contain a zero.
        const std::string value =
            key == 0 ? std::string()
            : intKey ? std::to_string(int4From(PQgetvalue(r, i, keyCol)))
                     : std::string(PQgetvalue(r, i, keyCol),
                                   static_cast<std::size_t>(PQgetlength(r, i, keyCol)));
        RecordKeys::AppendPosition(row.position, key, int4From(PQgetvalue(r, i, pkCol)), value);
    }
    return Result::Ok;
}

Result PgFile::ReadPage(int key, PageFrom from, std::string_view arg, int count,
                        std::vector<Row>& rows) {
    rows.clear();  // the rows read are appended
    return RecordKeys::Page(readPage(key, from, arg, count, rows), rows);
}

Result PgFile::readPage(int key, PageFrom from, std::string_view arg, int count,
                        std::vector<Row>& rows) {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    // The key is checked before the empty page below, so a wrong key fails even when no rows are
    // asked for.
    if (!m_keys->IsKey(key) || count < 0) {
        return failText(Result::BadArgument, SUITE_TEXT("Message", "no such key"));
    }
    if (count == 0) {
        return Result::Ok;
    }
    // FromPosition replaces both the start and its argument, and the second call then takes one of
    // the cases below. The string must live through that call, because arg becomes a view of it.
    if (from == PageFrom::From) {
        std::string at;
        if (!m_keys->FromPosition(key, arg, from, at)) {
            return failText(Result::BadArgument, "malformed position");
        }
        return readPage(key, from, at, count, rows);
    }
    // Each key owns a block of kKeyStmts statement numbers. With six to a block, key 1 starts at
    // kPerKey + 6. sqlFor and typesFor divide the number back into key and statement, so all three
    // must agree.
    const int base = kPerKey + key * kKeyStmts;
    Params p;
    int index = 0;
    bool reverse = false;
    switch (from) {
        case PageFrom::First:
        case PageFrom::Last:
            reverse = from == PageFrom::Last;
            index = base + (reverse ? kLast : kFirst);
            break;
        case PageFrom::After:
        case PageFrom::Before: {
            reverse = from == PageFrom::Before;
            // Keys other than the primary may repeat, so a position in them needs both value and
            // identifier. Here the identifier is enough, and the parsed value goes unused.
            if (key != 0) {
                return seekBeside(key, reverse, arg, count, rows);
            }
            std::int64_t id = 0;
            std::string value;
            if (Result r = parsePosition(key, arg, id, value); r != Result::Ok) {
                return r;
            }
            p.Int(id);
            index = base + (reverse ? kBefore : kAfter);
            break;
        }
        case PageFrom::From:
            return failText(Result::BadArgument, "malformed position");  // read as After above
        case PageFrom::AtValue:
        case PageFrom::AtKey:
            // Both cases run the same statement and differ in the binding: AtKey passes bytes
            // already in stored form, AtValue has the key made from the text.
            if (Result r = bindKeyValue(p, key, arg, from == PageFrom::AtKey); r != Result::Ok) {
                return r;
            }
            index = base + kAtValue;
            break;
    }
    // The count is bound last, after any key or identifier, to match the order of types that
    // typesFor declares.
    p.Int(count);
    Reply reply(run(index, p));
    const Result r = takeRows(reply.get(), key, rows);
    // Last and Before read away from the end or the position, so that the limit keeps the nearest
    // rows. For identifiers 1 to 9 and a count of 3, Last reads 9, 8, 7 and hands back 7, 8, 9.
    if (r == Result::Ok && reverse) {
        std::reverse(rows.begin(), rows.end());
    }
    return r;
}

// Beside a position of a key that is not the primary key: the rest of its run of equal keys,
// then the keys beyond, both read in one snapshot so a row moved meanwhile shows once.
Result PgFile::seekBeside(int key, bool before, std::string_view position, int count,
                          std::vector<Row>& rows) {
    std::int64_t id = 0;
    std::string value;
    if (Result r = parsePosition(key, position, id, value); r != Result::Ok) {
        return r;
    }
    Params p;
    // The binding order is fixed by the statement: key value as $1, identifier as $2, count as $3.
    // The value comes from a position, so it is bound as stored and not made into a key again.
    Result r = bindKeyValue(p, key, value, true);
    if (r == Result::Ok) {
        p.Int(id);
        p.Int(count);
        Reply reply(run(kPerKey + key * kKeyStmts + (before ? kBefore : kAfter), p));
        r = takeRows(reply.get(), key, rows);
    }
    // Before position (B, 5) with a count of 3, the server may give (B, 4), (B, 3), (A, 9); turned
    // round, the page ascends as (A, 9), (B, 3), (B, 4).
    if (r == Result::Ok && before) {
        std::reverse(rows.begin(), rows.end());
    }
    return r;
}

Result PgFile::KeyRange(int key, std::string& low, std::string& high) {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (!m_keys->IsKey(key)) {
        return failText(Result::BadArgument, SUITE_TEXT("Message", "no such key"));
    }
    const auto k = static_cast<std::size_t>(key);
    // A range read at open is given out once: its result is released and the slot emptied, so the
    // next ask queries the server. The size test covers a list with no entry for this key.
    if (k < m_openRanges.size() && m_openRanges[k] != nullptr) {
        const Reply atOpen(m_openRanges[k]->release());
        m_openRanges[k].reset();
        return rangeOf(atOpen.get(), key, low, high);
    }
    Reply reply(run(kPerKey + key * kKeyStmts + kRange, Params{}));
    return rangeOf(reply.get(), key, low, high);
}

Result PgFile::ReadAtEach(const std::vector<std::int64_t>& ids, std::vector<Row>& rows) {
    rows.clear();
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (ids.empty()) {
        return Result::Ok;
    }
    std::string array = "{";
    for (const std::int64_t id : ids) {
        // A length above 1 means something follows the brace, so the first number gets no comma.
        // The identifiers 5 and 3000000000 give {5,2147483647}.
        array += (array.size() > 1 ? "," : "") +
                 std::to_string(std::clamp<std::int64_t>(id, INT32_MIN, INT32_MAX));
    }
    array += "}";
    SchemaText schema(*m_keys, kServerSql);
    if (m_hideReserved) {
        schema.HideReserved(m_keys->PkColumn());
    }
    const char* values[] = {array.c_str()};
    // The whole list travels as one text parameter, so the statement does not depend on how many
    // identifiers there are. The final 1 asks for binary results, which takeRows needs.
    Reply reply(execParams(schema.AtEach(), 1, values, nullptr, nullptr, 1));
    // Key 0 makes each row's position one in the primary key.
    return takeRows(reply.get(), 0, rows);
}

Result PgFile::rangeOf(PGresult* r, int key, std::string& low, std::string& high) {
    if (r == nullptr || PQresultStatus(r) != PGRES_TUPLES_OK) {
        return failReply(r);
    }
    // The third column tells an empty table from a null key: it looks at the primary key, so low
    // and high may be null while rows exist.
    if (*PQgetvalue(r, 0, 2) == 0) {  // the binary false: no row
        return failText(Result::NotFound, SUITE_TEXT("Message", "the file is empty"));
    }
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const bool intKey = m_layout.fields[static_cast<std::size_t>(k.field)].kind == FieldKind::Int32;
    std::string* out[] = {&low, &high};
    for (int i = 0; i < 2; ++i) {
        const char* v = PQgetvalue(r, 0, i);
        // A null has length 0, not 4, and becomes an empty string instead of being read as a
        // number.
        if (intKey) {
            *out[i] = PQgetlength(r, 0, i) == 4 ? std::to_string(int4From(v)) : "";
        } else {
            out[i]->assign(v, static_cast<std::size_t>(PQgetlength(r, 0, i)));
        }
    }
    return Result::Ok;
}

}  // namespace store
