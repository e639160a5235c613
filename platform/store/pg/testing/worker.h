#pragma once
// A station of the multi-process tests (store_worker), killed and waited for when it goes out of
// scope; and stations numbering together.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/testing/test_process.h"

namespace store::pgtest {

class Worker : public rt::testing::TestProcess {
public:
    explicit Worker(std::vector<std::string> args, const char* program = STORE_WORKER)
        : TestProcess(program, std::move(args), {}, AtEnd::Kill) {}
};

// `processes` stations on `engine`'s `target`, each of `threads` threads numbering `each`
// records.
inline std::vector<std::unique_ptr<Worker>> Numbering(const std::string& engine,
                                                      const std::string& target, int processes,
                                                      int threads, int each,
                                                      const char* program = STORE_WORKER) {
    std::vector<std::unique_ptr<Worker>> workers;
    for (int p = 0; p < processes; ++p) {
        workers.push_back(std::make_unique<Worker>(
            std::vector<std::string>{engine, target, "insert", std::to_string(threads),
                                     std::to_string(each)},
            program));
    }
    return workers;
}

// The next number a numbering station says it took ("id N") into `said`; false at anything
// else, which `line` then holds ("done" at its end).
inline bool TakeNumber(Worker& w, std::multiset<std::int32_t>& said, std::string& line) {
    line = w.Line();
    if (line.rfind("id ", 0) != 0) {
        return false;
    }
    said.insert(std::stoi(line.substr(3)));
    return true;
}

}  // namespace store::pgtest
