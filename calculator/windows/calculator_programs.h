#pragma once
// The program tables of Chronaut2 and Chronaut3: who each program is (its name, description,
// desktop id, title and manual) and what it runs; what their main routines run, and what the
// tests run whole on the test display.

#include "shell/program_shell.h"

namespace calc {

// The frame on thread 1; every calculator window it opens runs on a thread of its own.
shell::ProgramTable Chronaut2Program();
// The Compare Dates window alone, on thread 1, centred, keeping no placement.
shell::ProgramTable Chronaut3Program();

}  // namespace calc
