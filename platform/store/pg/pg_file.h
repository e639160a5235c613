#pragma once
// The keyed-file driver on a database server: the same records, keys, pages, watch and
// transactions as SqliteDriver, kept in one table of a server's database, reached through the
// server's C client library by a connection string or URI.
//
// On the server: a table named after the layout, one plain column per field (text without its
// trailing spaces, integer for Int32), the primary key's column the table's primary key. A key
// that ignores letter case stores the key the program computes of its field, exactly as the
// file on disk does, in a bytea column "<column>_key" with an index on (that column, primary
// key): byte order is the program's order, and pages seek that index from the last key seen,
// never by OFFSET. A plain text key orders by COLLATE "C", byte order too. The table and its
// indexes are made when missing, under an advisory lock, so copies starting together make them
// once.
//
// Every write is a transaction of its own (or a savepoint of the caller's transaction), with
// the lock wait as the transaction's lock_timeout: a lock not granted in time gives Busy. The
// watched record is read again FOR UPDATE inside the write, so a change or delete by another
// station since it was read gives ChangedByOther.
//
// A connection that breaks fails the action that meets it (with the client library's text) and
// is made again at the next action; a write whose commit was not confirmed is never reported
// done. Threads: one PgFile is one connection, used by one thread at a time.
//
// No wait for the server lasts without end. The connection is made and every reply waited for
// without blocking, each wait bounded by the lock wait and the answer wait beyond it; a wait
// longer than a moment shows the busy cursor. A reply not there in time has its statement
// cancelled and, where the cancel is not answered either, the connection given up: the action
// gives Busy, as a lock held too long does, and the next one connects again. TCP connections
// run with keepalives and a user timeout, so a server that vanished is found between actions.
//
// Nothing from the settings decides where a password goes: a connection string is refused
// when, as the client library would expand it (service file and environment included), it
// gives a password, names a connection string as its database, or sets the search path in its
// options. Passwords belong in the password file, which names the server each is for.
//
// Statements are prepared once per connection with bound parameters, each in the round trip of
// its first use; identifiers in the SQL come only from the layout, checked when the PgFile is
// made. An open is the connection and one round trip of checks, with the sweep of ended
// reservations and each key's range (the scale of a browse's thumb) among them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/driver.h"

struct pg_conn;
struct pg_result;

namespace store {

class Collation;
class RecordKeys;

// How long the server may take to answer beyond any lock wait, and to answer a cancel.
inline constexpr std::chrono::milliseconds kAnswerWait{10000};
inline constexpr std::chrono::milliseconds kCancelWait{2000};

class PgFile final : public Driver {
public:
    explicit PgFile(Layout layout, std::string connection = {});
    ~PgFile() override;
    PgFile(const PgFile&) = delete;
    PgFile& operator=(const PgFile&) = delete;

    // A libpq connection string or URI; takes effect at the next Open or Create.
    void SetConnection(std::string connection);
    // Why a connection string is refused before it is used, from its own text ("" for none):
    // one that does not parse, gives a password (itself, in a URI, or in a connection string
    // given as its database name), names a connection string as its database, or whose
    // options set the search path. The text never quotes the string.
    static std::string Refusal(std::string_view connection);
    // The longest wait for a reply beyond the lock wait (tests shorten it).
    void SetAnswerWait(std::chrono::milliseconds wait) { m_answerWait = wait; }

    // The name messages show; the table is the layout's.
    void SetName(std::string_view name) override { m_name = name; }
    // The name, the database and the server: "people (database roster on host:5432)".
    std::string FullName() const override;
    // As for a file: "Recover=N", the wait in seconds for the locks of opening and creating;
    // "Collation=NAME", the collation of no-case keys in a table this connection makes (a table
    // already made keeps the one it records, in "<table>_collation"); "Answer=N", the wait in
    // seconds for the server to answer, beyond any lock wait, and to let the program log in.
    Result SetOption(std::string_view option) override;
    void SetWait(std::chrono::milliseconds wait) override { m_wait = wait; }

    // NoFile when the database has no such table (Create makes it); NotDatabase for a table of
    // another shape; ReadOnly for a ReadWrite open by a role that may not write it or on a
    // server that takes no writes; Error when the server cannot be reached or refuses the login.
    // The connection started on a thread of its own, bounded by the answer wait and without
    // the busy cursor; the next Open takes it (one started for another string is dropped). A
    // string that would be refused starts nothing: the open says why.
    void StartOpen() override;
    Result Open(Access access) override;
    Result Create() override;
    // A table opened read-only is taken for writing on the same connection, keeping the watch,
    // once the role may write it; it stays read-only otherwise.
    Result RegainWrite() override;
    void Close() override;
    bool IsOpen() const override { return m_conn != nullptr; }
    bool IsReadOnly() const override { return m_readOnly; }

    Result Add(const void* record) override;
    // Add, noting this connection's session as the owner of the record (in "<table>_reserved")
    // until its next Update or Delete, by this station or (the record read blank) another. No
    // page lists it meanwhile.
    Result Reserve(const void* record) override;
    // The highest number is read under a transaction-scoped advisory lock of the table's
    // numbering, taken inside the write, so that copies numbering at once take turns.
    Result ReserveNext(void* record) override;
    // Removes the blank records reserved by sessions that have ended (done by every open for
    // writing); `removed` counts them. Busy leaves them for a later open.
    Result SweepReservations(int* removed = nullptr);
    Result Update(const void* record) override;
    Result Delete(const void* record) override;
    Result Get(std::int64_t id, void* record) override;

    Result ReadPage(int key, PageFrom from, std::string_view arg, int count,
                    std::vector<Row>& rows) override;
    Result Fetch(std::string_view position, void* record) override;
    std::string Position(int key, const void* record) const override;
    Result KeyRange(int key, std::string& low, std::string& high) override;
    Result ReadAtEach(const std::vector<std::int64_t>& ids, std::vector<Row>& rows) override;
    std::string KeyOf(int key, const void* record) const override;
    bool KeyPrefix(int key, std::string_view typed, std::string& from,
                   std::string& to) const override;
    bool LetterAccented(int key, std::string_view letter) const override;
    bool BeginsWithLetter(int key, const void* record, std::string_view letter) const override;
    void Unwatch() override { m_watched.reset(); }
    // Every connection listens on the table's channel from its open; every write notifies it
    // inside its own transaction, so a notice means committed work. Our own notices are not
    // counted, and reading them is no round trip.
    bool OthersChanged() override;
    // The collation the open table's keys are made by; whether this open made them again.
    std::string CollationName() const override;
    bool RebuiltAtOpen() const override { return m_rebuiltAtOpen; }

    // Begin takes no lock of its own: `wait` bounds every lock wait of the transaction.
    Result Begin(std::chrono::milliseconds wait) override;
    Result Commit() override;
    Result Rollback() override;
    bool InTransaction() const override { return m_inTransaction; }
    // Computes the stored keys again and makes every index again, in one transaction.
    Result RebuildKeys() override;

    const std::string& ErrorText() const override { return m_errorText; }
    // The SQLSTATE of the last failure packed as the server packs it (0 for none), and as text.
    int ErrorCode() const override { return m_errorCode; }
    const std::string& ErrorState() const { return m_errorState; }
    const Layout& GetLayout() const override { return m_layout; }

    // The SQL of every ordered read ($1... as parameters), for checking its query plan.
    std::vector<std::string> OrderedReadSql() const;

private:
    enum Stmt { kInsert, kUpdate, kDelete, kSelectId, kLockId, kReserve, kUnreserve, kPerKey };
    enum KeyStmt { kFirst, kLast, kAfter, kBefore, kAtValue, kRange, kKeyStmts };
    struct Params;
    struct Early;
    class Reply;

    std::string sqlFor(int index) const { return sqlFor(index, m_hideReserved); }
    std::string sqlFor(int index, bool hideReserved) const;
    std::vector<unsigned> typesFor(int index) const;
    void decode(pg_result* r, int row, void* record) const;
    // An update binds no primary key: the row is named by it last.
    void bindRecord(Params& p, const void* record, const std::string* as, bool update) const;
    Result bindKeyValue(Params& p, int key, std::string_view value, bool stored);
    Result parsePosition(int key, std::string_view position, std::int64_t& id, std::string& value);

    Result connect();
    // The library's start of a connection with the program's settings; null when out of memory.
    pg_conn* startConnection() const;
    // The connection StartOpen began, once it is done: Ok with it in place; Error when it timed
    // out; NotFound when there was none, or it failed otherwise (a new try follows).
    Result takeEarly();
    // Waits, bounded, for a connection started or reset; false (with the reason) when it failed.
    bool awaitConnection(bool reset);
    // The bounded wait for what was sent: true when a result can be taken without blocking
    // (or the connection failed, which the result tells); false when the server did not
    // answer in time and the connection was given up.
    bool awaitReply();
    void cancelUnanswered();
    // Notes that a wait of `waited` ran out, in the text the action's failure gives.
    void unanswered(std::chrono::milliseconds waited);
    // As PQexec, PQexecParams, PQexecPrepared and PQprepare, with every wait bounded: the last
    // result or the first failure; null when nothing came.
    pg_result* exec(const std::string& sql);
    pg_result* execParams(const std::string& sql, int n, const char* const* values,
                          const int* lengths, const int* formats, int resultFormat);
    pg_result* execPrepared(const std::string& name, int n, const char* const* values,
                            const int* lengths, const int* formats, int resultFormat);
    pg_result* prepare(const std::string& name, const std::string& sql, int n,
                       const unsigned* types);
    pg_result* finish(bool sent);
    void discardPending();
    // As PQgetResult, bounded; null also when the wait was given up.
    pg_result* nextResult();
    std::string sessionTimeout() const;
    Result alive();
    // Statements (SQL, then text parameters) sent at once, each with a sync of its own: one
    // round trip, and one that fails leaves the others' replies standing.
    // Those from `binaryFrom` on give their rows in binary.
    std::vector<std::unique_ptr<Reply>> pipeline(
        const std::vector<std::vector<std::string>>& queries,
        std::size_t binaryFrom = static_cast<std::size_t>(-1));
    // The first reply of each of `queries` queries sent in pipeline mode ending in `syncs`
    // syncs (an empty reply where the connection failed), out of pipeline mode after.
    std::vector<std::unique_ptr<Reply>> collect(std::size_t queries, int syncs);
    Result checkTable(Access access, bool fresh);
    std::string sweepSql() const;
    Result makeTable();
    Result failText(Result result, std::string text);
    Result failReply(pg_result* r);
    bool tableReads() const;
    Result simple(const std::string& sql);
    pg_result* run(int index, const Params& p);
    // One record added inside the write begun by the caller.
    Result insertRecord(const void* record);
    // The record added and noted as this connection's reservation, in the caller's write; then
    // what that write gave, the watch and the list of reservations kept by it.
    Result insertReserved(const void* record);
    Result reserved(Result written, const void* record);
    Result writeBegin();
    Result writeEnd(Result result);
    Result checkWatch(std::int64_t id);
    // A prepared statement that returns no rows.
    Result command(int index, const Params& p);
    // `work` in a write of its own (or a savepoint of the caller's transaction), ended by its
    // result.
    template <class Work>
    Result framed(Work work) {
        const Result r = writeBegin();
        return r == Result::Ok ? writeEnd(work()) : r;
    }
    Result writeWatched(const void* record, int index);
    // Whether the record `id` was read blank: a number reserved by some station, whose
    // reservation its next write ends, whoever makes it.
    bool readBlank(std::int64_t id) const;
    Result readPage(int key, PageFrom from, std::string_view arg, int count,
                    std::vector<Row>& rows);
    Result takeRows(pg_result* r, int key, std::vector<Row>& rows);
    Result seekBeside(int key, bool before, std::string_view position, int count,
                      std::vector<Row>& rows);
    Result rangeOf(pg_result* r, int key, std::string& low, std::string& high);
    Result recomputeKeys(int key);
    Result remakeKeys();
    Result readCollation(std::string& name, std::string& version, bool& recorded);
    Result recordCollation();
    Result openCollation(std::string& version, bool& recorded);
    Result prepareKeys();
    Result ownReservations();
    std::string channel() const;

    std::unique_ptr<RecordKeys> m_keys;
    std::unique_ptr<Early> m_early;
    const Layout& m_layout;
    std::string m_connection;
    std::string m_name;
    pg_conn* m_conn = nullptr;
    std::vector<bool> m_prepared;
    std::chrono::milliseconds m_wait = kDefaultWait;
    std::chrono::milliseconds m_answerWait = kAnswerWait;
    std::string m_unanswered;  // a wait of this action ran out: the failure's text
    bool m_readOnly = false;
    bool m_hideReserved = false;  // reads leave out the reserved numbers' blank records
    bool m_inTransaction = false;
    std::optional<std::string> m_watched;
    std::string m_damagedKey;  // an index found unlike its key at open: BadKey until rebuilt
    // The collation record as the open read it, so the keys need not read it again.
    struct CollationRecord {
        bool read = false;
        bool recorded = false;
        std::string name, version;
    };
    CollationRecord m_atOpen;
    bool m_rebuiltAtOpen = false;
    bool m_remade = false;  // the connection was made again: notices may have been missed
    // Each key's range, read in the open's round trip of checks: the first KeyRange of a key
    // takes it, as long as nothing else has been sent since (a send drops them all).
    std::vector<std::unique_ptr<Reply>> m_openRanges;
    std::vector<std::int32_t> m_reserved;  // numbers this connection reserved, not yet written
    std::string m_errorText;
    std::string m_errorState;
    int m_errorCode = 0;
};

}  // namespace store
