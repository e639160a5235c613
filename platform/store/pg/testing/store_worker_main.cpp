// Another station for the store's multi-process tests, on either engine. It reports on stdout,
// one line per fact.
//
//   store_worker ENGINE TARGET insert THREADS COUNT   auto-numbered inserts: "id N" per insert,
//                                                     then "done"
//   store_worker ENGINE TARGET change ID ROUNDS       adds one to the counter of record ID,
//                                                     ROUNDS times, again after a change by
//                                                     another; "done"
//   store_worker ENGINE TARGET crash                  pairs of inserts, each pair one
//                                                     transaction: "committed N" after each,
//                                                     until killed
//
// ENGINE is "sqlite" (TARGET a file name) or "pg" (TARGET a connection string). A failure of
// the connection is waited out: the action is tried again until it is done.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/pg/testing/store_cases.h"

namespace {

using namespace store;
using namespace store::pgtest;

std::mutex g_out;

void Say(const std::string& line) {
    std::lock_guard guard(g_out);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A result that a station meets while the server restarts: try again a little later.
bool Transient(Result r) {
    return r == Result::Error || r == Result::NotOpen || r == Result::Busy;
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

int Insert(const std::string& engine, const std::string& target, int threads, int count) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            auto f = MakeDriver(engine, target);
            while (f->Open(Access::ReadWrite) != Result::Ok) {
                Pause();
            }
            for (int i = 0; i < count; ++i) {
                std::int32_t id = 0;
                Result r;
                while ((r = AutoNumber(*f, id)) != Result::Ok) {
                    if (!Transient(r)) {
                        Say("failed " + std::string(ResultName(r)) + " " + f->ErrorText());
                        return;
                    }
                    Pause();
                }
                Say("id " + std::to_string(id));
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    Say("done");
    return 0;
}

int Change(const std::string& engine, const std::string& target, int id, int rounds) {
    auto f = MakeDriver(engine, target);
    if (f->Open(Access::ReadWrite) != Result::Ok) {
        Say("failed open " + f->ErrorText());
        return 1;
    }
    for (int i = 0; i < rounds; ++i) {
        for (;;) {
            Rec r;
            if (f->Get(id, &r) != Result::Ok) {
                Pause();
                continue;
            }
            r.code[0] = 'c';
            SetFirst(r, std::to_string(std::stoi(First(r)) + 1));
            const Result u = f->Update(&r);
            if (u == Result::Ok) {
                break;
            }
            if (u != Result::ChangedByOther && !Transient(u)) {
                Say("failed " + std::string(ResultName(u)) + " " + f->ErrorText());
                return 1;
            }
        }
    }
    Say("done");
    return 0;
}

int Crash(const std::string& engine, const std::string& target) {
    auto f = MakeDriver(engine, target);
    if (f->Open(Access::ReadWrite) != Result::Ok) {
        Say("failed open " + f->ErrorText());
        return 1;
    }
    for (std::int32_t id = 1;; id += 2) {
        Rec a = MakeRec(id, "pair", "A");
        Rec b = MakeRec(id + 1, "pair", "B");
        if (f->Begin(std::chrono::seconds(2)) != Result::Ok || f->Add(&a) != Result::Ok ||
            f->Add(&b) != Result::Ok || f->Commit() != Result::Ok) {
            Say("failed " + f->ErrorText());
            return 1;
        }
        Say("committed " + std::to_string(id + 1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    const std::string engine = argv[1];
    const std::string target = argv[2];
    const std::string mode = argv[3];
    if (mode == "insert" && argc == 6) {
        return Insert(engine, target, std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (mode == "change" && argc == 6) {
        return Change(engine, target, std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (mode == "crash") {
        return Crash(engine, target);
    }
    return 2;
}
