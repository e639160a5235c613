// What the people file's open costs against a file someone else controls, at a size an office
// reaches: an ordinary open (its guards included) beside a bare engine's open, the whole-file
// check alone, the open after a crash left the journal to recover (recovery and check) beside a
// bare engine's open after the same crash, and a key rebuild, whose time the rebuild's bound
// must hold with room to spare.
//
// Usage: people_open_bench [people]   (default 1,000,000; the file is built once in a temporary
// folder and removed at the end)

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/people_maker.h"
#include "platform/store/sqlite_driver.h"
#include "roster/people_record.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& op) {
    const auto start = Clock::now();
    op();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(int runs, const std::function<void()>& op) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(Seconds(op));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Must(store::Result r, const store::SqliteDriver& file, const char* what) {
    if (r != store::Result::Ok) {
        std::fprintf(stderr, "people_open_bench: %s: %s\n", what, file.ErrorText().c_str());
        std::exit(1);
    }
}

void OpenAndClose() {
    store::SqliteDriver file(roster::PeopleLayout());
    file.SetName("people.db");
    Must(file.Open(store::Access::ReadWrite), file, "open");
    file.Close();
}

void BareOpenAndClose() {
    sqlite3* db = nullptr;
    sqlite3_open_v2("people.db", &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A copy that writes one change and dies without closing: the next open finds the journal with
// no copy left to vouch for it, and recovers it.
void Crash(int round) {
    const pid_t child = fork();
    if (child == 0) {
        store::SqliteDriver file(roster::PeopleLayout());
        file.SetName("people.db");
        roster::PeopleRecord r{};
        if (file.Open(store::Access::ReadWrite) != store::Result::Ok ||
            file.Get(1 + round, &r) != store::Result::Ok) {
            _exit(1);
        }
        roster::SetFirstName(r, "Crashed" + std::to_string(round));
        _exit(file.Update(&r) == store::Result::Ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !std::filesystem::exists("people.db-wal")) {
        std::fprintf(stderr, "people_open_bench: the crashed copy left no journal\n");
        std::exit(1);
    }
}

double AfterCrash(int runs, const std::function<void()>& open) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        Crash(i);
        times.push_back(Seconds(open));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const long people = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1'000'000;
    std::string folder = (std::filesystem::temp_directory_path() / "people_open_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::current_path(folder);
    if (const std::string failure = bench::MakePeopleFile("people.db", people); !failure.empty()) {
        std::fprintf(stderr, "people_open_bench: build: %s\n", failure.c_str());
        return 1;
    }
    std::printf("people: %ld, file: %.1f MB\n", people,
                static_cast<double>(std::filesystem::file_size("people.db")) / 1e6);

    const double open = Median(11, OpenAndClose);
    const double bareOpen = Median(11, BareOpenAndClose);
    std::printf("open and close:            %8.2f ms  (bare engine %.2f ms, ratio %.2f)\n",
                open * 1e3, bareOpen * 1e3, open / bareOpen);

    const double check = Median(3, [] {
        sqlite3* db = nullptr;
        sqlite3_open_v2("people.db", &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "PRAGMA quick_check(1)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    std::printf("whole-file check alone:    %8.2f ms\n", check * 1e3);

    const double recovered = AfterCrash(5, OpenAndClose);
    const double bareRecovered = AfterCrash(5, BareOpenAndClose);
    std::printf(
        "open after a crash:        %8.2f ms  (bare engine's recovery %.2f ms; the check "
        "adds %.2f ms)\n",
        recovered * 1e3, bareRecovered * 1e3, (recovered - bareRecovered) * 1e3);

    store::SqliteDriver file(roster::PeopleLayout());
    file.SetName("people.db");
    Must(file.Open(store::Access::ReadWrite), file, "open");
    const double rebuild = Seconds([&] { Must(file.RebuildKeys(), file, "rebuild"); });
    file.Close();
    std::printf(
        "key rebuild:               %8.2f s   (its bound %lld s)\n", rebuild,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(store::kRebuildBound).count()));

    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    return 0;
}
