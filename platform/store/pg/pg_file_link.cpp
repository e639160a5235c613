// The server's driver: its connection checked before anything is sent, made and used without
// blocking, and every wait for the server bounded.

#include "platform/store/pg/pg_file.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "platform/runtime/busy.h"
#include "platform/runtime/log.h"
#include "platform/store/pg/pg_wire.h"

namespace store {

using namespace pgwire;

namespace {

using Clock = std::chrono::steady_clock;

// A wait shorter than this shows no busy cursor.
constexpr std::chrono::milliseconds kBusyAfter{200};

// The server reads a setting's name without regard to case, with '-' for '_', and with '\' as
// an escape: spelt any of these ways, the name is still seen.
bool SetsSearchPath(std::string_view options) {
    std::string folded;
    for (const char c : options) {
        if (c != '\\') {
            folded.push_back(
                c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return folded.find("search_path") != std::string::npos;
}

std::string Value(const PQconninfoOption* options, const char* keyword) {
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, keyword) == 0) {
            return o->val != nullptr ? o->val : "";
        }
    }
    return {};
}

constexpr const char* kPasswordRefused =
    "the connection string gives a password, which belongs in the password file (~/.pgpass), "
    "never in settings, a service file or the environment";

// Why these options, as parsed or as the client library expanded them, are refused.
std::string RefusalOf(const PQconninfoOption* options) {
    if (!Value(options, "password").empty()) {
        return kPasswordRefused;
    }
    const std::string dbname = Value(options, "dbname");
    if (looksLikeConnection(dbname)) {
        // Never expanded again, so used as a name, which the server's messages would quote.
        PQconninfoOption* nested = PQconninfoParse(dbname.c_str(), nullptr);
        const bool password = nested != nullptr && !Value(nested, "password").empty();
        PQconninfoFree(nested);
        return password ? kPasswordRefused
                        : "the database name in the connection string is itself a connection "
                          "string";
    }
    if (SetsSearchPath(Value(options, "options"))) {
        return "the connection string's options set the search path, which would send the "
               "program's reads and writes to other tables";
    }
    // Files the library reads while it connects, some with calls that would wait without end
    // on a FIFO: regular files only.
    for (const char* file : {"passfile", "sslcert", "sslkey", "sslrootcert", "sslcrl"}) {
        struct stat st {};
        const std::string path = Value(options, file);
        if (!path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return "the connection string's " + std::string(file) + " is not a regular file";
        }
    }
    return {};
}

// Whether the socket is ready for `events` before `deadline`; the busy cursor comes on once
// the wait begun at `start` lasts.
bool Ready(int socket, short events, Clock::time_point start, Clock::time_point deadline,
           bool& busy) {
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        auto slice = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (!busy) {
            slice = std::min(
                slice,
                std::max(std::chrono::milliseconds(1),
                         std::chrono::ceil<std::chrono::milliseconds>(start + kBusyAfter - now)));
        }
        pollfd p{socket, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
        if (n > 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return true;  // the library's next call meets the fault and says it
        }
        if (!busy && Clock::now() - start >= kBusyAfter) {
            busy = true;
            rt::ShowBusy(true);
        }
    }
}

// The busy cursor for one wait, off again whichever way it ends.
struct BusyWhile {
    bool on = false;
    ~BusyWhile() {
        if (on) {
            rt::ShowBusy(false);
        }
    }
};

}  // namespace

void PgFile::unanswered(std::chrono::milliseconds waited) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(waited).count();
    m_unanswered = "the database server did not answer within " + std::to_string(seconds) +
                   (seconds == 1 ? " second" : " seconds");
}

std::string PgFile::Refusal(std::string_view connection) {
    // The library's own text would quote the string, password and all.
    PQconninfoOption* options = PQconninfoParse(std::string(connection).c_str(), nullptr);
    if (options == nullptr) {
        return "the connection string does not parse";
    }
    std::string why = RefusalOf(options);
    PQconninfoFree(options);
    return why;
}

PGconn* PgFile::startConnection() const {
    // Ours after the string's: later entries win, so the string cannot turn them off.
    const char* keywords[] = {"dbname",           "connect_timeout",  "client_encoding",
                              "keepalives",       "keepalives_idle",  "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout", nullptr};
    const char* values[] = {
        m_connection.c_str(), "10", "UTF8", "1", "10", "5", "3", "20000", nullptr};
    return PQconnectStartParams(keywords, values, 1);
}

void PgFile::StartOpen() {
    if (m_conn != nullptr || m_early != nullptr || !Refusal(m_connection).empty()) {
        return;
    }
    auto early = std::make_unique<Early>();
    PGconn* conn = early->link->conn = startConnection();
    early->connection = m_connection;
    if (conn == nullptr || PQstatus(conn) == CONNECTION_BAD) {
        return;
    }
    // Checked again before the login, as connect does.
    if (PQconninfoOption* used = PQconninfo(conn)) {
        const std::string why = RefusalOf(used);
        PQconninfoFree(used);
        if (!why.empty()) {
            return;
        }
    }
    const Clock::time_point deadline = Clock::now() + m_answerWait;
    std::promise<bool> connected;
    early->done = connected.get_future();
    try {
        std::thread([link = early->link, connected = std::move(connected), deadline]() mutable {
            bool busy = true;  // never the cursor off the program's thread
            PostgresPollingStatusType state = PGRES_POLLING_WRITING;
            for (;;) {
                PGconn* c = link->conn;
                if (PQstatus(c) == CONNECTION_BAD || state == PGRES_POLLING_FAILED ||
                    PQsocket(c) < 0) {
                    connected.set_value(false);
                    return;
                }
                if (state == PGRES_POLLING_OK) {
                    connected.set_value(true);
                    return;
                }
                const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
                if (!Ready(PQsocket(c), events, Clock::now(), deadline, busy)) {
                    link->timedOut = true;
                    connected.set_value(false);
                    return;
                }
                state = PQconnectPoll(c);
            }
        }).detach();
    } catch (const std::system_error&) {
        return;  // no thread: the open connects as ever
    }
    m_early = std::move(early);
}

Result PgFile::takeEarly() {
    if (m_early == nullptr) {
        return Result::NotFound;
    }
    const std::unique_ptr<Early> e = std::move(m_early);
    if (e->connection != m_connection) {
        return Result::NotFound;
    }
    if (e->done.wait_for(kBusyAfter) != std::future_status::ready) {
        BusyWhile busy;
        busy.on = true;
        rt::ShowBusy(true);
        e->done.wait();
    }
    const bool connected = e->done.get();
    Early::Link& link = *e->link;
    // An idle connection has nothing to read: what there is (the server ending it, its close)
    // means it is made again.
    pollfd p{PQsocket(link.conn), POLLIN, 0};
    if (connected && PQstatus(link.conn) == CONNECTION_OK && p.fd >= 0 && ::poll(&p, 1, 0) == 0) {
        m_conn = std::exchange(link.conn, nullptr);
        return Result::Ok;
    }
    if (link.timedOut) {
        unanswered(m_answerWait);
        return failText(Result::Error, m_unanswered);
    }
    return Result::NotFound;
}

Result PgFile::connect() {
    m_unanswered.clear();
    if (std::string why = Refusal(m_connection); !why.empty()) {
        return failText(Result::Error, std::move(why));
    }
    m_prepared.assign(static_cast<std::size_t>(kPerKey) + m_layout.keys.size() * kKeyStmts, false);
    if (const Result early = takeEarly(); early != Result::NotFound) {
        if (early == Result::Ok) {
            PQsetNoticeProcessor(
                m_conn, [](void*, const char*) {}, nullptr);
            PQsetnonblocking(m_conn, 1);
        }
        return early;
    }
    m_conn = startConnection();
    if (m_conn == nullptr) {
        return failText(Result::Error, "out of memory");
    }
    // The string as the library expanded it (a service file, the environment): checked again
    // before the login, which is where a password would be sent.
    std::string why;
    if (PQstatus(m_conn) != CONNECTION_BAD) {
        if (PQconninfoOption* used = PQconninfo(m_conn)) {
            why = RefusalOf(used);
            PQconninfoFree(used);
        }
    }
    if (why.empty() && awaitConnection(false)) {
        PQsetNoticeProcessor(
            m_conn, [](void*, const char*) {}, nullptr);
        PQsetnonblocking(m_conn, 1);
        return Result::Ok;
    }
    if (why.empty()) {
        why = !m_unanswered.empty() ? m_unanswered : firstLine(PQerrorMessage(m_conn));
    }
    const Result r = failText(Result::Error, why);
    PQfinish(m_conn);
    m_conn = nullptr;
    return r;
}

bool PgFile::awaitConnection(bool reset) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + m_answerWait;
    BusyWhile busy;
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (;;) {
        if (PQstatus(m_conn) == CONNECTION_BAD) {
            return false;
        }
        if (state == PGRES_POLLING_OK) {
            return true;
        }
        if (state == PGRES_POLLING_FAILED || PQsocket(m_conn) < 0) {
            return false;
        }
        const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!Ready(PQsocket(m_conn), events, start, deadline, busy.on)) {
            unanswered(m_answerWait);
            return false;
        }
        state = reset ? PQresetPoll(m_conn) : PQconnectPoll(m_conn);
    }
}

// The cancel goes on a thread of its own: a server that cannot be reached would hold it.
void PgFile::cancelUnanswered() {
    if (PGcancel* cancel = PQgetCancel(m_conn)) {
        std::thread([cancel] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
        }).detach();
    }
}

bool PgFile::awaitReply() {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + m_wait + m_answerWait;
    BusyWhile busy;
    bool cancelled = false;
    Clock::time_point until = deadline;
    for (;;) {
        if (PQstatus(m_conn) == CONNECTION_BAD || PQsocket(m_conn) < 0) {
            return true;  // nothing to wait for: the result says so at once
        }
        const int flush = PQflush(m_conn);
        if (flush < 0 || (flush == 0 && PQisBusy(m_conn) == 0)) {
            return true;
        }
        const short events = static_cast<short>(POLLIN | (flush == 1 ? POLLOUT : 0));
        if (Ready(PQsocket(m_conn), events, start, until, busy.on)) {
            if (PQconsumeInput(m_conn) == 0) {
                return true;
            }
            continue;
        }
        if (!cancelled) {
            cancelled = true;
            unanswered(m_wait + m_answerWait);
            rt::log::Warning(rt::log::Category::Store,
                             m_name +
                                 ": the database server did not answer in time; the "
                                 "statement is cancelled");
            cancelUnanswered();
            until = Clock::now() + kCancelWait;
            continue;
        }
        // Not even the cancel was answered: the connection is given up, and the library
        // finds it closed at once.
        ::shutdown(PQsocket(m_conn), SHUT_RDWR);
        PQconsumeInput(m_conn);
        rt::log::Warning(rt::log::Category::Store,
                         m_name +
                             ": the database server did not answer the cancel either; the "
                             "connection is given up");
        return false;
    }
}

PGresult* PgFile::nextResult() {
    if (!awaitReply() && PQisBusy(m_conn) != 0) {
        return nullptr;
    }
    return PQgetResult(m_conn);
}

// Before a query is sent, as the library's own PQexec does: what an earlier one left unread is
// dropped.
void PgFile::discardPending() {
    if (PQstatus(m_conn) == CONNECTION_OK) {
        m_unanswered.clear();  // of an earlier statement, whose failure has been told
    }
    m_openRanges.clear();  // what is sent now may change them
    while (PGresult* r = nextResult()) {
        PQclear(r);
    }
}

PGresult* PgFile::finish(bool sent) {
    if (!sent) {
        return nullptr;
    }
    PGresult* kept = nullptr;
    while (PGresult* r = nextResult()) {
        if (kept != nullptr && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(r);
            continue;
        }
        PQclear(kept);
        kept = r;
        if (PQstatus(m_conn) == CONNECTION_BAD) {
            break;
        }
    }
    if (!m_unanswered.empty() && kept != nullptr && PQresultStatus(kept) != PGRES_FATAL_ERROR) {
        if (PQstatus(m_conn) == CONNECTION_OK) {
            m_unanswered.clear();  // answered after all, as the cancel went out
        } else {
            PQclear(kept);  // part of what was sent ran; the rest is unknown
            kept = nullptr;
        }
    }
    return kept;
}

PGresult* PgFile::exec(const std::string& sql) {
    discardPending();
    return finish(PQsendQuery(m_conn, sql.c_str()) == 1);
}

PGresult* PgFile::execParams(const std::string& sql, int n, const char* const* values,
                             const int* lengths, const int* formats, int resultFormat) {
    discardPending();
    return finish(PQsendQueryParams(m_conn, sql.c_str(), n, nullptr, values, lengths, formats,
                                    resultFormat) == 1);
}

PGresult* PgFile::execPrepared(const std::string& name, int n, const char* const* values,
                               const int* lengths, const int* formats, int resultFormat) {
    discardPending();
    return finish(
        PQsendQueryPrepared(m_conn, name.c_str(), n, values, lengths, formats, resultFormat) == 1);
}

PGresult* PgFile::prepare(const std::string& name, const std::string& sql, int n,
                          const unsigned* types) {
    discardPending();
    static_assert(sizeof(Oid) == sizeof(unsigned));
    return finish(PQsendPrepare(m_conn, name.c_str(), sql.c_str(), n,
                                reinterpret_cast<const Oid*>(types)) == 1);
}

}  // namespace store
