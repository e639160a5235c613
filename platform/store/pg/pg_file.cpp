#include "platform/store/pg/pg_file.h"

#include "platform/store/collation.h"
#include "platform/store/record_coding.h"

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

// The record coding that both engines share.
constexpr auto& trimmed = coding::Trimmed;
constexpr auto& storeText = coding::StoreText;
constexpr auto& parseInt = coding::ParseInt;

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
    : m_layout(std::move(layout)), m_connection(std::move(connection)), m_name(m_layout.table) {
    if (!KeyedFile::ValidLayout(m_layout)) {
        m_layout.keys.clear();  // every operation then fails with BadArgument
    }
}

PgFile::~PgFile() {
    Close();
}

// As the file on disk makes them: the collation's sort key (an upper case only while no
// collation is open).
std::string PgFile::keyOfText(std::string_view text) const {
    return m_collation ? m_collation->Key(text) : UpperCase(text);
}

std::string PgFile::KeyOf(int key, const void* record) const {
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size()) {
        return {};
    }
    return storedKey(key, record);
}

bool PgFile::KeyPrefix(int key, std::string_view typed, std::string& from, std::string& to) const {
    if (key <= 0 || static_cast<std::size_t>(key) >= m_layout.keys.size() ||
        !m_layout.keys[static_cast<std::size_t>(key)].noCase) {
        return false;
    }
    if (m_collation) {
        m_collation->PrefixRange(typed, from, to);
    } else {
        from = UpperCase(typed);
        to = from + "\xFF";
    }
    return true;
}

std::string PgFile::CollationName() const {
    return m_collation ? m_collation->Name() : std::string();
}

bool PgFile::hasNoCaseKey() const {
    return std::any_of(m_layout.keys.begin(), m_layout.keys.end(),
                       [](const KeySpec& k) { return k.noCase; });
}

// The collation the table's keys are made by: `recorded` is false for a table made by another
// tool (or one whose record this role may not read).
Result PgFile::readCollation(std::string& name, std::string& version, bool& recorded) {
    recorded = false;
    const std::string table = m_layout.table + "_collation";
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
    Reply r(PQexec(m_conn, ("SELECT \"collation\", version FROM " + table + " LIMIT 1").c_str()));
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
    const std::string table = m_layout.table + "_collation";
    if (Result r = simple("CREATE TABLE IF NOT EXISTS " + table +
                          " (key_column text PRIMARY KEY, \"collation\" text NOT NULL,"
                          " version text NOT NULL)");
        r != Result::Ok) {
        return r;
    }
    const std::string sql = "INSERT INTO " + table +
                            " (key_column, \"collation\", version) VALUES ($1, $2, $3)"
                            " ON CONFLICT (key_column) DO UPDATE SET \"collation\" ="
                            " excluded.\"collation\","
                            " version = excluded.version";
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        const std::string kc = keyColumn(static_cast<int>(k));
        const char* values[] = {kc.c_str(), m_collation->Name().c_str(),
                                m_collation->Version().c_str()};
        Reply r(PQexecParams(m_conn, sql.c_str(), 3, nullptr, values, nullptr, nullptr, 0));
        if (!r.Is(PGRES_COMMAND_OK)) {
            return failReply(r.get());
        }
    }
    return Result::Ok;
}

// At every open: the collation the table records, and keys made again, once, when they were
// made by another (or by an unknown one, in a table that another tool made).
Result PgFile::prepareKeys() {
    m_rebuiltAtOpen = false;
    if (!hasNoCaseKey()) {
        return Result::Ok;
    }
    std::string name = m_atOpen.name, version = m_atOpen.version;
    bool recorded = m_atOpen.recorded;
    if (!m_atOpen.read) {
        if (Result r = readCollation(name, version, recorded); r != Result::Ok) {
            return r;
        }
    }
    std::string error;
    m_collation = Collation::Open(recorded ? name : m_newCollation, error);
    if (!m_collation) {
        return failText(Result::Error, error);
    }
    if ((recorded && version == m_collation->Version()) || m_readOnly) {
        return Result::Ok;  // read-only: read by the keys the table holds
    }
    Result r = writeBegin();
    if (r == Result::Ok) {
        r = simple("SELECT pg_advisory_xact_lock(hashtext('keyed table " + m_layout.table + "'))");
    }
    if (r == Result::Ok) {
        r = readCollation(name, version, recorded);
    }
    if (r == Result::Ok && (!recorded || version != m_collation->Version())) {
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
    constexpr std::string_view kCollation = "Collation=";
    if (option.substr(0, kCollation.size()) == kCollation) {
        std::string error;
        const std::string name(option.substr(kCollation.size()));
        if (!Collation::Open(name, error)) {
            return failText(Result::BadArgument, error);
        }
        m_newCollation = name;
        return Result::Ok;
    }
    constexpr std::string_view kRecover = "Recover=";
    std::int64_t seconds = 0;
    if (option.substr(0, kRecover.size()) != kRecover ||
        !parseInt(option.substr(kRecover.size()), seconds) || seconds < 0 || seconds > 3600) {
        return failText(Result::BadArgument, "unknown option");
    }
    m_openWait = std::chrono::seconds(seconds);
    return Result::Ok;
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
    std::string sql = "BEGIN; SET LOCAL lock_timeout = '" +
                      std::to_string(std::max<std::int64_t>(m_openWait.count(), 1)) +
                      "ms'; SELECT pg_advisory_xact_lock(hashtext('keyed table " + t +
                      "')); CREATE TABLE IF NOT EXISTS " + t + " (";
    for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
        const FieldSpec& f = m_layout.fields[i];
        sql += (i ? ", " : "") + f.column;
        if (static_cast<int>(i) == m_layout.keys[0].field) {
            sql += " integer PRIMARY KEY";
        } else {
            sql += f.kind == FieldKind::Int32 ? " integer" : " text COLLATE \"C\"";
        }
    }
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            sql += ", " + keyColumn(static_cast<int>(k)) + " bytea";
        }
    }
    sql += ");";
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        const std::string kc = keyColumn(static_cast<int>(k));
        sql += " CREATE INDEX IF NOT EXISTS " + t + "_by_" + kc + " ON " + t + " (" + kc + ", " +
               pkColumn() + ");";
    }
    // A number taken before its values are typed, and the session that took it.
    sql += " CREATE TABLE IF NOT EXISTS " + t + "_reserved (" + pkColumn() +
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
                            " WHERE pid = pg_backend_pid()) WHERE " + pkColumn() +
                            " = ANY($1::int4[])";
    const char* values[] = {ids.c_str()};
    Reply r(PQexecParams(m_conn, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0));
    return r.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(r.get());
}

Result PgFile::insertRecord(const void* record) {
    Params p;
    bindRecord(p, record, nullptr, false);
    Reply reply(run(kInsert, p));
    return reply.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(reply.get());
}

Result PgFile::Reserve(const void* record) {
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    r = insertRecord(record);
    if (r == Result::Ok) {
        Params id;
        id.Int(primary(record));
        Reply reply(run(kReserve, id));
        r = reply.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(reply.get());
    }
    r = writeEnd(r);
    if (r == Result::Ok) {
        m_watched = normalised(record);
        m_reserved.push_back(static_cast<std::int32_t>(primary(record)));
    }
    return r;
}

// The still blank records reserved by sessions that have ended (a station that died, or lost
// its connection and never came back). A record locked by a live write is left for later.
// The start of a session is read by pid alone, which spares the activity view's joins; the
// blank records are sought by their numbers, so the table is never scanned whole.
std::string PgFile::sweepSql() const {
    const std::string& t = m_layout.table;
    const std::string pk = pkColumn();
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
    if (hasNoCaseKey()) {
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
    if (hasNoCaseKey()) {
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
    const std::string pkNum = attnum(pkColumn(), pkType);
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        Oid type = 0;
        const std::string kc = keyColumn(static_cast<int>(k));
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
        const std::string kc = keyColumn(static_cast<int>(k));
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
            return failText(Result::ReadOnly, "no unique index on " + pkColumn() + " of the " + t +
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
    m_collation.reset();
    m_reserved.clear();
}

std::string PgFile::pkColumn() const {
    return m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
}

std::string PgFile::keyColumn(int key) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const std::string& column = m_layout.fields[static_cast<std::size_t>(k.field)].column;
    return k.noCase ? column + "_key" : column;
}

std::vector<std::string> PgFile::columns() const {
    std::vector<std::string> out;
    for (const FieldSpec& f : m_layout.fields) {
        out.push_back(f.column);
    }
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            out.push_back(keyColumn(static_cast<int>(k)));
        }
    }
    return out;
}

std::string PgFile::sqlFor(int index) const {
    const std::string& t = m_layout.table;
    const std::string pk = pkColumn();
    const std::vector<std::string> cols = columns();
    std::string list;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        list += (i ? ", " : "") + cols[i];
    }
    switch (index) {
        case kInsert: {
            std::string values;
            for (std::size_t i = 0; i < cols.size(); ++i) {
                values += (i ? ", $" : "$") + std::to_string(i + 1);
            }
            return "INSERT INTO " + t + " (" + list + ") VALUES (" + values + ")";
        }
        case kUpdate: {
            // A NULL keeps the stored value: a field the user left alone is not rewritten. The
            // primary key is the row's and is never set.
            std::string sets;
            int n = 0;
            for (const std::string& c : cols) {
                if (c == pk) {
                    continue;
                }
                sets += (n ? ", " : "");
                ++n;
                sets += c + " = coalesce($" + std::to_string(n) + ", " + c + ")";
            }
            return "UPDATE " + t + " SET " + sets + " WHERE " + pk + " = $" +
                   std::to_string(n + 1);
        }
        case kDelete:
            return "DELETE FROM " + t + " WHERE " + pk + " = $1";
        case kSelectId:
            return "SELECT " + list + " FROM " + t + " WHERE " + pk + " = $1";
        case kLockId:
            return "SELECT " + list + " FROM " + t + " WHERE " + pk + " = $1 FOR UPDATE";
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
    const std::string kc = keyColumn(key);
    const bool primaryKey = key == 0;
    const std::string up = primaryKey ? pk : kc + ", " + pk;
    const std::string down = primaryKey ? pk + " DESC" : kc + " DESC, " + pk + " DESC";
    const std::string from = "SELECT " + list + " FROM " + t;
    switch (which) {
        case kFirst:
            return from + " ORDER BY " + up + " LIMIT $1";
        case kLast:
            return from + " ORDER BY " + down + " LIMIT $1";
        // Beside a position of a shared key: the rest of its run of equal keys, then the keys
        // beyond, each a seek, in one statement (so one snapshot: a row that another station
        // moves meanwhile shows once) that reads the second only when the first falls short.
        case kAfter:
            return primaryKey ? from + " WHERE " + pk + " > $1 ORDER BY " + up + " LIMIT $2"
                              : "(" + from + " WHERE " + kc + " = $1 AND " + pk + " > $2 ORDER BY " +
                                    up + " LIMIT $3) UNION ALL (" + from + " WHERE " + kc +
                                    " > $1 ORDER BY " + up + " LIMIT $3) LIMIT $3";
        case kBefore:
            return primaryKey ? from + " WHERE " + pk + " < $1 ORDER BY " + down + " LIMIT $2"
                              : "(" + from + " WHERE " + kc + " = $1 AND " + pk + " < $2 ORDER BY " +
                                    down + " LIMIT $3) UNION ALL (" + from + " WHERE " + kc +
                                    " < $1 ORDER BY " + down + " LIMIT $3) LIMIT $3";
        case kAtValue:
            return from + " WHERE " + kc + " >= $1 ORDER BY " + up + " LIMIT $2";
        case kRange:
            return "SELECT (SELECT " + kc + " FROM " + t + " ORDER BY " + up + " LIMIT 1), (SELECT " +
                   kc + " FROM " + t + " ORDER BY " + down + " LIMIT 1), (SELECT " + pk + " FROM " + t +
                   " ORDER BY " + pk + " LIMIT 1) IS NOT NULL";
        default:
            return {};
    }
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
                if (index == kUpdate && f.column == pkColumn()) {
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

std::int64_t PgFile::primary(const void* record) const {
    return coding::Primary(m_layout, record);
}

std::string PgFile::storedKey(int key, const void* record) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
    const char* bytes = static_cast<const char*>(record) + f.offset;
    if (f.kind == FieldKind::Int32) {
        std::int32_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return std::to_string(v);
    }
    const std::string_view text = trimmed(bytes, f.size);
    return k.noCase ? keyOfText(text) : std::string(text);
}

std::string PgFile::normalised(const void* record) const {
    return coding::Normalised(m_layout, record);
}

// Fields equal to `as` (the record as read) are bound NULL, and so kept as stored.
void PgFile::bindRecord(Params& p, const void* record, const std::string* as,
                        bool update) const {
    const char* base = static_cast<const char*>(record);
    std::vector<bool> same(m_layout.fields.size(), false);
    if (as != nullptr) {
        const std::string now = normalised(record);
        for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
            const FieldSpec& f = m_layout.fields[i];
            same[i] = now.compare(f.offset, f.size, *as, f.offset, f.size) == 0;
        }
    }
    for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
        const FieldSpec& f = m_layout.fields[i];
        if (update && static_cast<int>(i) == m_layout.keys[0].field) {
            continue;
        }
        if (same[i]) {
            p.Null();
        } else if (f.kind == FieldKind::Int32) {
            std::int32_t v = 0;
            std::memcpy(&v, base + f.offset, sizeof v);
            p.Int(v);
        } else {
            p.Bytes(trimmed(base + f.offset, f.size));
        }
    }
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        if (same[static_cast<std::size_t>(m_layout.keys[k].field)]) {
            p.Null();
        } else {
            p.Bytes(storedKey(static_cast<int>(k), record));
        }
    }
}

void PgFile::decode(PGresult* r, int row, void* record) const {
    char* base = static_cast<char*>(record);
    std::memset(base, 0, m_layout.recordSize);
    int c = 0;
    for (const FieldSpec& f : m_layout.fields) {
        const bool null = PQgetisnull(r, row, c) != 0;
        const char* v = PQgetvalue(r, row, c);
        if (f.kind == FieldKind::Int32) {
            const std::int32_t n = null || PQgetlength(r, row, c) != 4 ? 0 : int4From(v);
            std::memcpy(base + f.offset, &n, sizeof n);
        } else {
            storeText(base + f.offset, f.size,
                      null ? std::string_view()
                           : std::string_view(v, static_cast<std::size_t>(PQgetlength(r, row, c))));
        }
        ++c;
    }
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
    const bool watched = m_watched && primary(m_watched->data()) == id;
    if (PQntuples(r.get()) == 0) {
        return watched ? failText(Result::ChangedByOther, "record deleted by another station")
                       : failText(Result::NotFound, "record not found");
    }
    if (watched) {
        std::string current(m_layout.recordSize, '\0');
        decode(r.get(), 0, current.data());
        if (current != *m_watched) {
            return failText(Result::ChangedByOther, "record changed by another station");
        }
    }
    return Result::Ok;
}

Result PgFile::Add(const void* record) {
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    r = writeEnd(insertRecord(record));
    if (r == Result::Ok) {
        m_watched = normalised(record);
    }
    return r;
}

Result PgFile::writeWatched(const void* record, int index) {
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    const std::int64_t id = primary(record);
    r = checkWatch(id);
    if (r == Result::Ok) {
        Params p;
        if (index == kUpdate) {
            // Only what differs from the record as read is written: a stored value this record
            // cannot hold whole (longer than its field, not UTF-8) stays as stored.
            const bool asRead = m_watched && primary(m_watched->data()) == id;
            bindRecord(p, record, asRead ? &*m_watched : nullptr, true);
        }
        p.Int(id);
        Reply reply(run(index, p));
        r = reply.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(reply.get());
    }
    // The record's next write ends its reservation, in the same transaction.
    const auto mine = std::find(m_reserved.begin(), m_reserved.end(), id);
    if (r == Result::Ok && mine != m_reserved.end()) {
        Params p;
        p.Int(id);
        Reply reply(run(kUnreserve, p));
        r = reply.Is(PGRES_COMMAND_OK) ? Result::Ok : failReply(reply.get());
    }
    r = writeEnd(r);
    if (r == Result::Ok && mine != m_reserved.end()) {
        m_reserved.erase(mine);
    }
    return r;
}

Result PgFile::Update(const void* record) {
    const Result r = writeWatched(record, kUpdate);
    if (r == Result::Ok) {
        m_watched = normalised(record);
    }
    return r;
}

Result PgFile::Delete(const void* record) {
    const Result r = writeWatched(record, kDelete);
    if (r == Result::Ok) {
        m_watched.reset();
    }
    return r;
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

Result PgFile::parsePosition(std::string_view position, int& key, std::int64_t& id,
                             std::string& value) const {
    if (!coding::ParsePosition(m_layout, position, key, id, value)) {
        return Result::BadArgument;
    }
    // Beyond 32 bits: the nearest end, which orders the same against every stored identifier.
    id = std::clamp<std::int64_t>(id, INT32_MIN, INT32_MAX);
    return Result::Ok;
}

std::string PgFile::Position(int key, const void* record) const {
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size()) {
        return {};
    }
    std::string pos = std::to_string(key) + ":" + std::to_string(primary(record));
    if (key != 0) {
        pos += ":" + storedKey(key, record);
    }
    return pos;
}

Result PgFile::Fetch(std::string_view position, void* record) {
    int key = 0;
    std::int64_t id = 0;
    std::string value;
    if (parsePosition(position, key, id, value) != Result::Ok) {
        return failText(Result::BadArgument, "malformed position");
    }
    std::string row(m_layout.recordSize, '\0');
    const Result r = Get(id, row.data());
    if (r != Result::Ok) {
        return r;
    }
    if (key != 0 && storedKey(key, row.data()) != value) {
        m_watched.reset();
        return failText(Result::ChangedByOther, "record moved by another station");
    }
    std::memcpy(record, row.data(), row.size());
    return Result::Ok;
}

// `stored`: the value is a stored key (of a position), else a text to make the key of.
Result PgFile::bindKeyValue(Params& p, int key, std::string_view value, bool stored) {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
    if (f.kind == FieldKind::Int32) {
        std::int64_t v = 0;
        if (!parseInt(trimmed(value.data(), value.size()), v)) {
            return failText(Result::BadArgument, "not a number");
        }
        // Beyond 32 bits: the nearest end, which orders the same against every stored value.
        p.Int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
        return Result::Ok;
    }
    if (stored || !k.noCase) {
        p.Bytes(value);
    } else {
        p.Bytes(keyOfText(trimmed(value.data(), value.size())));
    }
    return Result::Ok;
}

Result PgFile::takeRows(PGresult* r, int key, std::vector<Row>& rows) {
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        return failReply(r);
    }
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    int keyCol = k.field;
    if (k.noCase) {
        keyCol = static_cast<int>(m_layout.fields.size());
        for (int j = 1; j < key; ++j) {
            keyCol += m_layout.keys[static_cast<std::size_t>(j)].noCase ? 1 : 0;
        }
    }
    const int pkCol = m_layout.keys[0].field;
    const bool intKey = m_layout.fields[static_cast<std::size_t>(k.field)].kind == FieldKind::Int32;
    for (int i = 0; i < PQntuples(r); ++i) {
        Row& row = rows.emplace_back();
        row.record.resize(m_layout.recordSize);
        decode(r, i, row.record.data());
        row.position = std::to_string(key) + ":" + std::to_string(int4From(PQgetvalue(r, i, pkCol)));
        if (key != 0) {
            row.position += ':';
            if (intKey) {
                row.position += std::to_string(int4From(PQgetvalue(r, i, keyCol)));
            } else {
                row.position.append(PQgetvalue(r, i, keyCol),
                                    static_cast<std::size_t>(PQgetlength(r, i, keyCol)));
            }
        }
    }
    return Result::Ok;
}

Result PgFile::ReadPage(int key, PageFrom from, std::string_view arg, int count,
                        std::vector<Row>& rows) {
    rows.clear();
    const Result r = readPage(key, from, arg, count, rows);
    if (r != Result::Ok) {
        rows.clear();
    }
    return r;
}

Result PgFile::readPage(int key, PageFrom from, std::string_view arg, int count,
                        std::vector<Row>& rows) {
    if (Result r = alive(); r != Result::Ok) {
        return r;
    }
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size() || count < 0) {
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
            int posKey = 0;
            std::int64_t id = 0;
            std::string value;
            if (parsePosition(arg, posKey, id, value) != Result::Ok || posKey != key) {
                return failText(Result::BadArgument, "malformed position");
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
    int posKey = 0;
    std::int64_t id = 0;
    std::string value;
    if (parsePosition(position, posKey, id, value) != Result::Ok || posKey != key) {
        return failText(Result::BadArgument, "malformed position");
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
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size()) {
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
    const std::string& t = m_layout.table;
    const std::string pk = pkColumn();
    const std::string& column =
        m_layout.fields[static_cast<std::size_t>(m_layout.keys[static_cast<std::size_t>(key)].field)]
            .column;
    const std::string kc = keyColumn(key);
    Reply rows(PQexecParams(m_conn, ("SELECT " + pk + ", " + column + ", " + kc + " FROM " + t).c_str(),
                            0, nullptr, nullptr, nullptr, nullptr, 1));
    if (!rows.Is(PGRES_TUPLES_OK)) {
        return failReply(rows.get());
    }
    const std::string sql = "UPDATE " + t + " SET " + kc + " = $1 WHERE " + pk + " = $2";
    const Oid types[] = {kBytea, kInt4};
    Reply prep(PQprepare(m_conn, "rebuild_key", sql.c_str(), 2, types));
    if (!prep.Is(PGRES_COMMAND_OK)) {
        return failReply(prep.get());
    }
    Result r = Result::Ok;
    for (int i = 0; r == Result::Ok && i < PQntuples(rows.get()); ++i) {
        const std::string want = keyOfText(trimmed(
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
        drop += "DROP INDEX IF EXISTS " + t + "_by_" + keyColumn(static_cast<int>(k)) + "; ";
    }
    Result r = simple(drop + "REINDEX TABLE " + t);
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            r = recomputeKeys(static_cast<int>(k));
        }
    }
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        const std::string kc = keyColumn(static_cast<int>(k));
        r = simple("CREATE INDEX " + t + "_by_" + kc + " ON " + t + " (" + kc + ", " + pkColumn() +
                   ")");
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
    if (r == Result::Ok && m_collation) {
        r = recordCollation();
    }
    r = writeEnd(r);
    if (r != Result::Ok && m_damagedKey.empty()) {
        m_damagedKey = damaged;
    }
    return r;
}

}  // namespace store
