#pragma once
// Rostera's windows driven through the test display, as its window tests and benchmarks drive
// them: its Main on a thread of its own, and what its browse lists. Header-only, for what links
// the test display.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/display/test/test_driver.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"

namespace roster::testing {

inline constexpr const char* kBrowse = "P1$QUICKWINDOW";
inline constexpr const char* kForm = "P10$QUICKWINDOW";

// Starts Main, with the thread's people file set up before it and torn down after it.
inline void StartMain(disp::TestDriver& driver, disp::Environment env) {
    driver.Start([env] {
        FileSetUp();
        Main(env);
        FileTearDown();
        ReleaseBrowseView();
    });
}

// Column `c` of every row the browse lists.
inline std::vector<std::string> BrowseColumn(disp::TestDriver& driver, int c) {
    std::vector<std::string> out;
    for (const auto& row : driver.ListRows(kBrowse)) {
        out.push_back(row.at(static_cast<std::size_t>(c)));
    }
    return out;
}

}  // namespace roster::testing
