// The people file shared by several processes: the worker program is the other station.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/testing/test_process.h"
#include "roster/people_file.h"
#include "roster/testing/people_kit.h"
#include "roster/testing/people_test_support.h"

namespace roster {
namespace {

using classes::FileResult;

// One worker process, its stdin and stdout on pipes.
class Worker : public rt::testing::TestProcess {
public:
    explicit Worker(std::vector<std::string> args, const std::string& folder = {})
        : TestProcess(PEOPLE_WORKER, std::move(args), folder) {}
    void Send(const std::string& line) { EXPECT_TRUE(TestProcess::Send(line)); }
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
    static std::vector<PeopleRecord> All() { return testing::AllPeople(); }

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
    // Each number is read inside the write that takes it: 32 stations numbering at once never
    // meet on one.
    EXPECT_EQ(retries, 0);
}

TEST_F(PeopleProcessTest, ConcurrentChangesLoseNoUpdate) {
    for (int i = 0; i < 3; ++i) {
        testing::InsertPerson("0", "Same" + std::to_string(i));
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
    const std::int32_t id = testing::InsertPerson("Ann", "Original");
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
    const std::int32_t id = testing::InsertPerson("Ann", "Before");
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
    EXPECT_TRUE(rt::testing::AroundDriverText(
        shown[0], "Transaction cancelled / Error: (",
        ") attempting to frame the transaction on " + m_dir.Path() + "/people.db."))
        << shown[0];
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

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The file removed, or replaced by another, while this copy has it open: the write lands in
// neither file and says so once; the next action works on the file under the name, as a new
// start would.
TEST_F(PeopleProcessTest, FileRemovedOrReplacedTakesNoWrite) {
    namespace fs = std::filesystem;
    struct Case {
        bool replace;
        bool insert;  // else a change
    };
    for (const Case c :
         {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.replace ? "replaced, " : "removed, ") +
                     (c.insert ? "insert" : "change"));
        const std::int32_t ann = testing::InsertPerson("Ann", "Before");
        ASSERT_EQ(AccessPeople()->Get(ann), FileResult::Done);  // the form's read
        if (c.replace) {
            fs::create_directory("other");
            Worker maker({"insert", "1", "2"}, m_dir.Path() + "/other");
            maker.Lines();
            ASSERT_EQ(WEXITSTATUS(maker.Wait()), 0);
            fs::rename("other/people.db", "people.db");
        } else {
            fs::remove("people.db");
        }
        const std::string why =
            c.replace ? "the file was replaced by another file" : "the file was removed";

        if (c.insert) {
            EXPECT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Failed);
        } else {
            SetLastName(People(), "Changed");
            EXPECT_EQ(RelatePeople()->Update(), FileResult::Refused);
        }
        const auto shown = m_boxes.Shown();
        ASSERT_EQ(shown.size(), 1u) << "said once";
        if (c.insert) {
            EXPECT_EQ(shown[0],
                      "Record Insert Error / An error was experienced during the "
                      "creation of a record.\nFile: " +
                          m_dir.Path() + "/people.db\nError: " + why + ".");
        } else {
            EXPECT_EQ(shown[0], "Record was not updated / An error (" + why +
                                    ") was experienced when making changes to the " + m_dir.Path() +
                                    "/people.db file.");
        }

        // What another copy finds under the name: the other file as it was made, or nothing.
        Worker reader({"list"});
        const auto listed = reader.Lines();
        EXPECT_EQ(listed, c.replace ? (std::vector<std::string>{"id 1 T0-0", "id 2 T0-1"})
                                    : std::vector<std::string>{});
        reader.Wait();

        const std::int32_t bob = testing::InsertPerson("Bob", "After");
        EXPECT_EQ(bob, c.replace ? 3 : 1);
        EXPECT_EQ(All().size(), c.replace ? 3u : 1u);
        EXPECT_EQ(m_boxes.Shown().size(), 1u);

        RelatePeople()->Close();
        FileTearDown();
        fs::remove_all("other");
        for (const char* f : {"people.db", "people.db-wal", "people.db-shm"}) {
            fs::remove(f);
        }
        m_boxes.Clear();
        FileSetUp();
        ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    }
}

// Copies started at the same moment on an empty folder: each finds the file whole, opens it
// for writing and inserts, with no message about the file. Repeated often enough to meet a race of
// one run in a hundred (a file built in place failed here in about one round of 30). Each round
// makes a file, so the rounds cost the disk's syncs.
TEST_F(PeopleProcessTest, CopiesStartingTogetherOnAnEmptyFolderAllOpenIt) {
    RelatePeople()->Close();
    namespace fs = std::filesystem;
    struct Case {
        int copies;
        int rounds;
    };
    for (const Case c : {Case{2, 200}, Case{8, 30}}) {
        SCOPED_TRACE(std::to_string(c.copies) + " copies");
        std::vector<std::unique_ptr<Worker>> copies;
        for (int i = 0; i < c.copies; ++i) {
            copies.push_back(std::make_unique<Worker>(std::vector<std::string>{"start"}));
            ASSERT_TRUE(copies.back()->Started());
        }
        int failures = 0;
        for (int round = 0; round < c.rounds && failures < 5; ++round) {
            const std::string folder =
                m_dir.Path() + "/start" + std::to_string(c.copies) + "-" + std::to_string(round);
            fs::create_directory(folder);
            for (auto& copy : copies) {
                copy->Send(folder);
            }
            for (auto& copy : copies) {
                // Eight copies numbering at once may each take a number another took first,
                // three times in a row: the question that then comes is auto-numbering's own.
                std::string said = copy->Line();
                for (std::string::size_type at;
                     (at = said.find(" Auto Increment Error")) != std::string::npos;) {
                    said.erase(at, std::string(" Auto Increment Error").size());
                }
                if (said != "ok") {
                    ++failures;
                    ADD_FAILURE() << "round " << round << ": " << said;
                }
            }
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2((folder + "/people.db").c_str(), &db, SQLITE_OPEN_READONLY,
                                      nullptr),
                      SQLITE_OK);
            sqlite3_stmt* s = nullptr;
            ASSERT_EQ(
                sqlite3_prepare_v2(db, "SELECT count(*), max(id) FROM people", -1, &s, nullptr),
                SQLITE_OK);
            ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
            const int count = sqlite3_column_int(s, 0);
            const int maxId = sqlite3_column_int(s, 1);
            sqlite3_finalize(s);
            // Whose person is missing, and what the file holds instead.
            std::string held;
            std::set<std::string> names;
            ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, last_name FROM people ORDER BY id", -1, &s,
                                         nullptr),
                      SQLITE_OK);
            while (sqlite3_step(s) == SQLITE_ROW) {
                const auto* last = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                names.insert(last ? last : "");
                held += " " + std::to_string(sqlite3_column_int(s, 0)) + ":" + (last ? last : "");
            }
            sqlite3_finalize(s);
            std::string missing;
            for (std::size_t i = 0; i < copies.size(); ++i) {
                if (names.count("Copy" + std::to_string(copies[i]->Pid())) == 0) {
                    missing += " copy " + std::to_string(i) + " (pid " +
                               std::to_string(copies[i]->Pid()) + ")";
                }
            }
            const std::string what =
                "round " + std::to_string(round) + "; missing:" + missing + "; held:" + held;
            EXPECT_EQ(count, c.copies) << what;
            EXPECT_EQ(maxId, c.copies) << what;
            sqlite3_close(db);
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(name.rfind("people.db", 0) == 0 &&
                            name.find(".new-") == std::string::npos)
                    << "left behind: " << name;
            }
        }
        for (auto& copy : copies) {
            copy->CloseInput();
            EXPECT_EQ(WEXITSTATUS(copy->Wait()), 0);
        }
    }
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
}

// Another program holds the file's lock while this copy inserts, changes and starts: every
// wait ends within its bound, says why, and once the lock is gone the next action works.
TEST_F(PeopleProcessTest, LockHeldByAnotherProgramIsWaitedForWithinABound) {
    constexpr auto kBound = std::chrono::milliseconds(3500);  // the 2 s wait, on a busy machine
    const std::int32_t ann = testing::InsertPerson("Ann", "Before");
    {
        Worker holder({"hold"});
        ASSERT_EQ(holder.Line(), "held");
        m_boxes.Answer(rt::ButtonNo);  // not again
        auto start = Clock::now();
        EXPECT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Failed);
        EXPECT_LT(Since(start), kBound);
        EXPECT_GE(Since(start), std::chrono::milliseconds(1900));
        ASSERT_EQ(AccessPeople()->Get(ann), FileResult::Done);
        SetLastName(People(), "Changed");
        start = Clock::now();
        EXPECT_EQ(RelatePeople()->Update(), FileResult::Cancelled);
        EXPECT_LT(Since(start), kBound);
        const auto captions = m_boxes.Captions();
        EXPECT_EQ(captions,
                  (std::vector<std::string>{"Auto Increment Error", "Transaction cancelled"}));
        const std::string shown = m_boxes.Shown()[0];
        const std::size_t error = shown.find("\nError: ");
        ASSERT_NE(error, std::string::npos) << shown;
        EXPECT_TRUE(
            rt::testing::AroundDriverText(shown.substr(error), "\nError: ", ".\nTry Again?"))
            << "the driver's text of the lock it could not get: " << shown;
        holder.CloseInput();
        holder.Wait();
    }
    // Released: the same managers insert and change at once.
    EXPECT_EQ(testing::InsertPerson("Bob", "Released"), ann + 1);
    ASSERT_EQ(AccessPeople()->Get(ann), FileResult::Done);
    SetLastName(People(), "Changed");
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Done);

    // A start while a lock keeps even readers out: each attempt is bounded and the program
    // comes up; the first insert after the release works without a restart.
    RelatePeople()->Close();
    FileTearDown();
    m_boxes.Clear();
    {
        Worker holder({"hold", "exclusive"});
        ASSERT_EQ(holder.Line(), "held");
        FileSetUp();
        const auto start = Clock::now();
        EXPECT_EQ(RelatePeople()->Open(), FileResult::Failed);
        // Three attempts: the first short, then the recovering one and the read-only one.
        EXPECT_LT(Since(start), 3 * kBound);
        EXPECT_EQ(m_boxes.Captions(),
                  (std::vector<std::string>{"Access Denied", "File Access Error"}));
        holder.CloseInput();
        holder.Wait();
    }
    EXPECT_EQ(testing::InsertPerson("Cy", "AfterStart"), ann + 2);
    EXPECT_EQ(All().size(), 3u);
    EXPECT_EQ(m_boxes.Shown().size(), 2u);
}

}  // namespace
}  // namespace roster
