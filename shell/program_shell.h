#pragma once
// The program shell: start-up, the main routine and shut-down of a program, with the values in
// which the three programs differ.
//
// Start-up constructs the global services (DateTimeNumbers where the program has it, the fuzzy
// matcher, the error manager, the settings manager); thread start gives each thread its
// per-thread globals and, on every thread but thread 1, runs FileSetUp; the main routine binds
// ErrorStatus, readies the fuzzy matcher and the settings manager, runs FileSetUp for thread 1
// and the first procedure, then closes other threads' windows and waits for their threads, and
// shuts the settings manager and the fuzzy matcher down; thread end runs FileTearDown.
//
// The program runs in the environment it is entered with: the first procedure is handed it, and
// the runtime's message boxes and busy cursor show on its display while the program runs.

#include <functional>
#include <string>
#include <vector>

#include "platform/display/command_line.h"
#include "platform/display/environment.h"
#include "platform/display/help_book.h"
#include "platform/runtime/program.h"

namespace shell {

// The suite's version, which every program gives as its own.
const char* SuiteVersion();

// Who a program is and what it runs: one table a program, beside the program's code.
struct ProgramTable {
    std::string name;  // its command's name: the default settings store is named after it
    std::string version = SuiteVersion();
    const char* description = "";  // the first line of its --help, a Platform text
    std::string settingsName;      // ".\Rostera.INI", or empty for the default store
    std::string desktopId;         // the id of its desktop entry, "org.chronaut.rostera"
    std::string title;             // its name as that entry gives it, "Rostera"
    disp::HelpBook help;           // its pages of the manual
    std::vector<disp::CommandOption> options;  // its own, beside --help and --version
    // A mistake a line of its options can hold (disp::CommandLineUsage); may be empty.
    std::function<const char*(const disp::CommandLine&)> optionMistake;
    std::function<void(const disp::Environment&)> firstProcedure;
    // The program's own global services (DateTimeNumbers in the calculators), constructed
    // first at start-up; may be empty.
    std::function<void()> ownServices;
    std::function<void()> fileSetUp;     // may be empty
    std::function<void()> fileTearDown;  // may be empty
    std::function<void()> threadEnd;     // further per-thread state released at thread end

    // Its command line, as the display reads it.
    disp::CommandLineUsage Usage() const {
        return {name, version, description, options, optionMistake};
    }
};

// Runs the program in `environment`, which must outlive the call; `host` runs the window system
// on the calling thread meanwhile.
int Enter(const ProgramTable& program, const disp::Environment& environment, rt::Host host = {});

// For tests: the trace of the shell's steps ("startUp", "threadStart 1", "FileSetUp 2", ...)
// when tracing is on.
void SetTrace(std::function<void(const std::string&)> trace);

}  // namespace shell
