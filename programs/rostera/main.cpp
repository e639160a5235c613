// Rostera: a list browse and a form over the people file of the folder it is started in.

#include "platform/display/qt/qt_host.h"
#include "platform/runtime/clock.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"
#include "shell/program_shell.h"

int main(int argc, char** argv) {
    shell::ProgramTable program;
    program.name = "rostera";
    program.settingsName = roster::kRosteraSettings;
    program.desktopId = "org.chronaut.Rostera";
    program.firstProcedure = roster::Main;
    program.fileSetUp = roster::FileSetUp;
    program.fileTearDown = roster::FileTearDown;
    program.threadEnd = roster::ReleaseBrowseView;
    qtdisp::QtHost host(argc, argv, program.desktopId);
    const disp::Environment environment{host.Display(), rt::SystemClock()};
    return shell::Enter(program, environment, host.Host());
}
