#include "platform/store/sqlite_driver.h"

#include "platform/store/reason.h"
#include "platform/store/record_keys.h"

#include <sqlite3.h>

#include "platform/runtime/log.h"
#include "platform/runtime/translation.h"
#include "platform/store/collation.h"

#include <fcntl.h>
#include <sys/file.h>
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

std::atomic<test_seam::CreateHook> g_createHook{nullptr};

}  // namespace

void test_seam::SetCreateHook(CreateHook hook) {
    g_createHook = hook;
}

SqliteDriver::SqliteDriver(Layout layout)
    : m_keys(std::make_unique<RecordKeys>(std::move(layout))), m_layout(m_keys->GetLayout()) {}

SqliteDriver::~SqliteDriver() {
    Close();
}

std::string SqliteDriver::CollationName() const {
    return m_keys->CollationName();
}

void SqliteDriver::SetName(std::string_view name) {
    std::filesystem::path path(name);
    if (!path.has_extension()) {
        path += kDefaultExtension;
    }
    m_path = path.string();
}

std::string SqliteDriver::FullName() const {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(m_path, ec);
    return ec ? m_path : full.lexically_normal().string();
}

Result SqliteDriver::SetOption(std::string_view option) {
    std::string error = m_keys->SetOption(option);
    return error.empty() ? Result::Ok : failText(Result::BadArgument, std::move(error));
}

Result SqliteDriver::failText(Result result, std::string text) {
    m_errorText = std::move(text);
    m_errorCode = 0;
    if (result != Result::NotFound && result != Result::NoFile) {  // answers, not faults
        logFault();
    }
    return result;
}

// Many faults are answered quietly (a lock waited out, a number taken, a retry): a detail. The
// store's texts and SQLite's messages name tables and columns, never a value.
void SqliteDriver::logFault() const {
    if (rt::log::Enabled(rt::log::Category::Store, rt::log::Level::Debug)) {
        rt::log::Debug(rt::log::Category::Store, logName() + ": " + m_errorText);
    }
}

std::string SqliteDriver::logName() const {
    return std::filesystem::path(m_path).filename().string();
}

Result SqliteDriver::fail(int code) {
    const int lastErrno = errno;  // of the call that failed, before any other is made
    m_errorCode = code;
    m_errorText = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    m_errorText += " (" + std::to_string(code) + ")";
    if ((code & 0xFF) == SQLITE_INTERRUPT && m_pastDeadline) {
        m_errorText = SUITE_TEXT(
            "Message", "the file did not answer within its bound; nothing of the work was kept");
    }
    // A write refused by the system (a full disk, a quota, a file size limit) reads to the
    // engine as an I/O error: the system's own reason says which. The engine keeps that reason
    // for some calls only; for the others it is the one the failed call left.
    int system = m_db != nullptr ? sqlite3_system_errno(m_db) : 0;
    if (system == 0 && (code & 0xFF) == SQLITE_IOERR) {
        system = lastErrno;
    }
    const bool noRoom =
        (code & 0xFF) == SQLITE_IOERR && (system == ENOSPC || system == EDQUOT || system == EFBIG);
    if (noRoom) {
        m_errorText += std::string(": ") + std::strerror(system);
    }
    logFault();
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return Result::Full;
        case SQLITE_IOERR:
            return noRoom ? Result::Full : Result::Error;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Result::Busy;
        case SQLITE_CONSTRAINT:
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

Result SqliteDriver::exec(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? Result::Ok : fail(rc);
}

SqliteDriver::WaitScope::~WaitScope() {
    if (!m_outer) {
        return;
    }
    m_file.m_inScope = false;
    if (m_file.m_waiting) {
        m_file.m_waiting = false;
        TellLockWait(false);
    }
}

// SQLite's busy handler: waits for the lock in growing steps until the statement's wait is over.
int SqliteDriver::busyHandler(void* self, int count) {
    auto& f = *static_cast<SqliteDriver*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        f.m_waitStart = now;
        if (!f.m_waiting) {
            f.m_waiting = true;
            TellLockWait(true);
        }
    }
    const auto left = f.m_lockWait - (now - f.m_waitStart);
    if (left <= std::chrono::steady_clock::duration::zero()) {
        return 0;
    }
    // Short looks: a waiter that slept ever longer would be overtaken by later ones, and with
    // every commit synced to the disk twelve writers could leave one past its bound.
    const std::chrono::steady_clock::duration step = std::chrono::milliseconds(count < 4 ? 1 : 2);
    std::this_thread::sleep_for(std::min(step, left));
    f.m_deadline += std::chrono::steady_clock::now() - now;  // a wait for a lock is no work
    return 1;
}

// What an open or create begins with: nothing open, and a layout to open by.
Result SqliteDriver::reset() {
    Close();
    return m_keys->Valid()
               ? Result::Ok
               : failText(Result::BadArgument, SUITE_TEXT("Message", "invalid record layout"));
}

Result SqliteDriver::Open(Access access) {
    WaitScope scope(*this);
    if (Result r = reset(); r != Result::Ok) {
        return r;
    }
    struct stat st {};
    // A link that leads nowhere is still a name someone put there: connect says what it is.
    if (::stat(m_path.c_str(), &st) != 0 && ::lstat(m_path.c_str(), &st) != 0) {
        return failText(Result::NoFile, SUITE_TEXT("Message", "file not found"));
    }
    const bool mayWrite = ::access(m_path.c_str(), W_OK) == 0;
    if (access == Access::ReadOnly && !mayWrite) {
        return openReader();
    }
    if (access == Access::ReadWrite && mayWrite) {
        if (Result j = checkJournalWritable(); j != Result::Ok) {
            return j;
        }
    }
    Result r = connect(access, false);
    if (r == Result::Ok && access == Access::ReadWrite) {
        shareJournal();
    }
    // Beside a file in WAL mode every reader needs the shared-memory index; a folder that
    // takes no new file, or a full disk, refuses it. Such a file is still read whole as
    // immutable, as no copy is writing it while that index cannot be made.
    if (r != Result::Ok && r != Result::Busy && access == Access::ReadOnly &&
        cannotWrite(m_errorCode)) {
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

bool SqliteDriver::cannotWrite(int code) {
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
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri + query;
}

}  // namespace

// Opens the file (or `path`, a new file being built) as this connection, probes it and takes
// down what it is on disk.
Result SqliteDriver::connect(Access access, bool immutable, const std::string* path) {
    // The engine follows no link: the only one taken is a link within the folder, opened by the
    // name it leads to.
    int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOFOLLOW;
    std::string file;
    if (Result r = checkPlace(path != nullptr ? *path : m_path, file); r != Result::Ok) {
        return r;
    }
    std::string name = file;
    if (immutable) {
        flags |= SQLITE_OPEN_URI;
        name = fileUri(file, "?immutable=1");
    }
    struct stat walBefore {};
    const bool hadWal = ::lstat((file + "-wal").c_str(), &walBefore) == 0;
    m_immutable = immutable;
    m_stamp = immutable ? journalStamp() : std::string();
    const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const Result r = fail(rc);
        Close();
        return r == Result::Error ? Result::NotDatabase : r;
    }
    guardConnection();
    if (Result r = foreignJournal(file); r != Result::Ok) {
        Close();
        return r;
    }
    sqlite3_busy_handler(m_db, &SqliteDriver::busyHandler, this);
    m_readOnly = access == Access::ReadOnly || sqlite3_db_readonly(m_db, "main") == 1;
    if (access == Access::ReadWrite && m_readOnly) {
        Close();
        return failText(Result::ReadOnly, SUITE_TEXT("Message", "the file is read-only"));
    }
    // What the name leads to now, the file SQLite has just opened; its journal once read.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    m_openPath = ec ? file : full.lexically_normal().string();
    struct stat st {};
    Result r = Result::Ok;
    const bool found = ::stat(m_openPath.c_str(), &st) == 0;
    if (found && !S_ISREG(st.st_mode)) {
        // Swapped under the name since it was checked: nothing is read from it.
        r = failText(Result::NotDatabase, "the file is not a regular file");
    } else if (found) {
        m_device = static_cast<unsigned long long>(st.st_dev);
        m_inode = static_cast<unsigned long long>(st.st_ino);
        r = probe();
    } else {
        r = failText(Result::FileGone, SUITE_TEXT("Message", "the file was removed"));
    }
    if (r == Result::Ok) {
        int j = 0;
        for (const char* suffix : {"-wal", "-shm"}) {
            struct stat js {};
            m_journalInodes[j++] = ::stat((m_openPath + suffix).c_str(), &js) == 0
                                       ? static_cast<unsigned long long>(js.st_ino)
                                       : 0;
        }
        // A journal made by this open holds confirmed writes from now on: its name too.
        if (!m_readOnly && !m_building && m_journalInodes[0] != 0 &&
            (!hadWal || static_cast<unsigned long long>(walBefore.st_ino) != m_journalInodes[0])) {
            syncFolder(m_openPath);
        }
    }
    if (r != Result::Ok) {
        const std::string text = m_errorText;
        const int code = m_errorCode;
        Close();
        m_errorText = text;
        m_errorCode = code;
        // A file that can be read but not written to here takes the read-only road; one with
        // no room left says so, as its writes may come back.
        if (access == Access::ReadWrite && r != Result::Busy && r != Result::Full &&
            cannotWrite(code)) {
            r = Result::ReadOnly;
        }
    }
    return r;
}

Result SqliteDriver::Create() {
    WaitScope scope(*this);
    if (Result r = reset(); r != Result::Ok) {
        return r;
    }
    // Copies creating at once take turns: one that looked before another's file had its name
    // would take that file's live journal for a stale one and remove it, losing its writes.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::absolute(m_path, ec).parent_path();
    const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened fails the create below; one that takes no lock is made in
    // as before.
    bool turn = folder < 0;
    for (const auto until = std::chrono::steady_clock::now() + m_wait; !turn;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) {
            turn = true;
        } else if (std::chrono::steady_clock::now() >= until) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Result r =
        turn ? Result::Ok
             : failText(Result::Busy, SUITE_TEXT("Message", "another copy is making the file"));
    if (r == Result::Ok && !std::filesystem::exists(m_path, ec)) {
        if (test_seam::CreateHook hook = g_createHook.load()) {
            hook();
        }
        // A journal beside a missing file is what a file removed while in use leaves: the new
        // file must not start from it.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::filesystem::remove(m_path + suffix, ec);
        }
        r = createBeside();
    }
    if (folder >= 0) {
        ::close(folder);  // ends the turn
    }
    return r == Result::Ok ? Open(Access::ReadWrite) : r;
}

// Builds the empty file, table and keys under a name of its own and links it to its name when
// whole: a copy starting at the same moment finds no file or a finished one, never a file
// without its table. When another copy linked first, its file is the one.
Result SqliteDriver::createBeside() {
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        temp = m_path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return failText(Result::CannotCreate, std::strerror(errno));
    }
    ::close(fd);  // before SQLite opens it: closing a descriptor drops the process's locks
    m_building = true;
    Result r = connect(Access::ReadWrite, false, &temp);
    Close();  // the journal is checkpointed into the file and removed with its index
    m_building = false;
    if (r == Result::Ok) {
        fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            r = failText(Result::CannotCreate, std::strerror(errno));
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (r == Result::Ok && ::link(temp.c_str(), m_path.c_str()) != 0 && errno != EEXIST) {
        // A file system without hard links: a rename that never replaces does the same.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE) != 0 &&
            errno != EEXIST) {
            r = failText(Result::CannotCreate, std::strerror(errno));
        }
    }
    ::unlink(temp.c_str());
    if (r == Result::Ok) {
        syncFolder(m_path);
    }
    if (r != Result::Ok && r != Result::Busy) {
        r = Result::CannotCreate;
    }
    return r;
}

Result SqliteDriver::RegainWrite() {
    WaitScope scope(*this);
    if (m_db == nullptr) {
        return failText(Result::NotOpen, SUITE_TEXT("Message", "file not open"));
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
    std::unique_ptr<Collation> collation = m_keys->TakeCollation();
    const bool reservations = m_hasReservations;
    const bool immutable = m_immutable;
    const std::string stamp = m_stamp;
    m_statements.clear();
    m_db = nullptr;
    m_readOnly = false;
    Result r = checkJournalWritable();
    if (r == Result::Ok) {
        r = connect(Access::ReadWrite, false);
    }
    if (r == Result::Ok && (m_device != device || m_inode != inode)) {
        Close();
        r = failText(Result::FileGone,
                     SUITE_TEXT("Message", "the file was replaced by another file"));
    }
    if (r == Result::Ok) {
        for (sqlite3_stmt* s : oldStatements) {
            sqlite3_finalize(s);
        }
        sqlite3_close_v2(oldDb);
        m_dataVersion = -1;  // the count is the connection's own
        shareJournal();
        m_watched = watched;
        return Result::Ok;
    }
    m_db = oldDb;
    m_statements = std::move(oldStatements);
    m_readOnly = true;
    m_immutable = immutable;
    m_stamp = stamp;
    m_watched = watched;
    m_openPath = oldPath;
    m_device = device;
    m_inode = inode;
    m_journalInodes[0] = journal[0];
    m_journalInodes[1] = journal[1];
    m_keys->SetCollation(std::move(collation));
    m_hasReservations = reservations;
    return r;
}

// Whether the name still leads to the open file.
Result SqliteDriver::checkName() {
    struct stat st {};
    if (::stat(m_openPath.c_str(), &st) != 0) {
        const int error = errno;
        releaseJournal();
        return failText(Result::FileGone,
                        error == ENOENT || error == ENOTDIR
                            ? SUITE_TEXT("Message", "the file was removed")
                            : Reason(SUITE_TEXT("Message", "the file cannot be found: %1"),
                                     {std::strerror(error)}));
    }
    if (static_cast<unsigned long long>(st.st_dev) != m_device ||
        static_cast<unsigned long long>(st.st_ino) != m_inode) {
        releaseJournal();
        return failText(Result::FileGone,
                        SUITE_TEXT("Message", "the file was replaced by another file"));
    }
    return Result::Ok;
}

// Removes the names of this file's journal and its index, where they still are this file's
// (SQLite keeps them while the file is open): the connections to the lost file keep them open.
void SqliteDriver::releaseJournal() {
    int j = 0;
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string name = m_openPath + suffix;
        struct stat js {};
        if (m_journalInodes[j] != 0 && ::stat(name.c_str(), &js) == 0 &&
            static_cast<unsigned long long>(js.st_dev) == m_device &&
            static_cast<unsigned long long>(js.st_ino) == m_journalInodes[j]) {
            if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
                rt::log::Info(rt::log::Category::Store,
                              logName() + suffix + " not removed: " + std::strerror(errno));
            }
        }
        m_journalInodes[j++] = 0;
    }
}

void SqliteDriver::Close() {
    if (m_db == nullptr) {
        return;
    }
    if (m_inTransaction) {
        rollBackQuietly();
        m_inTransaction = false;
    }
    for (sqlite3_stmt*& s : m_statements) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_readOnly = false;
    m_shapeWritable = false;
    m_hasReservations = false;
    m_device = 0;
    m_inode = 0;
    m_journalInodes[0] = m_journalInodes[1] = 0;
    m_watched.reset();
    m_dataVersion = -1;
    m_immutable = false;
    m_keys->DropCollation();
}

}  // namespace store
