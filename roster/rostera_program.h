#pragma once
// Rostera's program table: who the program is (its name, description, desktop id, title, manual
// and command line) and what it runs.

#include "shell/program_shell.h"

namespace roster {

// The folder options: --folder DIR keeps the people file and the settings file in DIR,
// --data-folder in the user's data folder; neither, the folder the program is started in.
inline constexpr const char* kFolderOption = "folder";
inline constexpr const char* kDataFolderOption = "data-folder";

// The browse on thread 1, over the people file of the start folder.
shell::ProgramTable RosteraProgram();

}  // namespace roster
