// Chronaut2: the date-time calculator with its application frame; every calculator window runs
// on a thread of its own.

#include "calculator/windows/calculator_programs.h"
#include "platform/display/qt/qt_command_line.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"

int main(int argc, char** argv) {
    const shell::ProgramTable program = calc::Chronaut2Program();
    const disp::CommandLineUsage usage = program.Usage();
    disp::CommandLine line;
    if (const auto end = qtdisp::ReadCommandLine(argc, argv, usage, line)) {
        return *end;
    }
    qtdisp::QtHost host(argc, argv, program.desktopId, program.title, program.help);
    if (line.leftForQt) {
        if (const auto end = qtdisp::CheckCommandLine(argc, argv, usage)) {
            return *end;
        }
    }
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host.Host());
}
