#pragma once
// A program's command line, read before the application object is made: --help, --version and
// a bad command line need no window system and leave nothing behind. Qt's own options
// (-platform, -style, -geometry, ...) are known here and stay in argv for the application object.

#include <optional>
#include <string>

namespace qtdisp {

struct CommandLineUsage {
    std::string description;     // the help's first line
    bool folderOptions = false;  // --folder DIR and --data-folder
};

struct CommandLine {
    std::string folder;       // --folder DIR, empty when not given
    bool dataFolder = false;  // --data-folder
};

// Reads argv into `line`. Returns the exit code when the program ends at once: 0 after the help
// or the version on stdout, 2 after a bad command line (the error and a hint on stderr).
std::optional<int> ReadCommandLine(int argc, char** argv, const CommandLineUsage& usage,
                                   CommandLine& line);

}  // namespace qtdisp
