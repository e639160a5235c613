/*
 * Runs one real server through its whole life: start, checks of its folder, socket and roles, a
 * restart, and the folder's removal when the object goes out of scope.
 */
#include "platform/store/pg/testing/test_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace store::pgtest {
namespace {

// A failure comes back as text starting with "error: ", so a failed SHOW can't pass for an empty
// setting and the server's message appears in the expectation. Anything but exactly one row counts
// as a failure too.
std::string Scalar(PGconn* conn, const char* sql) {
    PGresult* r = PQexec(conn, sql);
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                            ? PQgetvalue(r, 0, 0)
                            : std::string("error: ") + PQresultErrorMessage(r);
    // The value is already copied into a string, as PQclear frees the memory PQgetvalue points
    // into.
    PQclear(r);
    return value;
}

// The server takes connections on its own socket only, from the roles the tests rely on, and
// its folder is gone once it is stopped and destroyed.
TEST(TestServer, ListensOnlyOnItsFolderAndCleansUp) {
    // Declared outside the block so that the path outlives the server.
    std::string folder;
    {
        TestServer server;
        ASSERT_TRUE(server.Start()) << server.Error();
        folder = server.Folder();
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        // The mask keeps the group and other bits: mode 0700 gives 0, mode 0750 gives 050 and
        // fails.
        EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is private";
        EXPECT_TRUE(std::filesystem::exists(folder + "/.s.PGSQL." + std::to_string(server.Port())));

        PGconn* conn = PQconnectdb(server.ConnInfo().c_str());
        ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        EXPECT_EQ(Scalar(conn, "SHOW listen_addresses"), "");
        EXPECT_EQ(Scalar(conn, "SHOW unix_socket_directories"), folder);
        EXPECT_EQ(Scalar(conn, "SELECT rolsuper::text FROM pg_roles WHERE rolname = current_user"),
                  "true");
        PQfinish(conn);
        for (const char* role : {"refused", "secret"}) {
            conn = PQconnectdb(server.ConnInfo(role).c_str());
            EXPECT_EQ(PQstatus(conn), CONNECTION_BAD) << role;
            // A refused connection still has an object to free.
            PQfinish(conn);
        }

        ASSERT_TRUE(server.Restart()) << server.Error();
        EXPECT_TRUE(server.Exec("SELECT 1"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace store::pgtest
