#pragma once
// The folder a program keeps its files in: the one it is started in, one named on its command
// line, or the user's data folder, which a program started from the desktop's menu needs, since
// it starts in the home folder.

#include <string>

namespace shell {

// Makes `folder` the current folder. Returns the error's text, empty on success.
std::string EnterFolder(const std::string& folder);

// The same for $XDG_DATA_HOME/<program> (~/.local/share/<program> by default), made with its
// parents if missing.
std::string EnterDataFolder(const std::string& program);

// Empty when the current folder can keep the program's `file`: the file is there (used as far as
// the rights to it and the folder allow, read-only when they forbid writing) or the folder can
// be written, so that it can be created. Otherwise why it cannot.
std::string CanKeepFile(const std::string& file);

}  // namespace shell
