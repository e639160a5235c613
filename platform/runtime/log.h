#pragma once
// The log: a line of text under the category of the layer that writes it ("suite.store").
// Warnings are written by default; details (info, debug) only where the logging rules turn them
// on, as QT_LOGGING_RULES="suite.store.debug=true". Lines go through Qt's message output, so they
// reach stderr (or whatever handler the program installs) the same way from the programs, the
// tools and the test display. Any thread may write; a line is written whole.
//
// Nothing personal goes in a line: what a box showed its user, and otherwise names of files,
// servers and operations, codes and counts; never a record's contents, a statement's values or
// a connection's password.

#include <functional>
#include <string_view>

namespace rt::log {

enum class Category { Runtime, Display, Classes, Store, Shell, Roster, Calculator, Programs };
enum class Level { Debug, Info, Warning };

const char* CategoryName(Category category);

// Whether a line of this level would be written: a caller that builds a detail at some cost asks
// first.
bool Enabled(Category category, Level level);
void Write(Category category, Level level, std::string_view text);

inline void Warning(Category category, std::string_view text) {
    Write(category, Level::Warning, text);
}
inline void Info(Category category, std::string_view text) {
    Write(category, Level::Info, text);
}
inline void Debug(Category category, std::string_view text) {
    Write(category, Level::Debug, text);
}

// Rules of the program's own, in the form of QT_LOGGING_RULES (lines or ';' between them); the
// environment's rules and the user's rules file still win over them. Empty: none.
void SetRules(std::string_view rules);

// Takes the lines that the rules let through in place of Qt's output (tests read them);
// returns the previous sink. An empty sink gives the lines back to Qt. Thread-safe.
using Sink = std::function<void(Category, Level, std::string_view)>;
Sink SetSink(Sink sink);

}  // namespace rt::log
