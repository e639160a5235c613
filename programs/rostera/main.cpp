// Rostera: a list browse and a form over the people file of the folder it is started in, or of
// the folder its command line names.

#include <cstdio>
#include <memory>
#include <string>

#include "platform/display/qt/qt_command_line.h"
#include "platform/display/qt/qt_host.h"
#include "platform/display/qt/qt_start_failure.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/translation.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "shell/program_shell.h"
#include "shell/start_folder.h"

int main(int argc, char** argv) {
    const qtdisp::CommandLineUsage usage{
        SUITE_TEXT("Platform", "Rostera: a roster of people, shared by every running copy."), true};
    qtdisp::CommandLine line;
    if (const auto end = qtdisp::ReadCommandLine(argc, argv, usage, line)) {
        return *end;
    }
    shell::ProgramTable program;
    program.name = "rostera";
    program.settingsName = roster::kRosteraSettings;
    program.desktopId = "org.chronaut.rostera";
    program.title = "Rostera";
    program.help = {"rostera.html", {{"Updatepeople", "rostera-form.html"}}};
    program.firstProcedure = roster::Main;
    program.fileSetUp = roster::FileSetUp;
    program.fileTearDown = roster::FileTearDown;
    program.threadEnd = roster::ReleaseBrowseView;
    // A line with options for Qt is whole only once the application object has taken them.
    std::unique_ptr<qtdisp::QtHost> host;
    if (line.leftForQt) {
        host = std::make_unique<qtdisp::QtHost>(argc, argv, program.desktopId, program.title,
                                                program.help);
        if (const auto end = qtdisp::CheckCommandLine(argc, argv, usage)) {
            return *end;
        }
    }
    std::string error = line.dataFolder       ? shell::EnterDataFolder("rostera")
                        : line.folder.empty() ? std::string()
                                              : shell::EnterFolder(line.folder);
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
