// The statements of a connection, each prepared in the round trip of its first use.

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

std::string PgFile::sqlFor(int index, bool hideReserved) const {
    SchemaText schema(*m_keys, kServerSql);
    const std::string& t = m_layout.table;
    const std::string& pk = m_keys->PkColumn();
    if (hideReserved) {
        schema.HideReserved(pk);
    }
    // The two enumerations share their first numbers, which lets an index below kRecordSql go to
    // SchemaText unchanged.
    static_assert(int{kSelectId} == int{SchemaText::kSelectId});
    if (index < SchemaText::kRecordSql) {
        return schema.Record(index);
    }
    switch (index) {
        case kLockId:
            // The row lock lasts until the transaction ends, so this is of use only inside one.
            return schema.SelectId() + " FOR UPDATE";
        case kReserve:
            // The server process number can be reused after a session ends; the start time stored
            // beside it tells the two sessions apart.
            return "INSERT INTO " + t + "_reserved (" + pk +
                   ", pid, started) SELECT $1,"
                   " pg_backend_pid(), backend_start FROM pg_stat_activity"
                   " WHERE pid = pg_backend_pid()";
        case kUnreserve:
            return "DELETE FROM " + t + "_reserved WHERE " + pk + " = $1";
        default:
            break;
    }
    // Undoes the numbering used by the callers: kPerKey + 9, with six statements to a key, is key
    // 1 and statement 3.
    const int key = (index - kPerKey) / kKeyStmts;
    const int which = (index - kPerKey) % kKeyStmts;
    // The read kinds up to kAtValue must match SchemaText's numbers, as the last line passes them
    // on directly. kRange comes after them and is built here.
    static_assert(int{kAtValue} + 1 == int{SchemaText::kReadSql});
    if (which == kRange) {
        // Low, high, and whether the table has a row. An empty table gives null, null, false,
        // which rangeOf turns into NotFound.
        return "SELECT (" + schema.End(key, false) + "), (" + schema.End(key, true) + "), (" +
               schema.End(0, false) + ") IS NOT NULL";
    }
    // Beside a position of a shared key: the rest of its run of equal keys, then the keys
    // beyond, each a seek, in one statement (so one snapshot: a row that another station
    // moves meanwhile shows once) that reads the second only when the first falls short.
    if (key != 0 && (which == kAfter || which == kBefore)) {
        // The limit covers the union as a whole: with a count of 5 and 2 rows left in the run, 3
        // come from the keys beyond.
        return std::string("(") + schema.Beside(key, which == kBefore) + ") UNION ALL (" +
               schema.Beyond(key, which == kBefore, 3) + ") LIMIT $3";
    }
    return schema.Read(key, which);
}

// The types stand in the order of the statement's $ numbers, which is also the order in which
// callers fill Params. A change to one needs the same change in the others.
std::vector<unsigned> PgFile::typesFor(int index) const {
    auto typeOfKey = [&](int key) -> Oid {
        const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
        const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
        // The case-insensitive test comes first, because such a key is compared by its stored
        // bytes whatever the kind of its field.
        return k.noCase ? kBytea : f.kind == FieldKind::Int32 ? kInt4 : kText;
    };
    std::vector<unsigned> types;
    switch (index) {
        case kInsert:
        case kUpdate: {
            for (const FieldSpec& f : m_layout.fields) {
                // An update names its row by the identifier, added as the last parameter below.
                // With fields id, first, last, code and one case-insensitive key, an insert takes
                // int4, three texts, bytea; an update takes three texts, bytea, int4.
                if (index == kUpdate && f.column == m_keys->PkColumn()) {
                    continue;
                }
                types.push_back(f.kind == FieldKind::Int32 ? kInt4 : kText);
            }
            for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
                if (m_layout.keys[k].noCase) {
                    types.push_back(kBytea);
                }
            }
            if (index == kUpdate) {
                types.push_back(kInt4);
            }
            return types;
        }
        case kDelete:
        case kSelectId:
        case kLockId:
        case kReserve:
        case kUnreserve:
            return {kInt4};
        default:
            break;
    }
    const int key = (index - kPerKey) / kKeyStmts;
    const int which = (index - kPerKey) % kKeyStmts;
    switch (which) {
        case kFirst:
        case kLast:
            return {kInt4};
        case kAfter:
        case kBefore:
            return key == 0 ? std::vector<unsigned>{kInt4, kInt4}
                            : std::vector<unsigned>{typeOfKey(key), kInt4, kInt4};
        case kAtValue:
            return {typeOfKey(key), kInt4};
        default:
            return {};
    }
}

std::vector<std::string> PgFile::OrderedReadSql() const {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < m_layout.keys.size(); ++k) {
        // The statements come out key by key, so those of the primary key fill the first kKeyStmts
        // places.
        for (int w = 0; w < kKeyStmts; ++w) {
            out.push_back(sqlFor(kPerKey + static_cast<int>(k) * kKeyStmts + w));
        }
    }
    return out;
}

// A statement's first use prepares it in the same round trip as it runs.
PGresult* PgFile::run(int index, const Params& p) {
    const std::string name = "k" + std::to_string(index);
    const int n = static_cast<int>(p.values.size());
    std::vector<const char*> values(p.values.size());
    std::vector<int> lengths(p.values.size());
    std::vector<int> formats(p.values.size(), 1);
    for (std::size_t i = 0; i < p.values.size(); ++i) {
        // A null pointer stands for SQL null; an empty value keeps a real pointer with length 0.
        // The pointers reach into p, which must stay unchanged until the call ends.
        values[i] = p.null[i] ? nullptr : p.values[i].data();
        lengths[i] = static_cast<int>(p.values[i].size());
    }
    if (m_prepared[static_cast<std::size_t>(index)]) {
        return execPrepared(name, n, values.data(), lengths.data(), formats.data(), 1);
    }
    const std::vector<unsigned> types = typesFor(index);
    const std::vector<Oid> oids(types.begin(), types.end());
    // libpq refuses to enter pipeline mode unless the connection is idle, so earlier replies must
    // be cleared first.
    discardPending();
    const bool sent = PQenterPipelineMode(m_conn) == 1 &&
                      PQsendPrepare(m_conn, name.c_str(), sqlFor(index).c_str(),
                                    static_cast<int>(oids.size()), oids.data()) == 1 &&
                      PQsendQueryPrepared(m_conn, name.c_str(), n, values.data(), lengths.data(),
                                          formats.data(), 1) == 1 &&
                      PQpipelineSync(m_conn) == 1;
    auto replies = collect(2, sent ? 1 : 0);
    // When the prepare fails, the server skips the query queued behind it. Returning the first
    // reply gives the caller the real error, not the notice of an aborted pipeline.
    if (!replies[0]->Is(PGRES_COMMAND_OK)) {
        return replies[0]->release();
    }
    // Set once the prepare has succeeded, even if the execution then failed: the server keeps the
    // name, and preparing it again would be an error.
    m_prepared[static_cast<std::size_t>(index)] = true;
    return replies[1]->release();
}

}  // namespace store
