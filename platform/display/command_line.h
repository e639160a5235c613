#pragma once
// A program's own command line as the program describes it: its name and version for the usage
// and version lines, its description, its options and the mistakes a line of them can hold. The
// description stays with the program; the Qt display reads a line by it (qt/qt_command_line.h).
// --help and --version are every program's, and no option of its own.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace disp {

struct CommandOption {
    std::string name;       // "folder" for --folder
    std::string valueName;  // "folder" for --folder <folder>; empty for a switch
    const char* help = "";  // its line of the help, a Platform text; %1 is the program's name
};

// A line as read: the program's options that it gives, with their values.
class CommandLine {
public:
    bool IsSet(const std::string& option) const { return m_given.contains(option); }
    // The option's value; empty when it is not given.
    std::string Value(const std::string& option) const;
    void Set(const std::string& option, std::string value) { m_given[option] = std::move(value); }

    // Options of no name of the program's, which may be Qt's: the line is checked again once
    // the application object has taken Qt's own.
    bool leftForQt = false;

private:
    std::map<std::string, std::string> m_given;
};

struct CommandLineUsage {
    std::string name;              // in the usage and version lines and in every error
    std::string version;           // the version line's
    const char* description = "";  // the help's first line, a Platform text
    std::vector<CommandOption> options;
    // A mistake of a line that holds nothing unknown: its text (a Platform text), or null.
    std::function<const char*(const CommandLine&)> mistake;
};

}  // namespace disp
