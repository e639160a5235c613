// Makes a people file of N people with realistic names (people_names.h) for the benchmarks,
// through the roster's own driver layout, so that the file is what the program itself would
// have written.
//
//     people_file_maker <folder>/people.db <count>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/people_maker.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <file.db> <count>\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::string failure = bench::MakePeopleFile(argv[1], count);
    if (!failure.empty()) {
        std::fprintf(stderr, "people_file_maker: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
