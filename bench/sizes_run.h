#pragma once
// How a benchmark over files of growing size is started: `NAME [FOLDER [PEOPLE...]]`. The files
// are made in FOLDER and kept there; without it, in a folder of the run's own under the
// temporary directory, removed at the end. Without sizes, a million and ten million people.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct SizesRun {
    bool keep = false;
    std::filesystem::path root;  // absolute: each run works from inside its folder
    std::vector<long long> sizes;
};

inline SizesRun ReadSizesRun(const std::string& name, int argc, char** argv) {
    SizesRun run;
    run.keep = argc > 1;
    run.root =
        run.keep ? std::filesystem::absolute(argv[1])
                 : std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    for (int i = 2; i < argc; ++i) {
        run.sizes.push_back(std::atoll(argv[i]));
    }
    if (run.sizes.empty()) {
        run.sizes = {1'000'000, 10'000'000};
    }
    return run;
}

}  // namespace bench
