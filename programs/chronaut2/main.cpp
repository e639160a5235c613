// Chronaut2: the date-time calculator with its application frame; every calculator window runs
// on a thread of its own.

#include "calculator/numbers/date_time_numbers.h"
#include "calculator/windows/main_frame.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"
#include "shell/program_shell.h"

int main(int argc, char** argv) {
    qtdisp::QtHost host(argc, argv);
    shell::ProgramTable program;
    program.name = "chronaut2";
    program.settingsName = "";  // the default store
    program.firstProcedure = [](const disp::Environment& environment) {
        calc::MainFrame(environment);
    };
    program.ownServices = [] { calc::GlobalDateTimeNumbers(); };
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host.Host());
}
