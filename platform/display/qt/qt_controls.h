#pragma once
// The Qt widgets behind the controls that report more than a click (entries and spin boxes in
// qt_field.h, lists in qt_list.h) and what every control shares: key codes and stock icons.
// GUI thread only.

#include <QIcon>
#include <QImage>
#include <QString>
#include <string>

#include "platform/display/qt/qt_field.h"
#include "platform/display/qt/qt_list.h"

class QKeyEvent;

namespace qtdisp {

// The key code of keys.h for a key press (Shift and Ctrl added), 0 for keys without one.
int KeyCode(const QKeyEvent& event);

// A PNG of the program's resources (":/..."), read with Qt's own reader alone; null if it is
// missing or no PNG.
QImage CompiledPng(const QString& path);

// A stock icon by name (select, view, insert, change, delete, close, help, ok, cancel): the icon
// theme's of its kind, or else the program's own drawing.
QIcon StockIcon(const std::string& name);

}  // namespace qtdisp
