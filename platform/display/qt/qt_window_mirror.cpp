// Right to left: the window's controls mirrored in its client area. Qt mirrors what a widget
// draws inside itself (a label's text, a tab bar, a list's scroll bar), never where a widget
// stands in its parent; the description's places are left to right, so they are mirrored here.

#include <QWidget>

#include "platform/display/qt/qt_window.h"

namespace qtdisp {

void QtWindow::setControlGeometry(QWidget* widget, const QRect& designed) {
    m_designed[widget] = designed;
    if (!isRightToLeft()) {
        widget->setGeometry(designed);
        return;
    }
    // Before the client area is laid out, the window's own width stands for it.
    const int width = m_client->isVisible() ? m_client->width() : m_units.X(m_description.width);
    widget->setGeometry(width - designed.x() - designed.width(), designed.y(), designed.width(),
                        designed.height());
}

void QtWindow::mirrorControls() {
    if (!isRightToLeft()) {
        return;
    }
    for (const auto& [widget, designed] : m_designed) {
        setControlGeometry(widget, designed);
    }
}

}  // namespace qtdisp
