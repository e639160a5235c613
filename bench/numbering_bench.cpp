// Auto-numbering under ordinary load: 8 processes each making 1,000 auto-numbered inserts at
// once, on people.db and on a private database server, by two roads: "before", the highest
// number read outside the write that reserves the next one (as the platform numbered until it
// read it inside); "after", the platform's own numbering (PrimeAutoInc). Counted per road: the
// "Auto Increment Error ... Try Again?" boxes (three numbers in a row found taken; answered Yes,
// as a patient user would), the numbers found taken, and the time.
//
// Usage: numbering_bench [processes] [inserts]   (defaults 8 and 1,000; everything is made in
// temporary folders and removed at the end)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/classes/settings_manager.h"
#include "platform/runtime/message_box.h"
#include "platform/store/pg/testing/test_server.h"
#include "roster/people_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using classes::FileResult;

std::atomic<long> g_boxes{0};

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "numbering_bench: %s\n", what.c_str());
    std::exit(1);
}

// The road as the platform took it before: three tries of the highest number plus one, each
// read before the write that adds it, then the box.
bool NumberBefore(long& taken) {
    store::Driver& file = roster::PeopleFile();
    for (;;) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string low, high;
            const store::Result range = file.KeyRange(roster::KeyId, low, high);
            if (range != store::Result::Ok && range != store::Result::NotFound) {
                return false;
            }
            roster::PeopleRecord& p = roster::People();
            roster::Clear(p);
            p.ID = range == store::Result::NotFound ? 1 : std::atoi(high.c_str()) + 1;
            const store::Result r = file.Reserve(&p);
            if (r == store::Result::Ok) {
                return true;
            }
            if (r != store::Result::DuplicateKey) {
                return false;
            }
            ++taken;
        }
        ++g_boxes;  // "Try Again?": Yes
    }
}

// One station: `count` inserts by `road`, then "boxes N taken N" on stdout.
int Station(const std::string& road, int count) {
    rt::SetMessageBoxHandler([](const rt::MessageRequest& r) {
        if (r.caption == "Auto Increment Error") {
            ++g_boxes;
            return rt::ButtonYes;
        }
        std::fprintf(stderr, "numbering_bench: box %s: %s\n", r.caption.c_str(), r.text.c_str());
        return r.defaultButton;
    });
    classes::GlobalSettings().Init(roster::kRosteraSettings, classes::SettingsKind::SettingsFile);
    roster::FileSetUp();
    if (roster::RelatePeople()->Open() != FileResult::Done) {
        return 1;
    }
    long taken = 0;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        if (road == "after") {
            ok = roster::AccessPeople()->PrimeAutoInc() == FileResult::Done;
            taken = roster::AccessPeople()->AutoIncRetries();
        } else {
            ok = NumberBefore(taken);
        }
        roster::PeopleRecord& p = roster::People();
        roster::SetFirstName(p, "P" + std::to_string(getpid()));
        roster::SetLastName(p, "L" + std::to_string(i));
        roster::SetGender(p, "x");
        ok = ok && (road == "after" ? roster::RelatePeople()->Insert() == FileResult::Done
                                    : roster::PeopleFile().Update(&p) == store::Result::Ok);
    }
    roster::RelatePeople()->Close();
    roster::FileTearDown();
    std::printf("boxes %ld taken %ld\n", g_boxes.load(), taken);
    return ok ? 0 : 1;
}

struct Outcome {
    long boxes = 0;
    long taken = 0;
    double seconds = 0;
};

// `processes` stations of this program in `folder`, started together.
Outcome Run(const std::string& road, const std::string& folder, int processes, int count) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::pair<pid_t, FILE*>> stations;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < processes; ++i) {
        int out[2];
        if (pipe(out) != 0) {
            Die("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::string n = std::to_string(count);
        std::string station = "--station";
        std::string r = road;
        std::string exe = self;
        char* argv[] = {exe.data(), station.data(), r.data(), n.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) {
            Die("spawn");
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        stations.emplace_back(pid, fdopen(out[0], "r"));
    }
    Outcome o;
    for (auto& [pid, out] : stations) {
        long boxes = 0, taken = 0;
        if (std::fscanf(out, "boxes %ld taken %ld", &boxes, &taken) != 2) {
            Die("a station of the " + road + " road said nothing");
        }
        fclose(out);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            Die("a station of the " + road + " road failed");
        }
        o.boxes += boxes;
        o.taken += taken;
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--station") == 0) {
        return Station(argv[2], std::atoi(argv[3]));
    }
    const int processes = argc > 1 ? std::atoi(argv[1]) : 8;
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    std::string templ = (fs::temp_directory_path() / "numbering_bench_XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        Die("no temporary folder");
    }
    const fs::path root = templ;
    store::pgtest::TestServer* server = store::pgtest::TestServer::Shared();
    if (server == nullptr) {
        Die("the test server did not start");
    }
    std::printf("%d processes x %d auto-numbered inserts each\n", processes, count);
    std::printf("%-8s %-8s %14s %14s %10s %12s\n", "store", "road", "boxes", "numbers taken",
                "seconds", "inserts/s");
    for (const char* engine : {"file", "server"}) {
        for (const char* road : {"before", "after"}) {
            const fs::path folder = root / (std::string(engine) + "_" + road);
            fs::create_directories(folder);
            if (std::strcmp(engine, "server") == 0) {
                const std::string db = std::string("numbering_") + road;
                if (!server->CreateDatabase(db)) {
                    Die(server->Error());
                }
                std::ofstream(folder / "Rostera.INI")
                    << "[Files]\nPeople=" << server->ConnInfo("postgres", db) << "\n";
            }
            const Outcome o = Run(road, folder.string(), processes, count);
            std::printf("%-8s %-8s %14ld %14ld %10.2f %12.0f\n", engine, road, o.boxes, o.taken,
                        o.seconds, processes * count / o.seconds);
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
