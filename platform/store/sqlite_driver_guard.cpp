// What the driver does against a file that someone else controls: the connection's defensive
// settings, the bound on every statement's work, the checks of the name and the journals beside
// it before the engine opens them, the check of a file recovered at its open, the folder synced
// where a new name is made, and a journal cut back after a failed rebuild.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/runtime/log.h"
#include "platform/runtime/translation.h"
#include "platform/store/reason.h"
#include "platform/store/sqlite_driver.h"

namespace store {
namespace {

namespace fs = std::filesystem;

// Journals the engine has applied on this thread, as it reports them.
thread_local unsigned long t_recoveries = 0;

void onEngineLog(void*, int code, const char*) {
    if (code == SQLITE_NOTICE_RECOVER_WAL || code == SQLITE_NOTICE_RECOVER_ROLLBACK) {
        ++t_recoveries;
    }
}

// Set while the program loads, before the engine starts: it cannot be set later.
const bool g_engineLog = sqlite3_config(SQLITE_CONFIG_LOG, &onEngineLog, nullptr) == SQLITE_OK;

// Steps of the engine between two looks at the clock.
constexpr int kProgressSteps = 1000;

bool regularOrMissing(const std::string& name, std::string& why) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        return true;
    }
    why = Reason(S_ISLNK(st.st_mode)
                     ? SUITE_TEXT("Message", "%1 beside the file is a link")
                     : SUITE_TEXT("Message", "%1 beside the file is not a regular file"),
                 {fs::path(name).filename().string()});
    return false;
}

// The byte size of a name's file, 0 when there is none.
long long sizeOf(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace

// After this share of its bound (a quarter of a second of the usual one) an operation's work
// shows the person that the program is busy.
constexpr int kBusyShare = 120;

void SqliteDriver::startWork() {
    m_workStart = std::chrono::steady_clock::now();
    boundWork(false);
}

void SqliteDriver::boundWork(bool rebuild) {
    const auto bound = rebuild ? m_workBound * (kRebuildBound / kWorkBound) : m_workBound;
    m_deadline = std::chrono::steady_clock::now() + bound;
    m_pastDeadline = false;
}

int SqliteDriver::progressHandler(void* self) {
    auto& f = *static_cast<SqliteDriver*>(self);
    const auto now = std::chrono::steady_clock::now();
    // Told off when the operation ends (WaitScope), as for a wait for a lock.
    if (f.m_inScope && !f.m_waiting && now - f.m_workStart >= f.m_workBound / kBusyShare) {
        f.m_waiting = true;
        TellLockWait(true);
    }
    if (now < f.m_deadline) {
        return 0;
    }
    f.m_pastDeadline = true;
    return 1;
}

// No database is attached but the work space of the driver's own VACUUM, which has no name;
// VACUUM INTO and ATTACH name a file.
int SqliteDriver::authorize(void* self, int action, const char* name, const char*, const char*,
                            const char*) {
    if (action == SQLITE_ATTACH) {
        const bool own = static_cast<const SqliteDriver*>(self)->m_vacuuming;
        return own && name != nullptr && *name == '\0' ? SQLITE_OK : SQLITE_DENY;
    }
    return action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

// Nothing the file holds runs with this connection's rights: its schema is read as untrusted,
// cannot be written to, and its triggers and views do not act.
void SqliteDriver::guardConnection() {
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_set_authorizer(m_db, &SqliteDriver::authorize, this);
    guardProgress();
}

// Every statement's bound; put back after work that watched its steps itself.
void SqliteDriver::guardProgress() {
    sqlite3_progress_handler(m_db, kProgressSteps, &SqliteDriver::progressHandler, this);
}

// The name to open for `file`: the file itself when it is a regular file, the file a link leads
// to when that is in the same folder. Anything else is refused before the engine opens it: a
// FIFO would hold the open for ever, and the journals of a link out of the folder would be made
// beside its target.
Result SqliteDriver::checkPlace(const std::string& file, std::string& open) {
    open = file;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return Result::Ok;  // the engine says what is missing
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        std::error_code folderEc;
        std::error_code linkEc;
        const fs::path folder = fs::canonical(fs::absolute(file, folderEc).parent_path(), folderEc);
        // Where the link leads (through every further link), as far as it leads anywhere.
        const fs::path target = fs::weakly_canonical(folder / fs::read_symlink(file, linkEc), ec);
        if (ec || folderEc || linkEc || target.parent_path() != folder) {
            return failText(
                Result::NotDatabase,
                SUITE_TEXT("Message", "the file is a link to a file outside its folder"));
        }
        open = target.string();
        if (::lstat(open.c_str(), &st) != 0) {
            return failText(Result::NotDatabase,
                            SUITE_TEXT("Message", "the file is a link that leads to no file"));
        }
    }
    if (S_ISDIR(st.st_mode)) {
        return failText(Result::NotDatabase, SUITE_TEXT("Message", "is a directory"));
    }
    if (!S_ISREG(st.st_mode)) {
        return failText(Result::NotDatabase,
                        SUITE_TEXT("Message", "the file is not a regular file"));
    }
    return checkJournals(open);
}

// The engine opens the journals by name beside the file, following links: each must be a
// regular file or missing.
Result SqliteDriver::checkJournals(const std::string& file) {
    std::string why;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (!regularOrMissing(file + suffix, why)) {
            return failText(Result::NotDatabase, why);
        }
    }
    return Result::Ok;
}

// Before the engine reads the file: a rollback journal beside a file in WAL mode is not the
// file's own (such a file keeps none), and the engine would apply it as if it were. Read from
// the engine's own handle, so that no descriptor of the file is opened and closed here.
Result SqliteDriver::foreignJournal(const std::string& file) {
    if (sizeOf(file + "-journal") == 0) {
        return Result::Ok;
    }
    sqlite3_file* handle = nullptr;
    unsigned char header[20] = {};
    bool wal = true;  // a header that cannot be read is taken as the worse case
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) == SQLITE_OK &&
        handle != nullptr && handle->pMethods != nullptr) {
        const int rc = handle->pMethods->xRead(handle, header, sizeof header, 0);
        // A file shorter than its header (a new one) reads as zeros: no WAL.
        if (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) {
            wal = header[18] == 2 || header[19] == 2;
        }
    }
    if (!wal) {
        return Result::Ok;  // may be its own; checked once applied (checkRecovered)
    }
    return failText(Result::NotDatabase,
                    Reason(SUITE_TEXT("Message",
                                      "a rollback journal lies beside the file, which keeps none "
                                      "of its own (%1); it was not applied. Remove it to open "
                                      "the file"),
                           {fs::path(file).filename().string() + "-journal"}));
}

// Whether the engine applied a journal since `before` (its count of recoveries). Where its
// reports cannot be had, a journal that was there before the open counts as applied.
bool SqliteDriver::recoveredAtOpen(unsigned long before, bool hadJournal) const {
    return g_engineLog ? t_recoveries != before : hadJournal;
}

unsigned long SqliteDriver::recoveries() {
    return t_recoveries;
}

bool SqliteDriver::journalToApply(const std::string& file) {
    return sizeOf(file + "-journal") > 0 ||
           (sizeOf(file + "-wal") > 0 && sizeOf(file + "-shm") == 0);
}

// A journal applied at the open may not have been the file's, or may have been cut short: the
// file is checked whole before anything reads or writes it by its keys.
Result SqliteDriver::checkRecovered() {
    boundWork(true);
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &s, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        verdict = text ? text : "";
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    boundWork(false);
    // A file too damaged even to be checked is damaged all the same; a check cut off is not.
    const int kind = rc & 0xFF;
    if (rc != SQLITE_OK &&
        (kind == SQLITE_INTERRUPT || kind == SQLITE_BUSY || kind == SQLITE_NOMEM)) {
        return fail(rc);
    }
    if (rc != SQLITE_OK || verdict != "ok") {
        return failText(
            Result::NotDatabase,
            SUITE_TEXT("Message",
                       "the file is damaged after a journal beside it was applied at its open"));
    }
    rt::log::Info(rt::log::Category::Store,
                  logName() + ": a journal was applied at the open; the file checked whole");
    return Result::Ok;
}

// A name made in the folder survives a power cut only once the folder is synced.
void SqliteDriver::syncFolder(const std::string& file) const {
    std::error_code ec;
    const fs::path folder = fs::absolute(file, ec).parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        rt::log::Info(rt::log::Category::Store,
                      logName() + ": its folder was not synced: " + std::strerror(errno));
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

// What a failed rebuild wrote to the journal stays there, however large, until a checkpoint
// empties it: on a full disk the disk stays full. Cut back as far as the other copies let.
void SqliteDriver::shrinkJournal() {
    if (m_db == nullptr || m_readOnly || sqlite3_get_autocommit(m_db) == 0) {
        return;
    }
    boundWork(false);
    const int rc =
        sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        rt::log::Info(rt::log::Category::Store, logName() +
                                                    "-wal not cut back: " + sqlite3_errmsg(m_db) +
                                                    " (" + std::to_string(rc) + ")");
    }
}

}  // namespace store
