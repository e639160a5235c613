// Rostera: a list browse and a form over the people file of the folder it is started in, or of
// the folder its command line names.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/display/qt/qt_command_line.h"
#include "platform/display/qt/qt_host.h"
#include "platform/display/qt/qt_start_failure.h"
#include "platform/runtime/clock.h"
#include "roster/people_file.h"
#include "roster/rostera_program.h"
#include "shell/start_folder.h"

int main(int argc, char** argv) {
    const shell::ProgramTable program = roster::RosteraProgram();
    const disp::CommandLineUsage usage = program.Usage();
    disp::CommandLine line;
    if (const auto end = qtdisp::ReadCommandLine(argc, argv, usage, line)) {
        return *end;
    }
    // A line with options for Qt is whole only once the application object has taken them.
    std::unique_ptr<qtdisp::QtHost> host;
    if (line.leftForQt) {
        host = std::make_unique<qtdisp::QtHost>(argc, argv, program.desktopId, program.title,
                                                program.help);
        if (const auto end = qtdisp::CheckCommandLine(argc, argv, usage)) {
            return *end;
        }
    }
    const std::string folder = line.Value(roster::kFolderOption);
    std::string error = line.IsSet(roster::kDataFolderOption) ? shell::EnterDataFolder(program.name)
                        : folder.empty()                      ? std::string()
                                                              : shell::EnterFolder(folder);
    // Checked before the display starts where the line allows, so that a folder refused leaves
    // no trace, whichever road led to it.
    if (error.empty()) {
        error = roster::StartFolderError();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "rostera: %s\n", error.c_str());
        std::fflush(stderr);
        qtdisp::ShowStartFailure(argc, argv, "Rostera", error);
        return 1;
    }
    if (!host) {
        host = std::make_unique<qtdisp::QtHost>(argc, argv, program.desktopId, program.title,
                                                program.help);
    }
    const disp::Environment environment{host->Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host->Host());
}
