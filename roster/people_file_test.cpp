/*
 * Runs the people file against real SQLite databases, each test in a directory of its own: first
 * use, stored text, name order, rebuilding files with older keys, access plans, reserved
 * identifiers and threads. Tests open and close through RelatePeople, read and write through
 * AccessPeople with People() as the buffer, and inspect or prepare the file through separate
 * SQLite connections. The managers have to be set up on the thread before any of this, which the
 * fixture does; the thread test does it by hand.
 */
#include "roster/people_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/runtime/progress.h"
#include "platform/store/sqlite_driver.h"
#include "platform/store/testing/sqlite_tool.h"

#include "roster/testing/people_kit.h"
#include "roster/testing/people_test_support.h"

namespace roster {
namespace {

using classes::FileResult;

class PeopleFileTest : public ::testing::Test {
protected:
    void SetUp() override { FileSetUp(); }
    void TearDown() override { FileTearDown(); }

    // Members are built before SetUp and destroyed after TearDown, so the managers come and go
    // while the directory and the box capture still exist.
    testing::TempCurrentDir m_dir;
    testing::CapturedBoxes m_boxes;
};

TEST_F(PeopleFileTest, DeferredInitialisationComesBeforeTheFirstUseOfAnyKind) {
    PeopleFileManager& access = *AccessPeople();
    // FileSetUp only binds the buffer, name and file; the keys and the leave to create wait for
    // the first DeclareUse.
    EXPECT_FALSE(access.Initialised());
    EXPECT_EQ(access.Name(), "people");
    // A read is the first use here: the keys and settings are in place before the open.
    EXPECT_EQ(access.Get(1), FileResult::NotFound);
    EXPECT_TRUE(access.Initialised());
    EXPECT_EQ(access.KeyDescription(KeyId), "PEO:KeyId");
    EXPECT_EQ(access.KeyDescription(KeyLastName), "PEO:KeyLastName");
    // The bare "people" seen before the read has become the full path with its extension.
    EXPECT_EQ(access.Name(), m_dir.Path() + "/people.db");
    EXPECT_TRUE(std::filesystem::exists("people.db"));
    // A record that is not found is a plain result, not an error to show the person.
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(PeopleFileTest, EmptyFileListsNothingAndFirstPersonIsOne) {
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    std::vector<store::Row> rows;
    ASSERT_EQ(AccessPeople()->ReadPage(KeyLastName, store::PageFrom::First, "", 30, rows),
              FileResult::Done);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(testing::InsertPerson("Ann", "Smith", "F"), 1);
    EXPECT_EQ(testing::InsertPerson("Bob", "smith", "M"), 2);  // a shared last name is no duplicate
    EXPECT_EQ(testing::InsertPerson("Cy", "SMITH", "M"), 3);
    // The three names share one key, so a start at "sMiTh" lands before all of them. Compared byte
    // by byte, "Smith" and "SMITH" would sort before it, and only "smith" would be listed.
    ASSERT_EQ(AccessPeople()->ReadPage(KeyLastName, store::PageFrom::AtValue, "sMiTh", 30, rows),
              FileResult::Done);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_TRUE(m_boxes.Shown().empty());
    RelatePeople()->Close();
}

// Names are stored and read back exactly, within the field's bytes.
TEST_F(PeopleFileTest, AnyNameRoundTripsWithinItsBytes) {
    // Fifteen characters of two bytes each make 30 bytes, which exactly fill a name field.
    const std::string e15 = [] {
        std::string s;
        for (int i = 0; i < 15; ++i) s += "é";
        return s;
    }();
    struct Case {
        std::string typed;
        std::string kept;
    };
    // The cut goes by whole characters. "a" and fifteen é are 31 bytes; the 30th byte would be the
    // first half of the last é, so the whole character goes and 29 bytes stay: the "a" and 28
    // bytes of é.
    const Case cases[] = {
        {"O'Brien", "O'Brien"},
        {"Robert'); DROP TABLE people;--", "Robert'); DROP TABLE people;--"},
        {"100% \"quoted\" %File %Key", "100% \"quoted\" %File %Key"},
        {"tab\there\nnew\x01line", "tab\there\nnew\x01line"},
        {"Ärger Ωμέγα", "Ärger Ωμέγα"},
        {"日本語の名前", "日本語の名前"},
        {"🙂 emoji", "🙂 emoji"},
        {e15 + "é", e15},                      // 32 bytes: the last character does not fit
        {"a" + e15, "a" + e15.substr(0, 28)},  // never half a character
        {"  leading kept", "  leading kept"},
    };
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    // Identifiers are given from 1 in the order of the cases, so the query after the loop, for id
    // 2, reads back the second case.
    for (const Case& c : cases) {
        const std::int32_t id = testing::InsertPerson(c.typed, c.typed, "\xC3\xA9");
        // Emptied so that what is checked comes from the file, not from what the insert left in
        // the buffer.
        Clear(People());
        ASSERT_EQ(AccessPeople()->Get(id), FileResult::Done);
        EXPECT_EQ(FirstName(People()), c.kept) << c.typed;
        EXPECT_EQ(LastName(People()), c.kept) << c.typed;
        EXPECT_EQ(Gender(People()), "");  // a two-byte character never fits one byte
    }
    RelatePeople()->Close();

    // And ordinary tools read the same text from plain columns.
    EXPECT_EQ(store::testing::Query("people.db", "SELECT last_name FROM people WHERE id = 2"),
              cases[1].kept);
}

TEST_F(PeopleFileTest, LastNameOrderIgnoresCase) {
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    // Inserted out of order, so that a list by identifier would fail. The three spellings of ärger
    // differ in case alone and share a key; their identifiers 1, 3 and 5 then decide, which gives
    // ärger, Ärger, ÄRGER.
    for (const char* name : {"ärger", "Baker", "Ärger", "arger", "ÄRGER", "Zed"}) {
        testing::InsertPerson("x", name, "");
    }
    std::vector<store::Row> rows;
    ASSERT_EQ(AccessPeople()->ReadPage(KeyLastName, store::PageFrom::First, "", 30, rows),
              FileResult::Done);
    std::vector<std::string> order;
    for (const auto& row : rows) {
        PeopleRecord r;
        // A row carries the record's bytes, so they are copied into a record before its fields are
        // read.
        std::memcpy(&r, row.record.data(), sizeof r);
        order.push_back(LastName(r));
    }
    // Alphabetical: ä is an a, and only after the same letters without an accent.
    EXPECT_EQ(order,
              (std::vector<std::string>{"arger", "ärger", "Ärger", "ÄRGER", "Baker", "Zed"}));
    RelatePeople()->Close();
}

// A people file as the roster wrote it before its last-name key was a sort key: the same
// table, the key the upper case of the last name as text.
TEST_F(PeopleFileTest, FileOfUpperCaseKeysIsRebuiltOnceAndListsTheSamePeople) {
    struct Old {
        int id;
        const char* first;
        const char* last;
        const char* gender;
        const char* key;
    };
    // In byte order these old keys put the accented names last: 7, 5, 8, 6, then 1, 2, 3, 4. The
    // list expected after the rebuild differs from that, so a file still read by its old keys
    // would fail.
    const Old people[] = {
        {1, "Ana", "Álvarez", "F", "ÁLVAREZ"}, {2, "Lars", "Öberg", "M", "ÖBERG"},
        {3, "Hans", "Ørsted", "M", "ØRSTED"},  {4, "Jan", "Łukasz", "M", "ŁUKASZ"},
        {5, "Eva", "Straße", "F", "STRAßE"},   {6, "Tom", "Zimmer", "M", "ZIMMER"},
        {7, "Ola", "olsen", "F", "OLSEN"},     {8, "Ali", "Yıldız", "M", "YıLDıZ"},
    };
    {
        // Written on a plain connection that is closed again before the managers open the file, so
        // that their open is the one to find the old keys.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open("people.db", &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE people (id INTEGER PRIMARY KEY, first_name TEXT,"
                         " last_name TEXT, gender TEXT, last_name_key TEXT);"
                         "CREATE INDEX people_by_last_name_key ON people (last_name_key, id);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO people VALUES (?1, ?2, ?3, ?4, ?5)", -1, &s,
                                     nullptr),
                  SQLITE_OK);
        for (const Old& p : people) {
            sqlite3_bind_int(s, 1, p.id);
            // SQLITE_STATIC makes SQLite keep the pointer without copying; the texts are string
            // literals, which outlive the statement.
            sqlite3_bind_text(s, 2, p.first, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 3, p.last, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 4, p.gender, -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 5, p.key, -1, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
            // Needed before the statement can be bound and run again for the next person.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    auto read = [](int key) {
        std::vector<store::Row> rows;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // gives one.
        EXPECT_EQ(AccessPeople()->ReadPage(key, store::PageFrom::First, "", 30, rows),
                  FileResult::Done);
        std::vector<std::string> out;
        for (const auto& row : rows) {
            PeopleRecord r;
            std::memcpy(&r, row.record.data(), sizeof r);
            out.push_back(std::to_string(r.ID) + " " + FirstName(r) + " " + LastName(r) + " " +
                          Gender(r));
        }
        return out;
    };
    std::vector<std::string> byId;
    for (const Old& p : people) {
        byId.push_back(std::to_string(p.id) + " " + p.first + " " + p.last + " " + p.gender);
    }
    // Ł sorts as an L and both Ö and Ø as an O, so the second letters decide among Öberg, olsen
    // and Ørsted: b, l, r. Identifiers then run 1, 4, 2, 7, 3, 5, 8, 6.
    const std::vector<std::string> byLastName{
        "1 Ana Álvarez F", "4 Jan Łukasz M", "2 Lars Öberg M", "7 Ola olsen F",
        "3 Hans Ørsted M", "5 Eva Straße F", "8 Ali Yıldız M", "6 Tom Zimmer M"};

    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    EXPECT_TRUE(AccessPeople()->File()->RebuiltAtOpen());
    EXPECT_EQ(read(KeyId), byId);
    EXPECT_EQ(read(KeyLastName), byLastName);
    EXPECT_TRUE(m_boxes.Shown().empty()) << "a file of the older keys is not damaged";
    RelatePeople()->Close();

    // The second open must find the new keys in the file itself: it rebuilds nothing and lists the
    // same order.
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    EXPECT_FALSE(AccessPeople()->File()->RebuiltAtOpen()) << "once";
    EXPECT_EQ(AccessPeople()->File()->CollationName(), "root");
    EXPECT_EQ(read(KeyId), byId);
    EXPECT_EQ(read(KeyLastName), byLastName);
    RelatePeople()->Close();
}

// An earlier file of `count` people, keyed by the upper case of the last name as text.
void MakeEarlierFile(int count) {
    // The journal mode is set before BEGIN, as SQLite does not switch to WAL inside a transaction.
    // LIMIT ends the recursion, so a count of 3 gives Ölz1, Ölz2 and Ölz3. A failure here leaves
    // only this helper; the calling test goes on.
    ASSERT_TRUE(store::testing::Tool(
        "people.db",
        "PRAGMA journal_mode=WAL; BEGIN;"
        "CREATE TABLE people (id INTEGER PRIMARY KEY, first_name TEXT,"
        " last_name TEXT, gender TEXT, last_name_key TEXT);"
        "CREATE INDEX people_by_last_name_key ON people (last_name_key, id);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT " +
            std::to_string(count) +
            ") INSERT INTO people SELECT i, 'Ann', 'Ölz' || i, 'F', 'ÖLZ' || i FROM n; COMMIT;"));
}

// What the file holds apart from its rows' order: its objects, and the types of its keys.
std::string Schema() {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2("people.db", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The query gives two rows, and the callback ends each with a semicolon. An earlier file
        // reads "people people_by_last_name_key;text;", while a rebuilt one has "blob;" for its
        // key type. A people table without rows gives a null, taken as empty text.
        sqlite3_exec(
            db,
            "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema ORDER BY name)"
            " UNION ALL SELECT group_concat(t, ' ') FROM (SELECT DISTINCT typeof(last_name_key)"
            " AS t FROM people)",
            [](void* to, int, char** values, char**) {
                *static_cast<std::string*>(to) += std::string(values[0] ? values[0] : "") + ";";
                // Any other value would make sqlite3_exec stop before the second row.
                return 0;
            },
            &out, nullptr);
    }
    // Also after a failed open, since SQLite may still have given a handle to release; closing a
    // null one does nothing.
    sqlite3_close(db);
    return out;
}

// The rebuild of an earlier file reports its progress, with the file's name, to its end; when
// the person stops it, the open fails as stopped and the file is as it was, to be done by the
// next open.
TEST_F(PeopleFileTest, TheRebuildOfAnEarlierFileShowsItsProgressAndAStopLeavesTheFileAsItWas) {
    MakeEarlierFile(20000);
    const std::string before = Schema();
    ASSERT_NE(before.find("text;"), std::string::npos) << before;
    std::vector<std::shared_ptr<rt::Progress>> shown;
    bool stop = true;
    // The handler refers to `stop` and `shown`, which are locals of this test, so the previous
    // handler is put back at the end.
    const rt::ProgressHandler previous =
        rt::SetProgressHandler([&](std::shared_ptr<rt::Progress> p) {
            // Set while `p` still points to the progress: the move in the next line empties it. A
            // stop is thus asked for as soon as the progress is announced.
            p->stop = stop;
            shown.push_back(std::move(p));
        });

    EXPECT_EQ(RelatePeople()->Open(), FileResult::Failed);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0]->text.find(m_dir.Path() + "/people.db"), std::string::npos)
        << shown[0]->text;
    // Done means the work has ended, whether finished or stopped; only the completed run below is
    // also held to 1000 permille.
    EXPECT_TRUE(shown[0]->done);
    ASSERT_FALSE(m_boxes.Shown().empty());
    EXPECT_NE(m_boxes.Shown().back().find("stopped; the file is as it was"), std::string::npos)
        << m_boxes.Shown().back();
    RelatePeople()->Close();
    // Torn down before the file is compared, then set up again below, so that the next open starts
    // with new managers. The fixture's TearDown pairs with that second FileSetUp.
    FileTearDown();
    EXPECT_EQ(Schema(), before);

    FileSetUp();
    stop = false;
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    EXPECT_TRUE(AccessPeople()->File()->RebuiltAtOpen());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1]->done);
    EXPECT_EQ(shown[1]->permille, 1000);
    RelatePeople()->Close();
    EXPECT_NE(Schema(), before);
    EXPECT_NE(Schema().find("blob;"), std::string::npos) << Schema();
    rt::SetProgressHandler(previous);
}

// Read-only, an earlier file is not listed by its upper-case keys, which put every accented
// name after Z: the open says that one open with write rights puts the names in order.
TEST_F(PeopleFileTest, AReadOnlyEarlierFileIsRefusedUntilOneOpenWithWriteRights) {
    MakeEarlierFile(3);
    const std::string before = Schema();
    // The next lines open the driver directly, past the managers, so the keys and options have to
    // be declared first.
    ASSERT_EQ(AccessPeople()->DeclareUse(classes::Use::Initialise), FileResult::Done);
    EXPECT_EQ(PeopleFile().Open(store::Access::ReadOnly), store::Result::Error);
    EXPECT_EQ(PeopleFile().ErrorText(),
              "its names are in the order of an earlier version; one open with write rights "
              "puts them in order");
    EXPECT_FALSE(PeopleFile().IsOpen());
    EXPECT_EQ(Schema(), before);

    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    EXPECT_TRUE(AccessPeople()->File()->RebuiltAtOpen());
    RelatePeople()->Close();
    // The same read-only open that was refused above succeeds, because the open with write rights
    // has stored the new keys.
    EXPECT_EQ(PeopleFile().Open(store::Access::ReadOnly), store::Result::Ok);
    PeopleFile().Close();
}

TEST_F(PeopleFileTest, OrderedReadsOfThePeopleFileWalkTheirIndex) {
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    // The cast throws if the file is not on the SQLite driver. The helper returns how many reads
    // seek by key and identifier together; a change to the driver's set of such reads changes the
    // 2.
    EXPECT_EQ(store::testing::ExpectOrderedReadsWalkTheirIndex(
                  "people.db", dynamic_cast<store::SqliteDriver&>(PeopleFile()).OrderedReadSql(),
                  "people", "last_name_key", "people_by_last_name_key"),
              2);
    RelatePeople()->Close();
}

TEST_F(PeopleFileTest, CancelledInsertLeavesNoBlankRecord) {
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    testing::InsertPerson("a", "b", "c");
    // Takes the next identifier, 2 after the person just added, as an insert form would; the
    // cancel must give it up so that one row is left.
    ASSERT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Done);
    EXPECT_EQ(People().ID, 2);
    ASSERT_EQ(AccessPeople()->CancelAutoInc(), FileResult::Done);
    std::vector<store::Row> rows;
    ASSERT_EQ(AccessPeople()->ReadPage(KeyId, store::PageFrom::First, "", 30, rows),
              FileResult::Done);
    EXPECT_EQ(rows.size(), 1u);
    RelatePeople()->Close();
}

// Each thread has its own buffer, managers and references; teardown clears them.
TEST(PeopleThreads, EachThreadHasItsOwnManagers) {
    // The current directory belongs to the whole process, so the threads' separate connections all
    // open the same people.db.
    testing::TempCurrentDir dir;
    FileSetUp();
    PeopleRelationManager* mine = RelatePeople();
    PeopleRecord* myBuffer = &People();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(AccessPeople(), nullptr);
    EXPECT_EQ(mine->Me(), AccessPeople());
    std::vector<std::thread> threads;
    // One slot for each thread, sized beforehand and read only after the joins, so no lock is
    // needed.
    std::vector<std::int32_t> ids(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // The references are thread_local, so they start out null here although the main
            // thread has set its own.
            EXPECT_EQ(RelatePeople(), nullptr);
            FileSetUp();
            EXPECT_NE(RelatePeople(), mine);
            EXPECT_NE(&People(), myBuffer);
            EXPECT_EQ(RelatePeople()->Open(), FileResult::Done);
            // No thread cancels what it takes, so the four must end up with four different
            // identifiers.
            EXPECT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Done);
            ids[static_cast<std::size_t>(t)] = People().ID;
            RelatePeople()->Close();
            FileTearDown();
            EXPECT_EQ(RelatePeople(), nullptr);
            EXPECT_EQ(AccessPeople(), nullptr);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Which thread gets which identifier depends on timing, so only the set is compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4}));
    // The threads' teardowns cleared their own references and left this one.
    EXPECT_EQ(RelatePeople(), mine);
    FileTearDown();
    EXPECT_EQ(RelatePeople(), nullptr);
    EXPECT_EQ(AccessPeople(), nullptr);
}

}  // namespace
}  // namespace roster
