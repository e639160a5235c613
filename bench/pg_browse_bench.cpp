// The people browse through the test display with its people on a private database server (its
// local socket), 1,000,000 people of realistic names: each operation beside bare libpq reading
// the same page in the same run, and whether each stays under 2 ms. The open is set beside bare
// libpq connecting and reading the same first page, and the connection alone is shown: what a
// new session of the server costs before any query.
//
// Usage: pg_browse_bench [people]   (default 1,000,000; everything is made in temporary folders
// and removed at the end)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/browse_timing.h"
#include "bench/pg_people.h"
#include "platform/classes/settings_manager.h"
#include "platform/display/test/test_driver.h"
#include "platform/runtime/clock.h"
#include "platform/store/pg/testing/test_server.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "roster/testing/rostera_on_test_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using disp::EventKind;
using roster::testing::kBrowse;
// Shared by the bare pages, the fresh connections, the store opens and the browse operations, so
// their medians rest on equally many samples; the opens of the browse take 5.
constexpr int kRepeat = 25;
// Compared with a strict less-than: a median of exactly 2.0 ms already counts as over.
constexpr double kTargetMs = 2.0;
// The order of the columns matters: Bare::page decodes id, first name, last name and gender by
// position, 0 to 3. The key in position 4 travels with the row but is not decoded.
const std::string kCols = "SELECT id, first_name, last_name, gender, last_name_key FROM people";

// Keeps the fraction: 1,500,000 ns comes out as 1.5, where a cast to whole milliseconds would give
// 1.
double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int people = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    store::pgtest::TestServer server;
    // The database is asked for only once Start has succeeded, so one message serves for whichever
    // step failed.
    if (!server.Start() || !server.CreateDatabase("roster")) {
        bench::Die("server: " + server.Error());
    }
    const std::string conn = server.ConnInfo("postgres", "roster");
    bench::Build(conn, people);

    const fs::path folder = fs::path(server.Folder()) / "station";
    fs::create_directories(folder);
    // Kept so that the working directory can be put back once the display is gone, before the
    // server, declared earlier, is destroyed on return.
    const auto old = fs::current_path();
    fs::current_path(folder);
    // The unnamed stream is closed at the end of this statement, so the settings are complete on
    // disk before Init runs.
    std::ofstream(folder / "Rostera.INI") << "[Files]\nPeople=" << conn << "\n";
    classes::GlobalSettings().Init(roster::kRosteraSettings, classes::SettingsKind::SettingsFile);

    // The bare pages, the median of several reads each.
    bench::Bare bare(conn);
    std::vector<roster::PeopleRecord> records;
    // The first of the 25 reads also prepares the statement, since Bare prepares a text the first
    // time it sees it; taking the median keeps that one sample from setting the figure. `first` is
    // the type of $1, int4 unless the caller says otherwise.
    auto bareMs = [&](const std::string& sql, const std::vector<std::string>& params,
                      Oid first = 23) {
        std::vector<double> t;
        for (int i = 0; i < kRepeat; ++i) {
            t.push_back(bench::TimedMs([&] { bare.page(sql, params, records, first); }));
        }
        return bench::MedianMs(t);
    };
    const bench::PeopleNames names;
    // Opened only to get the key of the commonest last name from the driver itself, so that the
    // bare query starts at the very bytes the table holds for that name.
    store::PgFile keys(roster::PeopleLayout(), conn);
    keys.Open(store::Access::ReadOnly);
    roster::PeopleRecord probe{};
    roster::SetLastName(probe, names.Commonest());
    const std::string common = keys.KeyOf(roster::KeyLastName, &probe);
    const std::string page = bench::Bare::Int4(30);
    // Starts in the middle of the table: with 1,000,000 people the condition is id > 500000 and
    // the page holds ids 500001 to 500030.
    const double byId = bareMs(kCols + " WHERE id > $1 ORDER BY id LIMIT $2",
                               {bench::Bare::Int4(people / 2), page});
    // $1 is a key in bytes, hence type 17 (bytea) in place of int4. The id after the key settles
    // the order among people of the same name.
    const double byName =
        bareMs(kCols + " WHERE last_name_key >= $1 ORDER BY last_name_key, id LIMIT $2",
               {common, page}, 17);

    // A new connection and the first page on it, as the open does from nothing.
    std::vector<double> connects, bareOpens;
    for (int i = 0; i < kRepeat; ++i) {
        // One start time serves both figures: the connection is read off first and the whole open
        // later, so each bare open includes its own connection.
        const auto t0 = Clock::now();
        PGconn* c = PQconnectdb(conn.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            bench::Die(PQerrorMessage(c));
        }
        connects.push_back(Millis(Clock::now() - t0));
        const std::string count = bench::Bare::Int4(30);
        // Only the pointer is passed, so `count` has to live until the query returns. The value
        // contains zero bytes, which is why it goes in binary format with its length given as 4.
        const char* values[] = {count.data()};
        const int lengths[] = {4};
        const int formats[] = {1};
        const Oid types[] = {23};
        // Sent without a named statement, because a new session has nothing prepared yet and a
        // separate prepare would add a round trip.
        PGresult* r = PQexecParams(c, (kCols + " ORDER BY id LIMIT $1").c_str(), 1, types, values,
                                   lengths, formats, 1);
        // An empty page ends the run too, as its time would say nothing about reading 30 people.
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) == 0) {
            bench::Die(std::string("bare first page: ") + PQresultErrorMessage(r));
        }
        PQclear(r);
        // Taken before PQfinish, so closing the connection is not counted.
        bareOpens.push_back(Millis(Clock::now() - t0));
        PQfinish(c);
    }
    const double connect = bench::MedianMs(connects);
    // The store alone: its open for writing (the checks of the table, its keys and rights, and
    // the sweep of ended reservations) and the same first page.
    std::vector<double> storeOpens;
    for (int i = 0; i < kRepeat; ++i) {
        store::PgFile file(roster::PeopleLayout(), conn);
        std::vector<store::Row> rows;
        // The object is built outside the timing and is new in each round, so what is timed is an
        // open from the closed state plus one page.
        storeOpens.push_back(bench::TimedMs([&] {
            if (file.Open(store::Access::ReadWrite) != store::Result::Ok ||
                file.ReadPage(roster::KeyId, store::PageFrom::First, "", 30, rows) !=
                    store::Result::Ok) {
                bench::Die("store open: " + file.ErrorText());
            }
        }));
    }

    using Figure = bench::BrowseFigure;
    std::vector<Figure> figures;
    {
        disp::TestDisplay display;
        disp::TestDriver driver(display);
        auto start = [&] { roster::testing::StartMain(driver, {display, rt::SystemClock()}); };
        // Five opens, each through `start`. The operations below scroll the browse without opening
        // it, so it has to be still open after the last one.
        const std::vector<double> opens = bench::TimedOpens(driver, kBrowse, 5, start);
        figures.push_back({"store open to the first page", bench::MedianMs(storeOpens),
                           bench::MedianMs(bareOpens), storeOpens});
        figures.push_back(
            {"open to the first page", bench::MedianMs(opens), bench::MedianMs(bareOpens), opens});
        // `undo` moves the browse back so that the next round has the same distance to go; an
        // empty one leaves it where `act` put it. `baseline` is the bare page in the same order,
        // by id or by name.
        auto repeat = [&](const std::string& what, const std::function<void()>& act,
                          const std::function<void()>& undo, double baseline) {
            bench::Repeat(figures, kRepeat, what, act, undo, baseline);
        };
        // Without an undo the rounds go on down the list, so each reads a new page instead of the
        // same one again.
        repeat(
            "page down", [&] { driver.Scroll(kBrowse, EventKind::PageDown); }, {}, byId);
        repeat(
            "end", [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, byId);
        repeat(
            "home", [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); }, byId);
        repeat(
            "thumb drag", [&] { driver.Scroll(kBrowse, EventKind::ScrollDrag, 63); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, byId);
        repeat(
            "tab switch to last name", [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 1); },
            [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 0); }, byName);
        // The undo above goes back to tab 0, so the last name tab is chosen again, untimed. It
        // stays chosen for the operations below, which is why they are set beside byName.
        driver.SetTab(kBrowse, "?CURRENTTAB", 1);
        repeat(
            "locator key", [&] { driver.TypeInList(kBrowse, names.Commonest().substr(0, 1)); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, byName);
        // Typed once more, untimed, because the undo of the locator leads to the top of the list
        // and the next two operations should start from the typed letter.
        driver.TypeInList(kBrowse, names.Commonest().substr(0, 1));
        repeat(
            "page down in commonest", [&] { driver.Scroll(kBrowse, EventKind::PageDown); },
            [&] { driver.Scroll(kBrowse, EventKind::PageUp); }, byName);
        repeat(
            "line up in commonest", [&] { driver.Scroll(kBrowse, EventKind::ScrollUp); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollDown); }, byName);
        repeat(
            "thumb drag by last name", [&] { driver.Scroll(kBrowse, EventKind::ScrollDrag, 50); },
            {}, byName);
        // The browse is closed and the driver idle before the end of this block destroys the
        // driver and the display.
        driver.Close(kBrowse);
        driver.WaitIdle();
    }
    fs::current_path(old);

    std::printf("%d people on the server; browse through the test display\n", people);
    std::printf("%-32s %10s %12s %8s\n", "operation (median)", "browse ms", "bare ms", "ratio");
    bool under = true;
    for (const Figure& f : figures) {
        // One figure at or over the target settles the verdict, the two opens included: medians of
        // 1.4 and 2.0 ms give false and an exit status of 1.
        under = under && f.browse < kTargetMs;
        // The floor of 0.001 ms keeps the ratio finite when the bare median is next to nothing.
        std::printf("%-32s %10.3f %12.3f %8.2f%s\n", f.what.c_str(), f.browse, f.bare,
                    f.browse / std::max(f.bare, 0.001), f.browse < kTargetMs ? "" : "  >= 2 ms");
    }
    std::printf("%s\n", under ? "every browse operation under 2 ms"
                              : "some browse operation at 2 ms or more");
    // Shown for information only: a slow connection changes this text but not the exit status.
    std::printf(
        "the open's bare figure is a new connection and its first page; the connection "
        "alone takes %.3f ms%s\n",
        connect, connect < kTargetMs ? "" : ", itself over 2 ms");
    return under ? 0 : 1;
}
