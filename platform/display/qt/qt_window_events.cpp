#include "platform/display/qt/qt_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>

#include "platform/display/qt/qt_controls.h"

// What the window system and the user do to a window: keys, the focus, activation, closing,
// and the boxes shown for it.

namespace qtdisp {
using disp::EventKind;

void QtWindow::BoxOpened(QWidget* box) {
    m_focus.BoxOpened(box);
}

void QtWindow::BoxClosed(QWidget* box) {
    // The activation goes back to the window the box was shown for, as long as nothing else
    // took it meanwhile; that return is swallowed (see changeEvent).
    if (m_focus.BoxClosed(box) && isVisible()) {
        activateWindow();
    }
}

void QtWindow::ActiveWindowChanged(QWindow* active) {
    m_focus.ActiveWindowChanged(*this, active);
}

bool QtWindow::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip && !m_status.Empty()) {
        // Not the status bar's message, which would hide the clock's sections.
        m_status.SetHelp(static_cast<QStatusTipEvent*>(event)->tip());
        showFirstSection();
        return true;
    }
    return QMainWindow::event(event);
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            windowSystemPlaced(*event);
        }
        if (event->type() == QEvent::Expose && m_placing.minimizeWhenMapped &&
            windowHandle()->isExposed()) {
            m_placing.minimizeWhenMapped = false;
            QTimer::singleShot(0, this, [this] {
                if (isVisible() && !m_retired) {
                    showMinimized();
                }
            });
        }
        return QMainWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::KeyPress: {
            const int code = KeyCode(*static_cast<QKeyEvent*>(event));
            if (code != 0 && (m_alertKeys.count(code) || m_extraAlertKeys.count(code))) {
                Post(EventKind::AlertKey, ControlOf(focusWidget()), code);
                return true;
            }
            break;
        }
        case QEvent::FocusIn: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                if (auto* w = qobject_cast<QWidget*>(watched)) {
                    if (const int control = ControlOf(w); control > 0) {
                        Post(EventKind::Selected, control);
                    }
                }
            }
            break;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void QtWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_opened) {
        if (!isActiveWindow()) {
            m_focus.Deactivated();
        } else if (m_focus.Activated(blocked())) {
            Post(EventKind::GainFocus, 0);
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        // Maximised, minimised or back: the window system sets the geometry now.
        m_placing.asked.reset();
        if (m_opened) {
            Post(EventKind::Resized, 0);
        }
    }
}

bool QtWindow::blocked() const {
    if (m_focus.BoxShown()) {
        return true;
    }
    for (QObject* child : children()) {
        auto* later = dynamic_cast<QtWindow*>(child);
        if (later && later->isVisible() && later->windowModality() == Qt::WindowModal) {
            return true;
        }
    }
    return false;
}

void QtWindow::closeEvent(QCloseEvent* event) {
    // The procedure decides; it destroys the window when it ends.
    event->ignore();
    Post(EventKind::CloseWindow, 0);
}

void QtWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    mirrorControls();
    reportResize();
}

void QtWindow::reportResize() {
    if (m_opened && size() != m_lastSize) {
        m_lastSize = size();
        Post(EventKind::Resized, 0);
    }
}

void QtWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the focused button, else the window's default button.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
        if (m_default && m_default->isEnabled() && m_default->isVisible()) {
            m_default->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace qtdisp
