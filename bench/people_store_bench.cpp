// The people file of realistic names (people_names.h: the commonest last name held by about
// 12% of the people): each operation through the roster's managers beside bare SQLite doing the
// same work on the same file, in one run, with the ratios printed. The pages by last name are
// read beside the worst positions, the first and the last person of the commonest name.
//
// Usage: people_store_bench [people]   (default 1,000,000; the file is built once in a
// temporary folder and removed at the end)

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/beside_bare.h"
#include "bench/people_maker.h"
#include "roster/people_file.h"

namespace {

using Clock = std::chrono::steady_clock;
using classes::FileResult;

// Both sides of every page timing ask for this many rows, so a ratio compares equal work. The step
// back in PeakMemory has the same length.
constexpr int kPage = 30;

// A timing of an operation that failed would mean nothing: the run stops there.
void Must(FileResult r) {
    if (r != FileResult::Done) {
        std::fprintf(stderr, "people_store_bench: an operation failed (%s)\n",
                     store::ResultName(r.cause()));
        std::exit(1);
    }
}

using bench::Job;

// An operation to time `runs` times.
Job Measure(int runs, std::function<void()> op) {
    // Nothing runs here: the count and the operation are only packed together. The operations
    // capture locals of RunTimings by reference, so a Job must not outlive that call.
    return {runs, std::move(op)};
}

// Shared by the whole run: each Report adds its pair here, and main asks Within at the end for the
// verdict and the exit code. The limit is repeated as text in main's last line of output, so
// change both together.
bench::BesideBare g_beside(1.5);

void Report(const char* name, const Job& ours, const Job& bare) {
    g_beside.Report(name, ours, bare);
}

void Check(int rc, sqlite3* db, const char* what) {
    // A finished step answers DONE or ROW and a prepare or exec answers OK, so one test serves all
    // three kinds of call.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Builds the file once, through the driver, as the program writes it.
void Build(int people) {
    // An empty string means success. The name is relative, so the caller must already have changed
    // to the folder that is to hold the file.
    const std::string failure = bench::MakePeopleFile("people.db", people);
    if (!failure.empty()) {
        std::fprintf(stderr, "build: %s\n", failure.c_str());
        std::exit(1);
    }
}

// Bare SQLite: one connection, statements prepared once, rows copied into records.
class Bare {
public:
    Bare() { open(); }
    ~Bare() { close(); }
    void open() {
        Check(sqlite3_open_v2("people.db", &m_db, SQLITE_OPEN_READWRITE, nullptr), m_db, "open");
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_stmt* s = nullptr;
        // sqlite3_open_v2 does not read the database yet. This query makes the engine read the
        // header and the schema, so the timed open includes that work.
        Check(sqlite3_prepare_v2(
                  m_db, "SELECT count(*) FROM sqlite_schema WHERE type='table' AND name='people'",
                  -1, &s, nullptr),
              m_db, "probe");
        Check(sqlite3_step(s), m_db, "probe");
        sqlite3_finalize(s);
        // The store's own settings: a commit is on the disk before it is reported done.
        Check(sqlite3_exec(m_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr,
                           nullptr, nullptr),
              m_db, "pragma");
    }
    void close() {
        // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is left, and the
        // connection would stay open.
        for (auto& [sql, s] : m_cache) {
            sqlite3_finalize(s);
        }
        // Without this, stmt() would hand out finalized statements after the next open().
        m_cache.clear();
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    // Gives one statement for each SQL text, prepared at its first use and reset at each later
    // one. A reset keeps the old bindings, so callers bind every parameter again. Asking for the
    // same text twice gives the same statement, which ends any read still going on through the
    // first.
    sqlite3_stmt* stmt(const char* sql) {
        for (auto& [text, s] : m_cache) {
            if (text == sql) {
                sqlite3_reset(s);
                return s;
            }
        }
        sqlite3_stmt* s = nullptr;
        Check(sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr), m_db, sql);
        // The text is copied into the cache, so a caller may pass the characters of a temporary
        // string, as the lambda `one` in RunTimings does.
        m_cache.emplace_back(sql, s);
        return s;
    }
    // Reads up to a page into records.
    void page(sqlite3_stmt* s, std::vector<roster::PeopleRecord>& out) {
        out.clear();
        // Stepping until no row is left also ends the statement's read, so no snapshot stays open
        // between timings. The column numbers follow the order in kCols; the fifth column, the
        // key, is selected but not copied.
        while (sqlite3_step(s) == SQLITE_ROW) {
            roster::PeopleRecord r;
            roster::Clear(r);
            r.ID = sqlite3_column_int(s, 0);
            roster::SetFirstName(r, reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            roster::SetLastName(r, reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
            roster::SetGender(r, reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
            out.push_back(r);
        }
    }
    void exec(const char* sql) {
        Check(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), m_db, sql);
    }
    sqlite3* db() { return m_db; }

private:
    sqlite3* m_db = nullptr;
    std::vector<std::pair<std::string, sqlite3_stmt*>> m_cache;
};

// Bare::page reads these columns by number, so their order is fixed. Callers append their WHERE or
// ORDER BY, which must start with a space.
constexpr const char* kCols = "SELECT id, first_name, last_name, gender, last_name_key FROM people";

// The order matters: set up, time the open while the managers are closed, open them for the reads,
// and insert last, so that the page timings see the file as it was built. Closing comes before the
// tear-down.
void RunTimings(int runs) {
    roster::FileSetUp();
    roster::PeopleRelationManager& relate = *roster::RelatePeople();
    roster::PeopleFileManager& access = *roster::AccessPeople();
    // Another station keeps the file open throughout, so neither side's close is the last one
    // (which would checkpoint and remove the WAL file).
    Bare keeper;
    // Declared after keeper and so destroyed before it: keeper's connection outlasts this one at
    // the end as well.
    Bare bare;
    std::vector<store::Row> rows;
    std::vector<roster::PeopleRecord> records;

    std::printf("%-34s %13s %13s %7s\n", "operation (median)", "managers", "bare SQLite", "ratio");
    Report("open the file (first user)",
           Measure(runs,
                   [&] {
                       Must(relate.Open());
                       relate.Close();
                   }),
           Measure(runs, [&] {
               // The same pair of steps as the managers' side, in the other order, so that the
               // bare connection is open again for the timings that follow.
               bare.close();
               bare.open();
           }));
    // The timing above left the managers closed; this open lasts until the end of the function.
    Must(relate.Open());

    using store::PageFrom;
    Report("first page by id",
           Measure(runs,
                   [&] { Must(access.ReadPage(roster::KeyId, PageFrom::First, "", kPage, rows)); }),
           Measure(runs, [&] {
               // Static, so the text is put together in the first run only and later runs do not
               // pay for it.
               static const std::string sql = std::string(kCols) + " ORDER BY id LIMIT ?1";
               sqlite3_stmt* s = bare.stmt(sql.c_str());
               sqlite3_bind_int(s, 1, kPage);
               bare.page(s, records);
           }));
    Report("last page by id",
           Measure(runs,
                   [&] { Must(access.ReadPage(roster::KeyId, PageFrom::Last, "", kPage, rows)); }),
           Measure(runs, [&] {
               static const std::string sql = std::string(kCols) + " ORDER BY id DESC LIMIT ?1";
               sqlite3_stmt* s = bare.stmt(sql.c_str());
               sqlite3_bind_int(s, 1, kPage);
               bare.page(s, records);
               // Reading downwards is what makes LIMIT keep the highest ids. With ids 1 to 100 the
               // query gives 100 down to 71, and the reversal makes it a page from 71 to 100.
               std::reverse(records.begin(), records.end());
           }));
    Report("first page by last name",
           Measure(runs,
                   [&] {
                       Must(access.ReadPage(roster::KeyLastName, PageFrom::First, "", kPage, rows));
                   }),
           Measure(runs, [&] {
               // The id breaks ties between equal keys. Without it the order inside a long run of
               // one name would not be settled.
               static const std::string sql =
                   std::string(kCols) + " ORDER BY last_name_key, id LIMIT ?1";
               sqlite3_stmt* s = bare.stmt(sql.c_str());
               sqlite3_bind_int(s, 1, kPage);
               bare.page(s, records);
           }));
    Report("last page by last name",
           Measure(runs,
                   [&] {
                       Must(access.ReadPage(roster::KeyLastName, PageFrom::Last, "", kPage, rows));
                   }),
           Measure(runs, [&] {
               static const std::string sql =
                   std::string(kCols) + " ORDER BY last_name_key DESC, id DESC LIMIT ?1";
               sqlite3_stmt* s = bare.stmt(sql.c_str());
               sqlite3_bind_int(s, 1, kPage);
               bare.page(s, records);
               std::reverse(records.begin(), records.end());
           }));
    // The commonest name's first and last person, and its key value as the file stores it
    // (whatever the type of the key column), for the bare side.
    const bench::PeopleNames names;
    // Ends at the lowest number whose generated last name is the commonest. It then serves as an
    // id, from which the queries below take the stored key.
    int probe = 1;
    while (names.LastName(probe) != names.Commonest()) {
        ++probe;
    }
    const std::string run =
        " FROM people WHERE last_name_key = (SELECT last_name_key FROM people WHERE id = ?1)";
    auto one = [&](const std::string& sql) {
        sqlite3_stmt* s = bare.stmt(sql.c_str());
        sqlite3_bind_int(s, 1, probe);
        sqlite3_step(s);
        const int v = sqlite3_column_int(s, 0);
        // The value is taken before the reset, which then ends the read; a statement left on its
        // row would keep its snapshot of the file open.
        sqlite3_reset(s);
        return v;
    };
    const int firstId = one("SELECT min(id)" + run);
    const int lastId = one("SELECT max(id)" + run);
    const int common = one("SELECT count(*)" + run);
    sqlite3_stmt* keyOf = bare.stmt("SELECT last_name_key FROM people WHERE id = ?1");
    sqlite3_bind_int(keyOf, 1, firstId);
    sqlite3_step(keyOf);
    // A column's value is gone after the next step or reset, so a copy is kept. It belongs to this
    // function and is freed after the last timing that binds it.
    sqlite3_value* commonKey = sqlite3_value_dup(sqlite3_column_value(keyOf, 0));
    sqlite3_reset(keyOf);
    std::printf("%-34s %s: %d people, ids %d to %d\n", "commonest last name",
                names.Commonest().c_str(), common, firstId, lastId);
    Must(access.Get(firstId));
    // The position is that of the record just fetched, so each Get must stay directly before its
    // Position.
    const std::string atFirst = access.Position(roster::KeyLastName);
    Must(access.Get(lastId));
    const std::string atLast = access.Position(roster::KeyLastName);
    // Bare: the rest of the run of equal keys, then the keys beyond, each a keyed seek.
    auto besides = [&](bool before, int id) {
        static const std::string sameUp =
            std::string(kCols) +
            " WHERE last_name_key = ?1 AND id > ?2 ORDER BY last_name_key, id LIMIT ?3";
        static const std::string sameDown =
            std::string(kCols) +
            " WHERE last_name_key = ?1 AND id < ?2 ORDER BY last_name_key DESC, id DESC LIMIT ?3";
        static const std::string beyondUp =
            std::string(kCols) + " WHERE last_name_key > ?1 ORDER BY last_name_key, id LIMIT ?2";
        static const std::string beyondDown =
            std::string(kCols) +
            " WHERE last_name_key < ?1 ORDER BY last_name_key DESC, id DESC LIMIT ?2";
        sqlite3_stmt* s = bare.stmt((before ? sameDown : sameUp).c_str());
        sqlite3_bind_value(s, 1, commonKey);
        sqlite3_bind_int(s, 2, id);
        sqlite3_bind_int(s, 3, kPage);
        bare.page(s, records);
        const int got = static_cast<int>(records.size());
        // Before the commonest's first person no row has the same key and a lower id, so got is 0
        // and the second query asks for all 30. After that person, a name held by 31 people or
        // more fills the page and the second query is skipped.
        if (got < kPage) {
            // A second vector is needed because page() clears the one it is given.
            std::vector<roster::PeopleRecord> more;
            s = bare.stmt((before ? beyondDown : beyondUp).c_str());
            sqlite3_bind_value(s, 1, commonKey);
            sqlite3_bind_int(s, 2, kPage - got);
            bare.page(s, more);
            records.insert(records.end(), more.begin(), more.end());
        }
        if (before) {
            // Both queries ran downwards, equal keys first and lower keys after them, so the
            // joined list is in one descending order and a single reversal turns the whole page.
            std::reverse(records.begin(), records.end());
        }
    };
    std::vector<store::Row> next;
    Report("page before the commonest's first",
           Measure(runs,
                   [&] {
                       Must(access.ReadPage(roster::KeyLastName, PageFrom::Before, atFirst, kPage,
                                            next));
                   }),
           Measure(runs, [&] { besides(true, firstId); }));
    Report("page after the commonest's first",
           Measure(runs,
                   [&] {
                       Must(access.ReadPage(roster::KeyLastName, PageFrom::After, atFirst, kPage,
                                            next));
                   }),
           Measure(runs, [&] { besides(false, firstId); }));
    Report("page before the commonest's last",
           Measure(runs,
                   [&] {
                       Must(access.ReadPage(roster::KeyLastName, PageFrom::Before, atLast, kPage,
                                            next));
                   }),
           Measure(runs, [&] { besides(true, lastId); }));
    Report("page after the commonest's last",
           Measure(runs,
                   [&] {
                       Must(access.ReadPage(roster::KeyLastName, PageFrom::After, atLast, kPage,
                                            next));
                   }),
           Measure(runs, [&] { besides(false, lastId); }));
    Report("set position at the commonest",
           Measure(runs,
                   [&] {
                       Must(access.ReadPage(roster::KeyLastName, PageFrom::AtValue,
                                            names.Commonest(), kPage, rows));
                   }),
           Measure(runs, [&] {
               static const std::string sql =
                   std::string(kCols) +
                   " WHERE last_name_key >= ?1 ORDER BY last_name_key, id LIMIT ?2";
               sqlite3_stmt* s = bare.stmt(sql.c_str());
               // The bound is inclusive, so the page starts with the commonest name's first
               // person, firstId.
               sqlite3_bind_value(s, 1, commonKey);
               sqlite3_bind_int(s, 2, kPage);
               bare.page(s, records);
           }));
    sqlite3_value_free(commonKey);
    // The road of one insert: reserve the next number with a blank record, then rewrite it with
    // the typed names (two write transactions on both sides).
    Report("auto-numbered insert",
           Measure(runs,
                   [&] {
                       // The reserved number arrives in the shared record that roster::People()
                       // returns. The names are filled in there afterwards, and Insert writes that
                       // same record.
                       Must(access.PrimeAutoInc());
                       roster::SetFirstName(roster::People(), "New");
                       roster::SetLastName(roster::People(), "Person");
                       Must(relate.Insert());
                   }),
           Measure(runs, [&] {
               sqlite3_stmt* high = bare.stmt("SELECT id FROM people ORDER BY id DESC LIMIT 1");
               sqlite3_step(high);
               const int id = sqlite3_column_int(high, 0) + 1;
               // Reset before the write transaction begins, so that it does not start on top of a
               // read still open. With 1,000,000 as the highest id, the new one is 1,000,001.
               sqlite3_reset(high);
               bare.exec("BEGIN IMMEDIATE");
               sqlite3_stmt* add = bare.stmt(
                   "INSERT INTO people (id, first_name, last_name, gender, last_name_key) VALUES "
                   "(?1, '', '', '', '')");
               sqlite3_bind_int(add, 1, id);
               sqlite3_step(add);
               sqlite3_reset(add);
               bare.exec("COMMIT");
               bare.exec("BEGIN IMMEDIATE");
               sqlite3_stmt* check = bare.stmt(
                   "SELECT id, first_name, last_name, gender, last_name_key FROM people WHERE id = "
                   "?1");
               sqlite3_bind_int(check, 1, id);
               // The row is not looked at: it is read for the cost of reading it.
               sqlite3_step(check);
               sqlite3_reset(check);
               sqlite3_stmt* upd = bare.stmt(
                   "UPDATE people SET id = ?1, first_name = ?2, last_name = ?3, gender = ?4, "
                   "last_name_key = ?5 WHERE id = ?6");
               sqlite3_bind_int(upd, 1, id);
               // The literals live as long as the program, so SQLITE_STATIC lets the engine use
               // them without a copy. The bare side has to supply the key column itself, in
               // capitals.
               sqlite3_bind_text(upd, 2, "New", -1, SQLITE_STATIC);
               sqlite3_bind_text(upd, 3, "Person", -1, SQLITE_STATIC);
               sqlite3_bind_text(upd, 4, "", -1, SQLITE_STATIC);
               sqlite3_bind_text(upd, 5, "PERSON", -1, SQLITE_STATIC);
               sqlite3_bind_int(upd, 6, id);
               sqlite3_step(upd);
               sqlite3_reset(upd);
               bare.exec("COMMIT");
           }));
    relate.Close();
    roster::FileTearDown();
}

// Peak resident memory (KiB) of a fresh process that opens the file, reads pages by both keys
// from both ends, seeks, and inserts: it must not grow with the number of people.
long PeakMemory() {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    // The peak of a process never goes down, so each measurement needs its own. No SQLite
    // connection may be open here, since one must not be carried across a fork; RunTimings has
    // closed its own before main calls this again.
    const pid_t pid = fork();
    if (pid == 0) {
        roster::FileSetUp();
        Must(roster::RelatePeople()->Open());
        std::vector<store::Row> rows;
        for (int key : {roster::KeyId, roster::KeyLastName}) {
            for (auto from : {store::PageFrom::First, store::PageFrom::Last}) {
                Must(roster::AccessPeople()->ReadPage(key, from, "", kPage, rows));
            }
            // Starts from the last page, which the loop above read last, and goes back up to 200
            // pages, or 6,000 people. A small file runs out sooner: with 1,000 people 33 steps
            // reach the start, and the empty page after them ends the loop before front() is
            // called on it.
            for (int i = 0; i < 200 && !rows.empty(); ++i) {
                // Copied, because the call below refills the rows it comes from.
                const std::string pos = rows.front().position;
                Must(roster::AccessPeople()->ReadPage(key, store::PageFrom::Before, pos, kPage,
                                                      rows));
            }
        }
        Must(roster::AccessPeople()->ReadPage(roster::KeyLastName, store::PageFrom::AtValue, "M",
                                              kPage, rows));
        Must(roster::AccessPeople()->PrimeAutoInc());
        Must(roster::RelatePeople()->Insert());
        roster::RelatePeople()->Close();
        roster::FileTearDown();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long kib = usage.ru_maxrss;
        if (write(fds[1], &kib, sizeof kib) != sizeof kib) {
            _exit(1);
        }
        // Unlike exit, _exit does not flush stdio, so report lines still buffered from the parent
        // are not printed a second time.
        _exit(0);
    }
    // The parent must give up its writing end, or the read below would wait forever for a child
    // that ended without writing.
    close(fds[1]);
    long kib = -1;
    // A child stopped by Must writes nothing, so the read comes back short and the result is -1.
    if (read(fds[0], &kib, sizeof kib) != sizeof kib) {
        kib = -1;
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return kib;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number counts as 0 and, like a negative number, is raised to 1.
    const int people = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    namespace fs = std::filesystem;
    const fs::path start = fs::current_path();
    std::string templ = (fs::temp_directory_path() / "people_bench_XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        return 1;
    }
    // Taken only now, because mkdtemp writes the real name over the X's in place.
    const fs::path dir = templ;

    // Memory on a small file first, for comparison with the large one.
    fs::create_directory(dir / "small");
    // Every open uses the plain name people.db, so the current folder decides which of the two
    // files is built and measured.
    fs::current_path(dir / "small");
    Build(1000);
    const long smallKib = PeakMemory();

    fs::current_path(dir);
    const auto built = Clock::now();
    Build(people);
    std::printf("people file of %d people built in %.1f s (%.0f MB)\n\n", people,
                std::chrono::duration<double>(Clock::now() - built).count(),
                static_cast<double>(fs::file_size(dir / "people.db")) / 1e6);

    RunTimings(1000);
    const long largeKib = PeakMemory();
    std::printf("\npeak memory of a session: %ld KiB with 1,000 people, %ld KiB with %d people\n",
                smallKib, largeKib, people);
    std::printf("target (every ratio within 1.5): %s\n", g_beside.Within() ? "met" : "NOT met");

    // Leaves the temporary folder before it is removed.
    fs::current_path(start);
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Only the ratios decide the exit code; the memory figures are printed for the reader to
    // compare.
    return g_beside.Within() ? 0 : 1;
}
