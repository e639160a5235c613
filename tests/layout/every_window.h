/*
 * Gives the parameterised window tests one shared table to run over. Two wrappers fix the program
 * argument of the date comparison, because a table entry holds a plain function pointer that takes
 * no arguments.
 */
#pragma once
// Every window description of the three programs, by a name for the test's output.

#include <ostream>

#include "calculator/windows/calculator_windows.h"
#include "roster/roster_windows.h"

namespace suite_test {

struct WindowCase {
    // The tests use this as the test-name suffix, so it must be unique in the table, without
    // blanks.
    const char* name;
    const disp::WindowDescription& (*window)();
};

inline void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

inline const disp::WindowDescription& CompareDates2() {
    return calc::CompareDatesWindow(calc::Program::Chronaut2);
}
inline const disp::WindowDescription& CompareDates3() {
    return calc::CompareDatesWindow(calc::Program::Chronaut3);
}

inline const WindowCase kEveryWindow[] = {
    {"MakeParseRBN", calc::MakeParseWindow},   {"MakeParseRBN_Longs", calc::MakeParseLongsWindow},
    {"CompareDates_Chronaut2", CompareDates2}, {"CompareDates_Chronaut3", CompareDates3},
    {"MainFrame", calc::AppFrameWindow},       {"Main", roster::BrowseWindow},
    {"Updatepeople", roster::FormWindow},
};

}  // namespace suite_test
