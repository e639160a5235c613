// The soak run of the people file: several copies of the roster's managers insert, change and
// delete at random in one folder while one copy at a time is killed (SIGKILL) and started again.
// Afterwards every write a copy reported done is in the file, every record holds what its own
// copy last wrote there, no blank reserved record is left, and PRAGMA integrity_check says ok.
//
//   people_soak [OPERATIONS=2000] [COPIES=4] [SEED=1]
//
// Each copy changes and deletes only the records it inserted itself (a copy started again
// finds them in the file by their tag), so the last write reported done for a record is known.
// A copy reports each write before it starts it and again when it is done; a write under way
// when its copy is killed may or may not have landed, and either outcome is accepted for it.
// A record cut off again before any write to it was reported done may hold any of the states
// its cut-off writes could have left.
//
// SOAK_LOSE_WRITE=1 takes one record reported written out of the file before the check: the
// check must then fail, which shows that it sees a lost write.

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/message_box.h"
#include "platform/store/sqlite_driver.h"
#include "roster/people_file.h"

namespace {

namespace fs = std::filesystem;

// What a record holds; absent when it is not in the file.
struct State {
    bool present = false;
    std::string first, last, gender;
    bool operator==(const State&) const = default;
};

std::string Tag(int copy) {
    return "W" + std::to_string(copy);
}

// ---- a copy -------------------------------------------------------------------------------

class Copy {
public:
    Copy(int slot, int out, unsigned seed) : m_slot(slot), m_out(out), m_random(seed) {}

    int Run(int stop) {
        rt::SetMessageBoxHandler([](const rt::MessageRequest& r) {
            return r.caption == "Auto Increment Error" ? rt::ButtonYes : r.defaultButton;
        });
        roster::FileSetUp();
        roster::PeopleRelationManager& relate = *roster::RelatePeople();
        roster::PeopleFileManager& access = *roster::AccessPeople();
        // The open sweeps the numbers reserved by a killed copy.
        if (relate.Open() != classes::FileResult::Done || !findMine(access)) {
            say("F open " + access.Errors().Status().errorText);
            relate.Close();
            roster::FileTearDown();
            return 1;
        }
        while (!stopped(stop)) {
            const int pick = static_cast<int>(m_random() % 10);
            if (m_mine.size() < 5 || pick < 5) {
                insert(access, relate);
            } else if (pick < 8) {
                change(access, relate);
            } else {
                remove(access, relate);
            }
        }
        relate.Close();
        roster::FileTearDown();
        return 0;
    }

private:
    void say(const std::string& line) {
        const std::string text = line + "\n";
        (void)!write(m_out, text.data(), text.size());
    }
    static bool stopped(int stop) {
        pollfd p{stop, POLLIN, 0};
        return poll(&p, 1, 0) > 0;  // the controller closed its end
    }
    bool findMine(roster::PeopleFileManager& access) {
        std::vector<store::Row> rows;
        std::string after;
        for (;;) {
            if (access.ReadPage(roster::KeyId,
                                after.empty() ? store::PageFrom::First : store::PageFrom::After,
                                after, 500, rows) != classes::FileResult::Done) {
                return false;
            }
            if (rows.empty()) {
                return true;
            }
            for (const store::Row& row : rows) {
                roster::PeopleRecord r;
                std::memcpy(&r, row.record.data(), sizeof r);
                if (roster::FirstName(r) == Tag(m_slot)) {
                    m_mine.push_back(r.ID);
                }
            }
            after = rows.back().position;
        }
    }
    void fill(roster::PeopleRecord& p) {
        roster::SetFirstName(p, Tag(m_slot));
        roster::SetLastName(p, std::to_string(getpid()) + "-" + std::to_string(++m_sequence));
        roster::SetGender(p, std::string(1, static_cast<char>('a' + m_random() % 26)));
    }
    std::string values(const roster::PeopleRecord& p) {
        return roster::FirstName(p) + " " + roster::LastName(p) + " " + roster::Gender(p);
    }
    void insert(roster::PeopleFileManager& access, roster::PeopleRelationManager& relate) {
        if (access.PrimeAutoInc() != classes::FileResult::Done) {
            return;  // nothing reserved
        }
        roster::PeopleRecord& p = roster::People();
        fill(p);
        say("B I " + std::to_string(p.ID) + " " + values(p));
        if (relate.Insert() == classes::FileResult::Done) {
            m_mine.push_back(p.ID);
            say("E");
        } else {
            // A number left reserved is swept by the next open, as after a kill.
            (void)access.CancelAutoInc();
            say("F");
        }
    }
    std::size_t pickMine() { return m_random() % m_mine.size(); }
    void change(roster::PeopleFileManager& access, roster::PeopleRelationManager& relate) {
        const std::size_t i = pickMine();
        if (access.Get(m_mine[i]) != classes::FileResult::Done) {
            m_mine.erase(m_mine.begin() + static_cast<long>(i));
            return;
        }
        roster::PeopleRecord& p = roster::People();
        fill(p);
        say("B C " + std::to_string(p.ID) + " " + values(p));
        say(relate.Update() == classes::FileResult::Done ? "E" : "F");
    }
    void remove(roster::PeopleFileManager& access, roster::PeopleRelationManager& relate) {
        const std::size_t i = pickMine();
        const int id = m_mine[i];
        if (access.Get(id) != classes::FileResult::Done) {
            m_mine.erase(m_mine.begin() + static_cast<long>(i));
            return;
        }
        say("B D " + std::to_string(id));
        if (relate.Delete() == classes::FileResult::Done) {
            m_mine.erase(m_mine.begin() + static_cast<long>(i));
            say("E");
        } else {
            say("F");
        }
    }

    int m_slot;
    int m_out;
    std::mt19937 m_random;
    std::vector<int> m_mine;
    long m_sequence = 0;
};

// ---- the controller -----------------------------------------------------------------------

struct Running {
    pid_t pid = 0;
    int out = -1;   // the copy's reports
    int stop = -1;  // closed to stop it
    std::string partial;
    // The write under way: its record and the state it leaves when done.
    std::optional<std::pair<int, State>> pending;
};

class Soak {
public:
    Soak(int operations, int copies, unsigned seed, bool loseWrite)
        : m_operations(operations),
          m_copies(copies),
          m_random(seed),
          m_seed(seed),
          m_loseWrite(loseWrite) {}

    int Run() {
        {
            // Made before the copies start: copies racing to create the file are another test's.
            store::SqliteDriver file(roster::PeopleLayout());
            file.SetName("people");
            if (file.Create() != store::Result::Ok) {
                std::fprintf(stderr, "soak: cannot create the file: %s\n",
                             file.ErrorText().c_str());
                return 1;
            }
        }
        m_running.resize(static_cast<std::size_t>(m_copies));
        for (int k = 0; k < m_copies; ++k) {
            start(k);
        }
        std::uniform_int_distribution<int> killEvery(20, 120);
        int nextKill = killEvery(m_random);
        while (m_done < m_operations) {
            std::vector<pollfd> fds;
            for (const Running& r : m_running) {
                fds.push_back({r.out, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 1000) < 0) {
                continue;
            }
            for (int k = 0; k < m_copies; ++k) {
                if (fds[static_cast<std::size_t>(k)].revents != 0) {
                    drain(k, false);
                }
            }
            if (m_done >= nextKill && m_done < m_operations) {
                kill(static_cast<int>(m_random() % static_cast<unsigned>(m_copies)));
                nextKill = m_done + killEvery(m_random);
            }
        }
        for (Running& r : m_running) {
            close(r.stop);  // all asked at once, so none goes on while another is waited for
            r.stop = -1;
        }
        for (int k = 0; k < m_copies; ++k) {
            finish(k);
        }
        if (m_loseWrite) {
            loseOneWrite();
        }
        return check();
    }

private:
    void start(int k) {
        int out[2];
        int stop[2];
        if (pipe(out) != 0 || pipe(stop) != 0) {
            std::perror("pipe");
            std::exit(2);
        }
        const unsigned seed = m_seed * 7919u + static_cast<unsigned>(k) * 104729u + m_generation++;
        const pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            close(stop[1]);
            for (const Running& r : m_running) {  // other copies' pipes are not this one's
                if (r.out >= 0) {
                    close(r.out);
                    close(r.stop);
                }
            }
            _exit(Copy(k, out[1], seed).Run(stop[0]));
        }
        close(out[1]);
        close(stop[0]);
        Running& r = m_running[static_cast<std::size_t>(k)];
        r = Running{};
        r.pid = pid;
        r.out = out[0];
        r.stop = stop[1];
    }

    // Reads what copy k reported; `toEnd` reads until its pipe closes.
    void drain(int k, bool toEnd) {
        Running& r = m_running[static_cast<std::size_t>(k)];
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(r.out, buffer, sizeof buffer);
            if (n == 0 && !toEnd) {
                // It ended by itself, which a copy never does until it is stopped.
                int status = 0;
                waitpid(r.pid, &status, WNOHANG);
                std::fprintf(stderr, "soak: copy %d ended unasked (status %d)\n", k, status);
                ++m_problems;
                m_operations = m_done;  // stop the run; the check still tells what it can
                return;
            }
            if (n <= 0) {
                break;
            }
            r.partial.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = r.partial.find('\n')) != std::string::npos) {
                report(k, r.partial.substr(0, end));
                r.partial.erase(0, end + 1);
            }
            if (!toEnd) {
                break;
            }
        }
    }

    void report(int k, const std::string& line) {
        Running& r = m_running[static_cast<std::size_t>(k)];
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "B") {
            std::string op;
            int id = 0;
            in >> op >> id;
            State after;
            if (op != "D") {
                after.present = true;
                in >> after.first >> after.last >> after.gender;
            }
            r.pending = {id, after};
            ++m_counts[op];
        } else if (what == "E" && r.pending) {
            m_known[r.pending->first] = r.pending->second;
            m_maybe.erase(r.pending->first);
            r.pending.reset();
            ++m_done;
        } else if (what == "F" && r.pending) {
            ++m_failed;
            r.pending.reset();
        }
    }

    // Kills copy k at whatever it is doing, and starts it again.
    void kill(int k) {
        Running& r = m_running[static_cast<std::size_t>(k)];
        ::kill(r.pid, SIGKILL);
        waitpid(r.pid, nullptr, 0);  // reaped: until then it would count as running
        drain(k, true);              // what it reported before it died counts
        m_orphans += reservationsOf(r.pid);
        if (r.pending) {
            // Landed or not: either is sound, since it was never reported done. A record already
            // cut off keeps every state it may be in, with this write's added.
            const auto& [id, after] = *r.pending;
            std::vector<State>& possible = m_maybe[id];
            if (const auto known = m_known.find(id); known != m_known.end()) {
                possible = {known->second};
                m_known.erase(known);
            } else if (possible.empty()) {
                possible = {State{}};
            }
            possible.push_back(after);
        }
        close(r.out);
        close(r.stop);
        r.out = r.stop = -1;  // their numbers are given to the next pipes
        ++m_kills;
        start(k);
    }

    void finish(int k) {
        Running& r = m_running[static_cast<std::size_t>(k)];
        drain(k, true);
        int status = 0;
        waitpid(r.pid, &status, 0);
        close(r.out);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "soak: copy %d ended with status %d\n", k, status);
            ++m_problems;
        }
    }

    std::map<int, State> readFile() {
        // An open of the managers' driver first: it sweeps what the copies left reserved.
        store::SqliteDriver file(roster::PeopleLayout());
        file.SetName("people");
        if (file.Open(store::Access::ReadWrite) != store::Result::Ok) {
            std::fprintf(stderr, "soak: cannot open the file: %s\n", file.ErrorText().c_str());
            std::exit(1);
        }
        std::map<int, State> rows;
        std::vector<store::Row> page;
        std::string after;
        for (;;) {
            file.ReadPage(roster::KeyId,
                          after.empty() ? store::PageFrom::First : store::PageFrom::After, after,
                          1000, page);
            if (page.empty()) {
                break;
            }
            for (const store::Row& row : page) {
                roster::PeopleRecord p;
                std::memcpy(&p, row.record.data(), sizeof p);
                rows[p.ID] = {true, roster::FirstName(p), roster::LastName(p), roster::Gender(p)};
            }
            after = page.back().position;
        }
        return rows;
    }

    std::string integrity() {
        sqlite3* db = nullptr;
        std::string answer = "cannot open";
        if (sqlite3_open_v2("people.db", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW) {
                answer = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return answer;
    }

    // The fault the check must see: a record reported written that the file lost, taken out
    // behind the managers' back as a lost write would leave it.
    void loseOneWrite() {
        const auto present = std::find_if(m_known.begin(), m_known.end(),
                                          [](const auto& known) { return known.second.present; });
        sqlite3* db = nullptr;
        sqlite3_stmt* s = nullptr;
        if (present == m_known.end() || sqlite3_open("people.db", &db) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "DELETE FROM people WHERE id = ?1", -1, &s, nullptr) !=
                SQLITE_OK) {
            std::fprintf(stderr, "soak: no write to lose\n");
            ++m_problems;
        } else {
            sqlite3_bind_int64(s, 1, present->first);
            (void)sqlite3_step(s);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }

    // Numbers a process holds reserved in the file (read as any tool reads it).
    static int reservationsOf(pid_t pid) {
        sqlite3* db = nullptr;
        int count = 0;
        if (sqlite3_open_v2("people.db", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM people_reserved WHERE pid = ?1", -1,
                                   &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(s, 1, pid);
                if (sqlite3_step(s) == SQLITE_ROW) {
                    count = sqlite3_column_int(s, 0);
                }
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return count;
    }

    // Blank records: numbers reserved by copies killed before they filled them in.
    int blankRecords() {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2("people.db", &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(
                    db,
                    "SELECT count(*) FROM people WHERE coalesce(first_name, '') = ''"
                    " AND coalesce(last_name, '') = '' AND coalesce(gender, '') = ''",
                    -1, &s, nullptr) == SQLITE_OK &&
                sqlite3_step(s) == SQLITE_ROW) {
                count = sqlite3_column_int(s, 0);
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return count;
    }

    int check() {
        const int leftBlank = blankRecords();
        const std::map<int, State> rows = readFile();
        int missing = 0, wrong = 0, foreign = 0, blank = 0, unknown = 0;
        auto holding = [&](int id) {
            const auto it = rows.find(id);
            return it != rows.end() ? it->second : State{};
        };
        for (const auto& [id, want] : m_known) {
            const State got = holding(id);
            if (got == want) {
                continue;
            }
            ++(want.present && !got.present ? missing : wrong);
            std::fprintf(stderr, "soak: record %d holds \"%s %s %s\" (%s), not \"%s %s %s\"\n", id,
                         got.first.c_str(), got.last.c_str(), got.gender.c_str(),
                         got.present ? "present" : "absent", want.first.c_str(), want.last.c_str(),
                         want.gender.c_str());
        }
        for (const auto& [id, possible] : m_maybe) {
            const State got = holding(id);
            if (std::find(possible.begin(), possible.end(), got) == possible.end()) {
                ++wrong;
                std::fprintf(stderr,
                             "soak: record %d, written when its copy was killed, holds none of "
                             "the %zu states it may be in\n",
                             id, possible.size());
            }
        }
        for (const auto& [id, got] : rows) {
            if (got.first.empty() && got.last.empty() && got.gender.empty()) {
                ++blank;
            } else if (!m_known.count(id) && !m_maybe.count(id)) {
                ++unknown;  // nobody reported writing it
            }
            // The tag and the process in the last name must come from one copy's write.
            const auto want = m_known.find(id);
            if (want != m_known.end() && want->second.present && got.first != want->second.first) {
                ++foreign;
            }
        }
        const std::string ok = integrity();
        std::printf(
            "soak: %d copies, %d operations done (%d inserts, %d changes, %d deletes "
            "begun; %d refused), %d kills survived\n",
            m_copies, m_done, m_counts["I"], m_counts["C"], m_counts["D"], m_failed, m_kills);
        std::printf(
            "soak: %d numbers left reserved by killed copies, %d blank records left at "
            "the end (before the last open)\n",
            m_orphans, leftBlank);
        std::printf(
            "soak: %zu records checked (%zu in the file, %zu cut off by a kill): %d "
            "missing, %d wrong, %d holding another copy's data, %d blank, %d unknown; "
            "integrity_check: %s\n",
            m_known.size() + m_maybe.size(), rows.size(), m_maybe.size(), missing, wrong, foreign,
            blank, unknown, ok.c_str());
        return missing + wrong + foreign + blank + unknown + m_problems == 0 && ok == "ok" ? 0 : 1;
    }

    int m_operations;
    int m_copies;
    std::mt19937 m_random;
    unsigned m_seed;
    unsigned m_generation = 0;
    std::vector<Running> m_running;
    std::map<int, State> m_known;               // last write reported done
    std::map<int, std::vector<State>> m_maybe;  // cut off by a kill: every state it may hold
    std::map<std::string, int> m_counts;
    int m_done = 0;
    int m_failed = 0;
    int m_kills = 0;
    int m_problems = 0;
    int m_orphans = 0;
    bool m_loseWrite;
};

}  // namespace

int main(int argc, char** argv) {
    const int operations = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int copies = argc > 2 ? std::atoi(argv[2]) : 4;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1;
    if (operations <= 0 || copies <= 0) {
        std::fputs("usage: people_soak [OPERATIONS=2000] [COPIES=4] [SEED=1]\n", stderr);
        return 2;
    }
    std::string folder = (fs::temp_directory_path() / "people_soak_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
        std::perror("soak folder");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const char* lose = std::getenv("SOAK_LOSE_WRITE");
    const int result = Soak(operations, copies, seed, lose != nullptr && *lose == '1').Run();
    if (result == 0 || (lose != nullptr && *lose == '1')) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    } else {
        std::printf("soak: the file is kept in %s\n", folder.c_str());
    }
    return result;
}
