#pragma once
// A start that fails before the display is made (a folder refused) says why on stderr; started
// from a menu, with no terminal to read it, the reason also shows in a message box. The box is
// shown only where a person can see it: stderr is no terminal, a display is named (DISPLAY or
// WAYLAND_DISPLAY) and can be opened, and the platform is no off-screen one. A display named but
// not to be had ends the call quietly.

#include <string>

namespace qtdisp {

// `title`: the program's name for the box's title; `reason`: the line stderr was given.
void ShowStartFailure(int argc, char** argv, const std::string& title, const std::string& reason);

}  // namespace qtdisp
