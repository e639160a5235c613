// The stored keys on the server: the collation the table records, and keys made again when they
// were made otherwise or an index is damaged.

#include "platform/store/pg/pg_file.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/collation.h"
#include "platform/store/pg/pg_wire.h"
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"

namespace store {

using namespace pgwire;

std::string PgFile::KeyOf(int key, const void* record) const {
    return m_keys->KeyOf(key, record);
}

bool PgFile::KeyPrefix(int key, std::string_view typed, std::string& from, std::string& to) const {
    return m_keys->KeyPrefix(key, typed, from, to);
}

bool PgFile::LetterAccented(int key, std::string_view letter) const {
    return m_keys->LetterAccented(key, letter);
}

bool PgFile::BeginsWithLetter(int key, const void* record, std::string_view letter) const {
    return m_keys->BeginsWithLetter(key, record, letter);
}

std::string PgFile::CollationName() const {
    return m_keys->CollationName();
}

// The collation the table's keys are made by: `recorded` is false for a table made by another
// tool (or one whose record this role may not read).
Result PgFile::readCollation(std::string& name, std::string& version, bool& recorded) {
    recorded = false;
    const std::string table = m_keys->CollationTable();
    const char* values[] = {table.c_str()};
    Reply exists(
        execParams("SELECT to_regclass($1) IS NOT NULL AND"
                   " has_table_privilege(to_regclass($1), 'SELECT')",
                   1, values, nullptr, nullptr, 0));
    if (!exists.Is(PGRES_TUPLES_OK)) {
        return failReply(exists.get());
    }
    if (std::strcmp(PQgetvalue(exists.get(), 0, 0), "t") != 0) {
        return Result::Ok;
    }
    Reply r(exec(SchemaText(*m_keys, kServerSql).ReadCollation()));
    if (!r.Is(PGRES_TUPLES_OK)) {
        return failReply(r.get());
    }
    if (PQntuples(r.get()) == 1) {
        name = PQgetvalue(r.get(), 0, 0);
        version = PQgetvalue(r.get(), 0, 1);
        recorded = true;
    }
    return Result::Ok;
}

// Inside a write transaction: the collation and version the keys are now made by.
Result PgFile::recordCollation() {
    const SchemaText schema(*m_keys, kServerSql);
    if (Result r = simple(schema.CreateCollationTable()); r != Result::Ok) {
        return r;
    }
    const Collation& collation = *m_keys->GetCollation();
    const std::string sql = schema.RecordCollation();
    for (const int k : m_keys->NoCaseKeys()) {
        const std::string kc = m_keys->KeyColumn(k);
        const char* values[] = {kc.c_str(), collation.Name().c_str(), collation.Version().c_str()};
        Reply r(execParams(sql, 3, values, nullptr, nullptr, 0));
        if (!r.Is(PGRES_COMMAND_OK)) {
            return failReply(r.get());
        }
    }
    return Result::Ok;
}

Result PgFile::openCollation(std::string& version, bool& recorded) {
    // The open's round trip read the record already, unless it could not.
    const auto read = [this](std::string& name, std::string& v, bool& is) {
        if (!m_atOpen.read) {
            return readCollation(name, v, is);
        }
        name = m_atOpen.name;
        v = m_atOpen.version;
        is = m_atOpen.recorded;
        return Result::Ok;
    };
    std::string error;
    const Result r = m_keys->OpenRecorded(read, version, recorded, error);
    return error.empty() ? r : failText(r, error);
}

// At every open: the collation the table records, and keys made again, once, when they were
// made by another (or by an unknown one, in a table that another tool made).
Result PgFile::prepareKeys() {
    m_rebuiltAtOpen = false;
    std::string version;
    bool recorded = false;
    if (Result r = openCollation(version, recorded); r != Result::Ok || !m_keys->GetCollation()) {
        return r;
    }
    const std::string& current = m_keys->GetCollation()->Version();
    if ((recorded && version == current) || m_readOnly) {
        return Result::Ok;  // read-only: read by the keys the table holds
    }
    Result r = writeBegin();
    if (r == Result::Ok) {
        r = simple("SELECT pg_advisory_xact_lock(hashtext('keyed table " + m_layout.table + "'))");
    }
    std::string name;
    if (r == Result::Ok) {
        r = readCollation(name, version, recorded);
    }
    if (r == Result::Ok && (!recorded || version != current)) {
        // A copy that waited while another made them finds them made.
        r = remakeKeys();
        if (r == Result::Ok) {
            r = recordCollation();
        }
        m_rebuiltAtOpen = r == Result::Ok;
    }
    r = writeEnd(r);
    m_rebuiltAtOpen = m_rebuiltAtOpen && r == Result::Ok;
    return r;
}

// The stored keys as the program computes them now (another tool may have written the rows).
Result PgFile::recomputeKeys(int key) {
    const SchemaText schema(*m_keys, kServerSql);
    Reply rows(execParams(schema.ReadKeySources(key), 0, nullptr, nullptr, nullptr, 1));
    if (!rows.Is(PGRES_TUPLES_OK)) {
        return failReply(rows.get());
    }
    const std::string sql = schema.WriteKey(key);
    const unsigned types[] = {kBytea, kInt4};
    Reply prep(prepare("rebuild_key", sql, 2, types));
    if (!prep.Is(PGRES_COMMAND_OK)) {
        return failReply(prep.get());
    }
    Result r = Result::Ok;
    for (int i = 0; r == Result::Ok && i < PQntuples(rows.get()); ++i) {
        const std::string want = m_keys->KeyOfText(coding::Trimmed(
            PQgetvalue(rows.get(), i, 1), static_cast<std::size_t>(PQgetlength(rows.get(), i, 1))));
        const std::string_view have(PQgetvalue(rows.get(), i, 2),
                                    static_cast<std::size_t>(PQgetlength(rows.get(), i, 2)));
        if (PQgetisnull(rows.get(), i, 2) == 0 && have == want) {
            continue;
        }
        const std::string id(PQgetvalue(rows.get(), i, 0), 4);
        const char* values[] = {want.data(), id.data()};
        const int lengths[] = {static_cast<int>(want.size()), 4};
        const int formats[] = {1, 1};
        Reply w(execPrepared("rebuild_key", 2, values, lengths, formats, 0));
        r = w.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(w.get());
    }
    simple("DEALLOCATE rebuild_key");
    return r;
}

// Inside a write transaction: every key index made anew (so one of another definition is
// mended too), the primary key's from the rows first, as the key updates seek by it.
Result PgFile::remakeKeys() {
    const std::string& t = m_layout.table;
    std::string drop;
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        drop += "DROP INDEX IF EXISTS " + m_keys->IndexName(static_cast<int>(k)) + "; ";
    }
    Result r = simple(drop + "REINDEX TABLE " + t);
    for (const int k : m_keys->NoCaseKeys()) {
        r = r == Result::Ok ? recomputeKeys(k) : r;
    }
    const SchemaText schema(*m_keys, kServerSql);
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        r = simple(schema.CreateIndex(static_cast<int>(k)));
    }
    return r;
}

Result PgFile::RebuildKeys() {
    const std::string damaged = std::exchange(m_damagedKey, {});
    Result r = writeBegin();
    if (r != Result::Ok) {
        m_damagedKey = damaged;
        return r;
    }
    r = remakeKeys();
    if (r == Result::Ok && m_keys->GetCollation() != nullptr) {
        r = recordCollation();
    }
    r = writeEnd(r);
    if (r != Result::Ok && m_damagedKey.empty()) {
        m_damagedKey = damaged;
    }
    return r;
}

}  // namespace store
