// The people browse on a file of 1,000,000 people, through the test display: opening to the
// first page, page down, end, home, a tab switch, a thumb drag and a locator key, each beside
// bare SQLite reading the same page in the same run; and peak memory against a small file.
//
// Usage: browse_bench [folder]   (the folder keeps people.db between runs; default a temp one)

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/classes/settings_manager.h"
#include "platform/display/test/test_driver.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "roster/people_record.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kBrowse = "P1$QUICKWINDOW";
constexpr int kRepeat = 25;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

const char* kLastNames[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Fisher", "Garcia",
                            "Harris", "Jones", "King", "Lopez", "Miller", "Nguyen", "Owens",
                            "Parker", "Quinn", "Roberts", "Smith", "Taylor", "Usher", "Vance",
                            "Walker", "Xu", "Young", "Zimmer"};

void makeFile(const std::filesystem::path& folder, int people) {
    const auto path = folder / "people.db";
    if (std::filesystem::exists(path)) {
        return;
    }
    std::filesystem::create_directories(folder);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        store::KeyedFile file(roster::PeopleLayout());
        file.SetName("people");
        file.Create();
        file.Begin(std::chrono::milliseconds(5000));
        roster::PeopleRecord r;
        for (int i = 1; i <= people; ++i) {
            roster::Clear(r);
            r.ID = i;
            roster::SetFirstName(r, "First" + std::to_string(i % 977));
            const char* last = kLastNames[(i * 7919) % std::size(kLastNames)];
            roster::SetLastName(r, std::string(last) + std::to_string(i % 1000));
            roster::SetGender(r, i % 2 ? "F" : "M");
            file.Add(&r);
        }
        file.Commit();
    }
    std::filesystem::current_path(old);
}

// Bare SQLite: a keyed seek and 30 rows, as the browse reads a page.
class Bare {
public:
    explicit Bare(const std::filesystem::path& db) {
        sqlite3_open_v2(db.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(m_db,
                           "SELECT id, first_name, last_name, gender FROM people WHERE id > ?1 "
                           "ORDER BY id LIMIT 30",
                           -1, &m_byId, nullptr);
        sqlite3_prepare_v2(m_db,
                           "SELECT id, first_name, last_name, gender FROM people WHERE id < ?1 "
                           "ORDER BY id DESC LIMIT 30",
                           -1, &m_byIdDown, nullptr);
    }
    ~Bare() {
        sqlite3_finalize(m_byId);
        sqlite3_finalize(m_byIdDown);
        sqlite3_close(m_db);
    }
    double Page(bool down, sqlite3_int64 from) {
        sqlite3_stmt* s = down ? m_byIdDown : m_byId;
        std::vector<double> times;
        for (int i = 0; i < kRepeat; ++i) {
            const auto t0 = Clock::now();
            sqlite3_bind_int64(s, 1, from);
            int rows = 0;
            while (sqlite3_step(s) == SQLITE_ROW) {
                m_sink += sqlite3_column_int(s, 0) + sqlite3_column_bytes(s, 2);
                ++rows;
            }
            sqlite3_reset(s);
            times.push_back(millis(Clock::now() - t0));
        }
        return median(times);
    }
    long m_sink = 0;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_byId = nullptr;
    sqlite3_stmt* m_byIdDown = nullptr;
};

struct Figure {
    std::string what;
    double browse;
    double bare;
};

std::vector<Figure> run(const std::filesystem::path& folder, long& peak) {
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    classes::GlobalSettings().Init(".\\Rostera.INI", classes::SettingsKind::SettingsFile);
    std::vector<Figure> figures;
    Bare bare(folder / "people.db");
    resetPeak();
    {
        disp::TestDisplay display;
        disp::TestDriver driver(display);
        auto timed = [&](const std::function<void()>& act) {
            const auto t0 = Clock::now();
            act();
            return millis(Clock::now() - t0);
        };
        const double open = timed([&] {
            driver.Start(
                [] {
                    roster::FileSetUp();
                    roster::Main();
                    roster::FileTearDown();
                    roster::ReleaseBrowseView();
                },
                64 * 1024);
        });
        figures.push_back({"open to the first page", open, bare.Page(false, 0)});
        auto repeat = [&](const char* what, const std::function<void()>& act,
                          const std::function<void()>& undo, double baseline) {
            std::vector<double> times;
            for (int i = 0; i < kRepeat; ++i) {
                times.push_back(timed(act));
                if (undo) {
                    undo();
                }
            }
            figures.push_back({what, median(times), baseline});
        };
        using disp::EventKind;
        repeat("page down", [&] { driver.Scroll(kBrowse, EventKind::PageDown); }, {},
               bare.Page(false, 500));
        repeat("end", [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); },
               [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, bare.Page(true, 1'000'001));
        repeat("home", [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); },
               [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); }, bare.Page(false, 0));
        repeat("thumb drag", [&] { driver.Scroll(kBrowse, EventKind::ScrollDrag, 63); },
               [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, bare.Page(false, 630'000));
        repeat("tab switch", [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 1); },
               [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 0); }, bare.Page(false, 1));
        driver.SetTab(kBrowse, "?CURRENTTAB", 1);
        repeat("locator key", [&] { driver.TypeInList(kBrowse, "m"); },
               [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, bare.Page(false, 1));
        driver.Close(kBrowse);
    }
    peak = peakKiB();
    std::filesystem::current_path(old);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::temp_directory_path() / ("browse_bench_" + std::to_string(getpid()));
    const auto big = root / "million";
    const auto small = root / "thousand";
    std::printf("making the files (once)...\n");
    makeFile(small, 1000);
    makeFile(big, 1'000'000);

    long smallPeak = 0, bigPeak = 0;
    run(small, smallPeak);
    const auto figures = run(big, bigPeak);
    bool ok = true;
    std::printf("%-24s %12s %12s %8s\n", "1,000,000 people", "browse ms", "bare ms", "ratio");
    for (const Figure& f : figures) {
        std::printf("%-24s %12.3f %12.3f %8.1f\n", f.what.c_str(), f.browse, f.bare,
                    f.bare > 0 ? f.browse / f.bare : 0.0);
        ok = ok && f.browse < 2.0;
    }
    std::printf("peak memory: %ld KiB with 1,000 people, %ld KiB with 1,000,000 (%+ld KiB)\n",
                smallPeak, bigPeak, bigPeak - smallPeak);
    std::printf("every operation under 2 ms: %s\n", ok ? "yes" : "NO");
    if (argc <= 1) {
        std::filesystem::remove_all(root);
    }
    return ok ? 0 : 1;
}
