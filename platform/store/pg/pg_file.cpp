#include "platform/store/pg/pg_file.h"

#include "platform/store/collation.h"
#include "platform/store/record_keys.h"
#include "platform/store/schema_text.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

namespace store {
namespace {

// Type identifiers of the server's built-in types.
constexpr Oid kBytea = 17;
constexpr Oid kInt4 = 23;
constexpr Oid kText = 25;
constexpr Oid kBpchar = 1042;
constexpr Oid kVarchar = 1043;

std::string int4Bytes(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 8), static_cast<char>(u)};
    return std::string(b, 4);
}

std::int32_t int4From(const char* b) {
    const auto* u = reinterpret_cast<const unsigned char*>(b);
    return static_cast<std::int32_t>((std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) |
                                     (std::uint32_t{u[2]} << 8) | std::uint32_t{u[3]});
}

// The server's packing of an SQLSTATE into a number.
int packState(const char* state) {
    if (state == nullptr || std::strlen(state) != 5) {
        return 0;
    }
    int code = 0;
    for (int i = 0; i < 5; ++i) {
        code += ((state[i] - '0') & 0x3F) << (6 * i);
    }
    return code;
}

std::string firstLine(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

}  // namespace

// Parameters in the binary format; a null entry is SQL NULL.
struct PgFile::Params {
    std::vector<std::string> values;
    std::vector<bool> null;
    void Int(std::int64_t v) {
        values.push_back(int4Bytes(static_cast<std::int32_t>(v)));
        null.push_back(false);
    }
    void Bytes(std::string_view v) {
        values.emplace_back(v);
        null.push_back(false);
    }
    void Text(std::string_view v) { Bytes(v); }
    // Beyond 32 bits: the nearest end, which orders the same against every stored value.
    void Number(std::int64_t v) { Int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }
    void Key(std::string_view v) { Bytes(v); }
    void Null() {
        values.emplace_back();
        null.push_back(true);
    }
};

// A reply that is always cleared.
class PgFile::Reply {
public:
    explicit Reply(PGresult* r) : m_r(r) {}
    ~Reply() { PQclear(m_r); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    PGresult* get() const { return m_r; }
    PGresult* release() { return std::exchange(m_r, nullptr); }
    bool Is(ExecStatusType status) const { return m_r && PQresultStatus(m_r) == status; }

private:
    PGresult* m_r;
};

PgFile::PgFile(Layout layout, std::string connection)
    : m_keys(std::make_unique<RecordKeys>(std::move(layout))),
      m_layout(m_keys->GetLayout()),
      m_connection(std::move(connection)),
      m_name(m_layout.table) {}

PgFile::~PgFile() {
    Close();
}

std::string PgFile::KeyOf(int key, const void* record) const {
    return m_keys->KeyOf(key, record);
}

bool PgFile::KeyPrefix(int key, std::string_view typed, std::string& from, std::string& to) const {
    return m_keys->KeyPrefix(key, typed, from, to);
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
    Reply exists(PQexecParams(m_conn, "SELECT to_regclass($1) IS NOT NULL AND"
                              " has_table_privilege(to_regclass($1), 'SELECT')", 1, nullptr, values,
                              nullptr, nullptr, 0));
    if (!exists.Is(PGRES_TUPLES_OK)) {
        return failReply(exists.get());
    }
    if (std::strcmp(PQgetvalue(exists.get(), 0, 0), "t") != 0) {
        return Result::Ok;
    }
    Reply r(PQexec(m_conn, SchemaText(*m_keys, kServerSql).ReadCollation().c_str()));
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
        Reply r(PQexecParams(m_conn, sql.c_str(), 3, nullptr, values, nullptr, nullptr, 0));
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

void PgFile::SetConnection(std::string connection) {
    m_connection = std::move(connection);
}

bool PgFile::HoldsPassword(std::string_view connection, std::string* error) {
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(std::string(connection).c_str(), &message);
    if (options == nullptr) {
        if (error != nullptr) {
            *error = firstLine(message ? message : "the connection string does not parse");
        }
        PQfreemem(message);
        return false;
    }
    bool holds = false;
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && *o->val != '\0') {
            holds = true;
        }
    }
    PQconninfoFree(options);
    return holds;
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
    std::string where = db.empty() ? "the default database" : "database " + db;
    if (!host.empty()) {
        where += " on " + host + (port.empty() ? "" : ":" + port);
    }
    return m_name + " (" + where + ")";
}

Result PgFile::SetOption(std::string_view option) {
    std::string error = m_keys->SetOption(option);
    return error.empty() ? Result::Ok : failText(Result::BadArgument, std::move(error));
}

Result PgFile::failText(Result result, std::string text) {
    m_errorText = std::move(text);
    m_errorState.clear();
    m_errorCode = 0;
    return result;
}

Result PgFile::failReply(PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    m_errorText = firstLine(r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r)
                                                          : PQerrorMessage(m_conn));
    m_errorState = state ? state : "";
    m_errorCode = packState(state);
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
    const char* keywords[] = {"connect_timeout", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", m_connection.c_str(), "UTF8", nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    bool reads = false;
    if (PQstatus(conn) == CONNECTION_OK) {
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        const std::string sql =
            "SET enable_indexscan = off; SET enable_bitmapscan = off;"
            " SET enable_indexonlyscan = off; SELECT count(*) FROM " + m_layout.table;
        PGresult* r = PQexec(conn, sql.c_str());
        reads = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    PQfinish(conn);
    return reads;
}

Result PgFile::simple(const std::string& sql) {
    Reply r(PQexec(m_conn, sql.c_str()));
    return r.Is(PGRES_COMMAND_OK) || r.Is(PGRES_TUPLES_OK) ? Result::Ok : failReply(r.get());
}

Result PgFile::connect() {
    std::string error;
    if (HoldsPassword(m_connection, &error)) {
        // Never sent, and never shown: the text names the places a password belongs.
        return failText(Result::Error,
                        "the connection string holds a password, which belongs in the password "
                        "file (~/.pgpass) or a service file (~/.pg_service.conf), never in "
                        "settings");
    }
    if (!error.empty()) {
        return failText(Result::Error, error);
    }
    const char* keywords[] = {"connect_timeout", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", m_connection.c_str(), "UTF8", nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    m_prepared.assign(static_cast<std::size_t>(kPerKey) + m_layout.keys.size() * kKeyStmts,
                      false);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const Result r = failText(Result::Error, firstLine(PQerrorMessage(m_conn)));
        PQfinish(m_conn);
        m_conn = nullptr;
        return r;
    }
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    return Result::Ok;
}

// Reads wait no longer for a lock than writes do.
std::string PgFile::sessionTimeout() const {
    return "SET lock_timeout = '" + std::to_string(std::max<std::int64_t>(m_wait.count(), 1)) +
           "ms'";
}

// A connection that broke is made again before the next action.
Result PgFile::alive() {
    if (m_conn == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    if (m_sweeping) {
        // The open's sweep, whose outcome matters to nobody: what it could not remove is left.
        m_sweeping = false;
        while (PGresult* r = PQgetResult(m_conn)) {
            PQclear(r);
        }
    }
    if (PQstatus(m_conn) == CONNECTION_OK) {
        return m_damagedKey.empty() ? Result::Ok : failText(Result::BadKey, m_damagedKey);
    }
    m_inTransaction = false;
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        return failText(Result::Error, firstLine(PQerrorMessage(m_conn)));
    }
    std::fill(m_prepared.begin(), m_prepared.end(), false);
    if (Result r = simple(sessionTimeout()); r != Result::Ok) {
        return r;
    }
    return ownReservations();
}

Result PgFile::Open(Access access) {
    Close();
    if (m_layout.keys.empty()) {
        return failText(Result::BadArgument, "invalid record layout");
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
        return failText(Result::BadArgument, "invalid record layout");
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
        sql += " " + schema.CreateIndex(static_cast<int>(k)) + ";";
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
    const std::string sql = "UPDATE " + m_layout.table + "_reserved SET pid = pg_backend_pid(),"
                            " started = (SELECT backend_start FROM pg_stat_activity"
                            " WHERE pid = pg_backend_pid()) WHERE " + m_keys->PkColumn() +
                            " = ANY($1::int4[])";
    const char* values[] = {ids.c_str()};
    Reply r(PQexecParams(m_conn, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
    return r.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(r.get());
}

Result PgFile::insertRecord(const void* record) {
    Params p;
    bindRecord(p, record, nullptr, false);
    return command(kInsert, p);
}

Result PgFile::Reserve(const void* record) {
    const Result r = m_keys->Written(framed([&] {
        Params id;
        id.Int(m_keys->Primary(record));
        const Result done = insertRecord(record);
        return done == Result::Ok ? command(kReserve, id) : done;
    }), m_watched, record);
    if (r == Result::Ok) {
        m_reserved.push_back(static_cast<std::int32_t>(m_keys->Primary(record)));
    }
    return r;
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
        blank += " AND coalesce(p." + f.column + (f.kind == FieldKind::Int32 ? ", 0) = 0" : ", '') = ''");
    }
    return "WITH ended AS (DELETE FROM " + t + "_reserved r WHERE NOT EXISTS (SELECT 1 FROM"
           " pg_stat_get_activity(r.pid) a WHERE a.backend_start = r.started) RETURNING r." + pk +
           ") DELETE FROM " + t + " p WHERE p." + pk + " = ANY (ARRAY(SELECT " + pk +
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
    Reply reply(PQexec(m_conn, sweepSql().c_str()));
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
        PGresult* r = PQgetResult(m_conn);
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
    const std::vector<std::vector<std::string>>& queries) {
    int sent = 0;
    if (PQenterPipelineMode(m_conn) == 1) {
        for (const std::vector<std::string>& q : queries) {
            std::vector<const char*> values;
            for (std::size_t i = 1; i < q.size(); ++i) {
                values.push_back(q[i].c_str());
            }
            if (PQsendQueryParams(m_conn, q[0].c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0) != 1 ||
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
    const std::string reserved = t + "_reserved";
    const std::string collation = t + "_collation";
    std::vector<std::vector<std::string>> queries;
    if (fresh) {
        queries.push_back({sessionTimeout()});
    }
    const std::size_t first = queries.size();
    queries.push_back({"SELECT c.oid, has_table_privilege(c.oid, 'SELECT'),"
                       " has_table_privilege(c.oid, 'INSERT') AND"
                       " has_table_privilege(c.oid, 'UPDATE') AND"
                       " has_table_privilege(c.oid, 'DELETE'),"
                       " current_setting('transaction_read_only') = 'on',"
                       " current_user, to_regclass($2) IS NOT NULL,"
                       " to_regclass($3) IS NOT NULL AND"
                       " has_table_privilege(to_regclass($3), 'SELECT')"
                       " FROM pg_class c WHERE c.oid = to_regclass($1)",
                       t, reserved, collation});
    // Every column there, of a type a record can hold.
    queries.push_back({"SELECT attname, atttypid, attnum FROM pg_attribute"
                       " WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped",
                       t});
    // The indexes: a unique one on the primary key, and each key's on (key, primary key).
    queries.push_back({"SELECT c.relname, i.indisunique, i.indisvalid, i.indkey::text,"
                       " i.indnkeyatts, i.indexprs IS NULL AND i.indpred IS NULL"
                       " FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
                       " WHERE i.indrelid = to_regclass($1)",
                       t});
    if (m_keys->HasNoCaseKey()) {
        // Fails, alone, where there is no such table: the first reply tells.
        queries.push_back({"SELECT \"collation\", version FROM " + collation + " LIMIT 1"});
    }
    const auto replies = pipeline(queries);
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
        return failText(Result::NoFile, "no table " + t + " in the database");
    }
    const bool canRead = std::strcmp(PQgetvalue(exists.get(), 0, 1), "t") == 0;
    const bool canWrite = std::strcmp(PQgetvalue(exists.get(), 0, 2), "t") == 0;
    const bool serverReadOnly = std::strcmp(PQgetvalue(exists.get(), 0, 3), "t") == 0;
    const std::string role = PQgetvalue(exists.get(), 0, 4);
    const bool hasReserved = std::strcmp(PQgetvalue(exists.get(), 0, 5), "t") == 0;
    if (!canRead) {
        return failText(Result::Error, "the role " + role + " may not read the table " + t);
    }
    // A collation table there but not read (it failed otherwise) is read again at the keys.
    m_atOpen = {};
    if (m_keys->HasNoCaseKey()) {
        const Reply& record = *replies.back();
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
            return failText(Result::NotDatabase, "no column " + f.column + " in the " + t +
                                                     " table");
        }
        const bool fits = f.kind == FieldKind::Int32
                              ? type == kInt4
                              : (type == kText || type == kVarchar || type == kBpchar);
        if (!fits) {
            return failText(Result::NotDatabase, "the column " + f.column + " of the " + t +
                                                     " table is of another type");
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
            return failText(Result::NotDatabase, "no key column " + kc + " of type bytea in the " +
                                                     t + " table");
        }
    }

    bool unique = false;
    for (int i = 0; i < PQntuples(idx.get()); ++i) {
        if (std::strcmp(PQgetvalue(idx.get(), i, 1), "t") == 0 &&
            std::strcmp(PQgetvalue(idx.get(), i, 2), "t") == 0 && pkNum == PQgetvalue(idx.get(), i, 3) &&
            std::strcmp(PQgetvalue(idx.get(), i, 5), "t") == 0) {
            unique = true;
        }
    }
    bool missing = false;
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        Oid type = 0;
        const std::string kc = m_keys->KeyColumn(static_cast<int>(k));
        const std::string name = t + "_by_" + kc;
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
                m_damagedKey = "the index " + name + " is not the key's";
            }
        }
        missing = missing || !found;
    }

    m_readOnly = access == Access::ReadOnly;
    if (access == Access::ReadWrite) {
        if (!canWrite || serverReadOnly) {
            return failText(Result::ReadOnly, serverReadOnly
                                                  ? "the server takes no writes"
                                                  : "the role " + role + " may not write the table " + t);
        }
        if (!unique) {
            // Without it a taken number would not be refused.
            return failText(Result::ReadOnly, "no unique index on " + m_keys->PkColumn() + " of the " + t +
                                                  " table");
        }
        if (missing || !hasReserved) {
            if (Result r = makeTable(); r != Result::Ok) {
                return r;
            }
        }
        // Orphans are removed by every open for writing; what this one cannot remove (a lock
        // not granted, a role without the right) is left for another. Not waited for: the next
        // action takes its reply first.
        m_sweeping = PQsendQuery(m_conn, sweepSql().c_str()) == 1;
    }
    return Result::Ok;
}

void PgFile::Close() {
    if (m_conn == nullptr) {
        return;
    }
    PQfinish(m_conn);  // an open transaction is rolled back by the server
    m_conn = nullptr;
    m_inTransaction = false;
    m_readOnly = false;
    m_sweeping = false;
    m_damagedKey.clear();
    m_watched.reset();
    m_keys->DropCollation();
    m_reserved.clear();
}

std::string PgFile::sqlFor(int index) const {
    const SchemaText schema(*m_keys, kServerSql);
    const std::string& t = m_layout.table;
    const std::string& pk = m_keys->PkColumn();
    static_assert(int{kSelectId} == int{SchemaText::kSelectId});
    if (index < SchemaText::kRecordSql) {
        return schema.Record(index);
    }
    switch (index) {
        case kLockId:
            return schema.SelectId() + " FOR UPDATE";
        case kReserve:
            return "INSERT INTO " + t + "_reserved (" + pk + ", pid, started) SELECT $1,"
                   " pg_backend_pid(), backend_start FROM pg_stat_activity"
                   " WHERE pid = pg_backend_pid()";
        case kUnreserve:
            return "DELETE FROM " + t + "_reserved WHERE " + pk + " = $1";
        default:
            break;
    }
    const int key = (index - kPerKey) / kKeyStmts;
    const int which = (index - kPerKey) % kKeyStmts;
    static_assert(int{kAtValue} + 1 == int{SchemaText::kReadSql});
    if (which == kRange) {
        return "SELECT (" + schema.End(key, false) + "), (" + schema.End(key, true) + "), (" +
               schema.End(0, false) + ") IS NOT NULL";
    }
    // Beside a position of a shared key: the rest of its run of equal keys, then the keys
    // beyond, each a seek, in one statement (so one snapshot: a row that another station
    // moves meanwhile shows once) that reads the second only when the first falls short.
    if (key != 0 && (which == kAfter || which == kBefore)) {
        return "(" + schema.Beside(key, which == kBefore) + ") UNION ALL (" +
               schema.Beyond(key, which == kBefore, 3) + ") LIMIT $3";
    }
    return schema.Read(key, which);
}

std::vector<unsigned> PgFile::typesFor(int index) const {
    auto typeOfKey = [&](int key) -> Oid {
        const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
        const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
        return k.noCase ? kBytea : f.kind == FieldKind::Int32 ? kInt4 : kText;
    };
    std::vector<unsigned> types;
    switch (index) {
        case kInsert:
        case kUpdate: {
            for (const FieldSpec& f : m_layout.fields) {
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
        values[i] = p.null[i] ? nullptr : p.values[i].data();
        lengths[i] = static_cast<int>(p.values[i].size());
    }
    if (m_prepared[static_cast<std::size_t>(index)]) {
        return PQexecPrepared(m_conn, name.c_str(), n, values.data(), lengths.data(),
                              formats.data(), 1);
    }
    const std::vector<unsigned> types = typesFor(index);
    const std::vector<Oid> oids(types.begin(), types.end());
    const bool sent =
        PQenterPipelineMode(m_conn) == 1 &&
        PQsendPrepare(m_conn, name.c_str(), sqlFor(index).c_str(), static_cast<int>(oids.size()),
                      oids.data()) == 1 &&
        PQsendQueryPrepared(m_conn, name.c_str(), n, values.data(), lengths.data(),
                            formats.data(), 1) == 1 &&
        PQpipelineSync(m_conn) == 1;
    auto replies = collect(2, sent ? 1 : 0);
    if (!replies[0]->Is(PGRES_COMMAND_OK)) {
        return replies[0]->release();
    }
    m_prepared[static_cast<std::size_t>(index)] = true;
    return replies[1]->release();
}

void PgFile::bindRecord(Params& p, const void* record, const std::string* as,
                        bool update) const {
    m_keys->Bind(record, as, update, p);
}

void PgFile::decode(PGresult* r, int row, void* record) const {
    struct Columns {
        PGresult* r;
        int row;
        std::int32_t Int(int c) const {
            return PQgetisnull(r, row, c) != 0 || PQgetlength(r, row, c) != 4
                       ? 0
                       : int4From(PQgetvalue(r, row, c));
        }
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

Result PgFile::writeBegin() {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, "the file is open read-only");
    }
    // In the caller's transaction a failed write must not end it: a savepoint takes the fall.
    return m_inTransaction ? simple("SAVEPOINT keyed_write")
                           : simple("BEGIN; SET LOCAL lock_timeout = '" +
                                    std::to_string(std::max<std::int64_t>(m_wait.count(), 1)) +
                                    "ms'");
}

Result PgFile::writeEnd(Result result) {
    const std::string text = m_errorText;
    const std::string state = m_errorState;
    auto keep = [&] {
        m_errorText = text;
        m_errorState = state;
        m_errorCode = packState(state.c_str());
    };
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_inTransaction = false;
        return result == Result::Ok ? failText(Result::Error, "the connection was lost") : result;
    }
    if (m_inTransaction) {
        if (result == Result::Ok) {
            return simple("RELEASE SAVEPOINT keyed_write");
        }
        simple("ROLLBACK TO SAVEPOINT keyed_write; RELEASE SAVEPOINT keyed_write");
        keep();
        return result;
    }
    if (result == Result::Ok) {
        Reply r(PQexec(m_conn, "COMMIT"));
        if (r.Is(PGRES_COMMAND_OK) && std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0) {
            return Result::Ok;
        }
        // Not confirmed (the connection lost on the way, say): never reported done.
        return r.Is(PGRES_COMMAND_OK) ? failText(Result::Error, "the transaction was rolled back")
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
    std::string current;
    if (PQntuples(r.get()) != 0) {
        current.resize(m_layout.recordSize);
        decode(r.get(), 0, current.data());
    }
    const char* text = nullptr;
    const Result result =
        m_keys->CheckWatch(m_watched, id, PQntuples(r.get()) != 0 ? &current : nullptr, text);
    return text == nullptr ? result : failText(result, text);
}

Result PgFile::command(int index, const Params& p) {
    Reply reply(run(index, p));
    return reply.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(reply.get());
}

Result PgFile::Add(const void* record) {
    return m_keys->Written(framed([&] { return insertRecord(record); }), m_watched, record);
}

Result PgFile::writeWatched(const void* record, int index) {
    const std::int64_t id = m_keys->Primary(record);
    const auto mine = std::find(m_reserved.begin(), m_reserved.end(), id);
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
        p.Int(id);
        done = command(index, p);
        // The record's next write ends its reservation, in the same transaction.
        Params reserved;
        reserved.Int(id);
        return done == Result::Ok && mine != m_reserved.end() ? command(kUnreserve, reserved)
                                                              : done;
    });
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
    if (id < INT32_MIN || id > INT32_MAX) {
        return failText(Result::NotFound, "record not found");
    }
    Params p;
    p.Int(id);
    Reply reply(run(kSelectId, p));
    if (!reply.Is(PGRES_TUPLES_OK)) {
        return failReply(reply.get());
    }
    if (PQntuples(reply.get()) == 0) {
        return failText(Result::NotFound, "record not found");
    }
    decode(reply.get(), 0, record);
    m_watched = std::string(static_cast<const char*>(record), m_layout.recordSize);
    return Result::Ok;
}

// A position of `key`; an identifier beyond 32 bits becomes the nearest end, which orders the
// same against every stored identifier.
Result PgFile::parsePosition(int key, std::string_view position, std::int64_t& id,
                             std::string& value) {
    if (!m_keys->ParsePositionOf(key, position, id, value)) {
        return failText(Result::BadArgument, "malformed position");
    }
    id = std::clamp<std::int64_t>(id, INT32_MIN, INT32_MAX);
    return Result::Ok;
}

std::string PgFile::Position(int key, const void* record) const {
    return m_keys->Position(key, record);
}

Result PgFile::Fetch(std::string_view position, void* record) {
    const char* text = nullptr;
    const auto get = [this](std::int64_t id, void* row) { return Get(id, row); };
    const Result r = m_keys->Fetch(position, record, get, m_watched, text);
    return text == nullptr ? r : failText(r, text);
}

// `stored`: the value is a stored key (of a position), else a text to make the key of.
Result PgFile::bindKeyValue(Params& p, int key, std::string_view value, bool stored) {
    return m_keys->BindKeyValue(key, value, stored, p)
               ? Result::Ok
               : failText(Result::BadArgument, "not a number");
}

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
    if (!m_keys->IsKey(key) || count < 0) {
        return failText(Result::BadArgument, "no such key");
    }
    if (count == 0) {
        return Result::Ok;
    }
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
        case PageFrom::AtValue:
        case PageFrom::AtKey:
            if (Result r = bindKeyValue(p, key, arg, from == PageFrom::AtKey); r != Result::Ok) {
                return r;
            }
            index = base + kAtValue;
            break;
    }
    p.Int(count);
    Reply reply(run(index, p));
    const Result r = takeRows(reply.get(), key, rows);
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
    Result r = bindKeyValue(p, key, value, true);
    if (r == Result::Ok) {
        p.Int(id);
        p.Int(count);
        Reply reply(run(kPerKey + key * kKeyStmts + (before ? kBefore : kAfter), p));
        r = takeRows(reply.get(), key, rows);
    }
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
        return failText(Result::BadArgument, "no such key");
    }
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const bool intKey = m_layout.fields[static_cast<std::size_t>(k.field)].kind == FieldKind::Int32;
    Reply reply(run(kPerKey + key * kKeyStmts + kRange, Params{}));
    if (!reply.Is(PGRES_TUPLES_OK)) {
        return failReply(reply.get());
    }
    if (*PQgetvalue(reply.get(), 0, 2) == 0) {  // the binary false: no row
        return failText(Result::NotFound, "the file is empty");
    }
    std::string* out[] = {&low, &high};
    for (int i = 0; i < 2; ++i) {
        const char* v = PQgetvalue(reply.get(), 0, i);
        if (intKey) {
            *out[i] = PQgetlength(reply.get(), 0, i) == 4 ? std::to_string(int4From(v)) : "";
        } else {
            out[i]->assign(v, static_cast<std::size_t>(PQgetlength(reply.get(), 0, i)));
        }
    }
    return Result::Ok;
}

Result PgFile::Begin(std::chrono::milliseconds wait) {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (m_inTransaction) {
        return failText(Result::Error, "a transaction is already open");
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, "the file is open read-only");
    }
    const Result r = simple("BEGIN; SET LOCAL lock_timeout = '" +
                            std::to_string(std::max<std::int64_t>(wait.count(), 1)) + "ms'");
    m_inTransaction = r == Result::Ok;
    return r;
}

Result PgFile::Commit() {
    if (!m_inTransaction) {
        return failText(Result::Error, "no transaction");
    }
    m_inTransaction = false;
    Reply r(PQexec(m_conn, "COMMIT"));
    if (r.Is(PGRES_COMMAND_OK) && std::strcmp(PQcmdStatus(r.get()), "COMMIT") == 0) {
        return Result::Ok;
    }
    return r.Is(PGRES_COMMAND_OK) ? failText(Result::Error, "the transaction was rolled back")
                                  : failReply(r.get());
}

Result PgFile::Rollback() {
    if (!m_inTransaction) {
        return failText(Result::Error, "no transaction");
    }
    m_inTransaction = false;
    return simple("ROLLBACK");
}

// The stored keys as the program computes them now (another tool may have written the rows).
Result PgFile::recomputeKeys(int key) {
    const SchemaText schema(*m_keys, kServerSql);
    Reply rows(PQexecParams(m_conn, schema.ReadKeySources(key).c_str(), 0, nullptr, nullptr, nullptr,
                            nullptr, 1));
    if (!rows.Is(PGRES_TUPLES_OK)) {
        return failReply(rows.get());
    }
    const std::string sql = schema.WriteKey(key);
    const Oid types[] = {kBytea, kInt4};
    Reply prep(PQprepare(m_conn, "rebuild_key", sql.c_str(), 2, types));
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
        Reply w(PQexecPrepared(m_conn, "rebuild_key", 2, values, lengths, formats, 0));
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
