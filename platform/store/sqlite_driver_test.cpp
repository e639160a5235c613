/*
 * Drives the SQLite driver against real files in a temporary folder and checks the outcome through
 * the driver and, where the file itself matters, through a plain SQLite connection. Two drivers
 * opened on one path stand for two copies of the program: in the lock tests one holds the write
 * lock while the other is refused. The key tests alter the file with raw SQL while no driver has
 * it open, then look at the order, the error code or the rebuild flag. The lock and creation hooks
 * belong to no single driver, so the tests that set them also clear them.
 */
#include "platform/store/sqlite_driver.h"
#include "platform/store/record_keys.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/runtime/testing/message_box_capture.h"
#include "platform/runtime/testing/test_files.h"
#include "platform/store/collation.h"
#include "platform/store/testing/sqlite_tool.h"
#include "platform/store/testing/store_records.h"

namespace store {
namespace {

namespace fs = std::filesystem;

using fixture::FromRow;
using fixture::Last;
using fixture::MakeRec;
using fixture::Rec;
using fixture::TestLayout;

class SqliteDriverTest : public ::testing::Test {
protected:
    // With an empty folder name m_path would become "/persons", at the root of the file system; a
    // fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(m_dir.empty()); }
    // Returns the driver still open for writing. A failed creation is recorded but does not stop
    // the caller, because the fatal assertions need a function that returns nothing.
    std::unique_ptr<SqliteDriver> Created() {
        auto f = std::make_unique<SqliteDriver>(TestLayout());
        f->SetName(m_path);
        EXPECT_EQ(f->Create(), Result::Ok) << f->ErrorText();
        return f;
    }
    // The order of these three matters: m_dir is taken from m_folder and m_path from m_dir. The
    // folder, declared first, is destroyed last.
    rt::testing::TempFolder m_folder{"sqlite_driver"};
    const std::string m_dir = m_folder.Path().string();
    const std::string m_path = m_dir + "/persons";
};

TEST_F(SqliteDriverTest, CreatesWithDefaultExtensionAndStoresPlainColumns) {
    auto f = Created();
    EXPECT_EQ(f->FullName(), m_path + ".db");
    // The quote, the semicolon and the comment dashes would end or change the statement if the
    // text were pasted into the SQL instead of bound as a value.
    Rec r = MakeRec(1, "Ann", "O'Neil; --");
    ASSERT_EQ(f->Add(&r), Result::Ok);
    EXPECT_EQ(f->Add(&r), Result::DuplicateKey);
    f->Close();

    // Ordinary tools see the columns, without the padding.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f->FullName().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // The column numbers used below follow this list: 0 is id, 1 first, 2 last, 3 last_key and 4
    // code.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, first, last, last_key, code FROM persons", -1, &s,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), "Ann");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)), "O'Neil; --");
    // The key is the root collation's sort key, as bytes.
    std::string error;
    const std::string key = Collation::Open("root", error)->Key("O'Neil; --");
    // The key has to be a blob: its length is then taken from sqlite3_column_bytes, not from a
    // terminator, and the comparison covers each byte.
    ASSERT_EQ(sqlite3_column_type(s, 3), SQLITE_BLOB);
    EXPECT_EQ(std::string(static_cast<const char*>(sqlite3_column_blob(s, 3)),
                          static_cast<std::size_t>(sqlite3_column_bytes(s, 3))),
              key);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(SqliteDriverTest, MissingFileIsReportedAndCannotCreateInMissingFolder) {
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    // Opening for writing does not make a missing file; that is left to Create().
    EXPECT_EQ(f.Open(Access::ReadWrite), Result::NoFile);
    f.SetName(m_dir + "/no/such/folder/persons");
    EXPECT_EQ(f.Create(), Result::CannotCreate);
    EXPECT_FALSE(f.ErrorText().empty());
}

TEST_F(SqliteDriverTest, NotADatabaseFailsAndIsLeftUntouched) {
    const std::string path = m_path + ".db";
    // An SQLite file begins with a fixed 16-byte header text, which a run of 'j' cannot match.
    const std::string junk(5000, 'j');
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before the driver looks at it.
    std::ofstream(path, std::ios::binary) << junk;
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    EXPECT_EQ(f.Open(Access::ReadWrite), Result::NotDatabase);
    // The engine's text, then its code: the words are the engine's, the fact is the code.
    EXPECT_EQ(f.ErrorCode(), SQLITE_NOTADB);
    EXPECT_TRUE(rt::testing::AroundDriverText(f.ErrorText(), "",
                                              " (" + std::to_string(SQLITE_NOTADB) + ")"))
        << f.ErrorText();
    // The refusal comes from the first read in probe(), ahead of the switch to WAL, so neither the
    // content nor a journal beside it may have changed.
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(after, junk);
    EXPECT_FALSE(fs::exists(path + "-wal"));
}

TEST_F(SqliteDriverTest, ForeignDatabaseIsNotTakenOver) {
    // openReads() then counts one object and finds no persons table, which is refused. With a
    // count of 0 the same open would have made the table.
    ASSERT_TRUE(store::testing::Tool(m_path + ".db", "CREATE TABLE other(x)"));
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    EXPECT_EQ(f.Open(Access::ReadWrite), Result::NotDatabase);
}

TEST_F(SqliteDriverTest, ReadOnlyFileRefusesWritesButReads) {
    {
        // The inner block closes the writer before the file's mode is changed, so the opens below
        // start from a file nobody holds.
        auto f = Created();
        Rec r = MakeRec(7, "Kim", "Lee");
        ASSERT_EQ(f->Add(&r), Result::Ok);
    }
    chmod((m_path + ".db").c_str(), 0444);
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    if (geteuid() != 0) {  // root may write to a read-only file
        EXPECT_EQ(f.Open(Access::ReadWrite), Result::ReadOnly);
    }
    ASSERT_EQ(f.Open(Access::ReadOnly), Result::Ok) << f.ErrorText();
    Rec r;
    EXPECT_EQ(f.Get(7, &r), Result::Ok);
    EXPECT_EQ(Last(r), "Lee");
    // Record 7 is already in the file, so ReadOnly instead of DuplicateKey shows that the access
    // is checked before the key.
    EXPECT_EQ(f.Add(&r), Result::ReadOnly);
}

TEST_F(SqliteDriverTest, RecoverOptionIsCheckedText) {
    SqliteDriver f(TestLayout());
    EXPECT_EQ(f.SetOption("Recover=10"), Result::Ok);
    // In turn: no value, a negative one, trailing text, a name in the wrong case, a number out of
    // range and an unknown name.
    for (const char* bad :
         {"Recover=", "Recover=-1", "Recover=1x", "recover=1", "Recover=99999", "X=1"}) {
        EXPECT_EQ(f.SetOption(bad), Result::BadArgument) << bad;
    }
}

class SqliteDriverPages : public SqliteDriverTest {
protected:
    void SetUp() override {
        // The base goes first because it checks the folder in which Created() makes the file.
        SqliteDriverTest::SetUp();
        m_file = Created();
        // Last names that differ only in case sort together.
        std::int32_t id = 1;
        for (const char* n : fixture::kPageNames) {
            Rec r = MakeRec(id++, "F", n);
            ASSERT_EQ(m_file->Add(&r), Result::Ok);
        }
    }
    // Destroyed before the base's folder, since the members of a derived class go first; the file
    // is closed by the time its folder is removed.
    std::unique_ptr<SqliteDriver> m_file;
};

// Every ordered read must walk an index: a sort of the whole table costs hundreds of
// milliseconds on a large file.
TEST_F(SqliteDriverPages, OrderedReadsUseTheirIndexWithoutSorting) {
    // The texts come from sqlFor(), as the driver's own prepared statements do, so the plans
    // examined are those of the real reads. The statements before and after a key are left out for
    // the primary key, where a unique value makes them one seek.
    EXPECT_EQ(
        store::testing::ExpectOrderedReadsWalkTheirIndex(
            m_path + ".db", m_file->OrderedReadSql(), "persons", "last_key", "persons_by_last_key"),
        2);
}

TEST_F(SqliteDriverTest, BeginGivesUpAfterItsWait) {
    auto holder = Created();
    ASSERT_EQ(holder->Begin(std::chrono::milliseconds(0)), Result::Ok);
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    // Works although the write lock is held: the file has its table and its reservations table,
    // and no reservation has ended, so this open has nothing to write.
    ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.Begin(std::chrono::milliseconds(300)), Result::Busy);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The bound lies 50 ms under the 300 ms asked for, so a wait that ends slightly early still
    // passes.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_FALSE(f.InTransaction());
    // Reading goes on meanwhile.
    std::vector<Row> rows;
    // In WAL mode a reader works from the last committed state and is not held up by a writer.
    EXPECT_EQ(f.ReadPage(0, PageFrom::First, "", 5, rows), Result::Ok);
    // Begin() was given its wait as an argument, while Add() uses the driver's own; a short one
    // keeps the test quick.
    f.SetWait(std::chrono::milliseconds(50));
    Rec r = MakeRec(1, "A", "B");
    EXPECT_EQ(f.Add(&r), Result::Busy);
    ASSERT_EQ(holder->Rollback(), Result::Ok);
    EXPECT_EQ(f.Add(&r), Result::Ok);
}

// The hook hears of each wait once, on and then off, around the operation that waited.
std::atomic<int> g_waitsOn{0};
// Atomic, so the counts hold whichever thread the hook is called on.
std::atomic<int> g_waitsOff{0};
void CountWaits(bool waiting) {
    ++(waiting ? g_waitsOn : g_waitsOff);
}

TEST_F(SqliteDriverTest, EveryLockWaitIsBoundedAndTold) {
    auto holder = Created();
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(holder->Add(&r), Result::Ok);
    SetLockWaitHook(&CountWaits);
    // Set back to zero because the counters are globals and keep their values when the test is
    // repeated in one process.
    g_waitsOn = g_waitsOff = 0;
    ASSERT_EQ(holder->Begin(std::chrono::milliseconds(0)), Result::Ok);
    EXPECT_EQ(g_waitsOn, 0) << "no wait, nothing told";

    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    f.SetWait(std::chrono::milliseconds(300));
    ASSERT_EQ(f.SetOption("Recover=10"), Result::Ok);  // bounded by the wait above
    ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok);
    const auto start = std::chrono::steady_clock::now();
    Rec r2 = MakeRec(2, "C", "D");
    EXPECT_EQ(f.Add(&r2), Result::Busy);
    // Two seconds is far above the 300 ms wait, which leaves room for a slow machine but not for
    // an unbounded wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(g_waitsOn, 1);
    EXPECT_EQ(g_waitsOff, 1);
    ASSERT_EQ(holder->Rollback(), Result::Ok);

    // A lock that keeps readers out: the open waits no longer than the wait either.
    holder->Close();
    f.Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((m_path + ".db").c_str(), &db), SQLITE_OK);
    // Under WAL, BEGIN EXCLUSIVE by itself still lets others read. The exclusive locking mode is
    // what shuts readers out, and it needs the file to itself, hence both drivers closed above.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    const auto opening = std::chrono::steady_clock::now();
    EXPECT_EQ(f.Open(Access::ReadWrite), Result::Busy);
    EXPECT_LT(std::chrono::steady_clock::now() - opening, std::chrono::seconds(2));
    // Compared with each other and not with a fixed number: what counts is that each wait told as
    // begun was also told as ended.
    EXPECT_EQ(g_waitsOn, g_waitsOff);
    // Closing rolls the open transaction back and frees the lock, which lets the last open
    // succeed.
    sqlite3_close(db);
    SetLockWaitHook(nullptr);
    EXPECT_EQ(f.Open(Access::ReadWrite), Result::Ok);
}

TEST_F(SqliteDriverTest, RegainedWriteAccessKeepsTheWatch) {
    auto other = Created();
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(other->Add(&r), Result::Ok);
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    ASSERT_EQ(f.Open(Access::ReadOnly), Result::Ok);
    Rec mine;
    ASSERT_EQ(f.Get(1, &mine), Result::Ok);
    // The refused update must leave the record watched as it was read, since the check at the end
    // depends on it.
    EXPECT_EQ(f.Update(&mine), Result::ReadOnly);
    Rec theirs = MakeRec(1, "A", "Theirs");
    // The other copy reads the record first so that its own update is accepted. That this fills
    // mine does no harm: mine is made anew before its next use.
    ASSERT_EQ(other->Get(1, &mine), Result::Ok);
    ASSERT_EQ(other->Update(&theirs), Result::Ok);
    ASSERT_EQ(f.RegainWrite(), Result::Ok);
    EXPECT_FALSE(f.IsReadOnly());
    mine = MakeRec(1, "A", "Mine");
    // Without the kept watch, "Mine" would silently overwrite "Theirs".
    EXPECT_EQ(f.Update(&mine), Result::ChangedByOther) << "the change read before is still seen";
}

// Removed or replaced under the open file: no write is made or reported done, and the journal
// of the lost file is not left for the next file under the name.
TEST_F(SqliteDriverTest, FileNoLongerUnderItsNameTakesNoWrite) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        auto f = Created();
        Rec r = MakeRec(1, "A", "B");
        ASSERT_EQ(f->Add(&r), Result::Ok);
        // Reads the record so that the update further down has a watched record, and FileGone is
        // left as the reason for its refusal.
        ASSERT_EQ(f->Get(1, &r), Result::Ok);
        const std::string db = m_path + ".db";
        // Makes sure there is a journal to lose; otherwise its absence after the refused add would
        // prove nothing.
        ASSERT_TRUE(fs::exists(db + "-wal"));
        if (replace) {
            SqliteDriver made(TestLayout());
            made.SetName(m_dir + "/made");
            ASSERT_EQ(made.Create(), Result::Ok);
            // Closed before the rename, so that the new file is complete in itself and has no
            // journal under its old name.
            made.Close();
            fs::rename(m_dir + "/made.db", db);
        } else {
            // Removing the name leaves the open descriptor valid, so SQLite alone would go on
            // writing to a file nobody can reach. The rename above has the same effect on the old
            // file.
            fs::remove(db);
        }
        Rec r2 = MakeRec(2, "C", "D");
        EXPECT_EQ(f->Add(&r2), Result::FileGone);
        EXPECT_EQ(f->ErrorText(),
                  replace ? "the file was replaced by another file" : "the file was removed");
        EXPECT_FALSE(fs::exists(db + "-wal"));
        EXPECT_EQ(f->Update(&r), Result::FileGone);
        EXPECT_EQ(f->Begin(std::chrono::milliseconds(0)), Result::FileGone);
        EXPECT_FALSE(f->InTransaction());
        f->Close();

        SqliteDriver now(TestLayout());
        now.SetName(m_path);
        // In the replaced pass a file is already there under the name, and Create() succeeds on it
        // too.
        ASSERT_EQ(now.Create(), Result::Ok);
        std::vector<Row> rows;
        ASSERT_EQ(now.ReadPage(0, PageFrom::First, "", 10, rows), Result::Ok);
        EXPECT_TRUE(rows.empty()) << "nothing of the lost file shows in the one under the name";
        now.Close();
        // Frees the name for the second pass, which starts with Created() again.
        fs::remove(db);
    }
}

// Another copy creating the file at the moment this one has found none and is about to make it
// waits its turn rather than making and writing a file whose journal this one then takes for a
// stale one: once this one is done, both write to the one file and nothing is lost.
struct CreateRace {
    // The hook is a plain function without arguments, so what it needs and what it leaves behind
    // are kept in statics.
    static inline std::string path;
    static inline std::unique_ptr<SqliteDriver> other;
    static inline Result otherCreated = Result::Error;
    static void CreateAndWrite() {
        // Cleared first, because the creation below would otherwise run into the hook again and
        // recurse.
        test_seam::SetCreateHook(nullptr);
        other = std::make_unique<SqliteDriver>(TestLayout());
        other->SetName(path);
        // The first creation is suspended beneath this call on the same thread and cannot finish
        // while it waits. No wait could succeed, so a short one is enough.
        other->SetWait(std::chrono::milliseconds(50));
        otherCreated = other->Create();
        // Skipped when the copies take turns, as the result is then Busy. If the second creation
        // did get through, this would be the record at risk of being lost.
        if (otherCreated == Result::Ok) {
            Rec r = MakeRec(1, "Ann", "Other");
            EXPECT_EQ(other->Add(&r), Result::Ok) << other->ErrorText();
        }
    }
};

TEST_F(SqliteDriverTest, CopyCreatingAtTheSameMomentWaitsItsTurnAndLosesNothing) {
    CreateRace::path = m_path;
    SqliteDriver first(TestLayout());
    first.SetName(m_path);
    test_seam::SetCreateHook(&CreateRace::CreateAndWrite);
    const Result created = first.Create();
    // Cleared here as well, in case the creation ended without calling the hook.
    test_seam::SetCreateHook(nullptr);
    ASSERT_EQ(created, Result::Ok) << first.ErrorText();
    // Shows that the hook ran at all; without it the test would pass with no race made.
    ASSERT_NE(CreateRace::other, nullptr);
    EXPECT_EQ(CreateRace::otherCreated, Result::Busy) << CreateRace::other->ErrorText();
    SqliteDriver& other = *CreateRace::other;
    other.SetWait(kDefaultWait);
    // The file exists by now, so this Create() joins it instead of making another.
    ASSERT_EQ(other.Create(), Result::Ok) << other.ErrorText();
    Rec r = MakeRec(1, "Ann", "Other");
    ASSERT_EQ(other.Add(&r), Result::Ok) << other.ErrorText();
    r = MakeRec(2, "Bob", "First");
    ASSERT_EQ(first.Add(&r), Result::Ok) << first.ErrorText();
    first.Close();
    // A static outlives the test, so the second connection is closed by hand before the folder
    // goes.
    CreateRace::other.reset();

    // A third connection reads the result, so neither writer's own view of the file is relied on.
    SqliteDriver reader(TestLayout());
    reader.SetName(m_path);
    ASSERT_EQ(reader.Open(Access::ReadOnly), Result::Ok);
    std::vector<Row> rows;
    ASSERT_EQ(reader.ReadPage(0, PageFrom::First, "", 10, rows), Result::Ok);
    std::vector<std::int32_t> ids;
    for (const Row& row : rows) {
        ids.push_back(FromRow(row).id);
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2}));
}

// A damaged index passes a quick check; writes meet it, and a rebuild repairs it.
TEST_F(SqliteDriverTest, DamagedKeyIsReportedAndRebuilt) {
    {
        auto f = Created();
        for (std::int32_t id = 1; id <= 50; ++id) {
            Rec r = MakeRec(id, "F", "Name" + std::to_string(id));
            ASSERT_EQ(f->Add(&r), Result::Ok);
        }
    }
    // Make the index claim another column than the one it was built from.
    ASSERT_TRUE(store::testing::Tool(
        m_path + ".db",
        "PRAGMA writable_schema=ON;"
        "UPDATE sqlite_schema SET sql='CREATE INDEX persons_by_last_key ON persons (first, id)'"
        " WHERE name='persons_by_last_key';"));

    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok);
    Rec r;
    ASSERT_EQ(f.Get(10, &r), Result::Ok);
    // The altered definition makes SQLite look for the entry ('F', 10), while the index holds
    // entries made from last_key and id. The entry is not found, and the delete fails.
    EXPECT_EQ(f.Delete(&r), Result::BadKey) << f.ErrorText();
    // This is the extended code, 779, that is 11 for a corrupt file plus 3 times 256; the plain
    // code would not tell a bad index from a bad table.
    EXPECT_EQ(f.ErrorCode(), SQLITE_CORRUPT_INDEX);
    ASSERT_EQ(f.RebuildKeys(), Result::Ok) << f.ErrorText();
    // No new Get() is needed: neither the failed delete nor the rebuild loses the record as it was
    // read.
    EXPECT_EQ(f.Delete(&r), Result::Ok);
}

// The keys a rebuild makes are the layout's, whatever the file defined in their place: a part
// of the rows, another order, another column.
TEST_F(SqliteDriverTest, RebuildMakesTheLayoutsIndexesOfWhatTheFileDefined) {
    const std::string layouts = "CREATE INDEX persons_by_last_key ON persons (last_key, id)";
    // The first covers just records 6 to 10 of the ten, the second runs backwards and the third
    // sorts by code. All keep the index's name, so the name alone cannot give them away.
    for (const char* other : {" ON persons (last_key, id) WHERE id > 5",
                              " ON persons (last_key DESC, id)", " ON persons (code, id)"}) {
        SCOPED_TRACE(other);
        // On the first pass there is nothing to remove, which is no error.
        fs::remove(m_path + ".db");
        {
            auto f = Created();
            for (int id = 1; id <= 10; ++id) {
                Rec r = MakeRec(id, "F", "L" + std::to_string(id));
                ASSERT_EQ(f->Add(&r), Result::Ok);
            }
        }
        ASSERT_TRUE(store::testing::Tool(
            m_path + ".db", "DROP INDEX persons_by_last_key; CREATE INDEX persons_by_last_key" +
                                std::string(other)));
        SqliteDriver f(TestLayout());
        f.SetName(m_path);
        ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok) << f.ErrorText();
        ASSERT_EQ(f.RebuildKeys(), Result::Ok) << f.ErrorText();
        f.Close();
        EXPECT_EQ(
            store::testing::Query(
                m_path + ".db", "SELECT sql FROM sqlite_schema WHERE name = 'persons_by_last_key'"),
            layouts);
    }
}

// Reads by key 1, the last name. A page of 100 holds the whole table, as the callers store at most
// six records.
std::vector<std::string> LastNames(SqliteDriver& f) {
    std::vector<std::string> out;
    std::vector<Row> rows;
    EXPECT_EQ(f.ReadPage(1, PageFrom::First, "", 100, rows), Result::Ok) << f.ErrorText();
    for (const Row& row : rows) {
        out.push_back(Last(FromRow(row)));
    }
    return out;
}

// The collation named when the file is made is the file's: a copy set otherwise keeps it.
TEST_F(SqliteDriverTest, CollationChosenAtCreationIsRecordedAndKept) {
    {
        SqliteDriver f(TestLayout());
        f.SetName(m_path);
        // A refused option leaves the driver usable: the next one is accepted.
        EXPECT_EQ(f.SetOption("Collation=xx-nosuch"), Result::BadArgument);
        ASSERT_EQ(f.SetOption("Collation=sv"), Result::Ok);
        ASSERT_EQ(f.Create(), Result::Ok) << f.ErrorText();
        std::int32_t id = 1;
        for (const char* n : {"Öberg", "Zander", "oberg"}) {
            Rec r = MakeRec(id++, "F", n);
            ASSERT_EQ(f.Add(&r), Result::Ok);
        }
    }
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    // No collation is set on this driver, so the name checked next can come only from the file.
    ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok) << f.ErrorText();
    EXPECT_EQ(f.CollationName(), "sv");
    EXPECT_FALSE(f.RebuiltAtOpen());
    // Swedish sorts Ö as a letter of its own after Z. Under the root collation Öberg would stand
    // next to oberg, ahead of Zander.
    EXPECT_EQ(LastNames(f), (std::vector<std::string>{"oberg", "Zander", "Öberg"}));
    std::string from, to;
    // The range is half open: a key belongs to the prefix when it is at least from and less than
    // to. ÖSTER lies within it despite its case, while Oster does not, since O and Ö are different
    // letters in Swedish.
    ASSERT_TRUE(f.KeyPrefix(1, "ö", from, to));
    Rec r = MakeRec(0, "", "ÖSTER");
    EXPECT_TRUE(from <= f.KeyOf(1, &r) && f.KeyOf(1, &r) < to);
    r = MakeRec(0, "", "Oster");
    EXPECT_FALSE(from <= f.KeyOf(1, &r) && f.KeyOf(1, &r) < to);
    EXPECT_FALSE(f.KeyPrefix(0, "1", from, to)) << "the identifier is no text";
}

// A file of the older shape: the same table, its key the upper case of the last name as text.
TEST_F(SqliteDriverTest, FileWithUpperCaseKeysIsRebuiltOnceAtOpen) {
    const std::string file = m_path + ".db";
    ASSERT_TRUE(store::testing::Tool(
        file,
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE persons (id INTEGER PRIMARY KEY, first TEXT, last TEXT, code TEXT,"
        " last_key TEXT);"
        "CREATE INDEX persons_by_last_key ON persons (last_key, id);"
        "INSERT INTO persons VALUES (1, 'F', 'Öberg', 'x', 'ÖBERG'),"
        " (2, 'F', 'Zander', 'x', 'ZANDER'), (3, 'F', 'Álvarez', 'x', 'ÁLVAREZ'),"
        " (4, 'F', 'Baker', 'x', 'BAKER'), (5, 'F', 'oberg', 'x', 'OBERG');"));
    // The old keys compare byte by byte, which gives Baker, oberg, Zander, Álvarez, Öberg, as the
    // accented capitals start with a byte above the plain letters.
    const std::vector<std::string> alphabetical{"Álvarez", "Baker", "oberg", "Öberg", "Zander"};
    {
        // Read-only nothing can be made again, and the keys it holds list Álvarez after
        // Zander: refused, with what puts it right.
        SqliteDriver f(TestLayout());
        f.SetName(m_path);
        EXPECT_EQ(f.Open(Access::ReadOnly), Result::Error);
        EXPECT_NE(f.ErrorText().find("one open with write rights"), std::string::npos)
            << f.ErrorText();
        // A refused open must not leave the driver half open on the file.
        EXPECT_FALSE(f.IsOpen());
    }
    {
        SqliteDriver f(TestLayout());
        f.SetName(m_path);
        ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok) << f.ErrorText();
        EXPECT_TRUE(f.RebuiltAtOpen());
        EXPECT_EQ(f.CollationName(), "root");
        EXPECT_EQ(LastNames(f), alphabetical);
    }
    {
        SqliteDriver f(TestLayout());
        f.SetName(m_path);
        ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok);
        EXPECT_FALSE(f.RebuiltAtOpen()) << "once";
        EXPECT_EQ(LastNames(f), alphabetical);
    }
    // A row written since in the earlier shape (upper-case key text): its key is made next open.
    ASSERT_TRUE(
        store::testing::Tool(file, "INSERT INTO persons VALUES (6, 'F', 'Ågren', 'x', 'ÅGREN');"));
    SqliteDriver f(TestLayout());
    f.SetName(m_path);
    ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok);
    // One row with a text key among five good ones is enough to have the keys made again.
    EXPECT_TRUE(f.RebuiltAtOpen());
    // Å and Á both sort as A here, so the next letter decides: g comes before l, and Ågren leads.
    EXPECT_EQ(LastNames(f),
              (std::vector<std::string>{"Ågren", "Álvarez", "Baker", "oberg", "Öberg", "Zander"}));
}

TEST(UpperCase, MapsEveryScriptAndKeepsBadBytes) {
    // The ß stays as it is, since its usual capital form is two letters, SS.
    EXPECT_EQ(UpperCase("ärger straße"), "ÄRGER STRAßE");
    EXPECT_EQ(UpperCase("αβγ ёж"), "ΑΒΓ ЁЖ");
    EXPECT_EQ(UpperCase("日本 abc"), "日本 ABC");
    // Four bytes: a, 0xFF, b and a lead byte with nothing after it. The literal is split because
    // the b would otherwise be read as part of the hexadecimal escape.
    EXPECT_EQ(UpperCase(std::string("a\xff"
                                    "b\xc3",
                                    4)),
              std::string("A\xff"
                          "B\xc3",
                          4));
}

}  // namespace
}  // namespace store
