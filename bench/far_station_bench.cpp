// A station far from its server: the people browse through the test display, its people on a
// private database server reached through a delaying TCP proxy (bench/delay_proxy.h) at 0 and
// at 20 ms each way. For each step of the browse: the turns of the talk the proxy counted, the
// milliseconds, and the round trips waited for ((ms at 20 - ms at 0) / 40). The target: every
// browse step one round trip, the open at most three. The driver's open is timed alone too,
// with its connection started while the program does other work (as Rostera starts it while
// its first window is built) and without.
//
// Usage: far_station_bench [people]   (default 100,000; everything is made in temporary folders
// and removed at the end). The station's connection names no TLS: the private server has none.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/browse_timing.h"
#include "bench/delay_proxy.h"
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
using disp::EventKind;
using roster::testing::kBrowse;
constexpr int kRepeat = 5;
constexpr int kDelays[] = {0, 20};

struct Step {
    std::string what;
    std::function<void()> act;
    std::function<void()> undo;
};

struct Figure {
    long turns = 0;  // the median's
    double ms = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int people = argc > 1 ? std::atoi(argv[1]) : 100'000;
    store::pgtest::TestServer server;
    if (!server.Start() || !server.CreateDatabase("roster")) {
        bench::Die("server: " + server.Error());
    }
    bench::Build(server.ConnInfo("postgres", "roster"), people);
    bench::DelayProxy proxy(server.Folder() + "/.s.PGSQL." + std::to_string(server.Port()),
                            std::chrono::milliseconds(0));
    if (proxy.Port() == 0) {
        bench::Die("the proxy found no port");
    }
    const std::string conn = "host=127.0.0.1 port=" + std::to_string(proxy.Port()) +
                             " dbname=roster user=postgres sslmode=disable gssencmode=disable";
    const fs::path folder = fs::path(server.Folder()) / "station";
    fs::create_directories(folder);
    const auto old = fs::current_path();
    fs::current_path(folder);
    std::ofstream(folder / "Rostera.INI") << "[Files]\nPeople=" << conn << "\n";
    classes::GlobalSettings().Init(roster::kRosteraSettings, classes::SettingsKind::SettingsFile);
    // Another station, for the steps that follow its work: straight to the server.
    store::PgFile other(roster::PeopleLayout(), server.ConnInfo("postgres", "roster"));
    if (other.Open(store::Access::ReadWrite) != store::Result::Ok) {
        bench::Die("other station: " + other.ErrorText());
    }
    const bench::PeopleNames names;

    std::vector<std::string> order;
    std::map<std::string, Figure> at[2];
    for (int d = 0; d < 2; ++d) {
        proxy.SetDelay(std::chrono::milliseconds(kDelays[d]));
        disp::TestDisplay display;
        disp::TestDriver driver(display);
        driver.SetSettleTimeout(std::chrono::seconds(30));
        auto measure = [&](const std::string& what, const std::function<void()>& act,
                           const std::function<void()>& undo) {
            std::vector<std::pair<double, long>> runs;
            for (int i = 0; i < kRepeat; ++i) {
                proxy.ResetTurns();
                const double ms = bench::TimedMs(act);
                runs.emplace_back(ms, proxy.Turns());
                if (undo) {
                    undo();
                }
            }
            std::sort(runs.begin(), runs.end());
            at[d][what] = {runs[runs.size() / 2].second, runs[runs.size() / 2].first};
            if (d == 0) {
                order.push_back(what);
            }
        };
        bool started = false;
        auto start = [&] {
            if (started) {
                driver.Close(kBrowse);
                driver.WaitIdle();
            }
            roster::testing::StartMain(driver, {display, rt::SystemClock()});
            started = true;
        };
        measure("open to the first page", start, {});
        const std::vector<Step> steps = {
            {"page down", [&] { driver.Scroll(kBrowse, EventKind::PageDown); }, {}},
            {"page up", [&] { driver.Scroll(kBrowse, EventKind::PageUp); },
             [&] { driver.Scroll(kBrowse, EventKind::PageDown); }},
            {"line down", [&] { driver.Scroll(kBrowse, EventKind::ScrollDown); }, {}},
            {"line up", [&] { driver.Scroll(kBrowse, EventKind::ScrollUp); }, {}},
            {"end", [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); },
             [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }},
            {"home", [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); },
             [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); }},
            {"thumb drag", [&] { driver.Scroll(kBrowse, EventKind::ScrollDrag, 63); },
             [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }},
            {"tab switch to last name", [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 1); },
             [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 0); }},
            {"locator key by last name",
             [&] { driver.TypeInList(kBrowse, names.Commonest().substr(0, 1)); },
             [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }},
            {"timer tick, nothing changed", [&] { driver.Tick(kBrowse); }, {}},
            {"timer tick after another's change", [&] { driver.Tick(kBrowse); },
             [&] {
                 roster::PeopleRecord r{};
                 if (other.Get(1, &r) == store::Result::Ok) {
                     roster::SetGender(r, roster::Gender(r) == "x" ? "y" : "x");
                     (void)other.Update(&r);
                 }
                 // Its notice on its way through the proxy, before the next tick.
                 std::this_thread::sleep_for(std::chrono::milliseconds(2 * kDelays[d] + 50));
             }},
            {"gain of focus",
             [&] {
                 driver.Activate(kBrowse);
                 driver.Answer(rt::ButtonOk);  // the greeting
             },
             {}},
        };
        // The driver's open alone (open, the scale's range, a page), its connection started or
        // not while the program does 100 ms of other work (a window being built); timed from the
        // end of that work: what the open still waits for.
        for (const bool early : {false, true}) {
            const std::string what =
                early ? "driver open, connection started early" : "driver open";
            std::vector<std::pair<double, long>> runs;
            for (int i = 0; i < kRepeat; ++i) {
                store::PgFile station(roster::PeopleLayout(), conn);
                proxy.ResetTurns();
                if (early) {
                    station.StartOpen();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                bool ok = true;
                const double ms = bench::TimedMs([&] {
                    std::string low, high;
                    std::vector<store::Row> rows;
                    ok = station.Open(store::Access::ReadWrite) == store::Result::Ok &&
                         station.KeyRange(roster::KeyId, low, high) == store::Result::Ok &&
                         station.ReadPage(roster::KeyId, store::PageFrom::First, "", 20, rows) ==
                             store::Result::Ok;
                });
                if (!ok) {
                    bench::Die("driver open: " + station.ErrorText());
                }
                runs.emplace_back(ms, proxy.Turns());
            }
            std::sort(runs.begin(), runs.end());
            at[d][what] = {runs[runs.size() / 2].second, runs[runs.size() / 2].first};
            if (d == 0) {
                order.push_back(what);
            }
        }
        // The first tick only takes the count; the first activation completes the opening.
        driver.Tick(kBrowse);
        driver.Activate(kBrowse);
        driver.Answer(rt::ButtonOk);
        for (const Step& s : steps) {
            if (s.what == "timer tick after another's change") {
                s.undo();
            }
            // The locator under the last-name order, the rest under the first.
            const bool byName = s.what == "locator key by last name";
            if (byName) {
                driver.SetTab(kBrowse, "?CURRENTTAB", 1);
            }
            measure(s.what, s.act, s.undo);
            if (byName) {
                driver.SetTab(kBrowse, "?CURRENTTAB", 0);
            }
        }
        driver.Close(kBrowse);
        driver.WaitIdle();
    }
    other.Close();
    fs::current_path(old);

    std::printf(
        "%d people on the server, reached through a delaying proxy; browse through the "
        "test display (median of %d)\n",
        people, kRepeat);
    std::printf("%-36s %8s %9s %8s %9s %12s\n", "step", "turns 0", "ms 0", "turns 20", "ms 20",
                "round trips");
    for (const std::string& what : order) {
        const Figure a = at[0][what];
        const Figure b = at[1][what];
        const double waited = (b.ms - a.ms) / (2.0 * kDelays[1]);
        std::printf("%-36s %8ld %9.1f %8ld %9.1f %12.1f\n", what.c_str(), a.turns, a.ms, b.turns,
                    b.ms, waited);
    }
    std::printf(
        "turns: sends after a reply, as the proxy saw them; round trips: the time the "
        "20 ms each way added, in 40 ms\n");
    return 0;
}
