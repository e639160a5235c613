#include "platform/display/qt/qt_focus_return.h"

#include <QWindow>

namespace qtdisp {

void FocusReturn::BoxOpened(QWidget* box) {
    m_boxes.emplace_back(box);
}

bool FocusReturn::BoxClosed(QWidget* box) {
    std::erase_if(m_boxes, [box](const QPointer<QWidget>& b) { return !b || b == box; });
    return box != nullptr && m_boxes.empty() && m_mode == Mode::Returning;
}

bool FocusReturn::BoxShown() const {
    for (const QPointer<QWidget>& b : m_boxes) {
        if (b && b->isVisible()) {
            return true;
        }
    }
    return false;
}

bool FocusReturn::isBox(const QWindow* window) const {
    for (const QPointer<QWidget>& b : m_boxes) {
        if (b && b->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

void FocusReturn::ActiveWindowChanged(const QWidget& window, QWindow* active) {
    if (!active || active == window.windowHandle()) {
        return;
    }
    // An earlier window of this thread, under this one, hands the activation it took from this
    // one straight back.
    for (const QWidget* earlier = window.parentWidget(); m_mode != Mode::Unseen && earlier;
         earlier = earlier->parentWidget()) {
        if (earlier->windowHandle() == active) {
            m_mode = Mode::Returning;
            return;
        }
    }
    // Another window took the activation: coming back is a gain of focus again.
    if (m_mode == Mode::Returning && !isBox(active)) {
        m_mode = Mode::Seen;
    }
}

bool FocusReturn::Activated(bool blocked) {
    if (blocked) {
        // The window system hands the activation on to what stands over it at once.
        m_mode = m_boxes.empty() && m_mode != Mode::Returning ? Mode::Seen : Mode::Returning;
        return false;
    }
    if (m_mode == Mode::Returning) {
        m_mode = Mode::Seen;  // back from a box this display showed
        return false;
    }
    m_mode = Mode::Seen;
    return true;
}

void FocusReturn::Deactivated() {
    BoxClosed(nullptr);
    if (!m_boxes.empty()) {
        m_mode = Mode::Returning;
    }
}

}  // namespace qtdisp
