// People files that Rostera did not write, or that were damaged, run through the people file
// manager and relation manager: each gives its message, and nothing is saved that should not be.

#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "roster/people_file.h"
#include "roster/people_test_support.h"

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

// Runs SQL on the file as another tool would.
void Tool(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    Exec(db, sql);
    sqlite3_close(db);
}

// The first column of the first row of a query, as text.
std::string Query(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(s, 0));
        out.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// People written the way Rostera writes them, through the driver.
void Populate(const std::string& name, int count) {
    store::KeyedFile file(PeopleLayout());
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
    std::vector<int> List(int key, FileResult& result) {
        std::vector<int> ids;
        std::vector<store::Row> rows;
        result = AccessPeople()->ReadPage(key, store::PageFrom::First, "", 50, rows);
        while (result == FileResult::Done && !rows.empty()) {
            for (const store::Row& row : rows) {
                PeopleRecord r;
                std::memcpy(&r, row.record.data(), sizeof r);
                ids.push_back(r.ID);
            }
            const std::string last = rows.back().position;
            result = AccessPeople()->ReadPage(key, store::PageFrom::After, last, 50, rows);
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
             "); INSERT INTO people" + rows + ", ('A7', 'Cy', 'Brown', 'M', 'BROWN');",
         "identifier '1' is not stored as a whole number",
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
        Tool(Path(), c.sql);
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
    Tool(Path(), "UPDATE people SET first_name = '" + longName +
                     "' WHERE id = 1; UPDATE people SET first_name = CAST(x'41FF42C328' AS TEXT), "
                     "gender = CAST(x'FE' AS TEXT) WHERE id = 2;");
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    for (int id : {1, 2}) {
        ASSERT_EQ(AccessPeople()->Get(id), FileResult::Done);
        const std::string copy = AccessPeople()->SaveBuffer();
        SetLastName(People(), "Changed" + std::to_string(id));
        EXPECT_FALSE(AccessPeople()->EqualBuffer(copy));
        ASSERT_EQ(RelatePeople()->Update(), FileResult::Done);
    }
    EXPECT_EQ(Query(Path(), "SELECT first_name FROM people WHERE id = 1"), longName);
    EXPECT_EQ(Query(Path(), "SELECT last_name FROM people WHERE id = 1"), "Changed1");
    EXPECT_EQ(Query(Path(), "SELECT first_name FROM people WHERE id = 2"), badBytes);
    EXPECT_EQ(Query(Path(), "SELECT gender FROM people WHERE id = 2"), "\xFE");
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
    EXPECT_EQ(Query(Path(), "SELECT first_name FROM people WHERE id = 1"), "Short");
    EXPECT_TRUE(m_boxes.Shown().empty());
    RelatePeople()->Close();
}

// The name of the last-name index and the pages of its leaves, from the file itself.
std::string LastNameIndex(const std::string& path) {
    return Query(path,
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
        const int pageSize = std::stoi(Query(Path(), "PRAGMA page_size"));
        const int leaves = std::stoi(Query(Path(), "SELECT count(*) FROM dbstat WHERE name = '" +
                                                       index + "' AND pagetype = 'leaf'"));
        ASSERT_GE(leaves, 5);
        const int page =
            std::stoi(Query(Path(), "SELECT pageno FROM dbstat WHERE name = '" + index +
                                        "' AND pagetype = 'leaf' LIMIT 1 "
                                        "OFFSET " +
                                        std::to_string(leaves / 2)));
        {
            std::fstream f(Path(), std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(page - 1) * pageSize + offset);
            f.write(std::string(40, '\xFF').data(), 40);
        }
        ASSERT_NE(Query(Path(), "PRAGMA quick_check"), "ok");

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
        EXPECT_EQ(Query(Path(), "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Query(Path(), "SELECT count(*) FROM people"), std::to_string(kPeople));
        EXPECT_EQ(LastNameIndex(Path()), index);
    }
}

// Damage in the table itself is no damaged key: nothing is rebuilt, the read fails.
TEST_F(PeopleFixtureTest, DamagedTableIsNotTakenForADamagedKey) {
    Populate("people", 3000);
    const int pageSize = std::stoi(Query(Path(), "PRAGMA page_size"));
    const int page = std::stoi(Query(Path(),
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
    Tool(Path(), "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX " +
                     index + " ON people (first_name, id)' WHERE name = '" + index + "';");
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
    Tool(Path(), "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX " +
                     index + " ON people (gender, id)' WHERE name = '" + index + "';");
    ASSERT_EQ(RelatePeople()->Open(), FileResult::Done);
    ASSERT_EQ(AccessPeople()->Get(6), FileResult::Done);
    EXPECT_EQ(RelatePeople()->Delete(), FileResult::Done);
    rt::SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, (std::vector<std::string>{"Invalid Key", "Invalid Key"}));
    EXPECT_EQ(lockFree, (std::vector<bool>{true, true}));
    RelatePeople()->Close();
    EXPECT_EQ(Query(Path(), "SELECT last_name FROM people WHERE id = 5"), "Moved");
    EXPECT_EQ(Query(Path(), "SELECT count(*) FROM people WHERE id = 6"), "0");
    EXPECT_EQ(Query(Path(), "PRAGMA integrity_check"), "ok");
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

}  // namespace
}  // namespace roster
