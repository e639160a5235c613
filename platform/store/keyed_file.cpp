/*
 * Keeps fixed-layout records in one SQLite table, found by an integer primary key and read in
 * pages along indexed keys; a no-case key has a column of its own that holds a sort key. Open and
 * Create lead through connect, probe and prepareKeys, which check or make the table and settle the
 * collation before the first read. Writes run between writeBegin and writeEnd, which join a
 * transaction started by Begin or make their own, and checkWatch compares the row with m_watched,
 * the record last read or written. Reads take statements that sqlFor derives from the layout, and
 * stepPage gives each row a position from which a later page can start.
 */
#include "platform/store/keyed_file.h"

#include "platform/store/record_coding.h"

#include <sqlite3.h>

#include "platform/store/collation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace store {
namespace {

// Table and column names are spliced unquoted into SQL text, where a bound parameter cannot stand
// for them, so the accepted alphabet is narrow. "last_name" passes; "2nd", "Name" and an empty
// name do not, nor does one longer than 64 bytes.
bool plainName(std::string_view s) {
    if (s.empty() || s.size() > 64 || (s[0] >= '0' && s[0] <= '9')) {
        return false;
    }
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The record coding that both engines share.
constexpr auto& trimmed = coding::Trimmed;
constexpr auto& storeText = coding::StoreText;
constexpr auto& parseInt = coding::ParseInt;

// Shared by every KeyedFile in the process. It is atomic because one thread may replace it while
// another is waiting for a lock; null means that nobody is told of waits.
std::atomic<LockWaitHook> g_lockWaitHook{nullptr};

}  // namespace

// The hook runs on the waiting thread: with true when a call first meets a lock, and with false
// when the outermost call ends. It is loaded afresh each time, so a hook set between the two hears
// only the false.
void SetLockWaitHook(LockWaitHook hook) {
    g_lockWaitHook = hook;
}

// The switch has no default, so that a compiler can warn when a new Result is left out. "?"
// answers a value outside the enumeration.
const char* ResultName(Result result) {
    switch (result) {
        case Result::Ok:
            return "Ok";
        case Result::NotFound:
            return "NotFound";
        case Result::DuplicateKey:
            return "DuplicateKey";
        case Result::ChangedByOther:
            return "ChangedByOther";
        case Result::Busy:
            return "Busy";
        case Result::NoFile:
            return "NoFile";
        case Result::ReadOnly:
            return "ReadOnly";
        case Result::BadKey:
            return "BadKey";
        case Result::NotDatabase:
            return "NotDatabase";
        case Result::CannotCreate:
            return "CannotCreate";
        case Result::NoTransactions:
            return "NoTransactions";
        case Result::NotOpen:
            return "NotOpen";
        case Result::FileGone:
            return "FileGone";
        case Result::BadArgument:
            return "BadArgument";
        case Result::Error:
            return "Error";
    }
    return "?";
}

// What passes here is relied on later without another check: offsets are used in memcpy, names go
// into SQL, and key 0 is taken to be the unique Int32 field that becomes the INTEGER PRIMARY KEY.
bool KeyedFile::ValidLayout(const Layout& layout) {
    if (!plainName(layout.table) || layout.fields.empty() || layout.keys.empty()) {
        return false;
    }
    for (const FieldSpec& f : layout.fields) {
        // The field's end must lie inside the record: with a recordSize of 40, offset 36 and size
        // 4 reach 40 and pass, offset 38 and size 4 reach 42 and fail. An Int32 must be 4 bytes
        // because it is copied through a std::int32_t.
        if (!plainName(f.column) || f.offset + f.size > layout.recordSize ||
            (f.kind == FieldKind::Int32 && f.size != 4) || f.size == 0) {
            return false;
        }
    }
    for (std::size_t k = 0; k < layout.keys.size(); ++k) {
        const KeySpec& key = layout.keys[k];
        if (key.field < 0 || static_cast<std::size_t>(key.field) >= layout.fields.size()) {
            return false;
        }
        const FieldSpec& f = layout.fields[static_cast<std::size_t>(key.field)];
        if (k == 0 && (!key.unique || f.kind != FieldKind::Int32)) {
            return false;  // the primary key is the table's integer primary key
        }
        // indexSql makes plain indexes for the later keys, so uniqueness asked for here would not
        // be enforced. Rows that share a value are told apart and ordered by the primary key.
        if (k > 0 && key.unique) {
            return false;
        }
        if (key.noCase && (f.kind != FieldKind::Text || k == 0)) {
            return false;
        }
    }
    return true;
}

// An empty key list marks a layout that failed the check. Open and Create test for it before
// connecting, so code that runs on an open connection may use keys[0] freely.
KeyedFile::KeyedFile(Layout layout) : m_layout(std::move(layout)) {
    if (!ValidLayout(m_layout)) {
        m_layout.keys.clear();  // every operation then fails with BadArgument
    }
}

// A transaction still open at this point is rolled back by Close, not committed.
KeyedFile::~KeyedFile() {
    Close();
}

// Empty while the file is closed, when the layout has no no-case key, and when a read-only file is
// read by the upper-case keys it holds (see prepareKeys).
std::string KeyedFile::CollationName() const {
    return m_collation ? m_collation->Name() : std::string();
}

// Only a name without an extension gets the default one. A connection already open is not touched
// and keeps checking its own m_openPath.
void KeyedFile::SetName(std::string_view name) {
    std::filesystem::path path(name);
    if (!path.has_extension()) {
        path += kDefaultExtension;
    }
    m_path = path.string();
}

// Resolved against the working directory of this moment. lexically_normal works on the text alone
// and follows no links: "data/../a.db" in /srv gives "/srv/a.db". If the directory cannot be found
// out, the name is returned as it was set.
std::string KeyedFile::FullName() const {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(m_path, ec);
    return ec ? m_path : full.lexically_normal().string();
}

// Both options are kept for a later Open or Create. The collation counts only where the file
// records none of its own, so it never changes the order of a file that has one.
Result KeyedFile::SetOption(std::string_view option) {
    constexpr std::string_view kCollation = "Collation=";
    if (option.substr(0, kCollation.size()) == kCollation) {
        std::string error;
        const std::string name(option.substr(kCollation.size()));
        // Opened just to learn whether the name is known, then dropped, so that a bad name fails
        // here and not halfway through making a file.
        if (!Collation::Open(name, error)) {
            return failText(Result::BadArgument, error);
        }
        m_newCollation = name;
        return Result::Ok;
    }
    constexpr std::string_view kRecover = "Recover=";
    std::int64_t seconds = 0;
    // The order of the tests matters: seconds holds a value only after parseInt has succeeded.
    // "Recover=30" sets 30 seconds, "Recover=3601" is refused.
    if (option.substr(0, kRecover.size()) != kRecover ||
        !parseInt(option.substr(kRecover.size()), seconds) || seconds < 0 || seconds > 3600) {
        return failText(Result::BadArgument, "unknown option");
    }
    m_openWait = std::chrono::seconds(seconds);
    return Result::Ok;
}

// Code 0 marks a failure found here and not by SQLite. cannotWrite answers false for it, so Open
// does not try again as immutable after, say, a missing table.
Result KeyedFile::failText(Result result, std::string text) {
    m_errorText = std::move(text);
    m_errorCode = 0;
    return result;
}

// Keeps the extended code whole in m_errorCode and judges by its low byte: SQLITE_BUSY_SNAPSHOT is
// 517, and 517 & 0xFF is 5, SQLITE_BUSY.
Result KeyedFile::fail(int code) {
    m_errorCode = code;
    // Taken before anything else runs on the connection, as the next call there may replace its
    // message. Without a connection only the general text for the code is to be had.
    m_errorText = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    m_errorText += " (" + std::to_string(code) + ")";
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Result::Busy;
        case SQLITE_CONSTRAINT:
            // Needs the extended codes that connect switches on; the plain SQLITE_CONSTRAINT does
            // not say which kind of constraint refused the row. Other kinds, such as NOT NULL, are
            // errors and not duplicates.
            return (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
                       ? Result::DuplicateKey
                       : Result::Error;
        case SQLITE_CORRUPT:
            // Damaged bytes in a page of an index read as plain corruption; while every row
            // of the table still reads, the keys alone are damaged and a rebuild mends them.
            return code == SQLITE_CORRUPT_INDEX || tableReads() ? Result::BadKey
                                                                : Result::NotDatabase;
        case SQLITE_NOTADB:
            return Result::NotDatabase;
        case SQLITE_READONLY:
            return Result::ReadOnly;
        default:
            return Result::Error;
    }
}

// The text may hold several statements. SQLite stops at the first that fails, and a BEGIN before
// it stays in force, so the caller has to roll back.
Result KeyedFile::exec(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? Result::Ok : fail(rc);
}

KeyedFile::WaitScope::~WaitScope() {
    // Public calls nest: Fetch calls Get, and Create calls Open, each with a scope of its own.
    // Only the outermost one ends the wait, so the hook hears one true and one false however many
    // statements waited.
    if (!m_outer) {
        return;
    }
    m_file.m_inScope = false;
    if (m_file.m_waiting) {
        m_file.m_waiting = false;
        if (LockWaitHook hook = g_lockWaitHook.load()) {
            hook(false);
        }
    }
}

// SQLite's busy handler: waits for the lock in growing steps until the statement's wait is over.
int KeyedFile::busyHandler(void* self, int count) {
    auto& f = *static_cast<KeyedFile*>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts the calls for one lock from zero, so zero starts the clock anew. m_waiting
    // outlives that lock within the scope, and a second wait in the same call does not announce
    // itself again.
    if (count == 0) {
        f.m_waitStart = now;
        if (!f.m_waiting) {
            f.m_waiting = true;
            if (LockWaitHook hook = g_lockWaitHook.load()) {
                hook(true);
            }
        }
    }
    // What is left of the bound set in m_lockWait. Returning 0 makes SQLite give up with
    // SQLITE_BUSY; a bound of zero does so on the first call, without a sleep, though the hook has
    // by then been told.
    const auto left = f.m_lockWait - (now - f.m_waitStart);
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    // Short looks: a waiter that slept ever longer would be overtaken by later ones, and with
    // every commit synced to the disk twelve writers could leave one past its bound.
    const std::chrono::steady_clock::duration step = std::chrono::milliseconds(count < 4 ? 1 : 2);
    // The smaller of the two keeps the last sleep inside the bound: with 1 ms left and a step of 2
    // ms it sleeps 1 ms.
    std::this_thread::sleep_for(std::min(step, left));
    return 1;
}

// The old connection goes first, so a failed Open leaves the object closed and never on the file
// it had before.
Result KeyedFile::Open(Access access) {
    WaitScope scope(*this);
    Close();
    if (m_layout.keys.empty()) {
        return failText(Result::BadArgument, "invalid record layout");
    }
    std::error_code ec;
    // With an error code instead of an exception, a path that cannot be examined also counts as
    // not found.
    if (!std::filesystem::exists(m_path, ec)) {
        return failText(Result::NoFile, "file not found");
    }
    if (std::filesystem::is_directory(m_path, ec)) {
        return failText(Result::NotDatabase, "is a directory");
    }
    Result r = connect(access, false);
    // Beside a file in WAL mode every reader needs the shared-memory index; a folder that
    // takes no new file, or a full disk, refuses it. Such a file is still read whole as
    // immutable, as no copy is writing it while that index cannot be made.
    if (r != Result::Ok && r != Result::Busy && access == Access::ReadOnly &&
        cannotWrite(m_errorCode)) {
        // When the immutable try fails too, the caller reads the text and code of the first try,
        // which tell why the ordinary way was closed; the Result is that of the second.
        const std::string text = m_errorText;
        const int code = m_errorCode;
        r = connect(access, true);
        if (r != Result::Ok) {
            m_errorText = text;
            m_errorCode = code;
        }
    }
    return r;
}

// Looks at the primary code, so extended forms such as SQLITE_READONLY_DIRECTORY count as well.
// Open uses the answer to try a file as immutable, connect to report ReadOnly.
bool KeyedFile::cannotWrite(int code) {
    switch (code & 0xFF) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
        case SQLITE_FULL:
            return true;
        default:
            return false;
    }
}

namespace {

// A path as a URI: every byte outside the unreserved ones is escaped.
std::string fileUri(const std::string& path, const char* query) {
    static const char* kHex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char ch : path) {
        // Through unsigned char, because a negative char is outside what std::isalnum accepts and
        // would give a negative index after the shift below.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += ch;
        } else {
            // A space (0x20) becomes "%20" and "é" (bytes C3 A9) becomes "%C3%A9". A "?" in a file
            // name has to become "%3F", or SQLite would read the rest of the name as the query.
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    // The query is added unescaped, since its "?" and "=" must keep their meaning: "/data/a b.db"
    // ends as "file:/data/a%20b.db?immutable=1".
    return uri + query;
}

}  // namespace

// Opens the file (or `path`, a new file being built) as this connection, probes it and takes
// down what it is on disk.
Result KeyedFile::connect(Access access, bool immutable, const std::string* path) {
    // There is no SQLITE_OPEN_CREATE, so a missing file is an error here and not a new empty
    // database. NOMUTEX leaves out SQLite's own locking, which obliges callers to use the
    // connection from one thread at a time. EXRESCODE gives the extended codes by which fail knows
    // a duplicate key.
    int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    const std::string& file = path != nullptr ? *path : m_path;
    std::string name = file;
    if (immutable) {
        // immutable=1 promises SQLite that nobody writes the file: it takes no locks, looks for no
        // changes and needs no shared-memory index.
        flags |= SQLITE_OPEN_URI;
        name = fileUri(file, "?immutable=1");
    }
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails. fail reads the message
        // from it first, and Close then frees it.
        const Result r = fail(rc);
        Close();
        return r == Result::Error ? Result::NotDatabase : r;
    }
    // In place before probe, so that the connection's very first statements already wait for a
    // lock.
    sqlite3_busy_handler(m_db, &KeyedFile::busyHandler, this);
    // Asked to write a file it has no permission to write, SQLite falls back to reading without an
    // error. The answer of sqlite3_db_readonly shows this, and a caller who wanted to write is
    // refused.
    m_readOnly = access == Access::ReadOnly || sqlite3_db_readonly(m_db, "main") == 1;
    if (access == Access::ReadWrite && m_readOnly) {
        Close();
        return failText(Result::ReadOnly, "the file is read-only");
    }
    // What the name leads to now, the file SQLite has just opened; its journal once read.
    std::error_code ec;
    // Made absolute once, so that later checks of the name hold when the working directory changes
    // or SetName is called.
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    m_openPath = ec ? file : full.lexically_normal().string();
    struct stat st {};
    Result r = Result::Ok;
    if (::stat(m_openPath.c_str(), &st) == 0) {
        // Device and inode together name the file itself, whatever its path leads to later.
        // checkName and RegainWrite compare with them.
        m_device = static_cast<unsigned long long>(st.st_dev);
        m_inode = static_cast<unsigned long long>(st.st_ino);
        r = probe();
    } else {
        r = failText(Result::FileGone, "the file was removed");
    }
    if (r == Result::Ok) {
        // Looked up after probe, whose switch to WAL and first statements are what bring these two
        // files into being. Zero stands for a file that was not there, and releaseJournal passes
        // over it.
        int j = 0;
        for (const char* suffix : {"-wal", "-shm"}) {
            struct stat js {};
            m_journalInodes[j++] = ::stat((m_openPath + suffix).c_str(), &js) == 0
                                       ? static_cast<unsigned long long>(js.st_ino)
                                       : 0;
        }
    }
    if (r != Result::Ok) {
        const std::string text = m_errorText;
        const int code = m_errorCode;
        Close();
        m_errorText = text;
        m_errorCode = code;
        // A file that can be read but not written to here takes the read-only road.
        if (access == Access::ReadWrite && r != Result::Busy && cannotWrite(code)) {
            // Tells the caller that the same file may still open with Access::ReadOnly.
            r = Result::ReadOnly;
        }
    }
    return r;
}

// An existing file is not emptied: Create then does no more than open it for writing.
Result KeyedFile::Create() {
    WaitScope scope(*this);
    Close();
    if (m_layout.keys.empty()) {
        return failText(Result::BadArgument, "invalid record layout");
    }
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec)) {
        // A journal beside a missing file is what a file removed while in use leaves: the new
        // file must not start from it.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::filesystem::remove(m_path + suffix, ec);
        }
        if (const Result r = createBeside(); r != Result::Ok) {
            return r;
        }
    }
    return Open(Access::ReadWrite);
}

// Builds the empty file, table and keys under a name of its own and links it to its name when
// whole: a copy starting at the same moment finds no file or a finished one, never a file
// without its table. When another copy linked first, its file is the one.
Result KeyedFile::createBeside() {
    // One counter for the whole process keeps two KeyedFile objects apart, and the process id in
    // the name keeps two processes apart, as in "<m_path>.new-4711-0".
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        temp = m_path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        // O_EXCL refuses a name that exists, so nothing is ever built inside another copy's file.
        // After EEXIST the loop goes on to the next number, up to 100 times; another error ends it
        // at once, as a new number would not help.
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return failText(Result::CannotCreate, std::strerror(errno));
    }
    ::close(fd);  // before SQLite opens it: closing a descriptor drops the process's locks
    // Makes probe set synchronous=OFF for this connection. The single fsync below stands in for
    // the syncs left out.
    m_building = true;
    // The file is still empty, so probe finds no objects in it and makes the table, the indexes
    // and the record of the collation.
    Result r = connect(Access::ReadWrite, false, &temp);
    Close();  // the journal is checkpointed into the file and removed with its index
    m_building = false;
    if (r == Result::Ok) {
        // Flushed before it gets its name: after a power cut the name must not lead to a file
        // whose contents never reached the disk.
        fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            // errno is read before the close below, which could change it.
            r = failText(Result::CannotCreate, std::strerror(errno));
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // link never replaces an existing name. EEXIST means that another copy came first; the result
    // stays Ok, this file is dropped, and Create opens the other one.
    if (r == Result::Ok && ::link(temp.c_str(), m_path.c_str()) != 0 && errno != EEXIST) {
        // A file system without hard links: a rename that never replaces does the same.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE) !=
                0 &&
            errno != EEXIST) {
            r = failText(Result::CannotCreate, std::strerror(errno));
        }
    }
    ::unlink(temp.c_str());
    // Busy passes through, because trying again can help. Other causes become CannotCreate, while
    // the error text and code still tell the cause.
    if (r != Result::Ok && r != Result::Busy) {
        r = Result::CannotCreate;
    }
    return r;
}

// Tries to turn a read-only connection into a writing one on the same file. The old connection
// stays alive until the new one has proved itself, so after a failure reading goes on as before,
// with the cause in the error text. Already writable is Ok and changes nothing.
Result KeyedFile::RegainWrite() {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    if (!m_readOnly) {
        return Result::Ok;
    }
    // The read-only connection is set aside while a writing one is tried.
    sqlite3* oldDb = m_db;
    std::vector<sqlite3_stmt*> oldStatements = std::move(m_statements);
    const std::optional<std::string> watched = m_watched;
    const std::string oldPath = m_openPath;
    const unsigned long long device = m_device;
    const unsigned long long inode = m_inode;
    const unsigned long long journal[2] = {m_journalInodes[0], m_journalInodes[1]};
    std::unique_ptr<Collation> collation = std::move(m_collation);
    const bool reservations = m_hasReservations;
    // The standard does not promise that a moved-from vector is empty. It must be, since a Close
    // inside connect would otherwise finalize the old connection's statements.
    m_statements.clear();
    m_db = nullptr;
    m_readOnly = false;
    Result r = connect(Access::ReadWrite, false);
    // connect follows the name, which may lead to a different file by now. Writing there records
    // that were read from the old file would mix the two.
    if (r == Result::Ok && (m_device != device || m_inode != inode)) {
        Close();
        r = failText(Result::FileGone, "the file was replaced by another file");
    }
    if (r == Result::Ok) {
        // Statements go before their connection: sqlite3_close_v2 keeps a connection alive in the
        // background for as long as one of its statements is left.
        for (sqlite3_stmt* s : oldStatements) {
            sqlite3_finalize(s);
        }
        sqlite3_close_v2(oldDb);
        // The record read through the old connection is still the one being edited, so its next
        // Update must still be compared with it.
        m_watched = watched;
        return Result::Ok;
    }
    // connect has closed the new connection and cleared these members with it. They go back
    // together, because the statements, the file's identity and the collation are valid only with
    // the connection they came from.
    m_db = oldDb;
    m_statements = std::move(oldStatements);
    m_readOnly = true;
    m_watched = watched;
    m_openPath = oldPath;
    m_device = device;
    m_inode = inode;
    m_journalInodes[0] = journal[0];
    m_journalInodes[1] = journal[1];
    m_collation = std::move(collation);
    m_hasReservations = reservations;
    return r;
}

// Whether the name still leads to the open file.
Result KeyedFile::checkName() {
    struct stat st {};
    if (::stat(m_openPath.c_str(), &st) != 0) {
        // Saved before releaseJournal, whose own system calls may change errno.
        const int error = errno;
        releaseJournal();
        return failText(Result::FileGone, error == ENOENT || error == ENOTDIR
                                              ? "the file was removed"
                                              : std::string("the file cannot be found: ") +
                                                    std::strerror(error));
    }
    // Both numbers are needed, as inode numbers repeat from one file system to another.
    if (static_cast<unsigned long long>(st.st_dev) != m_device ||
        static_cast<unsigned long long>(st.st_ino) != m_inode) {
        releaseJournal();
        return failText(Result::FileGone, "the file was replaced by another file");
    }
    return Result::Ok;
}

// Removes the names of this file's journal and its index, where they still are this file's
// (SQLite keeps them while the file is open): the connections to the lost file keep them open.
void KeyedFile::releaseJournal() {
    int j = 0;
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string name = m_openPath + suffix;
        struct stat js {};
        // A new file under the same name may already have a journal of its own. Its inode differs
        // from the one recorded, so it is left alone; only the lost file's journal loses its name.
        if (m_journalInodes[j] != 0 && ::stat(name.c_str(), &js) == 0 &&
            static_cast<unsigned long long>(js.st_dev) == m_device &&
            static_cast<unsigned long long>(js.st_ino) == m_journalInodes[j]) {
            ::unlink(name.c_str());
        }
        // Cleared whether or not a file was removed, so that a second call finds nothing to do.
        m_journalInodes[j++] = 0;
    }
}

// The first statements of a connection: a file that is not a database fails here, before
// anything is written to it.
Result KeyedFile::probe() {
    // The first look at a file waits no longer than either bound: with "Recover=5" and an ordinary
    // wait of 30 seconds it is 5, with "Recover=60" and a wait of 10 it is 10.
    m_lockWait = std::min(m_openWait, m_wait);
    sqlite3_stmt* s = nullptr;
    // Both counts come from one statement and so from one state of the file. It is also the first
    // read, where SQLite finds out whether the bytes are a database at all.
    int rc =
        sqlite3_prepare_v2(m_db,
                           "SELECT (SELECT count(*) FROM sqlite_schema),"
                           " (SELECT count(*) FROM sqlite_schema WHERE type='table' AND name=?1)",
                           -1, &s, nullptr);
    if (rc != SQLITE_OK) {
        return fail(rc);
    }
    sqlite3_bind_text(s, 1, m_layout.table.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    // The values go with the statement, so they are copied out before it is finalized. rc is
    // judged after that, and the counts are used only when there was a row.
    const int objects = sqlite3_column_int(s, 0);
    const int tables = sqlite3_column_int(s, 1);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW) {
        return fail(rc);
    }
    if (tables != 0) {
        // Checked before anything is set on the file: a file refused is left as it was.
        if (Result r = checkShape(); r != Result::Ok) {
            return r;
        }
    }
    if (!m_readOnly) {
        // WAL mode is recorded in the file, and lets readers go on while one connection writes.
        // synchronous belongs to the connection and has to be set at each open; FULL syncs the
        // journal at every commit.
        if (Result r = exec("PRAGMA journal_mode=WAL"); r != Result::Ok) {
            return r;
        }
        if (Result r = exec("PRAGMA synchronous=FULL"); r != Result::Ok) {
            return r;
        }
        if (m_building) {
            exec("PRAGMA synchronous=OFF");  // made durable at once, before it has its name
        }
    }
    if (tables == 0) {
        // Only an empty database becomes ours: a database of something else is left alone.
        if (objects != 0 || m_readOnly) {
            // Other objects without this table mean somebody else's database. An empty one is
            // refused as well when read-only, as the table cannot be made in it.
            return failText(Result::NotDatabase, "no " + m_layout.table + " table in the file");
        }
        // Opened before the transaction starts, so that an unknown name fails while the file is
        // still untouched. recordCollation below writes down its name and version.
        if (hasNoCaseKey()) {
            std::string error;
            m_collation = Collation::Open(m_newCollation, error);
            if (!m_collation) {
                return failText(Result::BadArgument, error);
            }
        }
        // The write lock is taken before the table is looked for again, and IF NOT EXISTS covers a
        // copy that made it since the count above. For a table clients with a no-case key on
        // last_name the text reads "(id INTEGER PRIMARY KEY, last_name TEXT, last_name_key BLOB)".
        std::string sql = "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS " + m_layout.table + " (";
        for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
            const FieldSpec& f = m_layout.fields[i];
            sql += (i ? ", " : "") + f.column;
            if (static_cast<int>(i) == m_layout.keys[0].field) {
                sql += " INTEGER PRIMARY KEY";
            } else {
                sql += f.kind == FieldKind::Int32 ? " INTEGER" : " TEXT";
            }
        }
        for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
            if (m_layout.keys[k].noCase) {
                sql += ", " + keyColumn(static_cast<int>(k)) + " BLOB";
            }
        }
        sql += ");";
        for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
            sql += " " + indexSql(static_cast<int>(k)) + ";";
        }
        m_lockWait = m_wait;
        Result r = exec(sql.c_str());
        if (r == Result::Ok) {
            r = recordCollation();
        }
        // The commit comes last, so another connection sees the table, its indexes and its
        // collation together or none of them.
        r = r == Result::Ok ? exec("COMMIT") : r;
        if (r != Result::Ok) {
            // Called directly and not through exec, whose fail would put its own text in place of
            // the first cause. The other rollbacks in this class do the same.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return r;
        }
    }
    m_lockWait = m_wait;
    openReservations();
    return prepareKeys();
}

// The primary key follows the key column, so one walk of the index gives rows in the order that
// sqlFor asks for. For a no-case key on last_name: "clients_by_last_name_key ON clients
// (last_name_key, id)". renewKeys drops the index by the same name, so the two must change
// together.
std::string KeyedFile::indexSql(int key) const {
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    const std::string kc = keyColumn(key);
    return "CREATE INDEX IF NOT EXISTS " + m_layout.table + "_by_" + kc + " ON " + m_layout.table +
           " (" + kc + ", " + pk + ")";
}

bool KeyedFile::hasNoCaseKey() const {
    return std::any_of(m_layout.keys.begin(), m_layout.keys.end(),
                       [](const KeySpec& k) { return k.noCase; });
}

// The collation recorded for the no-case keys: `recorded` is false for a file made before
// collations were recorded (or by another tool).
Result KeyedFile::readCollation(std::string& name, std::string& version, bool& recorded) {
    recorded = false;
    // One row is enough, since recordCollation writes the same name and version for each key.
    const std::string sql = "SELECT collation, version FROM " + collationTable() + " LIMIT 1";
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        // A statement that cannot be prepared is taken as a file without the table, which leaves
        // `recorded` false and is no failure.
        return Result::Ok;  // no such table
    }
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* v = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        name = n ? n : "";
        version = v ? v : "";
        recorded = true;
    }
    sqlite3_finalize(s);
    // SQLITE_DONE is a table without rows: Ok, but nothing recorded.
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? Result::Ok : fail(rc);
}

// Keys made otherwise than this connection makes them. Values that are not sort keys (NULL,
// or the upper-case text of an older program) sort before every BLOB, so the first row of
// each key's index tells at once; the row itself confirms it, as a damaged index may show
// what the row does not hold (that damage is for the reads to find and report).
bool KeyedFile::keysStale(const std::string& version, bool recorded) {
    // Without a recorded collation, or with one of another version, there is no need to look at
    // the rows.
    if (!recorded || !m_collation || version != m_collation->Version()) {
        return true;
    }
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        const std::string kc = keyColumn(static_cast<int>(k));
        // The outer select takes its first row in key order and shows what the index holds; the
        // inner one, marked NOT INDEXED, reads the same row from the table by its primary key.
        const std::string sql = "SELECT typeof(" + kc + "), " + pk + ", (SELECT typeof(" + kc +
                                ") FROM " + m_layout.table + " NOT INDEXED WHERE " + pk + " = t." +
                                pk + ") FROM " + m_layout.table + " AS t ORDER BY " + kc + ", " +
                                pk + " LIMIT 1";
        sqlite3_stmt* s = nullptr;
        bool stale = false;
        // An empty table gives no row and is not stale. A read that fails leaves `stale` false
        // too, so that damage does not set off a renewal of the keys.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            const auto* inIndex = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            const auto* inRow = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            auto notKey = [](const char* type) {
                return type == nullptr || std::string_view(type) != "blob";
            };
            // Both must be something other than a BLOB. If only the index says so, the index is
            // what is damaged, not the stored key.
            stale = notKey(inIndex) && notKey(inRow);
        }
        sqlite3_finalize(s);
        if (stale) {
            return true;
        }
    }
    return false;
}

// At every open: the collation the file records, and keys made again if they were made
// otherwise.
Result KeyedFile::prepareKeys() {
    m_rebuiltAtOpen = false;
    if (!hasNoCaseKey()) {
        return Result::Ok;
    }
    std::string name, version;
    bool recorded = false;
    if (Result r = readCollation(name, version, recorded); r != Result::Ok) {
        return r;
    }
    std::string error;
    // The name in the file wins over the one set by SetOption: its stored keys were made by that
    // collation, and searching them with another would miss rows.
    m_collation = Collation::Open(recorded ? name : m_newCollation, error);
    if (!m_collation) {
        return failText(Result::Error, error);
    }
    if (!keysStale(version, recorded)) {
        return Result::Ok;
    }
    if (m_readOnly) {
        // Nothing can be written: read by the keys the file holds. Upper-case text is what an
        // older program stored; sort keys of another version are still this collation's.
        if (recorded && version != m_collation->Version()) {
            return Result::Ok;
        }
        // With no collation keyOfText makes upper-case text and bindKey binds it as TEXT, which is
        // the form in which such a file's keys can be found.
        m_collation.reset();
        return Result::Ok;
    }
    return renewKeys();
}

// Makes every no-case key again, once: a copy that waited for the lock while another made
// them finds them made. The index is made anew rather than kept up to date row by row.
Result KeyedFile::renewKeys() {
    // The write lock comes first and the staleness test is repeated under it, because another copy
    // may have done the work while this one waited.
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    std::string name, version;
    bool recorded = false;
    r = readCollation(name, version, recorded);
    if (r == Result::Ok && !keysStale(version, recorded)) {
        // Ends the transaction with nothing written. m_rebuiltAtOpen stays false, as it was not
        // this open that made the keys.
        return writeEnd(Result::Ok);
    }
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        const std::string drop =
            "DROP INDEX IF EXISTS " + m_layout.table + "_by_" + keyColumn(static_cast<int>(k));
        // Dropped before the rows change and made again after, which writes the index once instead
        // of moving an entry for every row. All of it is one transaction, so a failure brings the
        // old index back.
        r = exec(drop.c_str());
        if (r == Result::Ok) {
            r = recomputeKeys(static_cast<int>(k));
        }
        if (r == Result::Ok) {
            r = exec(indexSql(static_cast<int>(k)).c_str());
        }
    }
    if (r == Result::Ok) {
        // Written last and in the same transaction: the file must never name a version that its
        // keys do not have.
        r = recordCollation();
    }
    r = writeEnd(r);
    m_rebuiltAtOpen = r == Result::Ok;
    return r;
}

// Inside a write transaction: the collation and version the keys are now made by.
Result KeyedFile::recordCollation() {
    // Without no-case keys there is no collation, and the file gets no such table.
    if (!m_collation) {
        return Result::Ok;
    }
    const std::string create = "CREATE TABLE IF NOT EXISTS " + collationTable() +
                               " (key_column TEXT PRIMARY KEY, collation TEXT NOT NULL,"
                               " version TEXT NOT NULL)";
    if (Result r = exec(create.c_str()); r != Result::Ok) {
        return r;
    }
    // key_column is the table's primary key, so OR REPLACE overwrites the row of an earlier
    // version and each key keeps exactly one.
    const std::string sql =
        "INSERT OR REPLACE INTO " + collationTable() + " (key_column, collation, version) VALUES (?1, ?2, ?3)";
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr);
    for (std::size_t k = 1; rc == SQLITE_OK && k < m_layout.keys.size(); ++k) {
        if (!m_layout.keys[k].noCase) {
            continue;
        }
        const std::string kc = keyColumn(static_cast<int>(k));
        sqlite3_bind_text(s, 1, kc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, m_collation->Name().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, m_collation->Version().c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(s);
        // A finished insert reports SQLITE_DONE. Turned into SQLITE_OK it lets the loop go on; any
        // other code ends the loop and reaches fail.
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        // SQLite refuses to bind to a statement that has been stepped and not reset, so this must
        // come before the next key.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return rc == SQLITE_OK ? Result::Ok : fail(rc);
}

// Does nothing when no file is open, so it may be called at any time. The error text and code are
// left alone, which lets connect close and still report why.
void KeyedFile::Close() {
    if (m_db == nullptr) {
        return;
    }
    if (m_inTransaction) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
    }
    // The vector keeps its size and its entries become null, the sign for statement() to prepare
    // them again on the next connection. They must be gone before the connection is closed.
    for (sqlite3_stmt*& s : m_statements) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_readOnly = false;
    m_hasReservations = false;
    m_device = 0;
    m_inode = 0;
    m_journalInodes[0] = m_journalInodes[1] = 0;
    // A record read from this file must not be compared with a row of the next one.
    m_watched.reset();
    m_collation.reset();
}

// A no-case key on last_name lives in last_name_key; any other key uses the field's own column.
std::string KeyedFile::keyColumn(int key) const {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const std::string& column = m_layout.fields[static_cast<std::size_t>(k.field)].column;
    return k.noCase ? column + "_key" : column;
}

// Every column a row is stored in: the record's fields, then the case-blind keys' columns.
std::vector<std::string> KeyedFile::storedColumns() const {
    // bindRecord, decode and stepPage count columns in this order, so a change here has to be made
    // there too. Fields id, last_name and phone with a no-case key on last_name give id,
    // last_name, phone, last_name_key.
    std::vector<std::string> columns;
    for (const FieldSpec& f : m_layout.fields) {
        columns.push_back(f.column);
    }
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            columns.push_back(keyColumn(static_cast<int>(k)));
        }
    }
    return columns;
}

// The SQL of a statement from its number. Numbers below kPerKey are the statements that no key
// owns; from there on each key has a block of kKeyStmts. Values are always parameters, and only
// names checked by ValidLayout become part of the text.
std::string KeyedFile::sqlFor(int index) const {
    const std::string& t = m_layout.table;
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    std::string list;
    const std::vector<std::string> columns = storedColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        list += (i ? ", " : "") + columns[i];
    }
    switch (index) {
        case kInsert: {
            std::string values;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // Three columns give "?1, ?2, ?3", numbered as bindRecord binds them.
                values += (i ? ", ?" : "?") + std::to_string(i + 1);
            }
            return "INSERT INTO " + t + " (" + list + ") VALUES (" + values + ")";
        }
        case kUpdate: {
            std::string sets;
            // A NULL keeps the stored value: a field the user left alone is not rewritten.
            for (std::size_t i = 0; i < columns.size(); ++i) {
                // Gives "last_name = coalesce(?2, last_name)" for the second column. The
                // identifier takes the number after the last column, ?5 for four columns, and
                // writeWatched finds it by counting the parameters.
                sets += (i ? ", " : "") + columns[i] + " = coalesce(?" + std::to_string(i + 1) +
                        ", " + columns[i] + ")";
            }
            return "UPDATE " + t + " SET " + sets + " WHERE " + pk + " = ?" +
                   std::to_string(columns.size() + 1);
        }
        case kDelete:
            return "DELETE FROM " + t + " WHERE " + pk + " = ?1";
        case kSelectId:
            return "SELECT " + list + " FROM " + t + " WHERE " + pk + " = ?1";
        case kReserve:
            return "INSERT OR REPLACE INTO " + reservedTable() +
                   " (id, host, pid, started) VALUES (?1, ?2, ?3, ?4)";
        case kUnreserve:
            return "DELETE FROM " + reservedTable() + " WHERE id = ?1";
        default:
            break;
    }
    // Undoes the sum that callers make: kPerKey + 2 * kKeyStmts + kLast gives key 2 and kLast.
    const int key = (index - kPerKey) / kKeyStmts;
    const int which = (index - kPerKey) % kKeyStmts;
    const std::string kc = keyColumn(key);
    const bool primaryKey = key == 0;
    // Both columns run the same way, up or down, so SQLite can walk the index (key, primary key)
    // forwards or backwards without sorting.
    const std::string up = primaryKey ? pk : kc + ", " + pk;
    const std::string down = primaryKey ? pk + " DESC" : kc + " DESC, " + pk + " DESC";
    const std::string from = "SELECT " + list + " FROM " + t;
    switch (which) {
        case kFirst:
            return from + " ORDER BY " + up + " LIMIT ?1";
        case kLast:
            return from + " ORDER BY " + down + " LIMIT ?1";
        // A row value (key, id) > (?, ?) would seek only on the key and then walk every row
        // that shares it: the commonest last name holds a tenth of a real file.
        case kAfter:
            // The parameters differ: the primary key takes the identifier and the limit, any other
            // key takes its value, the identifier and the limit. This finds the rest of the rows
            // with the same value; kAfterKey goes on from there.
            return primaryKey ? from + " WHERE " + pk + " > ?1 ORDER BY " + up + " LIMIT ?2"
                              : from + " WHERE " + kc + " = ?1 AND " + pk + " > ?2 ORDER BY " + up +
                                    " LIMIT ?3";
        case kBefore:
            // Rows come nearest first, so in falling order. The readers turn the page round when
            // it is complete.
            return primaryKey ? from + " WHERE " + pk + " < ?1 ORDER BY " + down + " LIMIT ?2"
                              : from + " WHERE " + kc + " = ?1 AND " + pk + " < ?2 ORDER BY " +
                                    down + " LIMIT ?3";
        case kAfterKey:
            return from + " WHERE " + kc + " > ?1 ORDER BY " + up + " LIMIT ?2";
        case kBeforeKey:
            return from + " WHERE " + kc + " < ?1 ORDER BY " + down + " LIMIT ?2";
        case kAtValue:
            return from + " WHERE " + kc + " >= ?1 ORDER BY " + up + " LIMIT ?2";
        case kLow:
            // Asks for the key column alone, which the index can answer without touching the
            // table.
            return "SELECT " + kc + " FROM " + t + " ORDER BY " + up + " LIMIT 1";
        case kHigh:
            return "SELECT " + kc + " FROM " + t + " ORDER BY " + down + " LIMIT 1";
        default:
            return {};
    }
}

// The texts come from sqlFor, the same that statement() prepares, so a look at their query plans
// speaks for the real reads.
std::vector<std::string> KeyedFile::OrderedReadSql() const {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < m_layout.keys.size(); ++k) {
        for (int w = 0; w < kKeyStmts; ++w) {
            if (k == 0 && (w == kAfterKey || w == kBeforeKey)) {
                continue;  // the primary key is unique: one seek
            }
            out.push_back(sqlFor(kPerKey + static_cast<int>(k) * kKeyStmts + w));
        }
    }
    return out;
}

// Prepares each statement at its first use and keeps it until Close. Null means it could not be
// prepared; callers then ask fail for the Result.
sqlite3_stmt* KeyedFile::statement(int index) {
    if (m_statements.empty()) {
        m_statements.assign(static_cast<std::size_t>(kPerKey) + m_layout.keys.size() * kKeyStmts,
                            nullptr);
    }
    sqlite3_stmt*& s = m_statements[static_cast<std::size_t>(index)];
    if (s == nullptr) {
        const std::string sql = sqlFor(index);
        const int rc =
            sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) {
            fail(rc);
            s = nullptr;
            return nullptr;
        }
    }
    // An earlier use may have stopped between rows, and SQLite takes no bindings until a reset.
    // Clearing them makes a forgotten parameter NULL and not the value of the call before.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return s;
}

// Copied with memcpy because the record is plain bytes, with no promise that the field is aligned.
std::int64_t KeyedFile::primary(const void* record) const {
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)];
    std::int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(record) + f.offset, sizeof v);
    return v;
}

// The key in the form a position carries: a number as decimal text (42 gives "42"), plain text
// without its padding, a no-case text as its sort key. stepPage takes the same bytes from the
// column, and Fetch compares the two.
std::string KeyedFile::storedKey(int key, const void* record) const {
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

// Keys to store and texts to search for are both made here, so they can be compared byte by byte.
std::string KeyedFile::keyOfText(std::string_view text) const {
    return m_collation ? m_collation->Key(text) : UpperCase(text);
}

// Sort keys are BLOBs; an older program's upper-case keys are TEXT, which SQLite orders apart.
void KeyedFile::bindKey(sqlite3_stmt* s, int index, const std::string& key) const {
    if (m_collation) {
        // SQLITE_TRANSIENT makes SQLite take a copy, which is needed because callers pass
        // temporaries that are gone before the statement runs.
        sqlite3_bind_blob(s, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_text(s, index, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }
}

std::string KeyedFile::KeyOf(int key, const void* record) const {
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size()) {
        return {};
    }
    return storedKey(key, record);
}

// Gives the half-open range from <= key < to. False for an unknown key, for the primary key and
// for keys that heed case, which have no such range.
bool KeyedFile::KeyPrefix(int key, std::string_view typed, std::string& from,
                          std::string& to) const {
    if (key <= 0 || static_cast<std::size_t>(key) >= m_layout.keys.size() ||
        !m_layout.keys[static_cast<std::size_t>(key)].noCase) {
        return false;
    }
    if (m_collation) {
        m_collation->PrefixRange(typed, from, to);
    } else {
        // Without a collation "mu" gives the range from "MU" up to "MU" and the byte FF, which
        // holds "MULLER" and leaves out "MV".
        from = UpperCase(typed);
        to = from + "\xFF";  // above every byte of UTF-8
    }
    return true;
}

void KeyedFile::bindRecord(sqlite3_stmt* s, const void* record, const std::string* as) const {
    int p = 1;
    const char* base = static_cast<const char*>(record);
    // Fields equal to `as` (the record as read) are bound NULL.
    std::vector<bool> same(m_layout.fields.size(), false);
    if (as != nullptr) {
        // The caller's record may pad its texts differently from the one read. Brought to the
        // common form first, a difference in padding alone does not count as an edit.
        const std::string now = normalised(record);
        for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
            const FieldSpec& f = m_layout.fields[i];
            same[i] = now.compare(f.offset, f.size, *as, f.offset, f.size) == 0;
        }
    }
    // Parameters are bound in the order of storedColumns. If only phone changed in id, last_name,
    // phone with a key on last_name, the values are NULL, NULL, the phone and NULL, and the update
    // leaves the other columns as they are.
    for (std::size_t i = 0; i < m_layout.fields.size(); ++i) {
        const FieldSpec& f = m_layout.fields[i];
        if (same[i]) {
            sqlite3_bind_null(s, p++);
        } else if (f.kind == FieldKind::Int32) {
            std::int32_t v = 0;
            std::memcpy(&v, base + f.offset, sizeof v);
            sqlite3_bind_int(s, p++, v);
        } else {
            const std::string_view text = trimmed(base + f.offset, f.size);
            sqlite3_bind_text(s, p++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    }
    for (std::size_t k = 1; k < m_layout.keys.size(); ++k) {
        // A key follows its field: when the field keeps its stored value, the key made from that
        // value must stay as well.
        if (m_layout.keys[k].noCase && same[static_cast<std::size_t>(m_layout.keys[k].field)]) {
            sqlite3_bind_null(s, p++);
        } else if (m_layout.keys[k].noCase) {
            bindKey(s, p++, storedKey(static_cast<int>(k), record));
        }
    }
}

void KeyedFile::decode(sqlite3_stmt* s, void* record) const {
    char* base = static_cast<char*>(record);
    // Bytes between fields become zero, so that two records decoded from equal rows are equal as a
    // whole, which checkWatch depends on.
    std::memset(base, 0, m_layout.recordSize);
    int c = 0;
    for (const FieldSpec& f : m_layout.fields) {
        if (f.kind == FieldKind::Int32) {
            const auto v = static_cast<std::int32_t>(sqlite3_column_int64(s, c));
            std::memcpy(base + f.offset, &v, sizeof v);
        } else {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(s, c));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, c));
            // SQLite gives a null pointer for a NULL column, which is read as an empty text. Only
            // the record's fields are read here; the key columns after them are for stepPage.
            storeText(base + f.offset, f.size,
                      text ? std::string_view(text, n) : std::string_view());
        }
        ++c;
    }
}

// Has to give the bytes that decode would give once the record is stored, since checkWatch
// compares the two whole.
std::string KeyedFile::normalised(const void* record) const {
    return coding::Normalised(m_layout, record);
}

// Starts a write, or joins the caller's transaction, whose lock and name were seen to by Begin. On
// failure nothing stays open that writeEnd would have to close.
Result KeyedFile::writeBegin() {
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, "the file is open read-only");
    }
    if (m_inTransaction) {
        return Result::Ok;
    }
    m_lockWait = m_wait;
    // IMMEDIATE takes the write lock now. The waiting is done here, and no other connection can
    // change the row between checkWatch and the write that follows it.
    Result r = exec("BEGIN IMMEDIATE");
    if (r == Result::Ok) {
        r = checkName();
        if (r != Result::Ok) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    return r;
}

// Commits or rolls back what writeBegin started, and hands a failure through with its text. Inside
// the caller's transaction it does neither, so a failed write leaves that transaction open and the
// caller decides.
Result KeyedFile::writeEnd(Result result) {
    if (m_inTransaction) {
        return result;  // the caller's transaction commits or rolls back
    }
    if (result == Result::Ok) {
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            return checkName();  // committed to a file that no longer has its name: lost
        }
        result = fail(rc);
    }
    const std::string text = m_errorText;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_errorText = text;
    return result;
}

// Inside the write transaction: the row must still be the record as it was read.
Result KeyedFile::checkWatch(std::int64_t id) {
    sqlite3_stmt* s = statement(kSelectId);
    if (s == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    // A watch on another record does not count. The row then only has to exist, and a missing one
    // is NotFound and not ChangedByOther.
    const bool watched = m_watched && primary(m_watched->data()) == id;
    if (rc == SQLITE_DONE) {
        sqlite3_reset(s);
        return watched ? failText(Result::ChangedByOther, "record deleted by another station")
                       : failText(Result::NotFound, "record not found");
    }
    if (rc != SQLITE_ROW) {
        const Result r = fail(rc);
        sqlite3_reset(s);
        return r;
    }
    Result r = Result::Ok;
    if (watched) {
        std::string current(m_layout.recordSize, '\0');
        decode(s, current.data());
        // The whole record is compared, so a change by another station counts even in a field that
        // the user did not touch.
        if (current != *m_watched) {
            r = failText(Result::ChangedByOther, "record changed by another station");
        }
    }
    sqlite3_reset(s);
    return r;
}

// A plain INSERT, so an identifier already in the table comes back as DuplicateKey and its row
// stays as it was.
Result KeyedFile::Add(const void* record) {
    WaitScope scope(*this);
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    sqlite3_stmt* s = statement(kInsert);
    if (s == nullptr) {
        r = fail(sqlite3_errcode(m_db));
    } else {
        bindRecord(s, record);
        const int rc = sqlite3_step(s);
        r = rc == SQLITE_DONE ? Result::Ok : fail(rc);
        sqlite3_reset(s);
    }
    r = writeEnd(r);
    if (r == Result::Ok) {
        // Set only after writeEnd has succeeded. An Update that follows is checked against this
        // record without reading it first.
        m_watched = normalised(record);
    }
    return r;
}

// A write of the watched record: in its own write transaction, and only while the row still
// is what was read.
Result KeyedFile::writeWatched(const void* record, int index) {
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    const std::int64_t id = primary(record);
    r = checkWatch(id);
    if (r == Result::Ok) {
        sqlite3_stmt* s = statement(index);
        if (s == nullptr) {
            r = fail(sqlite3_errcode(m_db));
        } else {
            if (index == kUpdate) {
                // Only what differs from the record as read is written: a stored value this
                // record cannot hold whole (longer than its field, not UTF-8) stays as stored.
                const bool asRead = m_watched && primary(m_watched->data()) == id;
                bindRecord(s, record, asRead ? &*m_watched : nullptr);
            }
            // The identifier is the last parameter of both statements: the only one of kDelete,
            // and the one after the columns in kUpdate.
            sqlite3_bind_int64(s, sqlite3_bind_parameter_count(s), id);
            const int rc = sqlite3_step(s);
            r = rc == SQLITE_DONE ? Result::Ok : fail(rc);
            sqlite3_reset(s);
        }
    }
    if (r == Result::Ok) {
        // Inside the same transaction, so that whatever it changes stands or falls with the write.
        r = unreserve(id);
    }
    return writeEnd(r);
}

Result KeyedFile::Update(const void* record) {
    WaitScope scope(*this);
    const Result r = writeWatched(record, kUpdate);
    if (r == Result::Ok) {
        // The row now holds this record. Kept as the old one, the watch would make the next Update
        // look like a change by another station.
        m_watched = normalised(record);
    }
    return r;
}

Result KeyedFile::Delete(const void* record) {
    WaitScope scope(*this);
    const Result r = writeWatched(record, kDelete);
    if (r == Result::Ok) {
        m_watched.reset();
    }
    return r;
}

// On a hit the record becomes the watched one. On a miss or a failure the caller's buffer and the
// earlier watch are both left as they were.
Result KeyedFile::Get(std::int64_t id, void* record) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    sqlite3_stmt* s = statement(kSelectId);
    if (s == nullptr) {
        return fail(sqlite3_errcode(m_db));
    }
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    Result r = Result::Ok;
    if (rc == SQLITE_ROW) {
        decode(s, record);
        m_watched = std::string(static_cast<const char*>(record), m_layout.recordSize);
    } else {
        r = rc == SQLITE_DONE ? failText(Result::NotFound, "record not found") : fail(rc);
    }
    sqlite3_reset(s);
    return r;
}

Result KeyedFile::parsePosition(std::string_view position, int& key, std::int64_t& id,
                                std::string& value) const {
    return coding::ParsePosition(m_layout, position, key, id, value) ? Result::Ok
                                                                      : Result::BadArgument;
}

// "0:42" for the primary key, "2:42:" and the stored key for key 2. The text must match what
// stepPage builds, byte for byte; the value comes last because a sort key may contain a ':'
// itself.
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
    // Read into a row of its own, so that the caller's record stays untouched when the row turns
    // out to have moved.
    std::string row(m_layout.recordSize, '\0');
    const Result r = Get(id, row.data());
    if (r != Result::Ok) {
        return r;
    }
    // The identifier still exists but its key has changed, so the row no longer stands at this
    // position. Get has just made it the watched record, and the watch is dropped because the
    // caller never sees it.
    if (key != 0 && storedKey(key, row.data()) != value) {
        m_watched.reset();
        return failText(Result::ChangedByOther, "record moved by another station");
    }
    std::memcpy(record, row.data(), row.size());
    return Result::Ok;
}

// `stored` says that the value comes from a position or a key range and is in stored form already.
// Making a sort key of a sort key would find nothing, while typed text has to be turned into one.
Result KeyedFile::bindKeyValue(sqlite3_stmt* s, int index, int key, std::string_view value,
                                bool stored) {
    const KeySpec& k = m_layout.keys[static_cast<std::size_t>(key)];
    const FieldSpec& f = m_layout.fields[static_cast<std::size_t>(k.field)];
    if (f.kind == FieldKind::Int32) {
        std::int64_t v = 0;
        if (!parseInt(trimmed(value.data(), value.size()), v)) {
            return failText(Result::BadArgument, "not a number");
        }
        sqlite3_bind_int64(s, index, v);
        return Result::Ok;
    }
    if (!k.noCase) {
        sqlite3_bind_text(s, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return Result::Ok;
    }
    bindKey(s, index, stored ? std::string(value) : keyOfText(trimmed(value.data(), value.size())));
    return Result::Ok;
}

// Appends the decimal digits of `v` (what a position is made of).
static void appendNumber(std::string& out, std::int64_t v) {
    char digits[24];
    int n = 0;
    // Negated as unsigned: the smallest 64-bit number has no positive counterpart, and negating it
    // as signed would overflow.
    auto u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // Digits come out lowest first, 407 as 7, 0, 4, and are written back to front below. Testing
    // at the end gives zero its one digit; 64 bits need at most 20, within the bound.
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
    // The key columns follow the fields, one for each no-case key. With 5 fields and no-case keys
    // 1 and 3, key 3 is in column 5 + 1 = 6, counted from 0.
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
            // For an Int32 key SQLite turns the number into decimal text here, the same text that
            // storedKey makes.
            const auto* text = static_cast<const char*>(sqlite3_column_blob(s, keyCol));
            row.position += ':';
            row.position.append(text ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(s, keyCol)));
        }
    }
    // Ends the statement's read; left between rows it would go on holding its snapshot of the
    // file.
    sqlite3_reset(s);
    // Cuts off what is left of a longer page read into the same vector. After a failure nothing is
    // kept, not even the rows before `start`.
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
    // A position belongs to the key it was made for, and one from another key is refused.
    if (parsePosition(position, posKey, id, value) != Result::Ok || posKey != key) {
        return failText(Result::BadArgument, "malformed position");
    }
    // Both seeks read one snapshot, so a row that another process moves meanwhile shows once.
    const bool ownRead = sqlite3_get_autocommit(m_db) != 0;
    if (ownRead) {
        if (Result r = exec("BEGIN"); r != Result::Ok) {
            return r;
        }
    }
    Result r = seekBeside(key, before, value, id, count, rows);
    if (ownRead) {
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Turned round once, after both seeks, because each adds rows farther from the position than
    // the ones before.
    if (r == Result::Ok && before) {
        std::reverse(rows.begin(), rows.end());
    }
    return r;
}

// With rows (A,1), (B,2), (B,5), (B,8), (C,3), three rows after (B,2) are found in two steps: the
// first seek gives 5 and 8 under B, the second has 3 - 2 = 1 row left to find and takes (C,3).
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
    // The limit is what the first seek left over, and stepPage appends after the rows already
    // there.
    sqlite3_bind_int(beyond, 2, count - got);
    return stepPage(beyond, key, count - got, rows.size(), rows);
}

// On any failure the rows are emptied, so a caller never shows part of a page or the page before
// it.
Result KeyedFile::ReadPage(int key, PageFrom from, std::string_view arg, int count,
                           std::vector<Row>& rows) {
    WaitScope scope(*this);
    const Result r = readPage(key, from, arg, count, rows);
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
    // A negative count has to be refused, because SQLite takes a negative LIMIT as no limit and
    // would read the whole table.
    if (key < 0 || static_cast<std::size_t>(key) >= m_layout.keys.size() || count < 0) {
        rows.clear();
        return failText(Result::BadArgument, "no such key");
    }
    if (count == 0) {
        rows.clear();
        return Result::Ok;
    }
    const int base = kPerKey + key * kKeyStmts;
    sqlite3_stmt* s = nullptr;
    bool reverse = false;
    switch (from) {
        case PageFrom::First:
        case PageFrom::Last:
            // The last page is read from the end and turned round: of identifiers 1 to 9 with a
            // count of 3 it reads 9, 8, 7 and returns 7, 8, 9.
            reverse = from == PageFrom::Last;
            s = statement(base + (reverse ? kLast : kFirst));
            if (s == nullptr) {
                return fail(sqlite3_errcode(m_db));
            }
            sqlite3_bind_int(s, 1, count);
            break;
        case PageFrom::After:
        case PageFrom::Before: {
            if (key != 0) {
                // Other keys can have many rows with one value and need two seeks. The primary key
                // is unique, so the single seek below is enough.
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
        case PageFrom::AtValue:
        case PageFrom::AtKey:
            s = statement(base + kAtValue);
            if (s == nullptr) {
                return fail(sqlite3_errcode(m_db));
            }
            // AtValue takes what a user typed and makes the key from it; AtKey takes a key ready
            // made, such as the lower end from KeyPrefix. A value beyond the last row gives an
            // empty page and Ok.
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

// The lowest and highest key in stored form, each from the first row of an ordered read. An empty
// table ends at the first of them with NotFound, and neither string is changed.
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

// `wait` holds for this lock alone; later statements go back to the wait kept in m_wait.
Result KeyedFile::Begin(std::chrono::milliseconds wait) {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    if (m_inTransaction) {
        return failText(Result::Error, "a transaction is already open");
    }
    if (m_readOnly) {
        return failText(Result::ReadOnly, "the file is open read-only");
    }
    m_lockWait = wait;
    Result r = exec("BEGIN IMMEDIATE");
    m_lockWait = m_wait;
    if (r == Result::Ok) {
        r = checkName();
        if (r != Result::Ok) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // Set only once both the lock and the name are right. From here on writeBegin and writeEnd
    // leave the transaction to Commit or Rollback.
    m_inTransaction = r == Result::Ok;
    return r;
}

Result KeyedFile::Commit() {
    if (!m_inTransaction) {
        return failText(Result::Error, "no transaction");
    }
    WaitScope scope(*this);
    Result r = exec("COMMIT");
    if (r != Result::Ok) {
        // A COMMIT that fails can leave the transaction open in SQLite. It is rolled back so that
        // the flag cleared below tells the truth, which means a Commit that returned Busy cannot
        // simply be repeated: the writes are gone.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        r = checkName();  // committed to a file that no longer has its name: lost
    }
    m_inTransaction = false;
    return r;
}

Result KeyedFile::Rollback() {
    WaitScope scope(*this);
    if (!m_inTransaction) {
        return failText(Result::Error, "no transaction");
    }
    // Cleared before the statement runs, because after some errors SQLite has already rolled back
    // by itself and ROLLBACK then fails.
    m_inTransaction = false;
    return exec("ROLLBACK");
}

// REINDEX builds the indexes again from the stored columns, which mends a damaged index but not a
// wrong key. The loop after it therefore compares each no-case key with its field.
Result KeyedFile::RebuildKeys() {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, "file not open");
    }
    Result r = writeBegin();
    if (r != Result::Ok) {
        return r;
    }
    const std::string reindex = "REINDEX " + m_layout.table;
    r = exec(reindex.c_str());
    // Only without a transaction of the caller's, as the rollback here would take the caller's
    // earlier writes with it. After remakeIndexes a new write transaction is begun, so the steps
    // below have one in either case.
    if (r != Result::Ok && (m_errorCode & 0xFF) == SQLITE_CORRUPT && !m_inTransaction) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        r = remakeIndexes();
        if (r == Result::Ok) {
            r = writeBegin();
        }
        if (r != Result::Ok) {
            return r;
        }
    }
    for (std::size_t k = 1; r == Result::Ok && k < m_layout.keys.size(); ++k) {
        if (m_layout.keys[k].noCase) {
            r = recomputeKeys(static_cast<int>(k));
        }
    }
    if (r == Result::Ok) {
        r = recordCollation();
    }
    return writeEnd(r);
}

// Inside a write transaction: every stored key of `key` that is not what this connection
// makes of its field (written by another tool or program, or under another collation) is made
// again.
Result KeyedFile::recomputeKeys(int key) {
    const std::string pk = m_layout.fields[static_cast<std::size_t>(m_layout.keys[0].field)].column;
    const std::string& column =
        m_layout.fields[static_cast<std::size_t>(m_layout.keys[static_cast<std::size_t>(key)].field)]
            .column;
    const std::string kc = keyColumn(key);
    const std::string readSql = "SELECT " + pk + ", " + column + ", " + kc + " FROM " + m_layout.table;
    const std::string writeSql =
        "UPDATE " + m_layout.table + " SET " + kc + " = ?1 WHERE " + pk + " = ?2";
    // The type counts as much as the bytes: SQLite sorts all TEXT before all BLOBs, so a key of
    // the wrong type would stand in the wrong place even with the right bytes.
    const int wantType = m_collation ? SQLITE_BLOB : SQLITE_TEXT;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    int rc = sqlite3_prepare_v2(m_db, readSql.c_str(), -1, &read, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(m_db, writeSql.c_str(), -1, &write, nullptr);
    }
    // rc steers the loop: a row handled well sets it back to SQLITE_OK, SQLITE_DONE ends the
    // table, and anything else stops at the failing row.
    while (rc == SQLITE_OK && (rc = sqlite3_step(read)) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(read, 1));
        const std::string want = keyOfText(
            trimmed(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(read, 1))));
        const auto* have = static_cast<const char*>(sqlite3_column_blob(read, 2));
        if (sqlite3_column_type(read, 2) != wantType ||
            std::string_view(have ? have : "",
                             static_cast<std::size_t>(sqlite3_column_bytes(read, 2))) != want) {
            // Rows whose key is already right are not written, so a table in good order costs only
            // the reading.
            bindKey(write, 1, want);
            sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
            rc = sqlite3_step(write);
            sqlite3_reset(write);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        } else {
            rc = SQLITE_OK;
        }
    }
    // fail reads the connection's message, so it is called before the statements are finalized.
    const Result r = rc == SQLITE_DONE || rc == SQLITE_OK ? Result::Ok : fail(rc);
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    return r;
}

}  // namespace store
