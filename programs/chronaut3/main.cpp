// Chronaut3: the Compare Dates calculator alone, on thread 1, centred, keeping no placement.

#include "calculator/windows/calculator_programs.h"
#include "platform/display/qt/qt_command_line.h"
#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/translation.h"

int main(int argc, char** argv) {
    const qtdisp::CommandLineUsage usage{
        SUITE_TEXT("Platform", "Chronaut3: the Compare Dates calculator.")};
    qtdisp::CommandLine line;
    if (const auto end = qtdisp::ReadCommandLine(argc, argv, usage, line)) {
        return *end;
    }
    const shell::ProgramTable program = calc::Chronaut3Program();
    qtdisp::QtHost host(argc, argv, program.desktopId, program.title, program.help);
    if (line.leftForQt) {
        if (const auto end = qtdisp::CheckCommandLine(argc, argv, usage)) {
            return *end;
        }
    }
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host.Host());
}
