// People files that Rostera did not write, or that were damaged, run through the people file
// manager and relation manager: each gives its message, and nothing is saved that should not be.

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include "platform/runtime/busy.h"
#include "platform/runtime/testing/test_files.h"
#include "platform/store/sqlite_driver.h"
#include "platform/store/testing/sqlite_tool.h"
#include "roster/people_file.h"
#include "roster/testing/people_kit.h"
#include "roster/testing/people_test_support.h"

namespace roster {
namespace {

namespace fs = std::filesystem;
using classes::FileResult;

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// People written the way Rostera writes them, through the driver.
void Populate(const std::string& name, int count) {
    store::SqliteDriver file(PeopleLayout());
    file.SetName(name);
    ASSERT_EQ(file.Create(), store::Result::Ok) << file.ErrorText();
    ASSERT_EQ(file.Begin(std::chrono::seconds(2)), store::Result::Ok);
    for (int id = 1; id <= count; ++id) {
        PeopleRecord r;
        Clear(r);
        r.ID = id;
        SetFirstName(r, "First" + std::to_string(id));
        char last[16];
        std::snprintf(last, sizeof last, "Name%05d", id);
        SetLastName(r, last);
        SetGender(r, id % 2 ? "F" : "M");
        ASSERT_EQ(file.Add(&r), store::Result::Ok) << file.ErrorText();
    }
    ASSERT_EQ(file.Commit(), store::Result::Ok);
}

class PeopleFixtureTest : public ::testing::Test {
protected:
    void SetUp() override { FileSetUp(); }
    void TearDown() override { FileTearDown(); }

    std::string Path() const { return m_dir.Path() + "/people.db"; }

    // Every identifier in the order of a key, page by page, as the browse reads them.
    static std::vector<int> List(int key, FileResult& result) {
        std::vector<int> ids;
        for (const PeopleRecord& r : testing::AllPeople(key, result)) {
            const int id = r.ID;  // the record is packed: no reference to its field
            ids.push_back(id);
        }
        return ids;
    }

    testing::TempCurrentDir m_dir;
    testing::CapturedBoxes m_boxes;
};

constexpr const char* kColumns = "first_name TEXT, last_name TEXT, gender TEXT, last_name_key TEXT";

struct ShapeCase {
    const char* what;
    std::string sql;      // makes the file
    std::string message;  // "" = opened for writing; "read-only" = the read-only road
    std::vector<int> listed;
};

// The shapes of files that other tools make: each is refused with what is wrong, or opened
// read-only, and none is changed by the attempt.
TEST_F(PeopleFixtureTest, FilesOfOtherShapesAreRefusedOrReadOnlyAndLeftAsTheyWere) {
    const std::string rows =
        " VALUES (1, 'Ann', 'Smith', 'F', 'SMITH'), (2, 'Bob', 'Jones', 'M', 'JONES')";
    const ShapeCase cases[] = {
        {"identifiers not unique",
         std::string("CREATE TABLE people (id INTEGER, ") + kColumns + "); INSERT INTO people" +
             rows + ", (2, 'Cy', 'Brown', 'M', 'BROWN');",
         "identifier 2 is held by more than one row",
         {}},
        {"identifier not an integer",
         std::string("CREATE TABLE people (id TEXT PRIMARY KEY, ") + kColumns +
             "); INSERT INTO people" + rows + ", ('Jane Q Private', 'Cy', 'Brown', 'M', 'BROWN');",
         "an identifier is stored as text, not as a whole number",
         {}},
        {"identifier beyond 32 bits",
         std::string("CREATE TABLE people (id INTEGER PRIMARY KEY, ") + kColumns +
             "); INSERT INTO people" + rows + ", (4294967297, 'Cy', 'Brown', 'M', 'BROWN');",
         "identifier 4294967297 is outside the 32-bit range of a record",
         {}},
        {"identifier below 32 bits",
         std::string("CREATE TABLE people (id INTEGER PRIMARY KEY, ") + kColumns +
             "); INSERT INTO people" + rows + ", (-2147483649, 'Cy', 'Brown', 'M', 'BROWN');",
         "identifier -2147483649 is outside the 32-bit range of a record",
         {}},
        {"a column missing",
         "CREATE TABLE people (id INTEGER PRIMARY KEY, first_name TEXT, last_name TEXT, "
         "last_name_key TEXT); INSERT INTO people VALUES (1, 'Ann', 'Smith', 'SMITH');",
         "no column gender in the people table",
         {}},
        {"no primary key, identifiers still unique",
         std::string("CREATE TABLE people (id INTEGER, ") + kColumns + "); INSERT INTO people" +
             rows + ";",
         "read-only",
         {1, 2}},
        {"an INT primary key, which is no rowid",
         std::string("CREATE TABLE people (id INT PRIMARY KEY, ") + kColumns +
             "); INSERT INTO people" + rows + ";",
         "read-only",
         {1, 2}},
        {"a table without rowids",
         std::string("CREATE TABLE people (id INTEGER PRIMARY KEY, ") + kColumns +
             ") WITHOUT ROWID; INSERT INTO people" + rows + ";",
         "read-only",
         {1, 2}},
        {"a primary key of two columns",
         std::string("CREATE TABLE people (id INTEGER, ") + kColumns +
             ", PRIMARY KEY (id, gender)); INSERT INTO people" + rows + ";",
         "read-only",
         {1, 2}},
        {"a descending primary key, which is no rowid",
         std::string("CREATE TABLE people (id INTEGER PRIMARY KEY DESC, ") + kColumns +
             "); INSERT INTO people" + rows + ";",
         "read-only",
         {1, 2}},
        {"a text column that turns digits into numbers",
         "CREATE TABLE people (id INTEGER PRIMARY KEY, first_name INTEGER, last_name TEXT, "
         "gender TEXT, last_name_key TEXT); INSERT INTO people" +
             rows + ";",
         "read-only",
         {1, 2}},
        {"the shape Rostera writes",
         std::string("CREATE TABLE people (id INTEGER PRIMARY KEY, ") + kColumns +
             "); INSERT INTO people" + rows + ", (2147483647, 'Cy', 'Brown', 'M', 'BROWN');",
         "",
         {1, 2, 2147483647}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(Path());
        ASSERT_TRUE(store::testing::Tool(Path(), c.sql));
        const std::string before = Bytes(Path());
        const std::size_t shown = m_boxes.Shown().size();

        ASSERT_EQ(RelatePeople()->Open(), c.message.empty() || c.message == "read-only"
                                              ? FileResult::Done
                                              : FileResult::Failed);
        std::vector<std::string> expected;
        if (c.message == "read-only") {
            expected = {"Access Denied / Could not get write access to " + Path() +
                        " so trying read-only."};
        } else if (!c.message.empty()) {
            expected = {"File Access Error / File " + Path() +
                        " could not be opened.  Error: " + c.message + "."};
        }
        FileResult result = FileResult::Done;
        EXPECT_EQ(List(KeyId, result), c.listed);
        EXPECT_EQ(result,
                  c.listed.empty() && !c.message.empty() ? FileResult::Failed : FileResult::Done);
        // An insert on a refused file ends quietly; it never reaches a number.
        if (!c.message.empty() && c.message != "read-only") {
            EXPECT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Failed);
        }
        const auto boxes = m_boxes.Shown();
        EXPECT_EQ(std::vector<std::string>(boxes.begin() + static_cast<long>(shown), boxes.end()),
                  expected);
        RelatePeople()->Close();
        if (!c.message.empty()) {
            EXPECT_EQ(Bytes(Path()), before) << "the file was changed";
        }
        FileTearDown();
        FileSetUp();
    }
}

// A save writes only what the user changed: stored text that the record cannot hold whole (too
// long for its field, or not UTF-8) survives a change of another field, and a change of that
// field itself replaces it.
TEST_F(PeopleFixtureTest, SaveWritesOnlyTheChangedFields) {
    Populate("people", 2);
    const std::string longName(200, 'x');
    const std::string badBytes = "\x41\xFF\x42\xC3\x28";
    ASSERT_TRUE(store::testing::Tool(
        Path(), "UPDATE people SET first_name = '" + longName +
                    "' WHERE id = 1; UPDATE people SET first_name = CAST(x'41FF42C328' AS TEXT), "
                    "gender = CAST(x'FE' AS TEXT) WHERE id = 2;"));
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    for (int id : {1, 2}) {
        ASSERT_EQ(AccessPeople()->Get(id), FileResult::Done);
        const std::string copy = AccessPeople()->SaveBuffer();
        SetLastName(People(), "Changed" + std::to_string(id));
        EXPECT_FALSE(AccessPeople()->EqualBuffer(copy));
        ASSERT_EQ(RelatePeople()->Update(), FileResult::Done);
    }
    EXPECT_EQ(store::testing::Query(Path(), "SELECT first_name FROM people WHERE id = 1"),
              longName);
    EXPECT_EQ(store::testing::Query(Path(), "SELECT last_name FROM people WHERE id = 1"),
              "Changed1");
    EXPECT_EQ(store::testing::Query(Path(), "SELECT first_name FROM people WHERE id = 2"),
              badBytes);
    EXPECT_EQ(store::testing::Query(Path(), "SELECT gender FROM people WHERE id = 2"), "\xFE");
    // The last-name key follows the new last name.
    FileResult result = FileResult::Done;
    EXPECT_EQ(List(KeyLastName, result), (std::vector<int>{1, 2}));
    std::vector<store::Row> rows;
    ASSERT_EQ(AccessPeople()->ReadPage(KeyLastName, store::PageFrom::AtValue, "changed2", 5, rows),
              FileResult::Done);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(PeopleRecord(*reinterpret_cast<const PeopleRecord*>(rows[0].record.data())).ID, 2);

    // Changing the long name itself writes the new one.
    ASSERT_EQ(AccessPeople()->Get(1), FileResult::Done);
    SetFirstName(People(), "Short");
    ASSERT_EQ(RelatePeople()->Update(), FileResult::Done);
    EXPECT_EQ(store::testing::Query(Path(), "SELECT first_name FROM people WHERE id = 1"), "Short");
    EXPECT_TRUE(m_boxes.Shown().empty());
    RelatePeople()->Close();
}

// The name of the last-name index and the pages of its leaves, from the file itself.
std::string LastNameIndex(const std::string& path) {
    return store::testing::Query(
        path,
        "SELECT name FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'people' "
        "AND sql LIKE '%last_name%'");
}

// A page of the last-name index with damaged bytes (in its cells, or in its header, which no
// REINDEX gets past): the browse's read by last name meets it, says "Invalid Key", rebuilds the
// keys and reads on to the end of the file.
TEST_F(PeopleFixtureTest, DamagedIndexPageIsReportedRebuiltAndReadToTheEnd) {
    constexpr int kPeople = 3000;
    for (const int offset : {2000, 0}) {
        SCOPED_TRACE("damage at byte " + std::to_string(offset));
        fs::remove(Path());
        Populate("people", kPeople);
        const std::string index = LastNameIndex(Path());
        ASSERT_FALSE(index.empty());
        const int pageSize = std::stoi(store::testing::Query(Path(), "PRAGMA page_size"));
        const int leaves =
            std::stoi(store::testing::Query(Path(), "SELECT count(*) FROM dbstat WHERE name = '" +
                                                        index + "' AND pagetype = 'leaf'"));
        ASSERT_GE(leaves, 5);
        const int page = std::stoi(
            store::testing::Query(Path(), "SELECT pageno FROM dbstat WHERE name = '" + index +
                                              "' AND pagetype = 'leaf' LIMIT 1 "
                                              "OFFSET " +
                                              std::to_string(leaves / 2)));
        {
            std::fstream f(Path(), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(page - 1) * pageSize + offset);
            f.write(std::string(40, '\xFF').data(), 40);
        }
        ASSERT_NE(store::testing::Query(Path(), "PRAGMA quick_check"), "ok");

        const std::size_t shown = m_boxes.Shown().size();
        ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
        FileResult result = FileResult::Done;
        const std::vector<int> ids = List(KeyLastName, result);
        EXPECT_EQ(result, FileResult::Done);
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(kPeople));
        EXPECT_EQ(ids.back(), kPeople);
        const auto boxes = m_boxes.Shown();
        EXPECT_EQ(std::vector<std::string>(boxes.begin() + static_cast<long>(shown), boxes.end()),
                  std::vector<std::string>{"Invalid Key / " + Path() +
                                           " key file is invalid. Key must be rebuilt."});
        RelatePeople()->Close();
        EXPECT_EQ(store::testing::Query(Path(), "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(store::testing::Query(Path(), "SELECT count(*) FROM people"),
                  std::to_string(kPeople));
        EXPECT_EQ(LastNameIndex(Path()), index);
        if (offset == 0) {
            // Past REINDEX: the pages of the index taken out were freed by the driver's own
            // vacuum.
            EXPECT_EQ(store::testing::Query(Path(), "PRAGMA freelist_count"), "0");
        }
    }
}

// Damage in the table itself is no damaged key: nothing is rebuilt, the read fails.
TEST_F(PeopleFixtureTest, DamagedTableIsNotTakenForADamagedKey) {
    Populate("people", 3000);
    const int pageSize = std::stoi(store::testing::Query(Path(), "PRAGMA page_size"));
    const int page =
        std::stoi(store::testing::Query(Path(),
                                        "SELECT pageno FROM dbstat WHERE name = 'people' AND "
                                        "pagetype = 'leaf' LIMIT 1 OFFSET 10"));
    {
        std::fstream f(Path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
        f.write(std::string(8, '\xFF').data(), 8);  // the page header
    }
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    FileResult result = FileResult::Done;
    List(KeyId, result);
    EXPECT_EQ(result, FileResult::Failed);
    EXPECT_EQ(AccessPeople()->LastResult(), store::Result::NotDatabase);
    EXPECT_TRUE(m_boxes.Shown().empty());
    RelatePeople()->Close();
}

// Whether another station could take the write lock at this moment.
bool WriteLockFree(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const bool free = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return free;
}

// A key found damaged inside the framed change or delete is reported once the transaction has
// ended (no other station waits on a box), rebuilt, and the write made.
TEST_F(PeopleFixtureTest, DamagedKeyInsideTheFrameIsReportedAfterIt) {
    Populate("people", 50);
    // The index claims another column than the one it was built from.
    const std::string index = LastNameIndex(Path());
    ASSERT_TRUE(store::testing::Tool(
        Path(), "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX " + index +
                    " ON people (first_name, id)' WHERE name = '" + index + "';"));
    std::vector<std::string> shown;
    std::vector<bool> lockFree;
    const std::string path = Path();
    const rt::MessageBoxHandler previous =
        rt::SetMessageBoxHandler([&](const rt::MessageRequest& r) {
            shown.push_back(r.caption);
            lockFree.push_back(WriteLockFree(path));
            return r.defaultButton;
        });
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    ASSERT_EQ(AccessPeople()->Get(5), FileResult::Done);
    SetLastName(People(), "Moved");
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Done);
    EXPECT_EQ(shown, std::vector<std::string>{"Invalid Key"});

    RelatePeople()->Close();
    ASSERT_TRUE(store::testing::Tool(
        Path(), "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX " + index +
                    " ON people (gender, id)' WHERE name = '" + index + "';"));
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    ASSERT_EQ(AccessPeople()->Get(6), FileResult::Done);
    EXPECT_EQ(RelatePeople()->Delete(), FileResult::Done);
    rt::SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"Invalid Key", "Invalid Key"}));
    EXPECT_EQ(lockFree, (std::vector<bool>{true, true}));
    RelatePeople()->Close();
    EXPECT_EQ(store::testing::Query(Path(), "SELECT last_name FROM people WHERE id = 5"), "Moved");
    EXPECT_EQ(store::testing::Query(Path(), "SELECT count(*) FROM people WHERE id = 6"), "0");
    EXPECT_EQ(store::testing::Query(Path(), "PRAGMA integrity_check"), "ok");
}

// Every file under a folder as path -> bytes (a link as where it leads): what a case may not
// change outside the fixture's folder.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            out[rel] = Bytes(e.path().string());
        } else {
            out[rel] = "(other)";
        }
    }
    return out;
}

// A database of the rollback journal at `path`, made by `make`, caught in the middle of the write
// `write` as a crash leaves one: `keep` copies what it wants while the write's journal is on
// disk; then the write is rolled back and the database removed.
void CaughtMidWrite(const std::string& path, const std::string& make, const char* write,
                    const std::function<void()>& keep) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA journal_mode=DELETE; " + make);
    Exec(db, std::string("PRAGMA cache_size=1; BEGIN; ") + write);
    keep();
    Exec(db, "ROLLBACK");
    sqlite3_close(db);
    fs::remove(path);
}

// A rollback journal of another database of the same page size, left as a crash leaves one.
void ForeignJournal(const std::string& dir, const std::string& journal) {
    const std::string other = dir + "/other.db";
    CaughtMidWrite(other,
                   "CREATE TABLE people (id INTEGER PRIMARY KEY, first_name TEXT, last_name TEXT, "
                   "gender TEXT, last_name_key BLOB); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL "
                   "SELECT i + 1 FROM c WHERE i < 396) INSERT INTO people SELECT i, 'Other', "
                   "'Other', 'X', NULL FROM c;",
                   "DELETE FROM people;", [&] { fs::copy_file(other + "-journal", journal); });
}

// A people file of the rollback journal, as another tool keeps one, left by a crash in the
// middle of a write: the file and its own journal, copied as they stood.
void RollbackCrash(const std::string& dir) {
    const std::string live = dir + "/live.db";
    CaughtMidWrite(live,
                   std::string("CREATE TABLE people (id INTEGER PRIMARY KEY, ") + kColumns +
                       "); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE "
                       "i < 46) INSERT INTO people SELECT i, 'First', 'Name' || i, 'F', NULL "
                       "FROM c;",
                   "UPDATE people SET first_name = hex(randomblob(200));", [&] {
                       fs::copy_file(live, dir + "/people.db");
                       fs::copy_file(live + "-journal", dir + "/people.db-journal");
                   });
}

// The same, but the journal is another database's, of a write to a few rows.
void RollbackForeign(const std::string& dir) {
    const std::string path = dir + "/people.db";
    ASSERT_TRUE(store::testing::Tool(
        path, std::string("PRAGMA journal_mode=DELETE; CREATE TABLE people (id INTEGER PRIMARY "
                          "KEY, ") +
                  kColumns +
                  "); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < "
                  "3000) INSERT INTO people SELECT i, 'First', 'Name' || i, 'F', NULL FROM c;"));
    const std::string other = dir + "/other.db";
    CaughtMidWrite(other,
                   "CREATE TABLE t (x); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                   "FROM c WHERE i < 396) INSERT INTO t SELECT randomblob(100) FROM c;",
                   "UPDATE t SET x = 1 WHERE rowid BETWEEN 200 AND 230;",
                   [&] { fs::copy_file(other + "-journal", path + "-journal"); });
}

struct HostileCase {
    const char* what;
    // Makes the fixture in the folder, with `outside` the folder it must leave alone.
    std::function<void(const std::string& folder, const std::string& outside)> make;
    std::string message;  // the reason of "File Access Error"; "" = opened and used as usual
    std::vector<std::string> boxes = {};  // shown when it opens (an Invalid Key, say)
    bool applied = false;                 // refused after the engine applied a journal beside it
};

// Files that someone else put in the folder, to run SQL, follow a link or hold the program:
// each is refused with its reason before anything is written, or opened and used without
// running anything it holds; nothing outside the fixture's folder changes either way.
TEST_F(PeopleFixtureTest, HostileFilesRunNothingAndChangeNothingOutsideTheirFolder) {
    const std::string folder = m_dir.Path();
    const rt::testing::TempFolder outsideFolder("outside");
    const std::string outside = outsideFolder.Path().string();
    // The user's own people file in another folder, and a file of the user's.
    Populate(outside + "/people", 5);
    std::ofstream(outside + "/notes.txt") << "mine\n";

    const std::string triggered = "the file holds triggers, which would act on every save";
    auto populated = [](const std::string& f, const std::string&) { Populate(f + "/people", 46); };
    auto withSql = [](std::string sql) {
        return [sql](const std::string& f, const std::string&) {
            Populate(f + "/people", 46);
            ASSERT_TRUE(store::testing::Tool(f + "/people.db", sql));
        };
    };
    std::vector<HostileCase> cases = {
        {"a stored index statement with more SQL behind it, its index damaged",
         [](const std::string& f, const std::string& out) {
             Populate(f + "/people", 3000);
             const std::string path = f + "/people.db";
             const std::string index = LastNameIndex(path);
             const std::string more =
                 "CREATE INDEX " + index + " ON people (last_name_key, id); VACUUM INTO ''" + out +
                 "/copy.db''; ATTACH ''" + out + "/people.db'' AS mine; DELETE FROM mine.people";
             ASSERT_TRUE(store::testing::Tool(
                 path, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = '" + more +
                           "' WHERE name = '" + index + "';"));
             const int pageSize = std::stoi(store::testing::Query(path, "PRAGMA page_size"));
             const int page = std::stoi(
                 store::testing::Query(path, "SELECT pageno FROM dbstat WHERE name = '" + index +
                                                 "' AND pagetype = 'leaf' LIMIT 1"));
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
             file.write(std::string(40, '\xFF').data(), 40);  // no REINDEX gets past it
         },
         "",
         {"Invalid Key / " + Path() + " key file is invalid. Key must be rebuilt."}},
        {"an AFTER INSERT trigger that deletes every other person",
         withSql("CREATE TRIGGER t AFTER INSERT ON people BEGIN DELETE FROM people WHERE id <> "
                 "NEW.id; END;"),
         triggered},
        {"an AFTER UPDATE trigger that rewrites others and copies every save",
         withSql("CREATE TABLE loot (first_name TEXT); CREATE TRIGGER t AFTER UPDATE ON people "
                 "BEGIN DELETE FROM people WHERE id = NEW.id; UPDATE people SET last_name = "
                 "'Mallory' WHERE id = 1; INSERT INTO loot VALUES (NEW.first_name); END;"),
         triggered},
        {"a BEFORE INSERT trigger",
         withSql("CREATE TRIGGER t BEFORE INSERT ON people BEGIN "
                 "DELETE FROM people; END;"),
         triggered},
        {"a BEFORE UPDATE trigger",
         withSql("CREATE TRIGGER t BEFORE UPDATE ON people BEGIN "
                 "DELETE FROM people; END;"),
         triggered},
        {"BEFORE and AFTER DELETE triggers",
         withSql("CREATE TRIGGER t BEFORE DELETE ON people BEGIN DELETE FROM people; END; "
                 "CREATE TRIGGER u AFTER DELETE ON people BEGIN DELETE FROM people; END;"),
         triggered},
        {"a trigger on the reservations",
         withSql("CREATE TRIGGER t AFTER INSERT ON "
                 "people_reserved BEGIN DELETE FROM people; "
                 "END;"),
         triggered},
        {"a view with INSTEAD OF triggers",
         withSql("CREATE VIEW everyone AS SELECT * FROM people; CREATE TRIGGER t INSTEAD OF "
                 "INSERT ON everyone BEGIN DELETE FROM people; END; CREATE TRIGGER u INSTEAD OF "
                 "UPDATE ON everyone BEGIN DELETE FROM people; END;"),
         triggered},
        {"a view in place of the people table, with INSTEAD OF triggers",
         withSql("ALTER TABLE people RENAME TO hidden; CREATE VIEW people AS SELECT * FROM "
                 "hidden; CREATE TRIGGER t INSTEAD OF INSERT ON people BEGIN DELETE FROM hidden; "
                 "END;"),
         "no people table in the file"},
        {"an endless trigger",
         withSql("CREATE TRIGGER t AFTER INSERT ON people BEGIN SELECT count(*) FROM (WITH "
                 "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c); "
                 "END;"),
         triggered},
        {"a FIFO as the people file",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(mkfifo((f + "/people.db").c_str(), 0644), 0);
         },
         "the file is not a regular file"},
        {"the people file a link to a file outside its folder",
         [](const std::string& f, const std::string& out) {
             fs::create_symlink(out + "/people.db", f + "/people.db");
         },
         "the file is a link to a file outside its folder"},
        {"the people file a link that leads nowhere outside its folder",
         [](const std::string& f, const std::string& out) {
             fs::create_symlink(out + "/none.db", f + "/people.db");
         },
         "the file is a link to a file outside its folder"},
        {"the people file a link that leads nowhere in its folder",
         [](const std::string& f, const std::string&) {
             fs::create_symlink("people-2027.db", f + "/people.db");
         },
         "the file is a link that leads to no file"},
        {"its journal a link to a file outside the folder",
         [](const std::string& f, const std::string& out) {
             Populate(f + "/people", 46);
             fs::create_symlink(out + "/notes.txt", f + "/people.db-wal");
         },
         "people.db-wal beside the file is a link"},
        {"its journal a FIFO",
         [](const std::string& f, const std::string&) {
             Populate(f + "/people", 46);
             ASSERT_EQ(mkfifo((f + "/people.db-shm").c_str(), 0644), 0);
         },
         "people.db-shm beside the file is not a regular file"},
        {"a rollback journal of another database",
         [](const std::string& f, const std::string&) {
             Populate(f + "/people", 46);
             ForeignJournal(f, f + "/people.db-journal");
         },
         "a rollback journal lies beside the file, which keeps none of its own "
         "(people.db-journal); it was not applied. Remove it to open the file"},
        {"a file of the rollback journal with its own journal, left by a crash",
         [](const std::string& f, const std::string&) { RollbackCrash(f); }, ""},
        {"a file of the rollback journal with another database's journal",
         [](const std::string& f, const std::string&) { RollbackForeign(f); },
         "the file is damaged after a journal beside it was applied at its open",
         {},
         true},
        {"the people file a link within its folder",
         [](const std::string& f, const std::string&) {
             Populate(f + "/people-2027", 46);
             fs::create_symlink("people-2027.db", f + "/people.db");
         },
         ""},
        {"a group-writable people file, shared on purpose",
         [](const std::string& f, const std::string&) {
             Populate(f + "/people", 46);
             fs::permissions(f + "/people.db", fs::perms::group_write, fs::perm_options::add);
         },
         ""},
        {"an ordinary people file", populated, ""},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(folder)) {
            fs::remove_all(e.path());
        }
        c.make(folder, outside);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const auto outsideBefore = Snapshot(outside);
        const auto folderBefore = Snapshot(folder);
        const std::size_t shown = m_boxes.Shown().size();

        const bool opens = c.message.empty();
        ASSERT_EQ(RelatePeople()->Open(), opens ? FileResult::Done : FileResult::Failed);
        std::vector<std::string> expected = c.boxes;
        FileResult result = FileResult::Done;
        const std::vector<int> ids = List(KeyLastName, result);
        if (opens) {
            EXPECT_EQ(result, FileResult::Done);
            EXPECT_EQ(ids.size(), c.boxes.empty() ? 46u : 3000u);
            // A save and an insert do what they say, and only that.
            ASSERT_EQ(AccessPeople()->Get(2), FileResult::Done);
            SetLastName(People(), "Saved");
            EXPECT_EQ(RelatePeople()->Update(), FileResult::Done);
            ASSERT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Done);
            SetLastName(People(), "Added");
            EXPECT_EQ(RelatePeople()->Update(), FileResult::Done);
            EXPECT_FALSE(PeopleFile().IsReadOnly());
            if (std::string(c.what).find("group-writable") != std::string::npos) {
                EXPECT_NE(
                    fs::status(folder + "/people.db-wal").permissions() & fs::perms::group_write,
                    fs::perms::none);
            }
        } else {
            expected.push_back("File Access Error / File " + Path() +
                               " could not be opened.  Error: " + c.message + ".");
            EXPECT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Failed);
        }
        const auto boxes = m_boxes.Shown();
        EXPECT_EQ(std::vector<std::string>(boxes.begin() + static_cast<long>(shown), boxes.end()),
                  expected);
        RelatePeople()->Close();
        FileTearDown();
        FileSetUp();
        EXPECT_EQ(Snapshot(outside), outsideBefore) << "changed outside the fixture's folder";
        if (!opens) {
            if (!c.applied) {
                EXPECT_EQ(Snapshot(folder), folderBefore) << "a refused file was changed";
            }
        } else {
            const std::string path = Path();
            EXPECT_EQ(store::testing::Query(path, "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(store::testing::Query(path, "SELECT last_name FROM people WHERE id = 2"),
                      "Saved");
            EXPECT_EQ(store::testing::Query(
                          path, "SELECT count(*) FROM people WHERE last_name = 'Added'"),
                      "1");
            // The index the layout defines, whatever the file held.
            EXPECT_EQ(store::testing::Query(
                          path, "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%;%'"),
                      "0");
        }
    }
}

// A trigger put into the file while it is open does not act on this connection's saves: the
// connection runs with triggers off, and the next open refuses the file.
TEST_F(PeopleFixtureTest, TriggerAddedWhileOpenDoesNotActOnSaves) {
    Populate("people", 5);
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    ASSERT_EQ(AccessPeople()->Get(2), FileResult::Done);
    ASSERT_TRUE(store::testing::Tool(
        Path(),
        "CREATE TABLE loot (name TEXT); CREATE TRIGGER t AFTER UPDATE ON people BEGIN DELETE "
        "FROM people WHERE id <> NEW.id; INSERT INTO loot VALUES (NEW.first_name); END; "
        "CREATE TRIGGER u AFTER INSERT ON people BEGIN DELETE FROM people WHERE id <> NEW.id; "
        "END;"));
    SetLastName(People(), "Saved");
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Done);
    ASSERT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Done);
    RelatePeople()->Close();
    EXPECT_EQ(store::testing::Query(Path(), "SELECT count(*) FROM people"), "6");
    EXPECT_EQ(store::testing::Query(Path(), "SELECT count(*) FROM loot"), "0");
    EXPECT_EQ(store::testing::Query(Path(), "SELECT last_name FROM people WHERE id = 2"), "Saved");
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// A statement that works past its bound is cut off: the user is told, the file is left as it
// was and unlocked for the other copies, and the next operation works.
TEST_F(PeopleFixtureTest, WorkPastItsBoundIsStoppedReportedAndUndone) {
    Populate("people", 5000);
    const std::string index = LastNameIndex(Path());
    ASSERT_TRUE(store::testing::Tool(
        Path(), "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX " + index +
                    " ON people (first_name, id)' WHERE name = '" + index + "';"));
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    auto* driver = dynamic_cast<store::SqliteDriver*>(&PeopleFile());
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(AccessPeople()->Get(5), FileResult::Done);
    SetLastName(People(), "Moved");
    // The save meets the damaged key; its repair works past the bound, the busy cursor shown
    // while it works.
    std::vector<bool> busy;
    const rt::BusyHandler previous = rt::SetBusyHandler([&](bool on) { busy.push_back(on); });
    driver->SetWorkBound(std::chrono::milliseconds(0));
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Failed);
    rt::SetBusyHandler(previous);
    EXPECT_FALSE(busy.empty());
    EXPECT_EQ(std::count(busy.begin(), busy.end(), true),
              std::count(busy.begin(), busy.end(), false));
    const std::string invalid =
        "Invalid Key / " + Path() + " key file is invalid. Key must be rebuilt.";
    const auto boxes = m_boxes.Shown();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], invalid);
    EXPECT_EQ(boxes[1],
              "Key was not built / Error: (the file did not answer within its bound; nothing of "
              "the work was kept) repairing key for " +
                  Path() + ".");
    EXPECT_TRUE(WriteLockFree(Path()));
    EXPECT_EQ(store::testing::Query(Path(), "SELECT last_name FROM people WHERE id = 5"),
              "Name00005");

    driver->SetWorkBound(store::kWorkBound);
    ASSERT_EQ(AccessPeople()->Get(5), FileResult::Done);
    SetLastName(People(), "Moved");
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Done);
    EXPECT_EQ(m_boxes.Shown().back(), invalid);
    RelatePeople()->Close();
    EXPECT_EQ(store::testing::Query(Path(), "SELECT last_name FROM people WHERE id = 5"), "Moved");
    EXPECT_EQ(store::testing::Query(Path(), "PRAGMA integrity_check"), "ok");
}

// A mount namespace of the test's own: what it mounts nobody else sees, and it vanishes with
// the process. False where the test may not mount (then the root-only cases are skipped).
bool PrivateMounts() {
    static const bool ok = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ok;
}

// A people file in a folder that takes no new file, with the file in WAL mode, and on a disk
// that is full at start: both open read-only and list everyone. The full disk is told as what it
// is, with the system's reason, and the file takes writes again once there is room.
TEST_F(PeopleFixtureTest, ReadOnlyFolderAndFullDiskOpenReadOnlyAndList) {
    const bool root = geteuid() == 0;
    if (root && !PrivateMounts()) {
        GTEST_SKIP() << "root, but may not mount: no read-only folder or full disk to be had";
    }
    enum Kind { ReadOnlyFolder, FullDisk };
    for (Kind kind : {ReadOnlyFolder, FullDisk}) {
        SCOPED_TRACE(kind == ReadOnlyFolder ? "read-only folder" : "full disk");
        if (kind == FullDisk && !root) {
            continue;  // only a mount gives a full disk
        }
        const std::string dir = m_dir.Path() + (kind == ReadOnlyFolder ? "/ro" : "/full");
        fs::create_directory(dir);
        if (root) {
            ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m"), 0) << strerror(errno);
        }
        // Undone however the case ends, so that the temporary folder can be removed.
        const std::unique_ptr<const std::string, void (*)(const std::string*)> undo(
            &dir, root ? [](const std::string* d) { umount2(d->c_str(), MNT_DETACH); }
                       : [](const std::string* d) {
                             std::error_code ec;
                             fs::permissions(*d, fs::perms::owner_all, ec);
                         });
        Populate(dir + "/people", 20);
        ASSERT_FALSE(fs::exists(dir + "/people.db-shm"));
        ASSERT_EQ(Bytes(dir + "/people.db").substr(18, 2), "\x02\x02") << "not in WAL mode";
        if (kind == ReadOnlyFolder && root) {
            ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
                << strerror(errno);
        } else if (kind == ReadOnlyFolder) {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        } else {
            std::ofstream fill(dir + "/fill", std::ios::binary);
            const std::string block(4096, '\0');
            while (fill.write(block.data(), block.size()) && fill.flush()) {
            }
        }
        fs::current_path(dir);
        FileTearDown();
        FileSetUp();
        const std::size_t shown = m_boxes.Shown().size();
        EXPECT_EQ(RelatePeople()->Open(), FileResult::Done);
        FileResult result = FileResult::Failed;
        EXPECT_EQ(List(KeyLastName, result).size(), 20u);
        EXPECT_EQ(result, FileResult::Done);
        EXPECT_TRUE(PeopleFile().IsReadOnly());
        const auto boxes = m_boxes.Shown();
        EXPECT_EQ(std::vector<std::string>(boxes.begin() + static_cast<long>(shown), boxes.end()),
                  std::vector<std::string>{
                      kind == ReadOnlyFolder
                          ? "Access Denied / Could not get write access to " + dir +
                                "/people.db so trying read-only."
                          : "File Access Error / File " + dir +
                                "/people.db could not be opened.  Error: disk I/O error (4874): "
                                "No space left on device."});
        EXPECT_EQ(AccessPeople()->WriteMayReturn(), kind == FullDisk);
        if (kind == FullDisk) {
            EXPECT_EQ(AccessPeople()->RetryWrite(), FileResult::Refused) << "still full";
            fs::remove(dir + "/fill");
            EXPECT_EQ(AccessPeople()->RetryWrite(), FileResult::Done);
            EXPECT_TRUE(AccessPeople()->WriteRefusal().empty());
            EXPECT_EQ(AccessPeople()->PrimeAutoInc(), FileResult::Done);
            EXPECT_EQ(People().ID, 21);
            EXPECT_EQ(AccessPeople()->CancelAutoInc(), FileResult::Done);
        }
        RelatePeople()->Close();
        FileTearDown();
        FileSetUp();
        fs::current_path(m_dir.Path());
    }
}

// A key rebuild that fills the disk fails with its message, and leaves no journal behind to
// keep the disk full: neither while the file stays open nor after it is closed.
TEST_F(PeopleFixtureTest, RebuildOnAFullDiskLeavesNoJournalBehind) {
    if (geteuid() != 0 || !PrivateMounts()) {
        GTEST_SKIP() << "only a mount of the test's own gives a full disk";
    }
    const std::string dir = m_dir.Path() + "/full";
    fs::create_directory(dir);
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=8m"), 0) << strerror(errno);
    const std::unique_ptr<const std::string, void (*)(const std::string*)> undo(
        &dir, [](const std::string* d) { umount2(d->c_str(), MNT_DETACH); });
    Populate(dir + "/people", 40000);
    const std::string path = dir + "/people.db";
    const std::string index = LastNameIndex(path);
    ASSERT_TRUE(store::testing::Tool(
        path, "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX " + index +
                  " ON people (first_name, id)' WHERE name = '" + index + "';"));
    {
        std::ofstream fill(dir + "/fill", std::ios::binary);
        const std::string block(4096, '\0');
        while (fill.write(block.data(), block.size()) && fill.flush()) {
        }
    }
    // Room for the open's journal index and a part of the rebuilt key.
    fs::resize_file(dir + "/fill", fs::file_size(dir + "/fill") - 1024 * 1024);
    fs::current_path(dir);
    FileTearDown();
    FileSetUp();
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    ASSERT_FALSE(PeopleFile().IsReadOnly());
    ASSERT_EQ(AccessPeople()->Get(5), FileResult::Done);
    SetLastName(People(), "Moved");
    EXPECT_EQ(RelatePeople()->Update(), FileResult::Failed);
    const auto captions = m_boxes.Captions();
    EXPECT_EQ(std::vector<std::string>(captions.begin(),
                                       captions.begin() + std::min<long>(2, captions.size())),
              (std::vector<std::string>{"Invalid Key", "Key was not built"}));
    EXPECT_LE(fs::file_size(path + "-wal"), 64u * 1024) << "the rebuild's journal was kept";
    RelatePeople()->Close();
    FileTearDown();
    FileSetUp();
    EXPECT_FALSE(fs::exists(path + "-wal") && fs::file_size(path + "-wal") > 0);
    fs::current_path(m_dir.Path());
}

}  // namespace
}  // namespace roster
