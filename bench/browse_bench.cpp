// The people browse through the test display on files of realistic names (people_names.h: the
// commonest last name held by about 12% of the people), at two sizes: every operation, the open
// to the first page and the tab switch from the first and the last identifier of the commonest
// name included, each beside bare SQLite reading the same page in the same run; whether each
// stays under 2 ms and flat from the smaller file to the larger; peak memory against a small
// file; and, apart, the open of a people file of its earlier shape (upper-case keys, no collation
// record), whose first open makes its keys again.
//
// Usage: browse_bench [folder [people...]]   (default 1000000 10000000; the folder keeps its
// files between runs, one sub-folder a size; without a folder a temporary one is removed)

#include <sqlite3.h>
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
#include <vector>

#include "bench/browse_timing.h"
#include "bench/earlier_people_file.h"
#include "bench/people_maker.h"
#include "bench/sizes_run.h"
#include "platform/classes/settings_manager.h"
#include "platform/display/test/test_driver.h"
#include "platform/runtime/clock.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "roster/people_record.h"
#include "roster/testing/rostera_on_test_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using roster::testing::kBrowse;
constexpr int kRepeat = 25;
constexpr double kTargetMs = 2.0;
// Flat: the larger file may cost at most this much more than the smaller, and a little noise.
constexpr double kFlatRatio = 1.5;
constexpr double kFlatSlackMs = 0.05;
// A figure judged not flat is measured again, in further rounds pooled with the first, so that
// one noisy round on a loaded machine does not decide the verdict.
constexpr int kMaxRounds = 5;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A comma goes in before a digit when the digits still to come number a multiple of three: for
// 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1,234,567. The test i > 0
// keeps 123456 from starting with a comma.
std::string grouped(long long n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

// VmHWM is Linux's high-water mark of the resident memory, kept since the process started or the
// mark was last reset. stol skips the blanks after the six characters of the label and stops
// before the unit. The result is 0 when the line is not found.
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

// Writing 5 here makes Linux lower the high-water mark to the memory resident now, not to zero.
// Without it a run would report the peak of a bigger run before it. The temporary stream is
// flushed and closed at the end of the statement; a failed write goes unreported.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Takes the result of any SQLite call: step answers ROW or DONE where the others answer OK, so all
// three pass. Anything else ends the process, so callers need no error path of their own.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::fprintf(stderr, "browse_bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Bare SQLite on the same file: a keyed seek and a page of rows, as the browse reads one.
class Bare {
public:
    // Opened read only, so a missing file is an error here and is not created empty.
    explicit Bare(const fs::path& db) {
        check(sqlite3_open_v2(db.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr), m_db, "open");
    }
    ~Bare() {
        // Statements go before the connection: sqlite3_close refuses to close while one of them is
        // not finalized.
        for (auto& [sql, s] : m_cache) {
            sqlite3_finalize(s);
        }
        sqlite3_close(m_db);
    }
    sqlite3_stmt* stmt(const std::string& sql) {
        // The reference points into the map, so preparing through it stores the statement there. A
        // new entry starts as null, which marks text not yet prepared; the same text later gets
        // the same statement, rewound by the reset but with its old bindings still in place.
        sqlite3_stmt*& s = m_cache[sql];
        if (s == nullptr) {
            check(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr), m_db, sql.c_str());
        }
        sqlite3_reset(s);
        return s;
    }
    // For queries that yield a single number. Those passed here are aggregates, which give a row
    // even when nothing matches; min or max over nothing is NULL and reads as 0. For a query
    // without ?1 the bind fails harmlessly, and its result is not checked.
    long long One(const std::string& sql, long long arg = 0) {
        sqlite3_stmt* s = stmt(sql);
        sqlite3_bind_int64(s, 1, arg);
        check(sqlite3_step(s), m_db, sql.c_str());
        const long long v = sqlite3_column_int64(s, 0);
        // Ends the read, so this connection holds no old snapshot of the file while the browse
        // works on it.
        sqlite3_reset(s);
        return v;
    }
    // The median time of reading the page that `bind` sets up, `n` rows.
    double Page(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind) {
        std::vector<double> times;
        for (int i = 0; i < kRepeat; ++i) {
            // The clock starts before the statement is looked up, so the first sample also pays
            // for preparing new SQL; the median keeps that one sample from setting the figure.
            const auto t0 = Clock::now();
            sqlite3_stmt* s = stmt(sql);
            bind(s);
            while (sqlite3_step(s) == SQLITE_ROW) {
                // Fetches the identifier and the length of the last name, so the timed read
                // includes getting at column values and not the stepping alone. The indexes 0 and
                // 2 follow the column order of kCols.
                m_sink += sqlite3_column_int(s, 0) + sqlite3_column_bytes(s, 2);
            }
            sqlite3_reset(s);
            times.push_back(millis(Clock::now() - t0));
        }
        return bench::MedianMs(times);
    }
    sqlite3* Db() { return m_db; }
    long m_sink = 0;

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_cache;
};

constexpr const char* kCols = "SELECT id, first_name, last_name, gender FROM people";

// What the file holds, read from the file itself (so labels say what was measured).
struct Shape {
    long long people = 0;
    long long commonest = 0;  // people of the commonest last name
    // Lowest and highest identifier within the commonest last name, not within the file.
    long long firstId = 0, lastId = 0;
};

Shape shapeOf(Bare& bare, const bench::PeopleNames& names) {
    Shape shape;
    shape.people = bare.One("SELECT count(*) FROM people");
    // The generator's first person of the commonest name, then its run through the key's index.
    long long probe = 1;
    // Relies on the files being filled from the same generator, person `id` getting LastName(id),
    // so the number found here is also an identifier in the file.
    while (names.LastName(probe) != names.Commonest()) {
        ++probe;
    }
    // The key is looked up inside SQLite from the person's identifier, so the query works whatever
    // form the key column has.
    const std::string run =
        "FROM people WHERE last_name_key = (SELECT last_name_key FROM people WHERE id = ?1)";
    shape.firstId = bare.One("SELECT min(id) " + run, probe);
    shape.lastId = bare.One("SELECT max(id) " + run, probe);
    shape.commonest = bare.One("SELECT count(*) " + run, probe);
    return shape;
}

using Figure = bench::BrowseFigure;

// The figures come in the same order from every run, since run() pushes them in one fixed
// sequence; main relies on this when it pairs the files' figures by index.
struct Run {
    Shape shape;
    std::vector<Figure> figures;
    long peak = 0;
};

Run run(const fs::path& folder, const bench::PeopleNames& names) {
    Run out;
    const auto old = fs::current_path();
    fs::current_path(folder);
    classes::GlobalSettings().Init(".\\Rostera.INI", classes::SettingsKind::SettingsFile);
    Bare bare(folder / "people.db");
    out.shape = shapeOf(bare, names);
    const Shape& shape = out.shape;
    std::vector<Figure>& figures = out.figures;

    // The bare pages: by identifier, and beside the commonest name's first and last person by
    // last name, two keyed seeks each.
    const std::string byId = std::string(kCols) + " WHERE id > ?1 ORDER BY id LIMIT 30";
    const std::string byIdDown = std::string(kCols) + " WHERE id < ?1 ORDER BY id DESC LIMIT 30";
    auto idPage = [&](bool down, long long from) {
        return bare.Page(down ? byIdDown : byId,
                         [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, from); });
    };
    auto besidePage = [&](long long id, bool before) {
        const std::string key = "(SELECT last_name_key FROM people WHERE id = ?1)";
        const std::string same = std::string(kCols) + " WHERE last_name_key = " + key +
                                 (before ? " AND id < ?1 ORDER BY last_name_key DESC, id DESC"
                                         : " AND id > ?1 ORDER BY last_name_key, id") +
                                 " LIMIT 15";
        const std::string beyond = std::string(kCols) + " WHERE last_name_key " +
                                   (before ? "< " + key + " ORDER BY last_name_key DESC, id DESC"
                                           : "> " + key + " ORDER BY last_name_key, id") +
                                   " LIMIT 15";
        return bare.Page(same, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); }) +
               bare.Page(beyond, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); });
    };
    const double aroundFirst = besidePage(shape.firstId, true) + besidePage(shape.firstId, false);
    const double aroundLast = besidePage(shape.lastId, true) + besidePage(shape.lastId, false);

    resetPeak();
    {
        disp::TestDisplay display;
        disp::TestDriver driver(display);
        auto start = [&] { roster::testing::StartMain(driver, {display, rt::SystemClock()}); };
        // The open, several times: each starts the procedure and opens the file anew.
        const std::vector<double> opens = bench::TimedOpens(driver, kBrowse, 7, start);
        figures.push_back(
            {"open to the first page", bench::MedianMs(opens), idPage(false, 0), opens});

        auto repeat = [&](const std::string& what, const std::function<void()>& act,
                          const std::function<void()>& undo, double baseline) {
            bench::Repeat(figures, kRepeat, what, act, undo, baseline);
        };
        // Highlights the person `id`, moving line by line (up or down) until a page shows it.
        auto highlight = [&](long long id, disp::EventKind towards) {
            for (int step = 0; step < 10'000; ++step) {
                const auto rows = driver.ListRows(kBrowse);
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    if (!rows[i].empty() && std::atoll(rows[i][0].c_str()) == id) {
                        driver.SelectRow(kBrowse, static_cast<int>(i));
                        return;
                    }
                }
                driver.Scroll(kBrowse, towards);
            }
            std::fprintf(stderr, "browse_bench: person %lld not found\n", id);
            std::exit(1);
        };
        using disp::EventKind;
        const long long n = shape.people;
        repeat(
            "page down", [&] { driver.Scroll(kBrowse, EventKind::PageDown); }, {},
            idPage(false, 500));
        repeat(
            "end", [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, idPage(true, n + 1));
        repeat(
            "home", [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollBottom); }, idPage(false, 0));
        repeat(
            "thumb drag", [&] { driver.Scroll(kBrowse, EventKind::ScrollDrag, 63); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollTop); }, idPage(false, n * 63 / 100));

        // The commonest name's first person: the tab switch reads the page around it by last
        // name, then paging and the locator from there.
        driver.Scroll(kBrowse, EventKind::ScrollTop);
        highlight(shape.firstId, disp::EventKind::ScrollDown);
        repeat(
            "tab switch, first of commonest", [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 1); },
            [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 0); }, aroundFirst);
        driver.SetTab(kBrowse, "?CURRENTTAB", 1);
        repeat(
            "tab switch back to id", [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 0); },
            [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 1); }, idPage(false, shape.firstId));
        repeat(
            "page down in commonest", [&] { driver.Scroll(kBrowse, EventKind::PageDown); },
            [&] { driver.Scroll(kBrowse, EventKind::PageUp); }, aroundFirst / 2);
        repeat(
            "line up from commonest", [&] { driver.Scroll(kBrowse, EventKind::ScrollUp); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollDown); }, aroundFirst / 2);
        repeat(
            "locator key", [&] { driver.TypeInList(kBrowse, "z"); },
            [&] {
                driver.SetTab(kBrowse, "?CURRENTTAB", 0);
                driver.Scroll(kBrowse, EventKind::ScrollTop);
                highlight(shape.firstId, disp::EventKind::ScrollDown);
                driver.SetTab(kBrowse, "?CURRENTTAB", 1);
            },
            aroundFirst / 2);
        repeat(
            "thumb drag by last name", [&] { driver.Scroll(kBrowse, EventKind::ScrollDrag, 50); },
            {}, aroundFirst / 2);

        // The commonest name's last person.
        driver.SetTab(kBrowse, "?CURRENTTAB", 0);
        driver.Scroll(kBrowse, EventKind::ScrollBottom);
        highlight(shape.lastId, disp::EventKind::ScrollUp);
        repeat(
            "tab switch, last of commonest", [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 1); },
            [&] { driver.SetTab(kBrowse, "?CURRENTTAB", 0); }, aroundLast);
        driver.SetTab(kBrowse, "?CURRENTTAB", 1);
        repeat(
            "page up in commonest", [&] { driver.Scroll(kBrowse, EventKind::PageUp); },
            [&] { driver.Scroll(kBrowse, EventKind::PageDown); }, aroundLast / 2);
        repeat(
            "line down from commonest", [&] { driver.Scroll(kBrowse, EventKind::ScrollDown); },
            [&] { driver.Scroll(kBrowse, EventKind::ScrollUp); }, aroundLast / 2);
        driver.Close(kBrowse);
        driver.WaitIdle();
    }
    out.peak = peakKiB();
    fs::current_path(old);
    return out;
}

// A people file of its earlier shape: the last-name key its upper case in a text column, and
// no record of a collation. Made by bare SQL, once.
void makeEarlierFile(const fs::path& folder, long long people, const bench::PeopleNames& names) {
    const auto path = folder / "people.db";
    if (fs::exists(path)) {
        return;
    }
    fs::create_directories(folder);
    std::printf("making %s people of the earlier shape in %s (once)...\n", grouped(people).c_str(),
                folder.c_str());
    std::fflush(stdout);
    if (const std::string failed = bench::MakeEarlierPeopleFile(path.string(), people, names);
        !failed.empty()) {
        std::fprintf(stderr, "browse_bench: %s\n", failed.c_str());
        std::exit(1);
    }
}

// The open of a fresh copy of the earlier file through the test display: the first, which makes
// the keys again, and the next.
struct Earlier {
    long long people = 0;
    double first = 0;
    double next = 0;
    // Whether the file holds a people_collation entry after the opens; makeEarlierFile writes
    // none, so one found there was added by the program.
    bool remade = false;
};

Earlier openEarlier(const fs::path& source) {
    Earlier out;
    const fs::path scratch = source.parent_path().string() + "_open";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy_file(source, scratch / "people.db");
    const auto old = fs::current_path();
    fs::current_path(scratch);
    classes::GlobalSettings().Init(".\\Rostera.INI", classes::SettingsKind::SettingsFile);
    {
        disp::TestDisplay display;
        disp::TestDriver driver(display);
        driver.SetSettleTimeout(std::chrono::minutes(30));
        for (double* figure : {&out.first, &out.next}) {
            const auto t0 = Clock::now();
            roster::testing::StartMain(driver, {display, rt::SystemClock()});
            *figure = millis(Clock::now() - t0);
            driver.Close(kBrowse);
            driver.WaitIdle();
        }
    }
    {
        Bare bare(scratch / "people.db");
        out.people = bare.One("SELECT count(*) FROM people");
        out.remade =
            bare.One("SELECT count(*) FROM sqlite_schema WHERE name = 'people_collation'") > 0;
    }
    fs::current_path(old);
    fs::remove_all(scratch);
    return out;
}

void makeFile(const fs::path& folder, long long people) {
    const auto path = folder / "people.db";
    if (fs::exists(path)) {
        return;
    }
    fs::create_directories(folder);
    std::printf("making %s people in %s (once)...\n", grouped(people).c_str(), folder.c_str());
    std::fflush(stdout);
    const std::string failure = bench::MakePeopleFile(path.string(), people);
    if (!failure.empty()) {
        std::fprintf(stderr, "browse_bench: %s\n", failure.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bench::SizesRun args = bench::ReadSizesRun("browse_bench", argc, argv);
    const bool keep = args.keep;
    const fs::path& root = args.root;
    const std::vector<long long>& sizes = args.sizes;
    const bench::PeopleNames names;
    const fs::path small = root / "people_1000";
    makeFile(small, 1000);
    std::vector<Run> runs;
    const long smallPeak = run(small, names).peak;
    for (long long size : sizes) {
        const fs::path folder = root / ("people_" + std::to_string(size));
        makeFile(folder, size);
        runs.push_back(run(folder, names));
    }
    auto isFlat = [&](std::size_t f) {
        return runs.back().figures[f].browse <=
               runs.front().figures[f].browse * kFlatRatio + kFlatSlackMs;
    };
    auto allFlat = [&] {
        for (std::size_t f = 0; f < runs.front().figures.size(); ++f) {
            if (!isFlat(f)) {
                return false;
            }
        }
        return true;
    };
    int rounds = 1;
    for (; rounds < kMaxRounds && !allFlat(); ++rounds) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const Run more = run(root / ("people_" + std::to_string(sizes[i])), names);
            for (std::size_t f = 0; f < more.figures.size(); ++f) {
                runs[i].figures[f].Pool(more.figures[f]);
            }
        }
    }
    std::vector<Earlier> earlier;
    for (long long size : sizes) {
        const fs::path folder = root / ("earlier_" + std::to_string(size));
        makeEarlierFile(folder, size, names);
        earlier.push_back(openEarlier(folder / "people.db"));
    }

    for (const Run& r : runs) {
        std::printf("%s people; commonest last name \"%s\": %s people (%.1f%%), ids %s to %s\n",
                    grouped(r.shape.people).c_str(), names.Commonest().c_str(),
                    grouped(r.shape.commonest).c_str(),
                    100.0 * static_cast<double>(r.shape.commonest) /
                        static_cast<double>(std::max(1LL, r.shape.people)),
                    grouped(r.shape.firstId).c_str(), grouped(r.shape.lastId).c_str());
    }
    std::printf("\n%-32s", "browse ms (median)");
    for (const Run& r : runs) {
        std::printf(" %12s", grouped(r.shape.people).c_str());
    }
    std::printf(" %8s %12s %8s  %s\n", "growth", "bare ms", "ratio", "(repetitions)");
    bool under = true;
    bool flat = true;
    for (std::size_t f = 0; f < runs.front().figures.size(); ++f) {
        std::printf("%-32s", runs.front().figures[f].what.c_str());
        for (const Run& r : runs) {
            std::printf(" %12.3f", r.figures[f].browse);
            under = under && r.figures[f].browse < kTargetMs;
        }
        const Figure& first = runs.front().figures[f];
        const Figure& last = runs.back().figures[f];
        flat = flat && isFlat(f);
        std::printf(" %7.2fx %12.3f %8.1f  (%zu)%s\n",
                    first.browse > 0 ? last.browse / first.browse : 0.0, last.bare,
                    last.bare > 0 ? last.browse / last.bare : 0.0, last.samples.size(),
                    isFlat(f) ? "" : "  not flat");
    }
    std::printf("\npeak memory: %ld KiB with 1,000 people", smallPeak);
    for (const Run& r : runs) {
        std::printf(", %ld KiB with %s (%+ld KiB)", r.peak, grouped(r.shape.people).c_str(),
                    r.peak - smallPeak);
    }
    std::printf("\nopen of a file of the earlier shape (upper-case keys), apart:\n");
    for (const Earlier& e : earlier) {
        std::printf("%14s people: first open %10.1f ms (keys made again: %s), next open %.3f ms\n",
                    grouped(e.people).c_str(), e.first, e.remade ? "yes" : "no", e.next);
    }
    std::printf("\nevery operation under %.0f ms: %s\n", kTargetMs, under ? "yes" : "NO");
    std::printf(
        "flat from %s to %s people (at most %.1fx + %.2f ms): %s, on the medians of %d "
        "round%s of repetitions\n",
        grouped(runs.front().shape.people).c_str(), grouped(runs.back().shape.people).c_str(),
        kFlatRatio, kFlatSlackMs, flat ? "yes" : "NO", rounds, rounds == 1 ? "" : "s");
    if (!keep) {
        fs::remove_all(root);
    }
    return under && flat ? 0 : 1;
}
