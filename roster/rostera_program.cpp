/*
 * Fills the table by which the shell starts, runs and winds down the roster, and checks the two
 * folder options against each other. The table holds functions for the shell to call later;
 * building it runs none of them.
 */
#include "roster/rostera_program.h"

#include "platform/runtime/translation.h"
#include "roster/people_browse.h"
#include "roster/people_file.h"

namespace roster {
namespace {

const char* folderMistake(const disp::CommandLine& line) {
    if (line.IsSet(kFolderOption) && line.IsSet(kDataFolderOption)) {
        return SUITE_TEXT("Platform", "--folder and --data-folder name two folders; give one.");
    }
    // A folder option can be set and still be empty, so being set is not enough to have a folder
    // to change to.
    if (line.IsSet(kFolderOption) && line.Value(kFolderOption).empty()) {
        return SUITE_TEXT("Platform", "--folder names no folder.");
    }
    return nullptr;
}

}  // namespace

shell::ProgramTable RosteraProgram() {
    shell::ProgramTable program;
    program.name = "rostera";
    program.description =
        SUITE_TEXT("Platform", "Rostera: a roster of people, shared by every running copy.");
    program.settingsName = kRosteraSettings;
    program.desktopId = "org.chronaut.rostera";
    program.title = "Rostera";
    program.help = {"rostera.html", {{"Updatepeople", "rostera-form.html"}}};
    program.options = {
        {kFolderOption, "folder",
         SUITE_TEXT("Platform", "Keeps the people file and the settings file in <folder>.")},
        {kDataFolderOption, "",
         SUITE_TEXT("Platform",
                    "Keeps them in the user's data folder ($XDG_DATA_HOME/%1), made if missing.")},
    };
    program.optionMistake = folderMistake;
    program.firstProcedure = Main;
    program.fileSetUp = FileSetUp;
    program.fileTearDown = FileTearDown;
    // The shell calls this after the thread's FileTearDown, so the browse view is released once
    // the thread's file is torn down.
    program.threadEnd = ReleaseBrowseView;
    return program;
}

}  // namespace roster
