#include "platform/display/qt/qt_window.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include "platform/display/qt/qt_x11.h"

// Where a window stands and how large it is: the screen it is fitted to, the placements a
// procedure asks for, and what the window system makes of them.

namespace qtdisp {

// A window that the screen cannot hold at its face's size is drawn in a smaller size of that
// face, every part in proportion, instead of standing out past the screen's edges where its
// prompts, values and title bar cannot be reached. The fields are fitted again in the smaller
// face, so they still show their widest values whole.
namespace {
constexpr int kSmallestPoints = 6;
}  // namespace

void QtWindow::fitScreen(const disp::WindowDescription& description, const FitMeasures& measures) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // The window system's frame round it: a title bar and thin borders.
    const int bar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const auto tooLarge = [&] {
        return m_units.X(m_description.width) > area.width() - 8 ||
               m_units.Y(m_description.height) > area.height() - bar - 8;
    };
    while (tooLarge() && m_font.pointSize() > kSmallestPoints) {
        m_font.setPointSize(m_font.pointSize() - 1);
        m_units = Units(m_font);
        setFont(m_font);
        m_description = FitLayout(description, measures);
    }
}

int QtWindow::screenRoom() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return std::numeric_limits<int>::max();
    }
    const QMargins frame = frameMarginsOrGuess();
    return std::max(1, s->availableGeometry().width() - frame.left() - frame.right() - 8);
}

// A frame has no controls, only its menu bar and status bar, which follow the window's font:
// it shrinks as the calculators do when the screen cannot hold them.
bool QtWindow::smallerFrameFace() {
    if (!m_description.frame || m_font.pointSize() <= kSmallestPoints) {
        return false;
    }
    m_font.setPointSize(m_font.pointSize() - 1);
    m_units = Units(m_font);
    setFont(m_font);
    m_status.Refit(m_units);
    m_fitWidth = 0;
    setMinimumSize(0, 0);
    resize(m_units.X(m_description.width), m_units.Y(m_description.height) + chrome());
    applyMinimum();
    if (QLayout* l = layout()) {
        l->activate();  // the status bar at the new width, for its sections to be measured
    }
    return true;
}

namespace {

// Far beyond any screen, yet far from the ends of int, so rectangle arithmetic cannot overflow.
constexpr int kFar = 1 << 24;
// A window counts as on a screen when this much of it (or all of it, if smaller) is there.
constexpr int kGrip = 32;

int FarAtMost(int px) {
    return std::clamp(px, -kFar, kFar);
}

// How far `r` lies from `area`, squared; 0 when they meet.
long long Distance(const QRect& r, const QRect& area) {
    const long long dx = std::max({0, area.left() - r.right(), r.left() - area.right()});
    const long long dy = std::max({0, area.top() - r.bottom(), r.top() - area.bottom()});
    return dx * dx + dy * dy;
}

}  // namespace

QMargins QtWindow::frameMarginsOrGuess() const {
    QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (m.top() <= m.left()) {
        // No title bar yet (the window system has not decorated the window): the style's.
        m.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    return m;
}

int QtWindow::titleBarHeight() const {
    return std::max(1, frameMarginsOrGuess().top());
}

// A placement that would leave the window outside every screen brings it onto the nearest one,
// whole where it fits, its size kept; one that leaves a piece of it on some screen stays.
// `whole`: a window brought back already is kept whole on its screen as its size changes.
QRect QtWindow::onScreen(const QRect& client, bool whole) const {
    const QMargins frame = frameMarginsOrGuess();
    const QRect outer = client.marginsAdded(frame);
    const int needW = std::min(outer.width(), kGrip);
    const int needH = std::min(outer.height(), kGrip);
    QRect nearest;
    long long best = std::numeric_limits<long long>::max();
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect area = s->availableGeometry();
        const QRect shared = area.intersected(outer);
        if (shared.width() >= needW && shared.height() >= needH) {
            if (!whole) {
                return client;
            }
            best = -1;
            nearest = area;
        }
        if (const long long d = Distance(outer, area); best >= 0 && d < best) {
            best = d;
            nearest = area;
        }
    }
    if (nearest.isNull()) {
        return client;
    }
    const int left = std::clamp(outer.left(), nearest.left(),
                                std::max(nearest.left(), nearest.right() + 1 - outer.width()));
    const int top = std::clamp(outer.top(), nearest.top(),
                               std::max(nearest.top(), nearest.bottom() + 1 - outer.height()));
    return client.translated(left - outer.left(), top - outer.top());
}

// A second window of the same description placed where an open one already stands moves one
// title bar down and right, so that the user sees it open. Another copy of the program, which
// keeps its placements in the same settings file, counts too: its windows of the same caption.
QRect QtWindow::clearOfTwins(const QRect& client) const {
    if (m_description.label.empty()) {
        return client;
    }
    QRect placed = client;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const std::vector<OtherWindow> others = OtherProcessesWindows(windowTitle());
    for (qsizetype round = 0; round <= windows.size() + static_cast<qsizetype>(others.size());
         ++round) {
        bool moved = false;
        for (const OtherWindow& other : others) {
            const int step = other.titleBar > 0 ? other.titleBar : titleBarHeight();
            const QPoint d = other.client - placed.topLeft();
            if (std::abs(d.x()) <= step / 2 && std::abs(d.y()) <= step / 2) {
                placed.translate(step, step);
                moved = true;
            }
        }
        for (QWidget* top : windows) {
            auto* twin = dynamic_cast<QtWindow*>(top);
            if (twin == nullptr || twin == this || twin->m_retired || !twin->isVisible() ||
                twin->m_description.label != m_description.label) {
                continue;
            }
            // The twin is decorated already: its title bar is the real one.
            const int step = twin->titleBarHeight();
            const QPoint d = twin->geometry().topLeft() - placed.topLeft();
            if (std::abs(d.x()) <= step / 2 && std::abs(d.y()) <= step / 2) {
                placed.translate(step, step);
                moved = true;
            }
        }
        if (!moved) {
            break;
        }
    }
    return placed;
}

// A placement sets X, Y, the width and the height as four requests; the window system may not
// have reported one when the next comes, so each builds on the last request until the window
// system reports that very geometry, or decides the window's state itself.
QRect QtWindow::placedGeometry() const {
    return m_placing.asked.value_or(geometry());
}

void QtWindow::place(const QRect& geometry) {
    // A window not shown is where it is asked to be: there is nothing to wait for.
    if (isVisible() && (m_placing.asked || geometry != this->geometry())) {
        m_placing.asked = geometry;
    }
    setGeometry(geometry);
}

void QtWindow::windowSystemPlaced(const QEvent& event) {
    // A report comes as a resize, then a move, each sent only where it changed something.
    if (event.type() == QEvent::Resize) {
        m_placing.reported.setSize(static_cast<const QResizeEvent&>(event).size());
    } else {
        m_placing.reported.moveTopLeft(static_cast<const QMoveEvent&>(event).pos());
    }
    if (m_placing.asked && m_placing.reported == *m_placing.asked) {
        m_placing.asked.reset();
    }
}

void QtWindow::setState(Qt::WindowState state, bool on) {
    if (!on) {
        if (windowState() & state) {
            showNormal();
        }
    } else if (!isVisible()) {
        setWindowState(windowState() | state);
    } else if (state == Qt::WindowMinimized) {
        showMinimized();
    } else {
        showMaximized();
    }
}

bool QtWindow::setPlacement(disp::Property property, int value) {
    using disp::Property;
    // A coordinate not set: the window stays where the window system placed it. A size not
    // set is no size, as are 0 and less.
    if (value == disp::kNotSet && (property == Property::X || property == Property::Y)) {
        return true;
    }
    const auto desktop = [this] {
        return (screen() ? screen() : QGuiApplication::primaryScreen())
            ->availableVirtualGeometry()
            .marginsRemoved(frameMarginsOrGuess());
    };
    auto setSize = [this](QRect g) {
        g.setSize(QLayout::closestAcceptableSize(this, g.size()));  // as the window will take it
        if (!m_resizable) {
            setFixedSize(g.size());
        }
        if (m_placing.positioned) {
            place(onScreen(g, m_placing.broughtBack));
        } else {
            resize(g.size());  // no position asked for: it stays where the window system put it
        }
    };
    QRect g = placedGeometry();
    switch (property) {
        case Property::X: {
            g.moveLeft(FarAtMost(m_units.X(value)));
            const QRect shown = onScreen(g, false);
            m_placing.positioned = true;
            m_placing.broughtBack = shown != g;
            place(shown);
            break;
        }
        case Property::Y: {
            // The last coordinate of a placement: only now does a twin stand at the same place.
            g.moveTop(FarAtMost(m_units.Y(value)));
            g = clearOfTwins(g);
            const QRect shown = onScreen(g, m_placing.broughtBack);
            m_placing.positioned = true;
            m_placing.broughtBack = m_placing.broughtBack || shown != g;
            place(shown);
            break;
        }
        case Property::Width:
            // No wider than all the screens together: a larger number is not a window's size.
            if (value > 0) {
                g.setWidth(std::min(m_units.X(value), desktop().width()));
                setSize(g);
            }
            break;
        case Property::Height:
            if (value > 0) {
                g.setHeight(std::min(m_units.Y(value), desktop().height() - chrome()) + chrome());
                setSize(g);
            }
            break;
        case Property::Maximized:
            setState(Qt::WindowMaximized, value != 0);
            break;
        case Property::Minimized:
            m_placing.minimizeWhenMapped =
                value != 0 && isVisible() && windowHandle() && !windowHandle()->isExposed();
            // The window system ignores a request to minimise a window it has not mapped yet;
            // it is made once the window shows (see eventFilter).
            if (!m_placing.minimizeWhenMapped) {
                setState(Qt::WindowMinimized, value != 0);
            }
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace qtdisp
