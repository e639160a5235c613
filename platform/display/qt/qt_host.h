#pragma once
// The window system of a program: the application object and the Qt display, made on the
// process's main thread; the program's environment takes the display from here. Host() runs the
// event loop on that thread until stopped. This header has no Qt in it, so the programs need none.

#include <memory>
#include <string_view>

#include "platform/display/display.h"
#include "platform/display/help_book.h"
#include "platform/runtime/program.h"

namespace qtdisp {

class QtHost {
public:
    // desktopId: the id of the program's desktop entry, which the window system matches the
    // program's windows to (its icon, its name in a task bar); may be empty. title: the
    // program's name as that entry gives it, the title of what the program leaves untitled;
    // empty for the file name's. help: the pages of the program's manual that its help
    // actions open.
    QtHost(int& argc, char** argv, std::string_view desktopId = {}, std::string_view title = {},
           disp::HelpBook help = {});
    ~QtHost();
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // The Qt display; it lives as long as the host.
    disp::Display& Display();
    // run: the event loop; stop: ends it, also when called before the loop has started.
    rt::Host Host();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace qtdisp
