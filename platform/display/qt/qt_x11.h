#pragma once
// What the X server knows of other programs' windows, where the display runs on X. GUI thread.

#include <QPoint>
#include <QString>
#include <vector>

namespace qtdisp {

struct OtherWindow {
    QPoint client;     // its client area's top left on the screen
    int titleBar = 0;  // the height the window system's frame adds above it
};

// The windows of other processes that the window manager lists with this title; none where
// the display does not run on X.
std::vector<OtherWindow> OtherProcessesWindows(const QString& title);

}  // namespace qtdisp
