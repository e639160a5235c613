// The private database server for tests of other languages (the end-to-end harness): starts
// it with an empty database "roster", says "ready <connection string>" on stdout, answers each
// line of SQL on stdin with its rows ("row a|b|c" lines, then "done", or "error <text>"), and
// stops the server and removes its folder when stdin ends.

#include <libpq-fe.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/store/pg/testing/test_server.h"

int main() {
    store::pgtest::TestServer server;
    if (!server.Start() || !server.CreateDatabase("roster")) {
        std::printf("error %s\n", server.Error().c_str());
        return 1;
    }
    const std::string conn = server.ConnInfo("postgres", "roster");
    std::printf("ready %s\n", conn.c_str());
    std::fflush(stdout);
    PGconn* c = PQconnectdb(conn.c_str());
    std::string sql;
    while (std::getline(std::cin, sql)) {
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK) {
            for (int i = 0; i < PQntuples(r); ++i) {
                std::string row = "row ";
                for (int j = 0; j < PQnfields(r); ++j) {
                    row += (j ? "|" : "") + std::string(PQgetvalue(r, i, j));
                }
                std::printf("%s\n", row.c_str());
            }
            std::printf("done\n");
        } else {
            std::string text = PQresultErrorMessage(r);
            while (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            std::printf("error %s\n", text.c_str());
        }
        PQclear(r);
        std::fflush(stdout);
    }
    PQfinish(c);
    return 0;
}
