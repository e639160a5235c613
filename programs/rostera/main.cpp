// Rostera: a list browse and a form over the people file of the folder it is started in, or of
// the folder its command line names.

#include <cstdio>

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
    qtdisp::CommandLine line;
    if (const auto end = qtdisp::ReadCommandLine(
            argc, argv,
            {SUITE_TEXT("Platform", "Rostera: a roster of people, shared by every running copy."),
             true},
            line)) {
        return *end;
    }
    std::string error = line.dataFolder       ? shell::EnterDataFolder("rostera")
                        : line.folder.empty() ? std::string()
                                              : shell::EnterFolder(line.folder);
    // Checked before the display starts, so that a folder refused leaves no trace, whichever
    // road led to it.
    if (error.empty()) {
        error = roster::StartFolderError();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "rostera: %s\n", error.c_str());
        std::fflush(stderr);
        qtdisp::ShowStartFailure(argc, argv, "Rostera", error);
        return 1;
    }
    shell::ProgramTable program;
    program.name = "rostera";
    program.settingsName = roster::kRosteraSettings;
    program.desktopId = "org.chronaut.Rostera";
    program.title = "Rostera";
    program.firstProcedure = roster::Main;
    program.fileSetUp = roster::FileSetUp;
    program.fileTearDown = roster::FileTearDown;
    program.threadEnd = roster::ReleaseBrowseView;
    qtdisp::QtHost host(argc, argv, program.desktopId, program.title);
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host.Host());
}
