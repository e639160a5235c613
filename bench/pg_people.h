/*
 * Creates and fills the people table, then gives the benchmarks a plain libpq reader to time
 * against. Build makes the table through the driver, closes it and streams ids 1 to `people` over
 * a connection of its own; a Bare made afterwards keeps one connection for its whole life. Callers
 * encode numbers with Int4 and pass them to run, which returns the raw result, or to page, which
 * decodes it into records with Int. Failed connects of Bare, copies, prepares and prepared queries
 * end the process through Die, so callers get no error codes to handle.
 */
#pragma once
// The people table of realistic names on a private database server, for the benchmarks: made
// by the server's driver and filled by COPY with the keys the program computes, and bare libpq
// to measure beside it.

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/people_names.h"
#include "platform/store/collation.h"
#include "platform/store/pg/pg_file.h"
#include "roster/people_record.h"

namespace bench {

[[noreturn]] inline void Die(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Two backslashes are written because COPY's text format turns them into one, leaving the \x that
// starts a bytea in hex: bytes 4A 6F go out as \\x4a6f. The casts to unsigned keep bytes from 0x80
// up from indexing below the table where char is signed.
inline std::string Hex(const std::string& bytes) {
    static const char* kHex = "0123456789abcdef";
    std::string out = "\\\\x";
    for (const char c : bytes) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// The table made by the driver (with its collation recorded), the rows copied in with the keys
// the program computes.
inline void Build(const std::string& conn, int people) {
    store::PgFile file(roster::PeopleLayout(), conn);
    if (file.Create() != store::Result::Ok) {
        Die("create: " + file.ErrorText());
    }
    file.Close();
    std::string error;
    const auto collation = store::Collation::Open(store::Collation::kRoot, error);
    PGconn* c = PQconnectdb(conn.c_str());
    // From here the connection is in copy mode and takes only copy data until PQputCopyEnd.
    PQclear(PQexec(c, "COPY people (id, first_name, last_name, gender, last_name_key) FROM STDIN"));
    const PeopleNames names;
    std::string chunk;
    for (int id = 1; id <= people; ++id) {
        const std::string& last = names.LastName(id);
        // Tabs part the columns and a newline ends the row, in the order named in the COPY
        // statement.
        chunk += std::to_string(id) + "\t" + names.FirstName(id) + "\t" + last + "\t" +
                 names.Gender(id) + "\t" + Hex(collation->Key(last)) + "\n";
        // Sent in pieces of just over 1 MiB, so memory stays level however many people there are;
        // the last id sends whatever remains.
        if (chunk.size() > (1 << 20) || id == people) {
            if (PQputCopyData(c, chunk.data(), static_cast<int>(chunk.size())) != 1) {
                Die(PQerrorMessage(c));
            }
            chunk.clear();
        }
    }
    // This only ends the stream. Whether the server accepted the rows is known from the result
    // fetched next, as COPY succeeds or fails as a whole.
    PQputCopyEnd(c, nullptr);
    PGresult* r = PQgetResult(c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        Die(std::string("copy: ") + PQresultErrorMessage(r));
    }
    PQclear(r);
    // Gives the planner statistics of the filled table, so the timed queries are not planned from
    // guesses.
    PQclear(PQexec(c, "ANALYZE people"));
    PQfinish(c);
}

// Bare libpq: the same statements prepared once, binary rows decoded into records.
class Bare {
public:
    explicit Bare(const std::string& conn) : m_conn(PQconnectdb(conn.c_str())) {
        if (PQstatus(m_conn) != CONNECTION_OK) {
            Die(PQerrorMessage(m_conn));
        }
    }
    ~Bare() { PQfinish(m_conn); }
    // Parameters in the binary format: int4 but the first, of type `first`.
    PGresult* run(const std::string& sql, const std::vector<std::string>& params, Oid first = 23) {
        // The position of the text in m_prepared names the statement: the first text is b0, the
        // second b1. Parameter types are fixed when a text is first seen, so a later call with the
        // same text keeps them whatever `first` says. The caller must PQclear the result.
        std::size_t i = 0;
        while (i < m_prepared.size() && m_prepared[i] != sql) {
            ++i;
        }
        const std::string name = "b" + std::to_string(i);
        if (i == m_prepared.size()) {
            std::vector<Oid> types(params.size(), 23);
            if (!types.empty()) {
                types[0] = first;
            }
            PGresult* prep = PQprepare(m_conn, name.c_str(), sql.c_str(),
                                       static_cast<int>(types.size()), types.data());
            if (PQresultStatus(prep) != PGRES_COMMAND_OK) {
                Die(std::string("bare prepare: ") + PQresultErrorMessage(prep));
            }
            PQclear(prep);
            m_prepared.push_back(sql);
        }
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const std::string& p : params) {
            // Pointers into `params`, which stays alive through the call below.
            values.push_back(p.data());
            lengths.push_back(static_cast<int>(p.size()));
            formats.push_back(1);
        }
        PGresult* r = PQexecPrepared(m_conn, name.c_str(), static_cast<int>(params.size()),
                                     values.data(), lengths.data(), formats.data(), 1);
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
            Die(std::string("bare: ") + PQresultErrorMessage(r));
        }
        return r;
    }
    void page(const std::string& sql, const std::vector<std::string>& params,
              std::vector<roster::PeopleRecord>& out, Oid first = 23) {
        PGresult* r = run(sql, params, first);
        out.clear();
        for (int i = 0; i < PQntuples(r); ++i) {
            roster::PeopleRecord rec;
            roster::Clear(rec);
            rec.ID = Int(PQgetvalue(r, i, 0));
            roster::SetFirstName(rec, std::string(PQgetvalue(r, i, 1), PQgetlength(r, i, 1)));
            roster::SetLastName(rec, std::string(PQgetvalue(r, i, 2), PQgetlength(r, i, 2)));
            roster::SetGender(rec, std::string(PQgetvalue(r, i, 3), PQgetlength(r, i, 3)));
            out.push_back(rec);
        }
        PQclear(r);
    }
    // Takes the simple query path, so one call may hold several statements parted by semicolons,
    // which a prepared statement may not.
    void exec(const char* sql) { PQclear(PQexec(m_conn, sql)); }
    // Most significant byte first, as the server's binary int4 wants it: 30 becomes 00 00 00 1E.
    static std::string Int4(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        const char b[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                           static_cast<char>(u >> 8), static_cast<char>(u)};
        return std::string(b, 4);
    }
    static std::int32_t Int(const char* b) {
        // Read as unsigned, or a byte from 0x80 up could be sign-extended and spoil the bytes
        // above it.
        const auto* u = reinterpret_cast<const unsigned char*>(b);
        return static_cast<std::int32_t>((std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) |
                                         (std::uint32_t{u[2]} << 8) | std::uint32_t{u[3]});
    }

private:
    PGconn* m_conn;
    // Only ever appended to, so the statement names already given stay right.
    std::vector<std::string> m_prepared;
};

}  // namespace bench
