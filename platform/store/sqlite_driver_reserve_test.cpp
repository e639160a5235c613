#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/runtime/testing/test_files.h"
#include "platform/store/sqlite_driver.h"
#include "platform/store/testing/store_records.h"

namespace store {
namespace {

using fixture::MakeRec;
using fixture::Rec;
using fixture::TestLayout;

// A record as a reservation leaves it: the number alone.
Rec Blank(std::int32_t id) {
    Rec r = MakeRec(id, "", "");
    r.code[0] = ' ';
    return r;
}

class Reservations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.empty());
        m_file.SetName(m_dir + "/persons");
        ASSERT_EQ(m_file.Create(), Result::Ok) << m_file.ErrorText();
        ASSERT_TRUE(m_file.HasReservations());
    }
    void TearDown() override { m_file.Close(); }
    // Runs SQL on the file as another tool would; the first column of the first row, or -1.
    long long Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((m_dir + "/persons.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* s = nullptr;
        long long v = -1;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            v = sqlite3_column_int64(s, 0);
        }
        EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(s);
        sqlite3_close(db);
        return v;
    }
    bool Exists(int id) {
        return Sql("SELECT count(*) FROM persons WHERE id = " + std::to_string(id)) == 1;
    }
    // A reservation made by a child process that is then killed before it fills the record in.
    // No connection is open across the fork (the child would share its locks); m_file stays
    // closed.
    void ReserveInKilledProcess(std::initializer_list<int> ids) {
        m_file.Close();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SqliteDriver f(TestLayout());
            f.SetName(m_dir + "/persons");
            char ok = f.Open(Access::ReadWrite) == Result::Ok;
            for (int id : ids) {
                Rec r = Blank(id);
                ok = ok && f.Reserve(&r) == Result::Ok;
            }
            (void)!write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        close(ready[1]);  // a child that fails before it answers ends the read
        char ok = 0;
        const ssize_t got = read(ready[0], &ok, 1);
        close(ready[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);  // reaped: a zombie still counts as running
        ASSERT_EQ(got, 1);
        ASSERT_TRUE(ok);
    }
    rt::testing::TempFolder m_folder{"reserve"};
    const std::string m_dir = m_folder.Path().string();
    SqliteDriver m_file{TestLayout()};
};

TEST_F(Reservations, AKilledOwnersBlankRecordGoesAtTheNextOpen) {
    ReserveInKilledProcess({7, 8});
    ASSERT_TRUE(Exists(7));
    // A record another tool filled in meanwhile is kept; only its reservation goes.
    Sql("UPDATE persons SET first = 'kept' WHERE id = 8");

    ASSERT_EQ(m_file.Open(Access::ReadWrite), Result::Ok);
    EXPECT_FALSE(Exists(7));
    EXPECT_TRUE(Exists(8));
    EXPECT_EQ(Sql("SELECT count(*) FROM persons_reserved"), 0);

    // A reservation of a process that still runs (this one) survives another open.
    Rec mine = Blank(9);
    ASSERT_EQ(m_file.Reserve(&mine), Result::Ok);
    SqliteDriver later(TestLayout());
    later.SetName(m_dir + "/persons");
    ASSERT_EQ(later.Open(Access::ReadWrite), Result::Ok);
    EXPECT_TRUE(Exists(9));
    EXPECT_EQ(Sql("SELECT group_concat(id) FROM persons_reserved"), 9);
}

TEST_F(Reservations, FillingInOrCancellingEndsTheReservation) {
    Rec filled = Blank(1);
    Rec cancelled = Blank(2);
    ASSERT_EQ(m_file.Reserve(&filled), Result::Ok);
    ASSERT_EQ(m_file.Reserve(&cancelled), Result::Ok);
    EXPECT_EQ(m_file.Reserve(&filled), Result::DuplicateKey);
    EXPECT_EQ(Sql("SELECT count(*) FROM persons_reserved"), 2);
    Rec r = MakeRec(1, "Ann", "");
    ASSERT_EQ(m_file.Get(1, &filled), Result::Ok);
    ASSERT_EQ(m_file.Update(&r), Result::Ok);
    ASSERT_EQ(m_file.Get(2, &cancelled), Result::Ok);
    ASSERT_EQ(m_file.Delete(&cancelled), Result::Ok);
    EXPECT_EQ(Sql("SELECT count(*) FROM persons_reserved"), 0);
    EXPECT_TRUE(Exists(1));
}

TEST_F(Reservations, OwnersAreToldApartByStartAndHost) {
    Rec a = Blank(1);
    Rec b = Blank(2);
    ASSERT_EQ(m_file.Reserve(&a), Result::Ok);
    ASSERT_EQ(m_file.Reserve(&b), Result::Ok);
    // Record 1's owner has this process's id but another start: the id was given again.
    // Record 2's owner ran on another machine, which cannot be looked at from here.
    Sql("UPDATE persons_reserved SET started = 'another boot:1' WHERE id = 1");
    Sql("UPDATE persons_reserved SET host = 'elsewhere', pid = 1 WHERE id = 2");
    int removed = -1;
    ASSERT_EQ(m_file.SweepReservations(&removed), Result::Ok);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(Exists(1));
    EXPECT_TRUE(Exists(2));
}

TEST_F(Reservations, AFileWithoutTheTableOpensAndGetsIt) {
    Rec r = MakeRec(1, "Ann", "");
    ASSERT_EQ(m_file.Add(&r), Result::Ok);
    m_file.Close();
    Sql("DROP TABLE persons_reserved");

    ASSERT_EQ(m_file.Open(Access::ReadOnly), Result::Ok);
    EXPECT_FALSE(m_file.HasReservations());
    Rec got;
    EXPECT_EQ(m_file.Get(1, &got), Result::Ok);
    m_file.Close();

    ASSERT_EQ(m_file.Open(Access::ReadWrite), Result::Ok);
    EXPECT_TRUE(m_file.HasReservations());
    EXPECT_EQ(Sql("SELECT count(*) FROM sqlite_schema WHERE name = 'persons_reserved'"), 1);
}

}  // namespace
}  // namespace store
