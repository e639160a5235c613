// Chronaut3: the Compare Dates calculator alone, on thread 1, centred, keeping no placement.

#include "calculator/numbers/date_time_numbers.h"
#include "calculator/windows/compare_dates.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"
#include "shell/program_shell.h"

int main(int argc, char** argv) {
    qtdisp::QtHost host(argc, argv);
    shell::ProgramTable program;
    program.name = "chronaut3";
    program.settingsName = "";  // the default store
    program.firstProcedure = [](const disp::Environment& environment) {
        calc::CompareDates(environment, calc::Program::Chronaut3);
    };
    program.ownServices = [] { calc::GlobalDateTimeNumbers(); };
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host.Host());
}
