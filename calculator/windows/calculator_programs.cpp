/*
 * Builds the tables from which the shell runs the two calculator programs. One helper fills what
 * they share, and each public function supplies its own identity, description and first procedure.
 * Building a table opens no window, as the work sits in callables the shell invokes later.
 */
#include "calculator/windows/calculator_programs.h"

#include <string>
#include <utility>

#include "calculator/numbers/date_time_numbers.h"
#include "calculator/windows/compare_dates.h"
#include "calculator/windows/main_frame.h"
#include "platform/runtime/translation.h"

namespace calc {
namespace {

shell::ProgramTable calculatorProgram(std::string name, std::string title, std::string desktopId,
                                      const char* description,
                                      std::function<void(const disp::Environment&)> first) {
    // The name parameter is moved from here, so the manual page below must be built from
    // program.name: "chronaut2" gives "chronaut2.html".
    shell::ProgramTable program;
    program.name = std::move(name);
    program.description = description;
    program.title = std::move(title);
    program.desktopId = std::move(desktopId);
    program.settingsName = "";  // the default store
    program.firstProcedure = std::move(first);
    program.ownServices = [] { GlobalDateTimeNumbers(); };
    program.help.programPage = program.name + ".html";
    return program;
}

}  // namespace

// The name also forms the settings path, chronaut2/chronaut2.ini under the config folder, so
// renaming the program would leave stored placements behind.
shell::ProgramTable Chronaut2Program() {
    return calculatorProgram("chronaut2", "Chronaut2", "org.chronaut.chronaut2",
                             SUITE_TEXT("Platform",
                                        "Chronaut2: the date-time calculator, each calculator "
                                        "window on a thread of its own."),
                             [](const disp::Environment& environment) { MainFrame(environment); });
}

shell::ProgramTable Chronaut3Program() {
    return calculatorProgram("chronaut3", "Chronaut3", "org.chronaut.chronaut3",
                             SUITE_TEXT("Platform", "Chronaut3: the Compare Dates calculator."),
                             [](const disp::Environment& environment) {
                                 // Chronaut2's frame opens Compare Dates too; this argument marks
                                 // the window as Chronaut3's, which stores no placement.
                                 CompareDates(environment, Program::Chronaut3);
                             });
}

}  // namespace calc
