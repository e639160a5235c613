#pragma once
// A program's command line, read before the application object is made, in the user's language:
// --help, --version and a mistake in the program's own options need no window system and leave
// nothing behind. An option the program does not know may be Qt's (-platform, -style, -visual,
// ...): the application object takes Qt's own from argv, and CheckCommandLine then refuses what
// is left.

#include <optional>

#include "platform/display/command_line.h"

namespace qtdisp {

// Reads argv into `line` by the program's `usage`. Returns the exit code when the program ends
// at once: 0 after the help or the version on stdout, 2 after a bad command line (the error and
// a hint on stderr).
std::optional<int> ReadCommandLine(int argc, char** argv, const disp::CommandLineUsage& usage,
                                   disp::CommandLine& line);

// For a line left for Qt: reads argv once the application object has taken Qt's options from
// it. Returns 2 after a mistake (the error and a hint on stderr).
std::optional<int> CheckCommandLine(int argc, char** argv, const disp::CommandLineUsage& usage);

}  // namespace qtdisp
