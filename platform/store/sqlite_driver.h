#pragma once
// The store in a file on disk, behind Driver: fixed-layout records in one SQLite database file,
// with a unique primary key and further keys, ordered access by any key, a watch on the record
// last read, transactions with a wait, and key rebuild. Only what makes one, and the store's own
// tests, include this header; the rest reach the file through driver.h.
//
// On disk: the database holds one table named after the layout, with one plain column per
// field (trailing spaces of text fields are not stored), so ordinary SQLite tools can read it.
// A key that ignores letter case stores the collation sort key of its field (collation.h) in a
// column of its own ("<column>_key", a BLOB computed here, never by SQL) with an index on (that
// column, primary key); every ordered read and seek walks that index, from the last key seen,
// never by OFFSET. The collation is chosen when the file is made ("Collation=" option, root by
// default) and recorded in the table "<table>_collation" with the version of the keys; a file
// whose keys were made otherwise (the earlier shape of the people file, with upper-case text
// keys and no collation record, or another version) has them made again once, when a
// connection opens it for writing. Opened read-only, such a file is read by the keys it holds.
//
// Journal: WAL. Several copies of a program on one machine read while another writes, and a
// commit costs no directory sync. WAL needs shared memory beside the file, so the file must not
// live on a network share; a share is not supported. synchronous=FULL: every commit is synced
// to the disk before it is reported done, so a write reported done survives a power cut too.
//
// Reservations: a record added by Reserve (a number taken before its values are typed) is noted
// in the table "<table>_reserved" with its owner (host name, process id and that process's start
// on this boot). The record's next Update or Delete ends the reservation in the same
// transaction. An open for writing removes the still blank records whose owner on this machine
// has ended; an owner on another machine, or one that cannot be told, is left alone. A file
// without that table (made before it existed) gets it at its first open for writing. No page
// lists a reserved record (it is no one yet); Get and KeyRange still see it, so that its
// number stays taken.
//
// Threads: a SqliteDriver is one connection and belongs to the thread that uses it; give every
// thread its own. Nothing is shared between SqliteDriver objects but the file, whose locking is
// SQLite's. Processes share the file the same way. Nothing but SQLite opens the file (closing
// any other descriptor of it would drop the process's locks).
//
// Every statement is prepared once per connection with bound parameters; identifiers in the
// SQL come only from the layout, which is checked when the SqliteDriver is made. No SQL text kept
// in the file is ever run: the file may come from someone who means harm.
//
// A file someone else controls: each connection runs defensive (no writable schema, the file's
// schema untrusted, no ATTACH or VACUUM INTO but a plain VACUUM of its own, triggers and views
// off). A file that holds triggers is refused for writing, as they would act on every save; so
// is a name that is not a regular file, a link to a file outside its folder, a journal name
// beside it that is not a regular file, and a rollback journal beside a file in WAL mode (which
// has none of its own: it would be applied as if it were the file's). A file recovered from a
// journal at its open is checked whole before it is used.
//
// Work: every operation's statements are bounded (SetWorkBound; the time spent waiting for a
// lock not counted), a key rebuild by a longer bound; past it the statement is interrupted, its
// transaction rolled back, and the operation fails with Error.
//
// Locks: every wait for a lock is one attempt bounded by a wait (SetWait, Begin's, the open's);
// while a connection waits, the lock-wait hook is told, once on and once off per operation, so
// that the program can show that it is busy. Work that goes on for longer than a moment (a key
// rebuild) tells it the same way. A new file is built under a name of its own and
// linked to its name when complete, so another copy sees no file or a whole one.
//
// Identity: an open file is known by its device and inode. Before and after every write the
// name is looked up again; when it no longer leads to the open file (removed, or replaced by
// another file) the write is refused with FileGone, so that nothing is reported written that
// did not reach the file under its name. The journal beside the name is then released too: left
// there, SQLite would read it as part of whatever file comes under the name next.
//
// Users: the journal and its index beside the file belong to whoever made them. A reader who may
// not write the file makes neither (they would refuse every write of the file's owner): it reads
// through the journal already there, or the file alone while there is none, and goes over to the
// journal once a writer opens the file. A writer that finds a journal it may not write opens
// with ForeignJournal, its text naming the file and its owner. A writer's journal takes the
// file's group, so that the others of a group writing one file can write it too.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/driver.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Collation;
class RecordKeys;

// Test seam: called by a file's Create on its thread, in its turn on the folder, once it has
// found no file under the name and before it makes one, so that a test can put another copy's
// work into that moment. Thread-safe to set.
namespace test_seam {
using CreateHook = void (*)();
void SetCreateHook(CreateHook hook);
}  // namespace test_seam

class SqliteDriver final : public Driver {
public:
    explicit SqliteDriver(Layout layout);
    ~SqliteDriver() override;
    SqliteDriver(const SqliteDriver&) = delete;
    SqliteDriver& operator=(const SqliteDriver&) = delete;

    // The name the file is opened by: `name` plus ".db" unless it has an extension of its own.
    void SetName(std::string_view name) override;
    // The full path of the file (what messages name it by).
    std::string FullName() const override;
    static constexpr const char* kDefaultExtension = ".db";

    // Options as text: "Recover=N" waits up to N seconds (0 to 3600) for a lock when opening,
    // but never longer than the wait of SetWait (SQLite's locks die with their process, so a
    // lock is never stale, only held); "Collation=NAME" is the collation of no-case keys in a
    // file this connection creates ("root" unless set; a file already made keeps the one it
    // records).
    Result SetOption(std::string_view option) override;
    // The wait for a lock of writes made outside an explicit transaction, and the longest wait
    // of an open.
    void SetWait(std::chrono::milliseconds wait) override { m_wait = wait; }
    // The longest the statements of one operation may work (kWorkBound unless set); a key
    // rebuild's bound is as many times longer as kRebuildBound is than kWorkBound.
    void SetWorkBound(std::chrono::milliseconds bound) { m_workBound = bound; }

    // Open checks the table's shape first. A file whose rows break what a record relies on
    // (identifiers unique, whole, within 32 bits; every column there) gives NotDatabase with
    // ErrorText saying what; one whose rows keep it but whose table would not on a write gives
    // ReadOnly for a ReadWrite open. A file that can be read but not written to here gives
    // ReadOnly too (a folder that takes no new file), or Full (no room left to write), and
    // opens with ReadOnly access.
    Result Open(Access access) override;
    // Creates the file empty (or opens it if another process made it first).
    Result Create() override;
    // A file open read-only is opened again for writing, keeping the watch; the read-only
    // connection stays when that fails.
    Result RegainWrite() override;
    void Close() override;
    bool IsOpen() const override { return m_db != nullptr; }
    bool IsReadOnly() const override { return m_readOnly; }

    // Records. Each write outside an explicit transaction is a transaction of its own, begun
    // with BEGIN IMMEDIATE and the wait. Update and Delete of the watched record compare it with
    // the row inside the write transaction: a change since it was read gives ChangedByOther.
    // Update of the watched record writes only the fields that differ from it, so a stored
    // value that a record cannot hold whole (too long, not UTF-8) survives a change of another
    // field.
    Result Add(const void* record) override;
    Result Update(const void* record) override;
    Result Delete(const void* record) override;
    Result Get(std::int64_t id, void* record) override;  // by primary key; watches the record
    // Add, noting this process as the owner of the record until its next Update or Delete.
    Result Reserve(const void* record) override;
    // Reserve under the highest identifier plus one, read (by KeyRange) inside the write
    // transaction that adds it: the write lock keeps every other copy out between the two.
    Result ReserveNext(void* record) override;
    // Removes the blank records reserved by processes of this machine that have ended (done by
    // every open for writing); `removed` counts them. Busy leaves them for a later open.
    Result SweepReservations(int* removed = nullptr);
    bool HasReservations() const { return m_hasReservations; }

    // Ordered access by key number. `rows` is replaced by at most `count` rows.
    Result ReadPage(int key, PageFrom from, std::string_view arg, int count,
                    std::vector<Row>& rows) override;
    // Re-reads the record at a position into `record` and watches it: NotFound when it was
    // deleted, ChangedByOther when its key value moved.
    Result Fetch(std::string_view position, void* record) override;
    // The position of `record` under `key`.
    std::string Position(int key, const void* record) const override;
    // The stored key value of `record` under `key` (a sort key for a no-case key, digits for
    // Int32): byte order is the key's order.
    std::string KeyOf(int key, const void* record) const override;
    // The stored key values of every text beginning with `typed` under a no-case key, letters
    // compared as the key compares them: from <= value < to. false for any other key.
    bool KeyPrefix(int key, std::string_view typed, std::string& from,
                   std::string& to) const override;
    // Whether the typed `letter` carries an accent the key tells apart, and whether `record`'s
    // text under the key begins with that very letter (false for any key but a no-case one).
    bool LetterAccented(int key, std::string_view letter) const override;
    bool BeginsWithLetter(int key, const void* record, std::string_view letter) const override;
    // The lowest and highest stored key values (as KeyOf gives them).
    Result KeyRange(int key, std::string& low, std::string& high) override;
    // The collation the open file's keys are made by (empty while closed, or for a file read
    // by the upper-case keys of the file's earlier shape); whether this open made them again.
    std::string CollationName() const override;
    bool RebuiltAtOpen() const override { return m_rebuiltAtOpen; }

    // The watch: the image of the record last read or written, compared by Update and Delete.
    void Unwatch() override { m_watched.reset(); }

    // Whether another connection committed since the last call: the engine's data version,
    // read from the shared index without touching a record.
    bool OthersChanged() override;

    // Transactions. Begin waits up to `wait` for the write lock (Busy after it).
    Result Begin(std::chrono::milliseconds wait) override;
    Result Commit() override;
    Result Rollback() override;
    bool InTransaction() const override { return m_inTransaction; }

    // Recomputes the stored key columns and rebuilds every index, also one whose pages are
    // damaged. A read or write that meets a damaged index gives BadKey while the table itself
    // still reads whole.
    Result RebuildKeys() override;

    // The driver's text and SQLite's extended code of the last failure.
    const std::string& ErrorText() const override { return m_errorText; }
    int ErrorCode() const override { return m_errorCode; }

    const Layout& GetLayout() const override { return m_layout; }
    // The SQL of every ordered read, for checking its query plan.
    std::vector<std::string> OrderedReadSql() const;

private:
    // Tells the lock-wait hook when an operation that waited for a lock ends. Operations nest
    // (Create opens); the outermost one ends the wait.
    class WaitScope {
    public:
        explicit WaitScope(SqliteDriver& file) : m_file(file), m_outer(!file.m_inScope) {
            if (m_outer) {
                m_file.startWork();
            }
            m_file.m_inScope = true;
        }
        ~WaitScope();
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;

    private:
        SqliteDriver& m_file;
        bool m_outer;
    };

    enum Stmt {
        kInsert,
        kUpdate,
        kDelete,
        kSelectId,
        kReserve,    // a reservation row of this process
        kUnreserve,  // ends the reservation of an identifier
        kDataVersion,
        kPerKey,  // then kKeyStmts per key
    };
    // After and Before on a key that is not the primary key take two seeks: the rows of the
    // same key value beyond the identifier (kAfter, kBefore), then the rows beyond the key value
    // (kAfterKey, kBeforeKey). On the primary key only kAfter and kBefore are used.
    enum KeyStmt {
        kFirst,
        kLast,
        kAfter,
        kBefore,
        kAtValue,
        kLow,
        kHigh,
        kAfterKey,
        kBeforeKey,
        kKeyStmts
    };

    sqlite3_stmt* statement(int index);
    std::string sqlFor(int index) const;
    struct Binder;
    void bindKey(sqlite3_stmt* s, int index, const std::string& key) const;
    // What the open's read found for the writes that follow it.
    struct OpenReads {
        bool table = false;              // the file has the layout's table
        bool reservations = false;       // and the table of reservations
        bool stale = false;              // its keys are to be made again
        std::vector<std::int64_t> gone;  // reservations whose owner has ended
    };
    Result openReads(OpenReads& reads);
    Result createTable();
    Result openCollation(bool stored, std::string& version, bool& recorded);
    Result prepareKeys(bool stored, bool& stale);
    Result readCollation(std::string& name, std::string& version, bool& recorded);
    bool keysStale(const std::string& version, bool recorded);
    Result renewKeys();
    class RenewShown;  // the rebuild at open, shown and stoppable
    Result recomputeKeys(int key);
    Result recordCollation();
    void decode(sqlite3_stmt* s, void* record) const;
    void bindRecord(sqlite3_stmt* s, const void* record, const std::string* as = nullptr,
                    bool update = false) const;
    Result fail(int code);
    // The file's own name, for the log: the folders it lives in are the user's.
    std::string logName() const;
    void logFault() const;
    void rollBackQuietly();
    bool tableReads();
    Result remakeIndexes();
    Result connect(Access access, bool immutable, const std::string* path = nullptr);
    // Against a file someone else controls (sqlite_driver_guard.cpp).
    void startWork();
    void boundWork(bool rebuild);
    static int progressHandler(void* self);
    static int authorize(void* self, int action, const char* name, const char*, const char*,
                         const char*);
    void guardConnection();
    void guardProgress();
    Result checkPlace(const std::string& file, std::string& open);
    Result checkJournals(const std::string& file);
    Result foreignJournal(const std::string& file);
    static unsigned long recoveries();
    static bool journalToApply(const std::string& file);
    bool recoveredAtOpen(unsigned long before, bool hadJournal) const;
    Result layoutIndexes();
    Result checkRecovered();
    void syncFolder(const std::string& file) const;
    void shrinkJournal();
    // sqlite_driver_journal.cpp: the journal beside the file and the users it belongs to.
    Result openReader();
    Result checkJournalWritable();
    void shareJournal();
    bool madeJournal() const;
    void removeOwnJournal();
    std::string journalStamp() const;
    Result createBeside();
    Result checkName();
    void releaseJournal();
    static int busyHandler(void* self, int count);
    static bool cannotWrite(int code);
    Result checkShape();
    Result failText(Result result, std::string text);
    Result probe();
    Result exec(const char* sql);
    Result writeBegin();
    Result writeEnd(Result result);
    Result checkWatch(std::int64_t id);
    Result step(sqlite3_stmt* s);
    Result insert(const void* record);
    // `work` in a write of its own (or in the caller's transaction), ended by its result.
    template <class Work>
    Result framed(Work work) {
        const Result r = writeBegin();
        return r == Result::Ok ? writeEnd(work()) : r;
    }
    Result reset();
    Result writeWatched(const void* record, int index);
    void openReservations(bool has, const std::vector<std::int64_t>& gone);
    Result findEnded(std::vector<std::int64_t>& gone);
    Result sweep(const std::vector<std::int64_t>& gone, int* removed);
    Result unreserve(std::int64_t id);
    Result endReserving(bool own, Result r);
    Result readPage(int key, PageFrom from, std::string_view arg, int count,
                    std::vector<Row>& rows);
    Result stepPage(sqlite3_stmt* s, int key, int count, std::size_t start, std::vector<Row>& rows);
    Result readBeside(int key, bool before, std::string_view position, int count,
                      std::vector<Row>& rows);
    Result seekBeside(int key, bool before, const std::string& value, std::int64_t id, int count,
                      std::vector<Row>& rows);
    // `stored`: the value is a stored key (of a position, or AtKey), else a text to key.
    Result bindKeyValue(sqlite3_stmt* s, int index, int key, std::string_view value, bool stored);

    std::unique_ptr<RecordKeys> m_keys;
    const Layout& m_layout;
    std::string m_path;
    sqlite3* m_db = nullptr;
    std::vector<sqlite3_stmt*> m_statements;
    std::chrono::milliseconds m_wait = kDefaultWait;
    std::chrono::milliseconds m_lockWait{0};  // of the statement now running
    std::chrono::steady_clock::time_point m_waitStart;
    std::chrono::milliseconds m_workBound = kWorkBound;
    std::chrono::steady_clock::time_point m_workStart;  // of the operation now running
    std::chrono::steady_clock::time_point m_deadline;   // of its work
    bool m_pastDeadline = false;  // the progress handler interrupted a statement
    bool m_vacuuming = false;     // the driver's own VACUUM runs (it attaches a work space)
    bool m_waiting = false;       // the hook was told of a wait that has not ended
    bool m_inScope = false;       // an operation is under way (its end ends the wait)
    bool m_building = false;      // a new file under its own name, not yet linked
    std::string m_openPath;       // absolute, as opened
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
    unsigned long long m_journalInodes[2] = {0, 0};  // "-wal", "-shm" beside it, as opened
    bool m_readOnly = false;
    bool m_inTransaction = false;
    bool m_hasReservations = false;        // the file has the reservations table
    std::optional<std::string> m_watched;  // normalised image of the watched record
    bool m_rebuiltAtOpen = false;
    std::int64_t m_dataVersion = -1;  // as last read; -1 before the first look
    bool m_immutable = false;         // read as the file alone, with no journal, no lock
    std::string m_stamp;              // the file and its journal as an immutable open found them
    bool m_shapeWritable = false;     // of the open file: written once write access is had
    std::string m_errorText;
    int m_errorCode = 0;
};

}  // namespace store
