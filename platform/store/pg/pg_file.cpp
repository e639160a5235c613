// The server's driver: its connection, the open with its checks of the table, and the table
// made when missing.

#include "platform/store/pg/pg_file.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/log.h"
#include "platform/runtime/translation.h"
#include "platform/store/collation.h"
#include "platform/store/pg/pg_wire.h"
#include "platform/store/reason.h"
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"

namespace store {

using namespace pgwire;

PgFile::PgFile(Layout layout, std::string connection)
    : m_keys(std::make_unique<RecordKeys>(std::move(layout))),
      m_layout(m_keys->GetLayout()),
      m_connection(std::move(connection)),
      m_name(m_layout.table) {}

PgFile::~PgFile() {
    Close();
}

void PgFile::SetConnection(std::string connection) {
    m_connection = std::move(connection);
}

std::string PgFile::FullName() const {
    std::string db, host, port;
    if (m_conn != nullptr) {
        db = PQdb(m_conn);
        host = PQhost(m_conn) ? PQhost(m_conn) : "";
        port = PQport(m_conn) ? PQport(m_conn) : "";
    } else if (PQconninfoOption* o = PQconninfoParse(m_connection.c_str(), nullptr)) {
        for (PQconninfoOption* i = o; i->keyword != nullptr; ++i) {
            const std::string v = i->val ? i->val : "";
            if (std::strcmp(i->keyword, "dbname") == 0) {
                db = v;
            } else if (std::strcmp(i->keyword, "host") == 0) {
                host = v;
            } else if (std::strcmp(i->keyword, "port") == 0) {
                port = v;
            }
        }
        PQconninfoFree(o);
    }
    // A database name that is a connection string is refused, and never shown: it may hold a
    // password.
    std::string where = db.empty() || looksLikeConnection(db)
                            ? Reason(SUITE_TEXT("Message", "the default database"), {})
                            : Reason(SUITE_TEXT("Message", "database %1"), {db});
    if (!host.empty()) {
        where = Reason(SUITE_TEXT("Message", "%1 on %2"),
                       {where, host + (port.empty() ? "" : ":" + port)});
    }
    return m_name + " (" + where + ")";
}

Result PgFile::SetOption(std::string_view option) {
    if (option.starts_with("Answer=")) {
        const std::string seconds(option.substr(7));
        char* end = nullptr;
        const long n = std::strtol(seconds.c_str(), &end, 10);
        if (seconds.empty() || *end != '\0' || n < 1 || n > 3600) {
            return failText(Result::BadArgument, "invalid option Answer");
        }
        m_answerWait = std::chrono::seconds(n);
        return Result::Ok;
    }
    std::string error = m_keys->SetOption(option);
    return error.empty() ? Result::Ok : failText(Result::BadArgument, std::move(error));
}

Result PgFile::failText(Result result, std::string text) {
    m_errorText = std::move(text);
    m_errorState.clear();
    m_errorCode = 0;
    if (result != Result::NotFound && result != Result::NoFile &&
        rt::log::Enabled(rt::log::Category::Store, rt::log::Level::Debug)) {
        rt::log::Debug(rt::log::Category::Store, m_name + ": " + m_errorText);
    }
    return result;
}

Result PgFile::failReply(PGresult* r) {
    if (!m_unanswered.empty()) {
        // Cancelled, or given up: the same road as a lock held too long.
        m_errorText = m_unanswered;
        m_errorState = "57014";
        m_errorCode = packState("57014");
        if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
            m_inTransaction = false;
        }
        return Result::Busy;
    }
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    m_errorState = state ? state : "";
    // The server's reason alone: the whole message quotes the statement, which tells the user
    // nothing. A data fault's message may quote the value (a record's contents): its state is
    // said instead.
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    m_errorText =
        m_errorState.starts_with("22")
            ? Reason(SUITE_TEXT("Message", "the server refused a value (%1)"), {m_errorState})
        : primary != nullptr && *primary != '\0'
            ? std::string(primary)
            : firstLine(r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r)
                                                      : PQerrorMessage(m_conn));
    m_errorCode = packState(state);
    if (rt::log::Enabled(rt::log::Category::Store, rt::log::Level::Debug)) {
        // Many faults are answered quietly (a lock waited out, a number taken): a detail. The
        // server's detail lines, which quote the values, were never kept; a data fault may quote
        // one in its message as well, so only its state is logged.
        const bool quotesValue = m_errorState.starts_with("22");
        rt::log::Debug(rt::log::Category::Store,
                       m_name + ": " + (quotesValue ? "a value was refused" : m_errorText) + " (" +
                           m_errorState + ")");
    }
    if (m_conn == nullptr || PQstatus(m_conn) == CONNECTION_BAD) {
        // Whatever was open is gone with the connection; the next action connects again.
        m_inTransaction = false;
        return Result::Error;
    }
    const std::string_view s = m_errorState;
    if (s == "23505") {
        return Result::DuplicateKey;
    }
    if (s == "55P03" || s == "40P01" || s == "40001" || s == "57014") {
        return Result::Busy;  // lock wait over, deadlock, conflict, or cancelled
    }
    if (s == "25006" || s == "42501") {
        return Result::ReadOnly;
    }
    if (s == "53100") {
        return Result::Full;  // the server's disk
    }
    if (s == "XX002") {
        return Result::BadKey;
    }
    if (s == "XX001") {
        // A damaged page of an index reads as damaged data; while every row of the table still
        // reads, the keys alone are damaged and a rebuild mends them.
        return tableReads() ? Result::BadKey : Result::NotDatabase;
    }
    if (s == "42P01" || s == "42703" || s == "42804") {
        return Result::NotDatabase;  // damaged rows, or the table gone or of another shape
    }
    return Result::Error;
}

// On a connection of its own: this one may be inside a transaction that the fault ended.
bool PgFile::tableReads() const {
    PgFile probe(m_layout, m_connection);
    probe.SetName(m_name);
    probe.SetAnswerWait(m_answerWait);
    probe.m_wait = m_wait;
    if (probe.connect() != Result::Ok) {
        return false;
    }
    Reply r(
        probe.exec("SET enable_indexscan = off; SET enable_bitmapscan = off;"
                   " SET enable_indexonlyscan = off; SELECT count(*) FROM " +
                   m_layout.table));
    return r.Is(PGRES_TUPLES_OK);
}

Result PgFile::simple(const std::string& sql) {
    Reply r(exec(sql));
    return r.Is(PGRES_COMMAND_OK) || r.Is(PGRES_TUPLES_OK) ? Result::Ok : failReply(r.get());
}

// Reads wait no longer for a lock than writes do.
std::string PgFile::sessionTimeout() const {
    return "SET lock_timeout = '" + std::to_string(std::max<std::int64_t>(m_wait.count(), 1)) +
           "ms'";
}

// A connection that broke is made again before the next action.
Result PgFile::alive() {
    if (m_conn == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
    }
    m_unanswered.clear();
    if (PQstatus(m_conn) == CONNECTION_OK) {
        return m_damagedKey.empty() ? Result::Ok : failText(Result::BadKey, m_damagedKey);
    }
    m_inTransaction = false;
    if (PQresetStart(m_conn) != 1 || !awaitConnection(true)) {
        const std::string why =
            !m_unanswered.empty() ? m_unanswered : firstLine(PQerrorMessage(m_conn));
        m_unanswered.clear();
        return failText(Result::Error, why);
    }
    PQsetnonblocking(m_conn, 1);
    rt::log::Warning(rt::log::Category::Store,
                     "the connection to " + FullName() + " was lost and has been made again");
    std::fill(m_prepared.begin(), m_prepared.end(), false);
    if (Result r = simple(sessionTimeout()); r != Result::Ok) {
        return r;
    }
    // A server that takes no LISTEN (a standby) still serves: the list follows its focus alone.
    const std::string text = m_errorText;
    if (simple("LISTEN " + channel()) != Result::Ok) {
        m_errorText = text;
    }
    m_remade = true;
    return ownReservations();
}

Result PgFile::Open(Access access) {
    Close();
    if (m_layout.keys.empty()) {
        return failText(Result::BadArgument, SUITE_TEXT("Message", "invalid record layout"));
    }
    Result r = connect();
    if (r == Result::Ok) {
        r = checkTable(access, true);
    }
    if (r == Result::Ok) {
        r = prepareKeys();
    }
    if (r != Result::Ok) {
        const std::string text = m_errorText;
        const std::string state = m_errorState;
        Close();
        m_errorText = text;
        m_errorState = state;
        m_errorCode = packState(state.c_str());
    }
    return r;
}

Result PgFile::Create() {
    Close();
    if (m_layout.keys.empty()) {
        return failText(Result::BadArgument, SUITE_TEXT("Message", "invalid record layout"));
    }
    Result r = connect();
    if (r == Result::Ok) {
        r = makeTable();
    }
    if (r == Result::Ok) {
        r = checkTable(Access::ReadWrite, true);
    }
    if (r == Result::Ok) {
        r = prepareKeys();
    }
    if (r != Result::Ok) {
        const std::string text = m_errorText;
        Close();
        m_errorText = text;
        if (r != Result::Busy) {
            r = Result::CannotCreate;
        }
    }
    return r;
}

Result PgFile::RegainWrite() {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (!m_readOnly) {
        return Result::Ok;
    }
    const Result r = checkTable(Access::ReadWrite, false);
    m_readOnly = r != Result::Ok;
    return r;
}

// Under an advisory lock, so that copies starting together make the table once.
Result PgFile::makeTable() {
    const std::string& t = m_layout.table;
    const SchemaText schema(*m_keys, kServerSql);
    std::string sql = "BEGIN; SET LOCAL lock_timeout = '" +
                      std::to_string(std::max<std::int64_t>(m_keys->OpenWait().count(), 1)) +
                      "ms'; SELECT pg_advisory_xact_lock(hashtext('keyed table " + t + "')); " +
                      schema.CreateTable() + ";";
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        sql.append(" ").append(schema.CreateIndex(static_cast<int>(k))).append(";");
    }
    // A number taken before its values are typed, and the session that took it.
    sql += " CREATE TABLE IF NOT EXISTS " + m_keys->ReservedTable() + " (" + m_keys->PkColumn() +
           " integer PRIMARY KEY, pid integer NOT NULL, started timestamptz NOT NULL);";
    const Result r = simple(sql);
    if (r != Result::Ok) {
        simple("ROLLBACK");
        return r;
    }
    return simple("COMMIT");
}

// The reservations of this connection's session, made again as its own after a reconnect.
Result PgFile::ownReservations() {
    if (m_reserved.empty() || m_readOnly) {
        return Result::Ok;
    }
    std::string ids = "{";
    for (std::size_t i = 0; i < m_reserved.size(); ++i) {
        ids += (i ? "," : "") + std::to_string(m_reserved[i]);
    }
    ids += "}";
    const std::string sql = "UPDATE " + m_keys->ReservedTable() +
                            " SET pid = pg_backend_pid(),"
                            " started = (SELECT backend_start FROM pg_stat_activity"
                            " WHERE pid = pg_backend_pid()) WHERE " +
                            m_keys->PkColumn() + " = ANY($1::int4[])";
    const char* values[] = {ids.c_str()};
    Reply r(execParams(sql, 1, values, nullptr, nullptr, 0));
    return r.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(r.get());
}

// The still blank records reserved by sessions that have ended (a station that died, or lost
// its connection and never came back). A record locked by a live write is left for later.
// The start of a session is read by pid alone, which spares the activity view's joins; the
// blank records are sought by their numbers, so the table is never scanned whole.
std::string PgFile::sweepSql() const {
    const std::string& t = m_layout.table;
    const std::string pk = m_keys->PkColumn();
    std::string blank;
    for (const FieldSpec& f : m_layout.fields) {
        if (f.column == pk) {
            continue;
        }
        blank += " AND coalesce(p." + f.column +
                 (f.kind == FieldKind::Int32 ? ", 0) = 0" : ", '') = ''");
    }
    return "WITH ended AS (DELETE FROM " + m_keys->ReservedTable() +
           " r WHERE NOT EXISTS (SELECT 1 FROM"
           " pg_stat_get_activity(r.pid) a WHERE a.backend_start = r.started) RETURNING r." +
           pk + ") DELETE FROM " + t + " p WHERE p." + pk + " = ANY (ARRAY(SELECT " + pk +
           " FROM ended))" + blank;
}

Result PgFile::SweepReservations(int* removed) {
    if (removed != nullptr) {
        *removed = 0;
    }
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    Reply reply(exec(sweepSql()));
    r = reply.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(reply.get());
    if (r == Result::Ok && removed != nullptr) {
        *removed = std::atoi(PQcmdTuples(reply.get()));
    }
    return writeEnd(r);
}

std::vector<std::unique_ptr<PgFile::Reply>> PgFile::collect(std::size_t queries, int syncs) {
    std::vector<std::unique_ptr<Reply>> replies;
    bool fresh = true;  // the next result begins the reply of the next query
    int nulls = 0;      // two in a row: nothing more is coming
    while (syncs > 0 && nulls < 2) {
        PGresult* r = nextResult();
        if (r == nullptr) {
            fresh = true;
            ++nulls;
            if (PQstatus(m_conn) != CONNECTION_OK) {
                break;
            }
            continue;
        }
        nulls = 0;
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            --syncs;
            PQclear(r);
        } else if (fresh && replies.size() < queries) {
            replies.push_back(std::make_unique<Reply>(r));
            fresh = false;
        } else {
            PQclear(r);
        }
    }
    while (replies.size() < queries) {
        replies.push_back(std::make_unique<Reply>(nullptr));
    }
    PQexitPipelineMode(m_conn);
    return replies;
}

std::vector<std::unique_ptr<PgFile::Reply>> PgFile::pipeline(
    const std::vector<std::vector<std::string>>& queries, std::size_t binaryFrom) {
    int sent = 0;
    discardPending();
    if (PQenterPipelineMode(m_conn) == 1) {
        for (const std::vector<std::string>& q : queries) {
            std::vector<const char*> values;
            for (std::size_t i = 1; i < q.size(); ++i) {
                values.push_back(q[i].c_str());
            }
            const int binary = static_cast<std::size_t>(sent) >= binaryFrom ? 1 : 0;
            if (PQsendQueryParams(m_conn, q[0].c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, binary) != 1 ||
                PQpipelineSync(m_conn) != 1) {
                break;
            }
            ++sent;
        }
    }
    return collect(queries.size(), sent);
}

// The table's shape, its keys and what this role may do with it, read in one round trip (with
// the session's lock wait when `fresh`, and the collation the keys are made by).
Result PgFile::checkTable(Access access, bool fresh) {
    const std::string& t = m_layout.table;
    std::vector<std::vector<std::string>> queries;
    if (fresh) {
        queries.push_back({sessionTimeout()});
        // Its reply is not waited for: a server that takes no LISTEN (a standby) leaves the
        // list to follow the gain of focus alone.
        queries.push_back({"LISTEN " + channel()});
    }
    const std::size_t first = queries.size();
    queries.push_back(
        {"SELECT c.oid, has_table_privilege(c.oid, 'SELECT'),"
         " has_table_privilege(c.oid, 'INSERT') AND"
         " has_table_privilege(c.oid, 'UPDATE') AND"
         " has_table_privilege(c.oid, 'DELETE'),"
         " current_setting('transaction_read_only') = 'on',"
         " current_user, to_regclass($2) IS NOT NULL,"
         " to_regclass($3) IS NOT NULL AND"
         " has_table_privilege(to_regclass($3), 'SELECT'),"
         " to_regclass($2) IS NOT NULL AND"
         " has_table_privilege(to_regclass($2), 'SELECT')"
         " FROM pg_class c WHERE c.oid = to_regclass($1)",
         t, m_keys->ReservedTable(), m_keys->CollationTable()});
    // Every column there, of a type a record can hold.
    queries.push_back(
        {"SELECT attname, atttypid, attnum FROM pg_attribute"
         " WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped",
         t});
    // The indexes: a unique one on the primary key, and each key's on (key, primary key).
    queries.push_back(
        {"SELECT c.relname, i.indisunique, i.indisvalid, i.indkey::text,"
         " i.indnkeyatts, i.indexprs IS NULL AND i.indpred IS NULL"
         " FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
         " WHERE i.indrelid = to_regclass($1)",
         t});
    // Orphans are removed by every open for writing, in the same round trip: each query has a
    // sync of its own, so a sweep that fails (no such table yet, a role without the right, a
    // lock not granted) fails alone and is left for another open.
    const std::size_t sweep = queries.size();
    if (access == Access::ReadWrite) {
        queries.push_back({sweepSql()});
    }
    const std::size_t collation = queries.size();
    if (m_keys->HasNoCaseKey()) {
        // Fails, alone, where there is no such table: the first reply tells.
        queries.push_back({SchemaText(*m_keys, kServerSql).ReadCollation()});
    }
    // The keys' ranges, which a browse asks for first, as its reads would give them: kept only
    // where those reads leave out the reserved records, as this connection's will.
    const std::size_t ranges = queries.size();
    if (fresh) {
        for (std::size_t k = 0; k < m_layout.keys.size(); ++k) {
            queries.push_back({sqlFor(kPerKey + static_cast<int>(k) * kKeyStmts + kRange, true)});
        }
    }
    auto replies = pipeline(queries, ranges);
    if (fresh && !replies[0]->Is(PGRES_COMMAND_OK)) {
        return failReply(replies[0]->get());
    }
    const Reply& exists = *replies[first];
    const Reply& cols = *replies[first + 1];
    const Reply& idx = *replies[first + 2];
    for (const Reply* r : {&exists, &cols, &idx}) {
        if (!r->Is(PGRES_TUPLES_OK)) {
            return failReply(r->get());
        }
    }
    if (PQntuples(exists.get()) == 0) {
        return failText(Result::NoFile,
                        Reason(SUITE_TEXT("Message", "no table %1 in the database"), {t}));
    }
    const bool canRead = std::strcmp(PQgetvalue(exists.get(), 0, 1), "t") == 0;
    const bool canWrite = std::strcmp(PQgetvalue(exists.get(), 0, 2), "t") == 0;
    const bool serverReadOnly = std::strcmp(PQgetvalue(exists.get(), 0, 3), "t") == 0;
    const std::string role = PQgetvalue(exists.get(), 0, 4);
    const bool hasReserved = std::strcmp(PQgetvalue(exists.get(), 0, 5), "t") == 0;
    // Decided once a connection, before its reads are prepared.
    if (fresh) {
        m_hideReserved = std::strcmp(PQgetvalue(exists.get(), 0, 7), "t") == 0;
    }
    m_openRanges.clear();
    for (std::size_t i = ranges; fresh && m_hideReserved && i < replies.size(); ++i) {
        m_openRanges.push_back(replies[i]->Is(PGRES_TUPLES_OK) ? std::move(replies[i]) : nullptr);
    }
    if (!canRead) {
        return failText(
            Result::Error,
            Reason(SUITE_TEXT("Message", "the role %1 may not read the table %2"), {role, t}));
    }
    // A collation table there but not read (it failed otherwise) is read again at the keys.
    m_atOpen = {};
    if (m_keys->HasNoCaseKey()) {
        const Reply& record = *replies[collation];
        if (std::strcmp(PQgetvalue(exists.get(), 0, 6), "t") != 0) {
            m_atOpen.read = true;  // made by another tool, or not ours to read
        } else if (record.Is(PGRES_TUPLES_OK)) {
            m_atOpen.read = true;
            if (PQntuples(record.get()) == 1) {
                m_atOpen.name = PQgetvalue(record.get(), 0, 0);
                m_atOpen.version = PQgetvalue(record.get(), 0, 1);
                m_atOpen.recorded = true;
            }
        }
    }

    auto attnum = [&](const std::string& name, Oid& type) -> std::string {
        for (int i = 0; i < PQntuples(cols.get()); ++i) {
            if (name == PQgetvalue(cols.get(), i, 0)) {
                type = static_cast<Oid>(std::strtoul(PQgetvalue(cols.get(), i, 1), nullptr, 10));
                return PQgetvalue(cols.get(), i, 2);
            }
        }
        return {};
    };
    for (const FieldSpec& f : m_layout.fields) {
        Oid type = 0;
        if (attnum(f.column, type).empty()) {
            return failText(
                Result::NotDatabase,
                Reason(SUITE_TEXT("Message", "no column %1 in the %2 table"), {f.column, t}));
        }
        const bool fits = f.kind == FieldKind::Int32
                              ? type == kInt4
                              : (type == kText || type == kVarchar || type == kBpchar);
        if (!fits) {
            return failText(
                Result::NotDatabase,
                Reason(SUITE_TEXT("Message", "the column %1 of the %2 table is of another type"),
                       {f.column, t}));
        }
    }
    Oid pkType = 0;
    const std::string pkNum = attnum(m_keys->PkColumn(), pkType);
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        Oid type = 0;
        const std::string kc = m_keys->KeyColumn(static_cast<int>(k));
        if (attnum(kc, type).empty() || type != kBytea) {
            return failText(
                Result::NotDatabase,
                Reason(SUITE_TEXT("Message", "no key column %1 of type bytea in the %2 table"),
                       {kc, t}));
        }
    }

    bool unique = false;
    for (int i = 0; i < PQntuples(idx.get()); ++i) {
        if (std::strcmp(PQgetvalue(idx.get(), i, 1), "t") == 0 &&
            std::strcmp(PQgetvalue(idx.get(), i, 2), "t") == 0 &&
            pkNum == PQgetvalue(idx.get(), i, 3) &&
            std::strcmp(PQgetvalue(idx.get(), i, 5), "t") == 0) {
            unique = true;
        }
    }
    bool missing = false;
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        Oid type = 0;
        const std::string kc = m_keys->KeyColumn(static_cast<int>(k));
        const std::string name = m_keys->IndexName(static_cast<int>(k));
        const std::string want = attnum(kc, type) + " " + pkNum;
        bool found = false;
        for (int i = 0; i < PQntuples(idx.get()); ++i) {
            if (name != PQgetvalue(idx.get(), i, 0)) {
                continue;
            }
            found = true;
            if (access == Access::ReadWrite &&
                (std::strcmp(PQgetvalue(idx.get(), i, 2), "t") != 0 ||
                 want != PQgetvalue(idx.get(), i, 3) ||
                 std::strcmp(PQgetvalue(idx.get(), i, 5), "t") != 0)) {
                // Found at open, met by the next action: the file manager's repair follows it.
                m_damagedKey =
                    Reason(SUITE_TEXT("Message", "the index %1 is not the key's"), {name});
            }
        }
        missing = missing || !found;
    }

    m_readOnly = access == Access::ReadOnly;
    if (access == Access::ReadWrite) {
        if (!canWrite || serverReadOnly) {
            return failText(Result::ReadOnly,
                            serverReadOnly ? SUITE_TEXT("Message", "the server takes no writes")
                                           : Reason(SUITE_TEXT("Message",
                                                               "the role %1 may not write "
                                                               "the table %2"),
                                                    {role, t}));
        }
        if (!unique) {
            // Without it a taken number would not be refused.
            return failText(Result::ReadOnly,
                            Reason(SUITE_TEXT("Message", "no unique index on %1 of the %2 table"),
                                   {m_keys->PkColumn(), t}));
        }
        if (missing || !hasReserved) {
            if (Result r = makeTable(); r != Result::Ok) {
                return r;
            }
            m_hideReserved = m_hideReserved || fresh;
        }
        if (hasReserved && !replies[sweep]->Is(PGRES_COMMAND_OK)) {
            rt::log::Info(rt::log::Category::Store,
                          m_name + ": reservations of ended sessions not swept: " +
                              firstLine(PQresultErrorMessage(replies[sweep]->get())));
        }
    }
    return Result::Ok;
}

std::string PgFile::channel() const {
    return m_layout.table + "_changed";
}

bool PgFile::OthersChanged() {
    if (m_conn == nullptr || m_inTransaction) {
        return false;
    }
    // Reads what has arrived without waiting; a broken connection is made again by the next
    // action, which then counts as a change.
    if (PQconsumeInput(m_conn) == 0 && PQstatus(m_conn) != CONNECTION_OK) {
        return false;
    }
    bool changed = std::exchange(m_remade, false);
    const int self = PQbackendPID(m_conn);
    while (PGnotify* notice = PQnotifies(m_conn)) {
        changed = changed || notice->be_pid != self;
        PQfreemem(notice);
    }
    return changed;
}

void PgFile::Close() {
    if (m_conn == nullptr) {
        return;
    }
    PQfinish(m_conn);  // an open transaction is rolled back by the server
    m_conn = nullptr;
    m_inTransaction = false;
    m_readOnly = false;
    m_hideReserved = false;
    m_remade = false;
    m_damagedKey.clear();
    m_watched.reset();
    m_keys->DropCollation();
    m_reserved.clear();
    m_openRanges.clear();
}

}  // namespace store
