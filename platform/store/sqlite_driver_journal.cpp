// The journal and its index beside the file, and the users they belong to: a reader who may not
// write the file leaves neither behind, a writer is told of one it may not write, and a
// writer's takes the file's group.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/runtime/log.h"
#include "platform/runtime/translation.h"
#include "platform/store/reason.h"
#include "platform/store/sqlite_driver.h"

namespace store {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJournal[] = {"-wal", "-shm"};

std::string userName(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "number " + std::to_string(uid);
}

}  // namespace

// A reader who may not write the file: its own journal and index would refuse every write of
// the file's owner. It reads through the ones there (a writer has the file open), or the file
// alone, immutable, while there are none; one made by the open itself, in the moment the
// writer closed, is removed again at once.
Result SqliteDriver::openReader() {
    struct stat st {};
    const bool there = ::stat((m_path + kJournal[0]).c_str(), &st) == 0 &&
                       ::stat((m_path + kJournal[1]).c_str(), &st) == 0;
    if (there) {
        const Result r = connect(Access::ReadOnly, false);
        if (r == Result::Ok && !madeJournal()) {
            return r;
        }
        if (r == Result::Ok) {
            Close();
            removeOwnJournal();
        } else if (r == Result::Busy || !cannotWrite(m_errorCode)) {
            return r;
        }
    }
    return connect(Access::ReadOnly, true);
}

// Before a writer opens: a journal or index it may not write (made by a reader, or by a user
// of another group) would let it open and then refuse every write.
Result SqliteDriver::checkJournalWritable() {
    for (const char* suffix : kJournal) {
        const std::string name = m_path + suffix;
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && ::access(name.c_str(), W_OK) != 0) {
            std::error_code ec;
            const fs::path full = fs::absolute(name, ec);
            return failText(
                Result::ForeignJournal,
                Reason(SUITE_TEXT("Message",
                                  "the file %1 belongs to the user %2 and may not be written by "
                                  "this user; it can be removed once no copy has the file open"),
                       {ec ? name : full.lexically_normal().string(), userName(st.st_uid)}));
        }
    }
    return Result::Ok;
}

// A journal this writer made carries the maker's group unless the folder hands down its own;
// SQLite gives it the file's mode, so with the file's group every user who may write the file
// may write its journal too.
void SqliteDriver::shareJournal() {
    struct stat file {};
    if (::stat(m_openPath.c_str(), &file) != 0) {
        return;
    }
    for (const char* suffix : kJournal) {
        const std::string name = m_openPath + suffix;
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
            st.st_gid != file.st_gid &&
            ::chown(name.c_str(), static_cast<uid_t>(-1), file.st_gid) != 0) {
            rt::log::Info(rt::log::Category::Store,
                          logName() + suffix + " keeps its group: " + std::strerror(errno));
        }
    }
}

bool SqliteDriver::madeJournal() const {
    for (const char* suffix : kJournal) {
        struct stat st {};
        if (::stat((m_path + suffix).c_str(), &st) == 0 && st.st_uid == ::geteuid()) {
            return true;
        }
    }
    return false;
}

void SqliteDriver::removeOwnJournal() {
    for (const char* suffix : kJournal) {
        const std::string name = m_path + suffix;
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
            ::unlink(name.c_str()) != 0 && errno != ENOENT) {
            rt::log::Info(rt::log::Category::Store,
                          logName() + suffix + " not removed: " + std::strerror(errno));
        }
    }
}

// What a writer coming or going changes: the file's time and size, and its journal there.
std::string SqliteDriver::journalStamp() const {
    std::string stamp;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) == 0) {
        stamp = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
                std::to_string(st.st_size);
    }
    for (const char* suffix : kJournal) {
        stamp += ::stat((m_path + suffix).c_str(), &st) == 0 ? "+" : "-";
    }
    return stamp;
}

}  // namespace store
