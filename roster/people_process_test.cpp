// The people file shared by several processes: the worker program is the other station.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "roster/people_file.h"
#include "roster/people_test_support.h"

extern char** environ;

namespace roster {
namespace {

using classes::FileResult;

// One worker process, its stdin and stdout on pipes.
class Worker {
public:
    explicit Worker(std::vector<std::string> args) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), PEOPLE_WORKER);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, PEOPLE_WORKER, &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        m_stdout = fdopen(out[0], "r");
    }
    ~Worker() {
        CloseInput();
        if (m_pid > 0) {
            Wait();
        }
        if (m_stdout != nullptr) {
            fclose(m_stdout);
        }
    }
    bool Started() const { return m_pid > 0 && m_stdout != nullptr; }
    // The next line the worker says; empty at its end.
    std::string Line() {
        char buf[256];
        if (m_stdout == nullptr || fgets(buf, sizeof buf, m_stdout) == nullptr) {
            return {};
        }
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') {
            s.pop_back();
        }
        return s;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (std::string l = Line(); !l.empty(); l = Line()) {
            out.push_back(l);
        }
        return out;
    }
    void CloseInput() {
        if (m_stdin >= 0) {
            close(m_stdin);
            m_stdin = -1;
        }
    }
    void Kill() { kill(m_pid, SIGKILL); }
    int Wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    FILE* m_stdout = nullptr;
};

// "key value" lines summed by key.
std::map<std::string, long> Sums(const std::vector<std::string>& lines) {
    std::map<std::string, long> sums;
    for (const std::string& l : lines) {
        const auto space = l.find(' ');
        if (space != std::string::npos) {
            sums[l.substr(0, space)] += std::atol(l.c_str() + space + 1);
        }
    }
    return sums;
}

class PeopleProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileSetUp();
        ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    }
    void TearDown() override {
        RelatePeople()->Close();
        FileTearDown();
    }
    std::int32_t InsertPerson(std::string_view first, std::string_view last) {
        EXPECT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Done);
        SetFirstName(People(), first);
        SetLastName(People(), last);
        EXPECT_EQ(RelatePeople()->Insert(), FileResult::Done);
        return People().ID;
    }
    std::vector<PeopleRecord> All() {
        std::vector<PeopleRecord> out;
        std::vector<store::Row> rows;
        EXPECT_EQ(AccessPeople()->ReadPage(KeyId, store::PageFrom::First, "", 100000, rows),
                  FileResult::Done);
        for (const auto& row : rows) {
            PeopleRecord r;
            std::memcpy(&r, row.record.data(), sizeof r);
            out.push_back(r);
        }
        return out;
    }

    testing::TempCurrentDir m_dir;
    testing::CapturedBoxes m_boxes;
};

TEST_F(PeopleProcessTest, EightProcessesOfFourThreadsNumberDistinctly) {
    constexpr int kProcesses = 8;
    constexpr int kThreads = 4;
    constexpr int kEach = 20;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int p = 0; p < kProcesses; ++p) {
        workers.push_back(std::make_unique<Worker>(
            std::vector<std::string>{"insert", std::to_string(kThreads), std::to_string(kEach)}));
        ASSERT_TRUE(workers.back()->Started());
    }
    std::set<int> ids;
    long retries = 0;
    for (auto& w : workers) {
        const auto lines = w->Lines();
        for (const std::string& l : lines) {
            if (l.rfind("id ", 0) == 0) {
                EXPECT_TRUE(ids.insert(std::atoi(l.c_str() + 3)).second) << "given twice: " << l;
            }
        }
        retries += Sums(lines)["retries"];
        EXPECT_EQ(WEXITSTATUS(w->Wait()), 0);
    }
    constexpr int kTotal = kProcesses * kThreads * kEach;
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kTotal));
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), kTotal);  // no number lost, none skipped
    const auto all = All();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kTotal));
    for (const PeopleRecord& r : all) {
        EXPECT_EQ(FirstName(r).substr(0, 1), "P") << r.ID;  // every reserved record was completed
    }
    EXPECT_GT(retries, 0) << "32 stations numbering at once meet each other's numbers";
}

TEST_F(PeopleProcessTest, ConcurrentChangesLoseNoUpdate) {
    for (int i = 0; i < 3; ++i) {
        InsertPerson("0", "Same" + std::to_string(i));
    }
    constexpr int kProcesses = 4;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int p = 0; p < kProcesses; ++p) {
        workers.push_back(
            std::make_unique<Worker>(std::vector<std::string>{"update", "3", "40", "1", "2", "3"}));
        ASSERT_TRUE(workers.back()->Started());
    }
    long landed = 0;
    long changed = 0;
    long failed = 0;
    for (auto& w : workers) {
        auto sums = Sums(w->Lines());
        landed += sums["landed"];
        changed += sums["changed"];
        failed += sums["failed"];
        w->Wait();
    }
    long total = 0;
    for (const PeopleRecord& r : All()) {
        total += std::atol(FirstName(r).c_str());
    }
    // Every change that landed counted once; every other one was told it was overtaken.
    EXPECT_EQ(total, landed);
    EXPECT_EQ(landed + changed + failed, kProcesses * 3 * 40);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(landed, 0);
}

TEST_F(PeopleProcessTest, ChangeByAnotherProcessAfterReadIsDetected) {
    const std::int32_t id = InsertPerson("Ann", "Original");
    ASSERT_EQ(AccessPeople()->Get(id), FileResult::Done);  // the browse re-reads and watches
    Worker other({"change", std::to_string(id), "Theirs"});
    EXPECT_EQ(other.Line(), "done");
    SetFirstName(People(), "Mine");
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Changed);
    EXPECT_EQ(m_boxes.Captions(), std::vector<std::string>{"Record Was Not Updated"});
    EXPECT_EQ(LastName(People()), "Theirs");  // the other station's values are shown
    EXPECT_EQ(FirstName(People()), "Ann");
}

TEST_F(PeopleProcessTest, LockHeldLongerThanTheWaitEndsInTransactionCancelled) {
    const std::int32_t id = InsertPerson("Ann", "Before");
    ASSERT_EQ(AccessPeople()->Get(id), FileResult::Done);
    Worker holder({"hold"});
    ASSERT_EQ(holder.Line(), "held");
    SetLastName(People(), "After");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Cancelled);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(6));
    const auto shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "Transaction cancelled / Error: (database is locked (5)) attempting to frame "
              "the transaction on " +
                  m_dir.Path() + "/people.db.");
    holder.CloseInput();
    holder.Wait();
    ASSERT_EQ(AccessPeople()->Get(id), FileResult::Done);
    EXPECT_EQ(LastName(People()), "Before");  // nothing half-written
}

TEST_F(PeopleProcessTest, ProcessKilledMidWriteLeavesEveryCompletedWrite) {
    RelatePeople()->Close();  // the worker writes alone
    std::set<int> committed;
    {
        Worker crash({"crash"});
        ASSERT_TRUE(crash.Started());
        while (committed.size() < 300) {
            const std::string l = crash.Line();
            ASSERT_EQ(l.rfind("committed ", 0), 0u) << l;
            committed.insert(std::atoi(l.c_str() + 10));
        }
        crash.Kill();
        for (const std::string& l : crash.Lines()) {
            committed.insert(std::atoi(l.c_str() + 10));
        }
        crash.Wait();
    }
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    EXPECT_TRUE(m_boxes.Shown().empty());
    int blanks = 0;
    std::set<int> present;
    for (const PeopleRecord& r : All()) {
        present.insert(std::int32_t{r.ID});  // a copy: records in a vector are unaligned
        if (FirstName(r).empty()) {
            ++blanks;  // the number reserved by the insert under way
            continue;
        }
        EXPECT_EQ(FirstName(r), "F" + std::to_string(r.ID));
        EXPECT_EQ(LastName(r), "L" + std::to_string(r.ID));
        EXPECT_EQ(Gender(r), "c");
    }
    EXPECT_LE(blanks, 1);
    for (int id : committed) {
        EXPECT_TRUE(present.count(id)) << id;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("people.db", &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(db);
}

}  // namespace
}  // namespace roster
