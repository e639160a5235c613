// The people table on a database server (a private server started here, over its local
// socket): each operation of the server's driver beside bare libpq doing the same query in the
// same run, with the ratios printed (target: within 1.5 times); then auto-numbered inserts per
// second from 8 processes at once, on the server and on people.db.
//
// Usage: pg_store_bench [people]   (default 1,000,000; everything is made in temporary folders
// and removed at the end)

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench/beside_bare.h"
#include "bench/pg_people.h"
#include "platform/store/collation.h"
#include "platform/store/pg/pg_file.h"
#include "platform/store/pg/testing/store_cases.h"
#include "platform/store/pg/testing/test_server.h"
#include "platform/store/pg/testing/worker.h"
#include "roster/people_record.h"

namespace {

using bench::Bare;
using bench::Build;
using bench::Die;
using Clock = std::chrono::steady_clock;
using store::PageFrom;
using store::Result;

// One size for the driver's pages and the bare ones, or the ratios would compare different amounts
// of work.
constexpr int kPage = 30;

using bench::Job;

// Outlives RunTimings on purpose of use: Report adds each pair of jobs to it, and main asks it for
// the verdict on the 1.5 limit after the inserts.
bench::BesideBare g_beside(1.5);

void Report(const char* name, const Job& ours, const Job& bare) {
    g_beside.Report(name, ours, bare);
}

const std::string kCols = "SELECT id, first_name, last_name, gender, last_name_key FROM people";

void RunTimings(const std::string& conn, int runs) {
    // The driver and the bare reader each hold their own connection to the same table. The reads
    // come first and the change of a person last, so the pages are timed on the table as it was
    // built.
    store::PgFile file(roster::PeopleLayout(), conn);
    if (file.Open(store::Access::ReadWrite) != Result::Ok) {
        Die("open: " + file.ErrorText());
    }
    Bare bare(conn);
    std::vector<store::Row> rows;
    std::vector<roster::PeopleRecord> records;
    const std::string page = Bare::Int4(kPage);
    std::printf("%-34s %13s %13s %7s\n", "operation (median)", "driver", "bare libpq", "ratio");
    Report("first page by id",
           {runs, [&] { file.ReadPage(roster::KeyId, PageFrom::First, "", kPage, rows); }},
           {runs, [&] { bare.page(kCols + " ORDER BY id LIMIT $1", {page}, records); }});
    // The bare side reads backwards and then turns the page round: of 1,000,000 people it gets
    // 1000000 down to 999971 and ends with 999971 first. The turn is inside the timing, as it is
    // part of delivering a page in order.
    Report("last page by id",
           {runs, [&] { file.ReadPage(roster::KeyId, PageFrom::Last, "", kPage, rows); }},
           {runs, [&] {
                bare.page(kCols + " ORDER BY id DESC LIMIT $1", {page}, records);
                std::reverse(records.begin(), records.end());
            }});
    Report("first page by last name",
           {runs, [&] { file.ReadPage(roster::KeyLastName, PageFrom::First, "", kPage, rows); }},
           {runs,
            [&] { bare.page(kCols + " ORDER BY last_name_key, id LIMIT $1", {page}, records); }});
    // Both columns are descending, which makes this the exact reverse of the ascending order; with
    // only the key turned, people of the same name would come out in the wrong order.
    Report("last page by last name",
           {runs, [&] { file.ReadPage(roster::KeyLastName, PageFrom::Last, "", kPage, rows); }},
           {runs, [&] {
                bare.page(kCols + " ORDER BY last_name_key DESC, id DESC LIMIT $1", {page},
                          records);
                std::reverse(records.begin(), records.end());
            }});

    // The worst positions: the first and the last person of the commonest last name.
    const bench::PeopleNames names;
    // Only the last name is filled in, which is all that is needed for a key by last name. The
    // probe serves again below for the bare side of the set position.
    roster::PeopleRecord probe{};
    roster::SetLastName(probe, names.Commonest());
    const std::string key = file.KeyOf(roster::KeyLastName, &probe);
    // The count is cast because count(*) gives eight bytes and Bare::Int reads four: uncast, it
    // would read the upper half, 0 for a count such as 10,000.
    PGresult* ends = bare.run(
        "SELECT min(id), max(id), count(*)::int4 FROM people WHERE last_name_key = $1", {key}, 17);
    const std::int32_t firstId = Bare::Int(PQgetvalue(ends, 0, 0));
    const std::int32_t lastId = Bare::Int(PQgetvalue(ends, 0, 1));
    std::printf("%-34s %s: %d people, ids %d to %d\n", "commonest last name",
                names.Commonest().c_str(), Bare::Int(PQgetvalue(ends, 0, 2)), firstId, lastId);
    PQclear(ends);
    roster::PeopleRecord rec{};
    // One record serves for both ends, so the position of the first person has to be taken before
    // the second Get fills it again.
    file.Get(firstId, &rec);
    const std::string atFirst = file.Position(roster::KeyLastName, &rec);
    file.Get(lastId, &rec);
    const std::string atLast = file.Position(roster::KeyLastName, &rec);
    // Bare: the rest of the run of equal keys, then the keys beyond, in one statement.
    auto besides = [&](bool before, std::int32_t id) {
        // `same` stays inside the run of equal keys and `beyond` goes on past it. Each brings at
        // most 30 rows and the outer limit cuts their up to 60 back to 30. Before the first person
        // of the name, `same` finds nobody and the page is all `beyond`; after that person, a name
        // with 31 or more people fills the page from `same` alone.
        const std::string same =
            kCols +
            (before ? " WHERE last_name_key = $1 AND id < $2 ORDER BY last_name_key DESC, id DESC "
                      "LIMIT $3"
                    : " WHERE last_name_key = $1 AND id > $2 ORDER BY last_name_key, id LIMIT $3");
        const std::string beyond =
            kCols + (before
                         ? " WHERE last_name_key < $1 ORDER BY last_name_key DESC, id DESC LIMIT $3"
                         : " WHERE last_name_key > $1 ORDER BY last_name_key, id LIMIT $3");
        // All three limits share $3. $1 is the key as bytea (17), while $2 and $3 stay int4.
        bare.page("(" + same + ") UNION ALL (" + beyond + ") LIMIT $3", {key, Bare::Int4(id), page},
                  records, 17);
        // Pages before a person are read downwards from that person, so they are turned into
        // ascending order.
        if (before) {
            std::reverse(records.begin(), records.end());
        }
    };
    Report(
        "page before the commonest's first",
        {runs, [&] { file.ReadPage(roster::KeyLastName, PageFrom::Before, atFirst, kPage, rows); }},
        {runs, [&] { besides(true, firstId); }});
    Report(
        "page after the commonest's first",
        {runs, [&] { file.ReadPage(roster::KeyLastName, PageFrom::After, atFirst, kPage, rows); }},
        {runs, [&] { besides(false, firstId); }});
    // The costly side for a plain condition on the key: the page lies inside the run, so the id
    // has to narrow the search as well as the name.
    Report(
        "page before the commonest's last",
        {runs, [&] { file.ReadPage(roster::KeyLastName, PageFrom::Before, atLast, kPage, rows); }},
        {runs, [&] { besides(true, lastId); }});
    Report(
        "page after the commonest's last",
        {runs, [&] { file.ReadPage(roster::KeyLastName, PageFrom::After, atLast, kPage, rows); }},
        {runs, [&] { besides(false, lastId); }});
    // The driver is handed the name itself and not a position, so the bare job computes the key
    // within its timing too, instead of using the one made above.
    Report("set position at the commonest",
           {runs,
            [&] {
                file.ReadPage(roster::KeyLastName, PageFrom::AtValue, names.Commonest(), kPage,
                              rows);
            }},
           {runs, [&] {
                bare.page(kCols + " WHERE last_name_key >= $1 ORDER BY last_name_key, id LIMIT $2",
                          {file.KeyOf(roster::KeyLastName, &probe), page}, records, 17);
            }});
    Report("read one person by id", {runs, [&] { file.Get(lastId, &rec); }},
           {runs, [&] { bare.page(kCols + " WHERE id = $1", {Bare::Int4(lastId)}, records); }});
    // A change of one field of the watched person: a transaction with the lock wait, the row
    // read again under its lock, the write of what differs.
    int round = 0;
    // `round` makes the name differ from one driver change to the next: Ours0, Ours1 and so on to
    // Ours9, then Ours0 again. With the same name each time there would be no difference left to
    // write.
    Report("change of a watched person",
           {runs,
            [&] {
                file.Get(firstId, &rec);
                roster::SetFirstName(rec, "Ours" + std::to_string(round++ % 10));
                file.Update(&rec);
            }},
           {runs, [&] {
                bare.page(kCols + " WHERE id = $1", {Bare::Int4(firstId)}, records);
                // SET LOCAL lasts until the end of the transaction, so it has to follow BEGIN and
                // leaves the later statements of this connection alone.
                bare.exec("BEGIN; SET LOCAL lock_timeout = '5000ms'");
                // The row is locked from here until COMMIT, so nobody can change it between this
                // second read and the update.
                bare.page(kCols + " WHERE id = $1 FOR UPDATE", {Bare::Int4(firstId)}, records);
                // $1 is text (25), whose binary form is simply its bytes, and the id is int4. run
                // hands over its result, so it is cleared here.
                PQclear(bare.run(
                    "UPDATE people SET first_name = coalesce($1, first_name) WHERE id = $2",
                    {"Bare" + std::to_string(round % 10), Bare::Int4(firstId)}, 25));
                bare.exec("COMMIT");
            }});
}

// Auto-numbered inserts from `processes` stations at once, one thread each.
void InsertRate(const char* engine, const std::string& target, int processes, int each) {
    // Started before the workers are, so the rate includes starting the processes and waiting for
    // them to end.
    const auto start = Clock::now();
    auto workers = store::pgtest::Numbering(engine, target, processes, 1, each);
    // A multiset keeps a number that is reported twice, so the size counts the reports and not the
    // distinct numbers.
    std::multiset<std::int32_t> said;
    for (auto& w : workers) {
        std::string line;
        // Goes on while numbers arrive and passes over other lines; "done" or an empty line ends
        // it for this worker.
        while (store::pgtest::TakeNumber(*w, said, line) || (!line.empty() && line != "done")) {
        }
        w->Wait();
    }
    // Counted from what the workers reported and not from processes times `each`, so an insert
    // that was never reported does not raise the rate.
    const int done = static_cast<int>(said.size());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-34s %d inserts in %.2f s: %.0f per second\n",
                (std::string("inserts, 8 processes, ") + engine).c_str(), done, seconds,
                done / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    const int people = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    store::pgtest::TestServer server;
    if (!server.Start()) {
        Die("server: " + server.Error());
    }
    if (!server.CreateDatabase("roster")) {
        Die(server.Error());
    }
    const std::string conn = server.ConnInfo("postgres", "roster");
    // Covers the whole of Build: creating the table, computing the keys, the copy and the ANALYZE.
    const auto built = Clock::now();
    Build(conn, people);
    std::printf("%d people on the server, copied in %.1f s\n", people,
                std::chrono::duration<double>(Clock::now() - built).count());
    RunTimings(conn, 1000);

    // Inserts: a fresh table on the server, a fresh people.db beside it.
    if (!server.CreateDatabase("inserts")) {
        Die(server.Error());
    }
    // The stations' own table and file (store_worker's layout), made before they start.
    const std::string inserts = server.ConnInfo("postgres", "inserts");
    const std::string folder = server.Folder() + "/sqlite";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/persons";
    // The engine's name picks the driver here and in the workers, and the target is a connection
    // string for one and a path for the other.
    for (const auto& [engine, target] :
         {std::pair<const char*, std::string>{"pg", inserts}, {"sqlite", file}}) {
        auto f = store::pgtest::MakeDriver(engine, target);
        if (f->Create() != Result::Ok) {
            Die(std::string("create: ") + f->ErrorText());
        }
        // Closed before the workers start, so this process does not hold the table or file open
        // beside them.
        f->Close();
        // Eight processes with 250 inserts each, 2000 per engine when all succeed.
        InsertRate(engine, target, 8, 250);
    }
    std::printf("%s\n", g_beside.Within() ? "every operation within 1.5 times bare libpq"
                                          : "some operation beyond 1.5 times bare libpq");
    // Only the ratios to bare libpq decide the exit status; the insert rates are printed but not
    // judged.
    return g_beside.Within() ? 0 : 1;
}
