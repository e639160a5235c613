// The people file shared by users with rights of their own: each station is the worker program
// run as one of the users scripts/setup.sh makes (an owner and a colleague in the group
// suiteoffice, a visitor outside it). Runs as root, which starts the stations as those users.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/testing/test_process.h"
#include "roster/testing/people_test_support.h"

namespace roster {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The worker as `user`, in `folder`, with the umask a desktop session usually has.
class Station : public rt::testing::TestProcess {
public:
    Station(const std::string& user, std::vector<std::string> args, const std::string& folder)
        : TestProcess(kSetpriv, arguments(user, std::move(args)), folder) {}
    // The lines up to and with `last` (or to the end).
    std::vector<std::string> Until(const std::string& last) {
        std::vector<std::string> out;
        for (std::string l = Line(); !l.empty(); l = Line()) {
            out.push_back(l);
            if (l == last) {
                break;
            }
        }
        return out;
    }

private:
    static std::vector<std::string> arguments(const std::string& user,
                                              std::vector<std::string> args) {
        std::vector<std::string> all = {"--reuid=" + user,
                                        "--regid=" + user,
                                        "--init-groups",
                                        "/bin/sh",
                                        "-c",
                                        "umask 022; exec \"$0\" \"$@\"",
                                        PEOPLE_WORKER};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

// One insert as the program starts on the folder: "ok" or "failed", then the boxes' captions.
std::string Start(const std::string& user, const std::string& folder) {
    Station s(user, {"start"}, folder);
    EXPECT_TRUE(s.Send(folder));
    s.CloseInput();
    return s.Line();
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        out.insert(e.path().filename().string());
    }
    return out;
}

std::string OwnerOf(const std::string& path, gid_t* group = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    if (group != nullptr) {
        *group = st.st_gid;
    }
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw ? pw->pw_name : std::to_string(st.st_uid);
}

class PeopleUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "starts stations as other users: runs as root";
        }
        for (const char* user : {"suiteowner", "suitepeer", "suitevisitor"}) {
            if (::getpwnam(user) == nullptr) {
                GTEST_FAIL() << "no user " << user << ": run scripts/setup.sh";
            }
        }
        const group* office = ::getgrnam("suiteoffice");
        ASSERT_NE(office, nullptr) << "no group suiteoffice: run scripts/setup.sh";
        m_office = office->gr_gid;
        // Every user may pass through to the shared folder.
        ::chmod(m_dir.Path().c_str(), 0755);
    }
    // A folder of the given mode and group under the test's own.
    std::string Folder(const std::string& name, mode_t mode, gid_t group) {
        const std::string path = m_dir.Path() + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(::chown(path.c_str(), 0, group), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    testing::TempCurrentDir m_dir;
    gid_t m_office = 0;
};

// The owner's file (644) in a folder everyone may write (777): a visitor reads it, with the
// owner away and with the owner working, and leaves nothing that stops the owner's writes.
TEST_F(PeopleUsersTest, AReaderWhoMayNotWriteLeavesNothingBehind) {
    const std::string shared = Folder("shared", 0777, 0);
    ASSERT_EQ(Start("suiteowner", shared), "ok");
    const std::string file = shared + "/people.db";
    ASSERT_EQ(OwnerOf(file), "suiteowner");
    ASSERT_EQ(Names(shared), std::set<std::string>{"people.db"});

    {
        Station visitor("suitevisitor", {"visit"}, shared);
        const auto said = visitor.Until("open");
        EXPECT_NE(std::find(said.begin(), said.end(), "rows 1"), said.end()) << said.at(0);
        EXPECT_EQ(said.front().rfind("box Access Denied|", 0), 0u) << said.front();
        EXPECT_EQ(Names(shared), std::set<std::string>{"people.db"}) << "nothing made to read";
        ASSERT_TRUE(visitor.Send("look"));
        EXPECT_EQ(visitor.Until("rows 1"), (std::vector<std::string>{"changed no", "rows 1"}));
        // The owner works meanwhile, and the visitor stays; its list follows the owner's work.
        EXPECT_EQ(Start("suiteowner", shared), "ok");
        ASSERT_TRUE(visitor.Send("look"));
        EXPECT_EQ(visitor.Until("rows 2"), (std::vector<std::string>{"changed yes", "rows 2"}));
        Station owner("suiteowner", {"visit"}, shared);
        ASSERT_EQ(owner.Until("open").back(), "open");
        EXPECT_EQ(Start("suiteowner", shared), "ok");
        ASSERT_TRUE(visitor.Send("look"));
        EXPECT_EQ(visitor.Until("rows 3"), (std::vector<std::string>{"changed yes", "rows 3"}));
        for (const char* suffix : {"-wal", "-shm"}) {
            EXPECT_EQ(OwnerOf(file + suffix), "suiteowner") << suffix;
        }
        owner.CloseInput();
        EXPECT_EQ(owner.Line(), "closed");
        visitor.CloseInput();
        EXPECT_EQ(visitor.Line(), "closed");
    }
    // The owner left first, so its journal stays until its next open ends: still its own.
    for (const char* suffix : {"-wal", "-shm"}) {
        EXPECT_NE(OwnerOf(file + suffix), "suitevisitor") << suffix;
    }
    EXPECT_EQ(Start("suiteowner", shared), "ok") << "no box, the insert lands";
    EXPECT_EQ(Names(shared), std::set<std::string>{"people.db"});

    // With the owner's copy open, the visitor reads through its journal, the owner's last
    // insert too, and still makes nothing of its own.
    Station owner("suiteowner", {"visit"}, shared);
    ASSERT_EQ(owner.Until("open").back(), "open");
    EXPECT_EQ(Start("suiteowner", shared), "ok");
    {
        Station visitor("suitevisitor", {"visit"}, shared);
        const auto said = visitor.Until("open");
        EXPECT_NE(std::find(said.begin(), said.end(), "rows 5"), said.end());
        for (const char* suffix : {"-wal", "-shm"}) {
            EXPECT_EQ(OwnerOf(file + suffix), "suiteowner") << suffix;
        }
        visitor.CloseInput();
        EXPECT_EQ(visitor.Line(), "closed");
    }
    EXPECT_EQ(Start("suiteowner", shared), "ok");
    owner.CloseInput();
    EXPECT_EQ(owner.Line(), "closed");
    EXPECT_EQ(Names(shared), std::set<std::string>{"people.db"});
}

// What an earlier reader left (its journal and index, readable to all, writable to it alone):
// the owner is told which file is in the way and whose it is, and still reads the list.
TEST_F(PeopleUsersTest, AnOwnerIsToldOfAJournalItMayNotWrite) {
    const std::string shared = Folder("shared", 0777, 0);
    ASSERT_EQ(Start("suiteowner", shared), "ok");
    const std::string file = shared + "/people.db";
    // As an earlier build of Rostera read it, as the visitor: a plain read-only open of the engine.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const passwd* pw = ::getpwnam("suitevisitor");
        sqlite3* db = nullptr;
        const bool read =
            pw != nullptr && ::setgid(pw->pw_gid) == 0 && ::setuid(pw->pw_uid) == 0 &&
            sqlite3_open_v2(("file:" + file + "?mode=ro").c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT count(*) FROM people", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        ::_exit(read ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(OwnerOf(file + "-wal"), "suitevisitor") << "the fault as an earlier build left it";

    Station owner("suiteowner", {"visit"}, shared);
    const auto said = owner.Until("open");
    ASSERT_FALSE(said.empty());
    const std::string& box = said.front();
    EXPECT_EQ(box.rfind("box Access Denied|", 0), 0u) << box;
    EXPECT_NE(box.find(file + "-"), std::string::npos) << box;
    EXPECT_NE(box.find("suitevisitor"), std::string::npos) << box;
    EXPECT_NE(std::find(said.begin(), said.end(), "rows 1"), said.end()) << box;
    owner.CloseInput();
    EXPECT_EQ(owner.Line(), "closed");
    // Once the files are removed, as the message says, the owner writes again.
    fs::remove(file + "-wal");
    fs::remove(file + "-shm");
    EXPECT_EQ(Start("suiteowner", shared), "ok");
}

// The office: one file (664) of the group, in the group's folder (770, no inherited group).
// Whichever of two colleagues opens it first, the other can still write while it is open.
TEST_F(PeopleUsersTest, AGroupWritesOneFileWhoeverOpensItFirst) {
    const std::string office = Folder("office", 0770, m_office);
    ASSERT_EQ(Start("suiteowner", office), "ok");
    const std::string file = office + "/people.db";
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), m_office), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    for (const auto& [first, second] :
         {std::pair{"suiteowner", "suitepeer"}, std::pair{"suitepeer", "suiteowner"}}) {
        SCOPED_TRACE(std::string(first) + " first");
        Station holder(first, {"visit"}, office);
        const auto said = holder.Until("open");
        ASSERT_EQ(said.back(), "open");
        EXPECT_EQ(said.size(), 2u) << "no box: " << said.front();
        for (const char* suffix : {"-wal", "-shm"}) {
            gid_t group = 0;
            EXPECT_EQ(OwnerOf(file + suffix, &group), first) << suffix;
            EXPECT_EQ(group, m_office) << suffix;
        }
        EXPECT_EQ(Start(second, office), "ok");
        holder.CloseInput();
        EXPECT_EQ(holder.Line(), "closed");
    }
}

}  // namespace
}  // namespace roster
