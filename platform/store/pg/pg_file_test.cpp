// What only the server's driver does: query plans, the server's faults, lost connections.

#include "platform/store/pg/pg_file.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime/busy.h"
#include "platform/runtime/testing/log_capture.h"

#include "platform/store/pg/testing/store_cases.h"
#include "platform/store/pg/testing/test_server.h"
#include "platform/store/pg/testing/worker.h"

namespace store::pgtest {
namespace {

namespace fs = std::filesystem;

class PgFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = TestServer::Shared();
        ASSERT_NE(m_server, nullptr) << "the test server did not start";
        static std::atomic<int> next{0};
        m_db = "pgfile" + std::to_string(next++);
        ASSERT_TRUE(m_server->CreateDatabase(m_db)) << m_server->Error();
    }
    std::string Conn(std::string_view user = "postgres") const {
        return m_server->ConnInfo(user, m_db);
    }
    std::unique_ptr<PgFile> Created() {
        auto f = std::make_unique<PgFile>(TestLayout(), Conn());
        EXPECT_EQ(f->Create(), Result::Ok) << f->ErrorText();
        return f;
    }
    void Sql(const std::string& sql) {
        ASSERT_TRUE(m_server->Exec(sql, m_db)) << m_server->Error();
    }

    TestServer* m_server = nullptr;
    std::string m_db;
};

// Whatever libpq would take a password from, or read as another database or other tables, is
// refused from the string's own text; the text never quotes it.
TEST_F(PgFileTest, ConnectionStringsThatLeakOrRedirectAreRefused) {
    constexpr const char* kPassword = "password file (~/.pgpass)";
    constexpr const char* kNested = "itself a connection string";
    constexpr const char* kPath = "search path";
    const fs::path fifo = fs::temp_directory_path() / ("refusal_fifo_" + m_db);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string certificate = "host=db sslmode=verify-full sslrootcert=" + fifo.string();
    const std::string passfile = "host=db passfile=" + fifo.string();
    struct Case {
        const char* connection;
        const char* refused;  // a part of the reason; null for none
    };
    for (const Case& c : {
             Case{"host=db port=5432 dbname=roster password=hunter2", kPassword},
             Case{"postgresql://clerk:hunter2@db/roster", kPassword},
             Case{"postgresql://clerk@db/roster?password=hunter2&sslmode=verify-full", kPassword},
             Case{"dbname='host=db dbname=people password=hunter2'", kPassword},
             Case{"host=db dbname='postgresql://clerk:hunter2@db/people'", kPassword},
             Case{"dbname='host=db dbname=people'", kNested},
             Case{"dbname=postgres://db/people", kNested},
             Case{"host=db options='-c search_path=evil'", kPath},
             Case{"host=db options=-csearch_path=evil", kPath},
             Case{"host=db options='--search-path=evil'", kPath},
             Case{"host=db options='-c SEARCH\\_PATH=evil'", kPath},
             Case{"postgresql://db/roster?options=-c%20search_path%3Devil", kPath},
             Case{"host='unterminated password=hunter2", "does not parse"},
             Case{"postgresql://clerk:hunter2@db/%zz", "does not parse"},
             Case{"host=db dbname=roster password=''", nullptr},
             Case{"postgresql://clerk@db/roster?sslmode=verify-full", nullptr},
             Case{"service=roster", nullptr},
             Case{"host=db options='-c work_mem=64MB'", nullptr},
             Case{certificate.c_str(), "sslrootcert is not a regular file"},
             Case{passfile.c_str(), "passfile is not a regular file"},
         }) {
        const std::string why = PgFile::Refusal(c.connection);
        if (c.refused == nullptr) {
            EXPECT_EQ(why, "") << c.connection;
        } else {
            EXPECT_NE(why.find(c.refused), std::string::npos) << c.connection << ": " << why;
        }
        EXPECT_EQ(why.find("hunter2"), std::string::npos) << c.connection;
        // Nor does the name that messages show.
        EXPECT_EQ(PgFile(TestLayout(), c.connection).FullName().find("hunter2"), std::string::npos)
            << c.connection;
    }
    fs::remove(fifo);
}

// What the client library adds to the string (a service file, the environment) is checked
// before the login, where a password would go; an ordinary service still connects, and
// the tables another search path names are never written.
TEST_F(PgFileTest, ExpandedConnectionStringsAreCheckedBeforeTheLogin) {
    const fs::path folder = fs::temp_directory_path() / ("pgservice_" + m_db);
    fs::create_directories(folder);
    const std::string where = "host=" + m_server->Folder() +
                              "\nport=" + std::to_string(m_server->Port()) + "\ndbname=" + m_db +
                              "\n";
    std::ofstream(folder / "services") << "[withpassword]\n"
                                       << where << "user=secret\npassword=hunter2\n"
                                       << "[elsewhere]\n"
                                       << where << "user=postgres\noptions=-c search_path=evil\n"
                                       << "[plain]\n"
                                       << where << "user=postgres\n";
    Sql("CREATE SCHEMA evil");
    ::setenv("PGSERVICEFILE", (folder / "services").c_str(), 1);
    struct Case {
        std::string connection;
        const char* text;  // null: it opens
    };
    for (const Case& c :
         {Case{"service=withpassword", "password file (~/.pgpass)"},
          Case{"service=elsewhere", "search path"}, Case{"service=plain", nullptr}}) {
        PgFile f(TestLayout(), c.connection);
        const Result r = f.Create();
        if (c.text == nullptr) {
            EXPECT_EQ(r, Result::Ok) << c.connection << ": " << f.ErrorText();
        } else {
            EXPECT_EQ(r, Result::CannotCreate) << c.connection;
            EXPECT_NE(f.ErrorText().find(c.text), std::string::npos) << f.ErrorText();
        }
        EXPECT_EQ(f.ErrorText().find("hunter2"), std::string::npos);
    }
    ::setenv("PGPASSWORD", "hunter2", 1);
    PgFile fromEnvironment(TestLayout(), Conn());
    EXPECT_EQ(fromEnvironment.Open(Access::ReadWrite), Result::Error);
    EXPECT_NE(fromEnvironment.ErrorText().find("password file"), std::string::npos);
    ::unsetenv("PGPASSWORD");
    // The password file names the server each password is for: still used.
    std::ofstream(folder / "passwords") << "*:*:*:secret:not-given-by-tests\n";
    fs::permissions(folder / "passwords", fs::perms::owner_read | fs::perms::owner_write);
    ::setenv("PGPASSFILE", (folder / "passwords").c_str(), 1);
    PgFile fromPasswordFile(TestLayout(), Conn("secret"));
    fromPasswordFile.Open(Access::ReadWrite);
    EXPECT_NE(fromPasswordFile.ErrorText().find("may not read"), std::string::npos)
        << "logged in, then refused the table: " << fromPasswordFile.ErrorText();
    ::unsetenv("PGPASSFILE");
    ::unsetenv("PGSERVICEFILE");
    fs::remove_all(folder);
    // The plain service made the table where the program means it, and only there.
    const std::string table = TestLayout().table;
    Sql("DO $$ BEGIN IF to_regclass('public." + table + "') IS NULL OR to_regclass('evil." + table +
        "') IS NOT NULL THEN RAISE 'misplaced'; END IF; END $$");
}

TEST_F(PgFileTest, TableIsMadeOnceWhenCopiesStartTogether) {
    constexpr int kCopies = 8;
    std::vector<Result> results(kCopies, Result::Error);
    std::vector<std::string> texts(kCopies);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCopies; ++i) {
        threads.emplace_back([&, i] {
            PgFile f(TestLayout(), Conn());
            Result r = f.Open(Access::ReadWrite);
            if (r == Result::NoFile) {
                r = f.Create();
            }
            results[static_cast<std::size_t>(i)] = r;
            texts[static_cast<std::size_t>(i)] = f.ErrorText();
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int i = 0; i < kCopies; ++i) {
        EXPECT_EQ(results[static_cast<std::size_t>(i)], Result::Ok)
            << texts[static_cast<std::size_t>(i)];
    }
    auto f = Created();
    EXPECT_EQ(f->FullName(), "persons (database " + m_db + " on " + m_server->Folder() + ":" +
                                 std::to_string(m_server->Port()) + ")");
}

// Every ordered read seeks the key's index and needs no sort, by the plan made for its values
// and by the generic plan a prepared statement may switch to.
TEST_F(PgFileTest, OrderedReadsSeekTheirIndexWithoutSorting) {
    auto f = Created();
    Sql("INSERT INTO persons SELECT i, 'F', 'N' || (i % 500), 'x', convert_to('N' || (i % 500), "
        "'UTF8') FROM generate_series(1, 20000) i; ANALYZE persons");
    PGconn* conn = PQconnectdb(Conn().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    const auto sql = f->OrderedReadSql();
    ASSERT_EQ(sql.size(), 12u);
    int besides = 0;
    for (const char* mode : {"force_custom_plan", "force_generic_plan"}) {
        PQclear(PQexec(conn, (std::string("SET plan_cache_mode = ") + mode).c_str()));
        for (std::size_t i = 0; i < sql.size(); ++i) {
            const std::string& s = sql[i];
            PQclear(PQexec(conn, "DEALLOCATE ALL"));
            PGresult* prep = PQprepare(conn, "q", s.c_str(), 0, nullptr);
            ASSERT_EQ(PQresultStatus(prep), PGRES_COMMAND_OK) << PQresultErrorMessage(prep);
            PQclear(prep);
            // Sample values: a key where the statement compares the key column, else numbers.
            std::string args;
            int params = 0;
            static const std::regex kParam(R"(\$(\d+))");
            for (std::sregex_iterator m(s.begin(), s.end(), kParam), end; m != end; ++m) {
                params = std::max(params, std::stoi((*m)[1].str()));
            }
            for (int p = 1; p <= params; ++p) {
                const bool keyValue =
                    p == 1 && std::regex_search(s, std::regex("last_key (=|>|<|>=) \\$1"));
                args += std::string(p > 1 ? ", " : "") + (keyValue ? "'\\x4e3137'" : "7");
            }
            const std::string explain =
                "EXPLAIN EXECUTE q" + (args.empty() ? "" : "(" + args + ")");
            PGresult* r = PQexec(conn, explain.c_str());
            ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
            std::string plan;
            for (int row = 0; row < PQntuples(r); ++row) {
                plan += std::string(PQgetvalue(r, row, 0)) + "\n";
            }
            PQclear(r);
            SCOPED_TRACE(std::string(mode) + ": " + s + "\n" + plan);
            EXPECT_EQ(plan.find("Sort"), std::string::npos);
            EXPECT_EQ(plan.find("Seq Scan"), std::string::npos);
            EXPECT_NE(plan.find(i >= 6 ? "persons_by_last_key" : "persons_pkey"),
                      std::string::npos);
            if (s.find("last_key = $1 AND id") != std::string::npos) {
                // Beside a position: one seek on the key and the identifier together.
                EXPECT_TRUE(std::regex_search(
                    plan, std::regex(R"(Index Cond: \(\(last_key = [^)]+\) AND \(id [<>])")));
                ++besides;
            }
        }
    }
    EXPECT_EQ(besides, 4);
    PQfinish(conn);
}

// The server's faults give the results the file manager knows, with the server's own words.
TEST_F(PgFileTest, ServerFaultsMapToTheStoresResults) {
    const std::string nowhere = (fs::temp_directory_path() / "no_server_here").string();
    struct Case {
        std::string name;
        std::string connection;
        Result result;
        std::string text;
    };
    for (const Case& c : {
             Case{"no server", "host=" + nowhere + " port=5999 dbname=x", Result::Error,
                  "No such file"},
             Case{"refused login", Conn("refused"), Result::Error, "rejects connection"},
             Case{"password asked", Conn("secret"), Result::Error, "password"},
             Case{"no such database", m_server->ConnInfo("postgres", "nodb"), Result::Error,
                  "does not exist"},
             // Refused before anything is sent, and the password is not repeated.
             Case{"password given", Conn("secret") + " password=hunter2", Result::Error,
                  "password file (~/.pgpass)"},
             Case{"not a connection string", "host='unterminated", Result::Error, "does not parse"},
         }) {
        PgFile f(TestLayout(), c.connection);
        EXPECT_EQ(f.Open(Access::ReadWrite), c.result) << c.name << ": " << f.ErrorText();
        EXPECT_NE(f.ErrorText().find(c.text), std::string::npos) << c.name << ": " << f.ErrorText();
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.ErrorText().find("hunter2"), std::string::npos);
        EXPECT_EQ(f.Create(), c.result == Result::Error ? Result::CannotCreate : c.result);
    }
}

TEST_F(PgFileTest, TablesOfAnotherShapeAreNotTakenOver) {
    struct Case {
        const char* table;
        Result result;
        const char* text;
    };
    for (const Case& c : {
             Case{"id integer PRIMARY KEY, first text, code text", Result::NotDatabase,
                  "no column last"},
             Case{"id bigint PRIMARY KEY, first text, last text, code text, last_key bytea",
                  Result::NotDatabase, "column id"},
             Case{"id integer PRIMARY KEY, first text, last text, code text, last_key text",
                  Result::NotDatabase, "last_key"},
             // Rows a record can hold, but numbers that nothing keeps unique: read, not written.
             Case{"id integer, first varchar(40), last text, code char(1), last_key bytea",
                  Result::ReadOnly, "no unique index"},
         }) {
        Sql(std::string("DROP TABLE IF EXISTS persons; CREATE TABLE persons (") + c.table + ")");
        PgFile f(TestLayout(), Conn());
        EXPECT_EQ(f.Open(Access::ReadWrite), c.result) << c.table << ": " << f.ErrorText();
        EXPECT_NE(f.ErrorText().find(c.text), std::string::npos) << f.ErrorText();
        if (c.result == Result::ReadOnly) {
            EXPECT_EQ(f.Open(Access::ReadOnly), Result::Ok) << f.ErrorText();
        }
    }
}

// A collation record that cannot be read (of another shape) fails the open as a table of another
// shape does, for writing (with the sweep of the open under way) and for reading.
TEST_F(PgFileTest, CollationRecordOfAnotherShapeIsNotTakenOver) {
    Created().reset();
    Sql("DROP TABLE persons_collation; CREATE TABLE persons_collation (key_column text)");
    for (const Access access : {Access::ReadWrite, Access::ReadOnly}) {
        PgFile f(TestLayout(), Conn());
        EXPECT_EQ(f.Open(access), Result::NotDatabase) << f.ErrorText();
    }
}

// A role that may only read, and a server that takes no writes, take the read-only road; a
// role that may not create the table cannot create it.
TEST_F(PgFileTest, ReadOnlyRolesAndServersOpenReadOnly) {
    Created();
    Sql("CREATE ROLE reader_" + m_db +
        " LOGIN; GRANT SELECT ON persons, persons_collation TO reader_" + m_db +
        "; INSERT INTO persons VALUES (1, 'A', 'B', 'x', 'B')");
    PgFile f(TestLayout(), Conn("reader_" + m_db));
    EXPECT_EQ(f.Open(Access::ReadWrite), Result::ReadOnly);
    EXPECT_NE(f.ErrorText().find("may not write"), std::string::npos) << f.ErrorText();
    ASSERT_EQ(f.Open(Access::ReadOnly), Result::Ok) << f.ErrorText();
    Rec r;
    ASSERT_EQ(f.Get(1, &r), Result::Ok);
    EXPECT_EQ(f.RegainWrite(), Result::ReadOnly);
    EXPECT_TRUE(f.IsReadOnly());
    Sql("GRANT INSERT, UPDATE, DELETE ON persons TO reader_" + m_db);
    ASSERT_EQ(f.RegainWrite(), Result::Ok) << f.ErrorText();
    EXPECT_FALSE(f.IsReadOnly());
    r.code[0] = 'W';
    EXPECT_EQ(f.Update(&r), Result::Ok) << "the watch kept";
    Sql("REVOKE INSERT, UPDATE, DELETE ON persons FROM reader_" + m_db);
    ASSERT_EQ(f.Open(Access::ReadOnly), Result::Ok);
    ASSERT_EQ(f.Get(1, &r), Result::Ok);

    Sql("DROP TABLE persons");
    EXPECT_EQ(f.Get(1, &r), Result::NotDatabase) << "the table removed under an open";
    EXPECT_EQ(f.Open(Access::ReadWrite), Result::NoFile);
    EXPECT_EQ(f.Create(), Result::CannotCreate);
    EXPECT_NE(f.ErrorText().find("permission denied"), std::string::npos) << f.ErrorText();

    Created();
    Sql("ALTER DATABASE " + m_db + " SET default_transaction_read_only = on");
    PgFile g(TestLayout(), Conn());
    EXPECT_EQ(g.Open(Access::ReadWrite), Result::ReadOnly);
    EXPECT_EQ(g.Open(Access::ReadOnly), Result::Ok);
}

// An index unlike its key is found at open and met by the next action; pages that the server
// finds damaged are met by the read. A rebuild mends both.
TEST_F(PgFileTest, DamagedKeysAreReportedAndRebuilt) {
    {
        auto f = Created();
        for (std::int32_t id = 1; id <= 300; ++id) {
            Rec r = MakeRec(id, "F", "Name" + std::to_string(id));
            ASSERT_EQ(f->Add(&r), Result::Ok);
        }
    }
    Sql("DROP INDEX persons_by_last_key; CREATE INDEX persons_by_last_key ON persons (first, id);"
        "UPDATE persons SET last_key = NULL WHERE id = 5");
    PgFile f(TestLayout(), Conn());
    ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok) << f.ErrorText();
    Rec r;
    EXPECT_EQ(f.Get(10, &r), Result::BadKey);
    ASSERT_EQ(f.RebuildKeys(), Result::Ok) << f.ErrorText();
    ASSERT_EQ(f.Get(10, &r), Result::Ok);
    std::vector<Row> rows;
    ASSERT_EQ(f.ReadPage(1, PageFrom::AtValue, "name5", 1, rows), Result::Ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(FromRow(rows[0]).id, 5) << "its key made again";
    f.Close();

    // Garbage over a page of the index, with the server stopped.
    std::string path;
    {
        PGconn* conn = PQconnectdb(Conn().c_str());
        PGresult* res = PQexec(conn, "SELECT pg_relation_filepath('persons_by_last_key')");
        path = m_server->Folder() + "/data/" + PQgetvalue(res, 0, 0);
        PQclear(res);
        PQfinish(conn);
    }
    ASSERT_TRUE(m_server->Stop());
    {
        std::fstream index(path, std::ios::in | std::ios::out | std::ios::binary);
        index.seekp(8192);
        const std::string junk(4000, '\x7f');
        index.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    ASSERT_EQ(f.Open(Access::ReadWrite), Result::Ok) << f.ErrorText();
    EXPECT_EQ(f.ReadPage(1, PageFrom::AtValue, "name5", 1, rows), Result::BadKey) << f.ErrorText();
    EXPECT_EQ(f.ErrorState(), "XX001");
    ASSERT_EQ(f.RebuildKeys(), Result::Ok) << f.ErrorText();
    ASSERT_EQ(f.ReadPage(1, PageFrom::AtValue, "name5", 1, rows), Result::Ok) << f.ErrorText();
    EXPECT_EQ(FromRow(rows.at(0)).id, 5);
}

// Keys made otherwise (by another version of the collation) are made again once, by the first
// copy that opens for writing; a read-only open reads by the keys the table holds.
TEST_F(PgFileTest, KeysMadeOtherwiseAreMadeAgainOnce) {
    {
        auto f = Created();
        EXPECT_EQ(f->CollationName(), "root");
        for (std::int32_t id = 1; id <= 3; ++id) {
            Rec r = MakeRec(id, "F", id == 1 ? "Zed" : id == 2 ? "Ärger" : "adams");
            ASSERT_EQ(f->Add(&r), Result::Ok);
        }
    }
    Sql("UPDATE persons SET last_key = convert_to(upper(last), 'UTF8');"
        "UPDATE persons_collation SET version = 'older'");
    auto ids = [](PgFile& f) {
        std::vector<Row> rows;
        EXPECT_EQ(f.ReadPage(1, PageFrom::First, "", 10, rows), Result::Ok);
        std::vector<std::int32_t> out;
        for (const Row& row : rows) {
            out.push_back(FromRow(row).id);
        }
        return out;
    };
    PgFile reader(TestLayout(), Conn());
    ASSERT_EQ(reader.Open(Access::ReadOnly), Result::Ok) << reader.ErrorText();
    EXPECT_FALSE(reader.RebuiltAtOpen());
    EXPECT_EQ(ids(reader), (std::vector<std::int32_t>{3, 1, 2})) << "upper-case bytes: Z before Ä";
    PgFile first(TestLayout(), Conn());
    ASSERT_EQ(first.Open(Access::ReadWrite), Result::Ok) << first.ErrorText();
    EXPECT_TRUE(first.RebuiltAtOpen());
    EXPECT_EQ(ids(first), (std::vector<std::int32_t>{3, 2, 1}));
    PgFile second(TestLayout(), Conn());
    ASSERT_EQ(second.Open(Access::ReadWrite), Result::Ok);
    EXPECT_FALSE(second.RebuiltAtOpen());
}

// A number reserved by a session that ended without filling it in is freed by the next open
// for writing; one whose session lives on, or that was filled in, stays.
TEST_F(PgFileTest, OrphanedReservationsAreSweptAtOpen) {
    auto f = Created();
    PgFile station(TestLayout(), Conn());
    ASSERT_EQ(station.Open(Access::ReadWrite), Result::Ok);
    auto blankRec = [](std::int32_t id) {
        Rec r = MakeRec(id, "", "");
        r.code[0] = ' ';
        return r;
    };
    Rec blank = blankRec(5);
    ASSERT_EQ(station.Reserve(&blank), Result::Ok) << station.ErrorText();
    Rec filled = blankRec(6);
    ASSERT_EQ(station.Reserve(&filled), Result::Ok);
    SetFirst(filled, "Filled");
    ASSERT_EQ(station.Update(&filled), Result::Ok);
    Rec third = blankRec(7);
    ASSERT_EQ(station.Reserve(&third), Result::Ok);

    int removed = -1;
    ASSERT_EQ(f->SweepReservations(&removed), Result::Ok);
    EXPECT_EQ(removed, 0) << "the station lives";
    // The connection lost and made again: its reservations stay its own.
    ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    EXPECT_EQ(station.Get(5, &blank), Result::Error);
    ASSERT_EQ(station.Get(5, &blank), Result::Ok) << station.ErrorText();
    PgFile other(TestLayout(), Conn());
    ASSERT_EQ(other.Open(Access::ReadWrite), Result::Ok);
    ASSERT_EQ(other.Get(5, &blank), Result::Ok);
    station.Close();  // ends without filling in 5 and 7
    // The positive sign that its session is over on the server too.
    PGconn* conn = PQconnectdb(Conn().c_str());
    for (bool live = true; live;) {
        PGresult* res = PQexec(conn,
                               "SELECT count(*) FROM persons_reserved r JOIN"
                               " pg_stat_activity a ON a.pid = r.pid");
        live = std::string(PQgetvalue(res, 0, 0)) != "0";
        PQclear(res);
    }
    PQfinish(conn);

    PgFile next(TestLayout(), Conn());
    ASSERT_EQ(next.Open(Access::ReadWrite), Result::Ok) << next.ErrorText();
    Rec r;
    EXPECT_EQ(next.Get(5, &r), Result::NotFound);
    EXPECT_EQ(next.Get(7, &r), Result::NotFound);
    ASSERT_EQ(next.Get(6, &r), Result::Ok);
    EXPECT_EQ(First(r), "Filled");
    EXPECT_EQ(next.SweepReservations(&removed), Result::Ok);
    EXPECT_EQ(removed, 0);
}

// A connection begun before the open is the open's, unless the string changed meanwhile or the
// server closed it; a string that would be refused starts nothing, and the open says why.
TEST_F(PgFileTest, ConnectionStartedEarlyIsTakenByTheOpen) {
    auto f = Created();
    Rec a = MakeRec(1, "A", "Baker");
    ASSERT_EQ(f->Add(&a), Result::Ok);
    const auto sessions = [&] {
        PGconn* conn = PQconnectdb(Conn().c_str());
        PGresult* res = PQexec(conn,
                               "SELECT count(*) FROM pg_stat_activity"
                               " WHERE datname = current_database()"
                               " AND pid <> pg_backend_pid()");
        const int n = std::atoi(PQgetvalue(res, 0, 0));
        PQclear(res);
        PQfinish(conn);
        return n;
    };
    const int before = sessions();
    PgFile station(TestLayout(), Conn());
    station.StartOpen();
    while (sessions() == before) {
    }
    ASSERT_EQ(station.Open(Access::ReadWrite), Result::Ok) << station.ErrorText();
    EXPECT_EQ(sessions(), before + 1) << "the early connection is the open's";
    Rec r;
    EXPECT_EQ(station.Get(1, &r), Result::Ok);
    station.Close();

    // Closed by the server before the open: made again.
    PgFile closed(TestLayout(), Conn());
    closed.StartOpen();
    while (sessions() == before) {
    }
    Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database()"
        " AND pid <> pg_backend_pid()");
    while (sessions() > before) {
    }
    ASSERT_EQ(closed.Open(Access::ReadWrite), Result::Ok) << closed.ErrorText();
    EXPECT_EQ(closed.Get(1, &r), Result::Ok);

    PgFile moved(TestLayout(), Conn());
    moved.StartOpen();
    moved.SetConnection(m_server->ConnInfo("postgres", "nosuchdb"));
    EXPECT_EQ(moved.Open(Access::ReadWrite), Result::Error);
    EXPECT_NE(moved.ErrorText().find("nosuchdb"), std::string::npos) << moved.ErrorText();

    PgFile refused(TestLayout(), Conn() + " password=secret");
    refused.StartOpen();
    EXPECT_EQ(refused.Open(Access::ReadWrite), Result::Error);
    EXPECT_NE(refused.ErrorText().find("password file"), std::string::npos);
    EXPECT_EQ(refused.ErrorText().find("secret"), std::string::npos);

    // A server that takes the connection and never answers: the open ends within the bound,
    // its busy cursor shown once, on the program's thread.
    const int mute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(mute, 4), 0);
    ASSERT_EQ(::getsockname(mute, reinterpret_cast<sockaddr*>(&at), &len), 0);
    std::atomic<int> on{0}, off{0};
    struct Restore {
        rt::BusyHandler previous;
        ~Restore() { rt::SetBusyHandler(std::move(previous)); }
    } restore{rt::SetBusyHandler([&](bool shown) { ++(shown ? on : off); })};
    PgFile silent(TestLayout(), "host=127.0.0.1 port=" + std::to_string(ntohs(at.sin_port)) +
                                    " dbname=x user=x sslmode=disable gssencmode=disable");
    silent.SetAnswerWait(std::chrono::milliseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    silent.StartOpen();
    EXPECT_EQ(silent.Open(Access::ReadWrite), Result::Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_NE(silent.ErrorText().find("did not answer within 1 second"), std::string::npos)
        << silent.ErrorText();
    EXPECT_EQ(on.load(), 1);
    EXPECT_EQ(off.load(), 1);
    ::close(mute);
}

// The keys' ranges come with the open's checks: the first ask of each key takes them; anything
// sent since asks the server.
TEST_F(PgFileTest, RangesReadAtOpenServeOnlyTheFirstAskBeforeAnythingElse) {
    auto f = Created();
    PgFile station(TestLayout(), Conn());
    std::string low, high;
    ASSERT_EQ(station.Open(Access::ReadWrite), Result::Ok) << station.ErrorText();
    EXPECT_EQ(station.KeyRange(0, low, high), Result::NotFound) << "empty at the open";
    Rec a = MakeRec(3, "A", "Baker");
    Rec b = MakeRec(8, "B", "Adams");
    ASSERT_EQ(f->Add(&a), Result::Ok);
    ASSERT_EQ(f->Add(&b), Result::Ok);
    EXPECT_EQ(station.KeyRange(0, low, high), Result::Ok) << "taken once: asked again";
    EXPECT_EQ(low + "-" + high, "3-8");

    ASSERT_EQ(station.Open(Access::ReadWrite), Result::Ok);
    Rec c = MakeRec(9, "C", "Zed");
    ASSERT_EQ(f->Add(&c), Result::Ok);
    ASSERT_EQ(station.KeyRange(0, low, high), Result::Ok);
    EXPECT_EQ(low + "-" + high, "3-8") << "as at the open";
    std::string lowName, highName;
    ASSERT_EQ(station.KeyRange(1, lowName, highName), Result::Ok);
    Rec adams = MakeRec(0, "", "Adams");
    EXPECT_EQ("1:0:" + lowName, station.Position(1, &adams));
    ASSERT_EQ(station.KeyRange(0, low, high), Result::Ok);
    EXPECT_EQ(high, "9");

    // Its own write drops the open's ranges; so does a read, before another station's delete.
    ASSERT_EQ(station.Open(Access::ReadWrite), Result::Ok);
    Rec d = MakeRec(12, "D", "Young");
    ASSERT_EQ(station.Add(&d), Result::Ok);
    ASSERT_EQ(station.KeyRange(0, low, high), Result::Ok);
    EXPECT_EQ(high, "12");
    ASSERT_EQ(station.Open(Access::ReadWrite), Result::Ok);
    std::vector<Row> rows;
    ASSERT_EQ(station.ReadPage(0, PageFrom::Last, "", 1, rows), Result::Ok);
    ASSERT_EQ(rows.size(), 1U);
    Rec gone;
    ASSERT_EQ(f->Get(12, &gone), Result::Ok);
    ASSERT_EQ(f->Delete(&gone), Result::Ok) << f->ErrorText();
    ASSERT_EQ(station.KeyRange(0, low, high), Result::Ok);
    EXPECT_EQ(high, "9");
}

// A restarted server: the action that meets the lost connection reports it, the next one
// connects again; what was not committed is not reported done, and the watch holds across.
TEST_F(PgFileTest, LostConnectionIsReportedOnceAndMadeAgain) {
    auto f = Created();
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(f->Add(&r), Result::Ok);
    ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    EXPECT_EQ(f->Get(1, &r), Result::Error);
    EXPECT_FALSE(f->ErrorText().empty());
    ASSERT_EQ(f->Get(1, &r), Result::Ok) << f->ErrorText();

    // A frame cut off before its commit.
    ASSERT_EQ(f->Begin(std::chrono::seconds(2)), Result::Ok);
    r.code[0] = 'T';
    ASSERT_EQ(f->Update(&r), Result::Ok);
    ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    EXPECT_NE(f->Commit(), Result::Ok);
    EXPECT_FALSE(f->InTransaction());
    Rec back;
    ASSERT_EQ(f->Get(1, &back), Result::Ok) << f->ErrorText();
    EXPECT_EQ(back.code[0], 'x');

    // A server that is away: each action says so, and the first one after its return works.
    ASSERT_TRUE(m_server->Stop());
    EXPECT_EQ(f->Update(&back), Result::Error);
    EXPECT_EQ(f->Get(1, &back), Result::Error);
    std::vector<Row> rows;
    EXPECT_EQ(f->ReadPage(0, PageFrom::First, "", 5, rows), Result::Error);
    ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    back.code[0] = 'U';
    ASSERT_EQ(f->Update(&back), Result::Ok) << f->ErrorText();
    ASSERT_EQ(f->Get(1, &r), Result::Ok);
    EXPECT_EQ(r.code[0], 'U');
}

// A server's fault that quotes a record's value (here a trigger of the server's that takes
// the first name for a number) is told by its state, in the message and in the log.
TEST_F(PgFileTest, ValuesTheServerQuotesAreNotRepeated) {
    auto f = Created();
    const std::string table = TestLayout().table;
    Sql("CREATE FUNCTION number() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN PERFORM NEW.first::integer; RETURN NEW; END $$;"
        " CREATE TRIGGER number BEFORE INSERT ON " +
        table + " FOR EACH ROW EXECUTE FUNCTION number()");
    rt::testing::CapturedLog log(rt::testing::CapturedLog::Details::On);
    Rec r = MakeRec(1, "JaneQ", "Private");
    EXPECT_NE(f->Add(&r), Result::Ok);
    EXPECT_NE(f->ErrorText().find("22P02"), std::string::npos) << f->ErrorText();
    EXPECT_EQ(f->ErrorText().find("JaneQ"), std::string::npos) << f->ErrorText();
    EXPECT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.All().find("JaneQ"), std::string::npos) << log.All();
}

// The program's own connection settings come after the string's, so the string cannot change
// them: here the encoding, which would otherwise store other letters than the record's.
TEST_F(PgFileTest, ConnectionSettingsOfTheProgramWinOverTheStrings) {
    PgFile f(TestLayout(), Conn() + " client_encoding=LATIN1 keepalives=0 tcp_user_timeout=0");
    ASSERT_EQ(f.Create(), Result::Ok) << f.ErrorText();
    Rec r = MakeRec(1, "A", "Ärger");
    ASSERT_EQ(f.Add(&r), Result::Ok) << f.ErrorText();
    Sql("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM " + TestLayout().table +
        " WHERE last = 'Ärger') THEN RAISE 'stored otherwise'; END IF; END $$");
}

// A backend that stops answering (stopped, or held in a statement) costs each action no more
// than its bound: the statement cancelled, or the connection given up where not even the
// cancel is answered; the busy cursor shows meanwhile, and the next action works.
TEST_F(PgFileTest, UnansweredServerEndsEachWaitWithinItsBound) {
    using namespace std::chrono;
    const std::string conn = Conn() + " application_name=stopped";
    PgFile f(TestLayout(), conn);
    ASSERT_EQ(f.Create(), Result::Ok) << f.ErrorText();
    f.SetWait(milliseconds(500));
    f.SetAnswerWait(milliseconds(1000));
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(f.Add(&r), Result::Ok) << f.ErrorText();
    std::atomic<int> on{0}, off{0};
    struct Restore {
        rt::BusyHandler previous;
        ~Restore() { rt::SetBusyHandler(std::move(previous)); }
    } restore{rt::SetBusyHandler([&](bool shown) { ++(shown ? on : off); })};
    // The bound (lock wait, answer wait, cancel wait) with room for a loaded machine.
    const auto bound = milliseconds(500 + 1000) + kCancelWait + seconds(3);

    // Held in a statement by a trigger of the server's: the cancel ends it, the connection stays.
    const std::string table = TestLayout().table;
    Sql("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN PERFORM pg_sleep(60); RETURN NEW; END $$;"
        " CREATE TRIGGER slow BEFORE INSERT ON " +
        table + " FOR EACH ROW EXECUTE FUNCTION slow()");
    Rec held = MakeRec(2, "C", "D");
    auto start = steady_clock::now();
    EXPECT_EQ(f.Add(&held), Result::Busy);
    EXPECT_LT(steady_clock::now() - start, bound);
    EXPECT_NE(f.ErrorText().find("did not answer within 2 seconds"), std::string::npos)
        << f.ErrorText();
    EXPECT_EQ(on.load(), 1);
    EXPECT_EQ(off.load(), 1);
    Sql("DROP TRIGGER slow ON " + table);
    ASSERT_EQ(f.Get(1, &r), Result::Ok) << f.ErrorText();

    // Stopped: not even the cancel is answered.
    PGconn* admin = PQconnectdb(Conn().c_str());
    PGresult* found = PQexec(admin,
                             "SELECT pid FROM pg_stat_activity"
                             " WHERE application_name = 'stopped'");
    ASSERT_EQ(PQntuples(found), 1) << PQerrorMessage(admin);
    const pid_t backend = std::atoi(PQgetvalue(found, 0, 0));
    PQclear(found);
    PQfinish(admin);
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    // Woken whatever fails, or the server's shutdown would wait for it.
    struct Wake {
        pid_t pid;
        ~Wake() { ::kill(pid, SIGCONT); }
    } woken{backend};
    start = steady_clock::now();
    EXPECT_EQ(f.Add(&held), Result::Busy);
    EXPECT_LT(steady_clock::now() - start, bound);
    EXPECT_NE(f.ErrorText().find("did not answer"), std::string::npos) << f.ErrorText();
    EXPECT_FALSE(f.InTransaction());
    EXPECT_EQ(on.load(), 2);
    EXPECT_EQ(off.load(), 2);
    // The next action connects again, to a backend that answers.
    EXPECT_EQ(f.Add(&held), Result::Ok) << f.ErrorText();
}

// The numbering reads the highest number only once it holds the numbers' lock: a backend
// stopped while it waits for that lock costs the insert no more than its bound either.
TEST_F(PgFileTest, NumberingStoppedAtTheNumbersLockEndsWithinItsBound) {
    using namespace std::chrono;
    PgFile f(TestLayout(), Conn() + " application_name=numbering");
    ASSERT_EQ(f.Create(), Result::Ok) << f.ErrorText();
    f.SetWait(seconds(3));
    f.SetAnswerWait(milliseconds(1000));
    Rec r = MakeRec(1, "A", "B");
    ASSERT_EQ(f.Add(&r), Result::Ok) << f.ErrorText();
    const auto bound = seconds(3) + milliseconds(1000) + kCancelWait + seconds(3);
    PGconn* admin = PQconnectdb(Conn().c_str());
    ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
    PQclear(PQexec(
        admin,
        ("SELECT pg_advisory_lock(hashtext('keyed numbers " + TestLayout().table + "'))").c_str()));
    pid_t backend = 0;
    // A loaded machine may let the lock wait run out before its backend is seen waiting: the
    // numbering is then tried again.
    for (int attempt = 0; attempt < 5 && backend == 0; ++attempt) {
        std::atomic<bool> done{false};
        Result got = Result::Ok;
        steady_clock::time_point stoppedAt;
        std::thread numbering([&] {
            Rec next = MakeRec(0, "E", "F");
            got = f.ReserveNext(&next);
            done = true;
        });
        while (!done && backend == 0) {
            PGresult* waiting = PQexec(admin,
                                       "SELECT pid FROM pg_stat_activity WHERE application_name"
                                       " = 'numbering' AND wait_event = 'advisory'");
            if (PQntuples(waiting) == 1) {
                backend = std::atoi(PQgetvalue(waiting, 0, 0));
                stoppedAt = steady_clock::now();
                EXPECT_EQ(::kill(backend, SIGSTOP), 0);
            }
            PQclear(waiting);
            std::this_thread::sleep_for(milliseconds(10));
        }
        numbering.join();
        if (backend != 0) {
            EXPECT_EQ(got, Result::Busy);
            EXPECT_LT(steady_clock::now() - stoppedAt, bound);
            EXPECT_NE(f.ErrorText().find("did not answer"), std::string::npos) << f.ErrorText();
            ::kill(backend, SIGCONT);
        }
    }
    EXPECT_NE(backend, 0) << "the numbering was never seen waiting for its lock";
    PQfinish(admin);
    // The lock is free again: the next number is the one after the highest.
    Rec next = MakeRec(0, "E", "F");
    EXPECT_EQ(f.ReserveNext(&next), Result::Ok) << f.ErrorText();
    EXPECT_EQ(next.id, 2);
}

// Stations numbering while the server restarts under them: each waits the restart out, and
// every number a station was told it took is in the table, once.
TEST_F(PgFileTest, ServerRestartedMidRunLosesNoReportedInsert) {
    Created();
    constexpr int kProcesses = 3;
    constexpr int kThreads = 2;
    constexpr int kEach = 60;
    auto workers = Numbering("pg", Conn(), kProcesses, kThreads, kEach);
    std::multiset<std::int32_t> said;
    auto take = [&](Worker& w) {
        std::string line;
        if (TakeNumber(w, said, line)) {
            return true;
        }
        EXPECT_EQ(line, "done");
        return false;
    };
    // A positive sign that the run is under way: some numbers taken by the first station.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(take(*workers[0]));
    }
    ASSERT_TRUE(m_server->Restart()) << m_server->Error();
    for (auto& w : workers) {
        while (take(*w)) {
        }
        EXPECT_EQ(w->Wait(), 0);
    }
    const std::size_t total = kProcesses * kThreads * kEach;
    ASSERT_EQ(said.size(), total);
    EXPECT_EQ(std::set<std::int32_t>(said.begin(), said.end()).size(), total);
    PgFile f(TestLayout(), Conn());
    ASSERT_EQ(f.Open(Access::ReadOnly), Result::Ok);
    for (const std::int32_t id : said) {
        Rec r;
        ASSERT_EQ(f.Get(id, &r), Result::Ok) << id;
    }
}

}  // namespace
}  // namespace store::pgtest
