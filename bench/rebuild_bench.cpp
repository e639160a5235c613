// The one-time making of the keys of a people file of the shape an earlier program wrote (its
// last-name key the upper case of the name as text), as the roster's first open does it, with
// its progress reported as to a progress window and stoppable; beside bare SQLite doing the same
// work on a copy of the same file in the same run: in one transaction, the index dropped, every
// key made by the same collation and written, the index made again and the collation recorded.
// Each side goes first every other round; the medians are printed with their ratio.
//
// Usage: rebuild_bench [folder [people...]]   (default 1000000 10000000; the folder keeps the
// earlier files between runs; without a folder a temporary one is removed)

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/browse_timing.h"
#include "bench/earlier_people_file.h"
#include "bench/people_names.h"
#include "bench/sizes_run.h"
#include "platform/classes/settings_manager.h"
#include "platform/runtime/progress.h"
#include "platform/store/collation.h"
#include "platform/store/sqlite_driver.h"
#include "roster/people_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::fprintf(stderr, "rebuild_bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

void makeEarlierFile(const fs::path& path, long long people, const bench::PeopleNames& names) {
    if (fs::exists(path)) {
        return;
    }
    fs::create_directories(path.parent_path());
    std::printf("making %lld people of the earlier shape in %s (once)...\n", people, path.c_str());
    std::fflush(stdout);
    if (const std::string failed = bench::MakeEarlierPeopleFile(path.string(), people, names);
        !failed.empty()) {
        std::fprintf(stderr, "rebuild_bench: %s\n", failed.c_str());
        std::exit(1);
    }
}

// A fresh copy of the earlier file in a scratch folder, and its path.
fs::path freshCopy(const fs::path& source) {
    const fs::path scratch = source.parent_path() / "scratch";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::copy_file(source, scratch / "people.db");
    return scratch / "people.db";
}

// The roster's first open of the copy, which makes the keys again; the progress it reported.
double ours(const fs::path& file, int& last) {
    const auto old = fs::current_path();
    fs::current_path(file.parent_path());
    classes::GlobalSettings().Init(".\\Rostera.INI", classes::SettingsKind::SettingsFile);
    std::shared_ptr<rt::Progress> shown;
    const rt::ProgressHandler previous =
        rt::SetProgressHandler([&shown](std::shared_ptr<rt::Progress> p) { shown = std::move(p); });
    roster::FileSetUp();
    const auto t0 = Clock::now();
    const classes::FileResult r = roster::RelatePeople()->Open();
    const double ms = millis(Clock::now() - t0);
    const bool remade = roster::AccessPeople()->File()->RebuiltAtOpen();
    roster::RelatePeople()->Close();
    roster::FileTearDown();
    rt::SetProgressHandler(previous);
    fs::current_path(old);
    if (r != classes::FileResult::Done || !remade || !shown) {
        std::fprintf(stderr, "rebuild_bench: the open did not make the keys again\n");
        std::exit(1);
    }
    last = shown->permille;
    return ms;
}

// Bare SQLite doing the same work, with the same collation's keys.
double bare(const fs::path& file) {
    std::string error;
    const auto collation = store::Collation::Open(store::Collation::kRoot, error);
    if (!collation) {
        std::fprintf(stderr, "rebuild_bench: %s\n", error.c_str());
        std::exit(1);
    }
    const auto t0 = Clock::now();
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    exec(db,
         "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE;"
         " DROP INDEX IF EXISTS people_by_last_name_key;");
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id, last_name, last_name_key FROM people", -1, &read,
                             nullptr),
          db, "read");
    check(sqlite3_prepare_v2(db, "UPDATE people SET last_name_key = ?1 WHERE id = ?2", -1, &write,
                             nullptr),
          db, "write");
    while (sqlite3_step(read) == SQLITE_ROW) {
        const auto* text = static_cast<const char*>(sqlite3_column_blob(read, 1));
        const std::string key = collation->Key(std::string_view(
            text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(read, 1))));
        sqlite3_bind_blob(write, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(write, 2, sqlite3_column_int64(read, 0));
        check(sqlite3_step(write), db, "update");
        sqlite3_reset(write);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    exec(db,
         "CREATE INDEX people_by_last_name_key ON people (last_name_key, id);"
         " CREATE TABLE IF NOT EXISTS people_collation (key_column TEXT PRIMARY KEY,"
         " \"collation\" TEXT NOT NULL, version TEXT NOT NULL);");
    const std::string record = "INSERT INTO people_collation VALUES ('last_name_key', 'root', '" +
                               collation->Version() + "')";
    exec(db, record.c_str());
    exec(db, "COMMIT");
    sqlite3_close(db);
    return millis(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::SizesRun args = bench::ReadSizesRun("rebuild_bench", argc, argv);
    const bool keep = args.keep;
    const fs::path& root = args.root;
    const std::vector<long long>& sizes = args.sizes;
    const bench::PeopleNames names;
    std::printf("%14s %12s %12s %8s  %s\n", "people", "ours ms", "bare ms", "ratio",
                "(medians of rounds; progress at the end)");
    for (long long size : sizes) {
        const fs::path source = root / ("earlier_" + std::to_string(size)) / "people.db";
        makeEarlierFile(source, size, names);
        std::vector<double> o, b;
        int last = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                const fs::path copy = freshCopy(source);
                if ((side == 0) == (round % 2 == 0)) {
                    o.push_back(ours(copy, last));
                } else {
                    b.push_back(bare(copy));
                }
            }
        }
        fs::remove_all(source.parent_path() / "scratch");
        const double mo = bench::MedianMs(o), mb = bench::MedianMs(b);
        std::printf("%14lld %12.1f %12.1f %8.3f  (%d rounds; the bar at %d of 1000)\n", size, mo,
                    mb, mo / mb, kRounds, last);
        std::fflush(stdout);
    }
    if (!keep) {
        fs::remove_all(root);
    }
    return 0;
}
