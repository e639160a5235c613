// Chronaut3: the Compare Dates calculator alone, on thread 1, centred, keeping no placement.

#include "calculator/windows/calculator_programs.h"
#include "platform/display/qt/qt_command_line.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"

int main(int argc, char** argv) {
    const shell::ProgramTable program = calc::Chronaut3Program();
    const disp::CommandLineUsage usage = program.Usage();
    disp::CommandLine line;
    // A value here is the exit code, returned before a host exists.
    if (const auto end = qtdisp::ReadCommandLine(argc, argv, usage, line)) {
        return *end;
    }
    qtdisp::QtHost host(argc, argv, program.desktopId, program.title, program.help);
    // Options left for Qt can be judged only once the host is built, since its application object
    // takes them. The same usage is then checked against what remains of the line.
    if (line.leftForQt) {
        if (const auto end = qtdisp::CheckCommandLine(argc, argv, usage)) {
            return *end;
        }
    }
    // Declared after the host, whose display it uses.
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host.Host());
}
