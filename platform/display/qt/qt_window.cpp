/*
 * Carries a window from its description through opening to retirement, and serves the calls that
 * read or change it meanwhile. The constructor measures the texts in the window's font, fits the
 * layout to them and builds the controls; Open then places and shows the window and starts its
 * timer. Calls that name a control look up its adapter by kind and forward to it; a number without
 * a fitting adapter is ignored or gets an empty answer. In the text and state calls, 0 is the
 * window itself. Callers give and get geometry in dialog units, while the widgets work in pixels.
 */
#include "platform/display/qt/qt_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_layout.h"
#include "platform/display/qt/qt_title.h"
#include "platform/display/qt/qt_translation.h"

namespace qtdisp {
using disp::EventKind;

// The units are measured from the font, so m_font must stay declared before m_units. The fitting
// must come before build(), which works from the description kept in m_description.
QtWindow::QtWindow(disp::WindowId id, const disp::WindowDescription& description,
                   disp::EventQueue& queue, int thread)
    : m_id(id),
      m_description(description),
      m_queue(queue),
      m_thread(thread),
      m_font(ResolveFont(description.font)),
      m_units(m_font) {
    setFont(m_font);
    setCaption(description.caption);
    m_client = new QWidget(this);
    setCentralWidget(m_client);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { Post(EventKind::Timer, 0); });
    m_period = description.timerPeriod;
    m_resizable = description.resizable;
    m_alertKeys.insert(description.alertKeys.begin(), description.alertKeys.end());
    // The designed units hold the designed face's texts, not every value of every picture in
    // whatever face stands in: the layout opens up where a field would cut its value.
    FitMeasures measures;
    measures.fieldNeed = [this](const disp::Control& c) {
        // A field as wide as its content keeps the unit of room before the next control in
        // pixels too, as a prompt does (below).
        const int px = fieldNeed(c) + (c.width == disp::kAuto ? 2 : 0);
        // Pixels to dialog units, rounded up so that the way back through Units::X does not cut
        // the text. With a base of 7, 50 pixels give 29 units, which are 51 pixels again; rounding
        // down would give 28 units and only 49 pixels.
        return (px * 4 + m_units.BaseX() - 1) / m_units.BaseX();
    };
    measures.promptWidth = [this](const disp::Control& c) {
        // Two pixels more than the text: the unit of room a prompt keeps from its field stays
        // a unit once positions are rounded to pixels.
        const int px = QFontMetrics(m_font).horizontalAdvance(WithoutAccessKeys(Shown(c.text))) + 2;
        return (px * 4 + m_units.BaseX() - 1) / m_units.BaseX();
    };
    m_description = FitLayout(description, measures);
    fitScreen(description, measures);
    // Stays 0 when the design was wide enough; otherwise applyMinimum() keeps the user from
    // narrowing the window below what the texts need.
    if (m_description.width > description.width) {
        m_fitWidth = m_units.X(m_description.width);
    }
    build();
    applyMinimum();
}

// Left to QMainWindow's destructor, the client would be deleted only after this class's members,
// the adapters among them, are gone.
QtWindow::~QtWindow() {
    // The controls' widgets go while the adapters and the window they report through are whole.
    delete m_client;
}

void QtWindow::Post(EventKind kind, int control, int value, const std::string& text) {
    if (m_retired) {
        return;
    }
    m_queue.Post({m_id, kind, control, value, text});
}

// Stopping the timer spares idle ticks; the flag makes Post() drop whatever other sources still
// report. Nothing here clears it again.
void QtWindow::Retire() {
    m_retired = true;
    m_timer->stop();
}

int QtWindow::chrome() const {
    if (!m_menuBar) {
        return 0;
    }
    // Before the window is shown the bar is not visible and its height is not settled, so its size
    // hint stands in.
    return m_menuBar->isVisible() ? m_menuBar->height() : m_menuBar->sizeHint().height();
}

void QtWindow::Open() {
    m_opened = true;
    if (!m_status.Empty()) {
        // Its help texts are known already: it opens as wide as they need, and the window
        // system places it whole, rather than growing past the screen's edge once shown.
        fitStatusSection();
    }
    if (m_description.centred) {
        const QRect area =
            (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
        const QPoint at = area.center() - QPoint(width() / 2, height() / 2);
        // Another copy's window centred there already: this one steps aside from it.
        const QMargins frame = frameMarginsOrGuess();
        const QRect client(at + QPoint(frame.left(), frame.top()), size());
        // move() places the frame, but the twins are compared by client area. So the client
        // rectangle is shifted by the frame's margins, and only the distance it was moved is added
        // to the frame's position.
        move(at + (clearOfTwins(client).topLeft() - client.topLeft()));
    }
    m_lastSize = size();
    show();
    // The native window is there only once show() has made it, so the filter cannot be installed
    // earlier.
    if (windowHandle()) {
        // Its exposure (mapped by the window system) and the geometry the window system gives it.
        m_placing.reported = windowHandle()->geometry();
        windowHandle()->installEventFilter(this);
    }
    raise();
    activateWindow();
    if (m_period > 0) {
        // The period counts hundredths of a second and QTimer takes milliseconds: 50 gives 500 ms.
        m_timer->start(m_period * 10);
    }
}

QWidget* QtWindow::Widget(int control) const {
    if (control == 0) {
        return const_cast<QtWindow*>(this);
    }
    const ControlAdapter* a = adapter<ControlAdapter>(control);
    return a ? a->Widget() : nullptr;
}

QAction* QtWindow::MenuAction(int control) const {
    const ControlAdapter* a = adapter<ControlAdapter>(control);
    return a ? a->Action() : nullptr;
}

int QtWindow::ControlOf(const QWidget* widget) const {
    // Climbs from an inner widget, such as the edit field inside a combo box, to the first
    // ancestor with a number. A widget of another window runs out of parents and gives 0.
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        auto it = m_numbers.find(w);
        if (it != m_numbers.end()) {
            return it.value();
        }
    }
    return 0;
}

void QtWindow::SetText(int control, const std::string& text) {
    if (control == 0) {
        setCaption(text);
    } else if (ControlAdapter* a = adapter<ControlAdapter>(control)) {
        a->SetText(ToQ(text));
    }
}

void QtWindow::setCaption(const std::string& caption) {
    // Kept apart from the title shown, so Text(0) gives back an empty caption as empty and not the
    // program's name.
    m_caption = Shown(caption);
    setWindowTitle(TitleShown(m_caption));
}

std::string QtWindow::Text(int control) const {
    if (control == 0) {
        return FromQ(m_caption);
    }
    const ControlAdapter* a = adapter<ControlAdapter>(control);
    return a ? FromQ(a->Text()) : std::string();
}

void QtWindow::SetStatusText(int section, const std::string& text) {
    const bool stretching = m_status.SetText(section, Shown(text));
    if (section == 1) {
        showFirstSection();
    }
    // Only a text that the sections report as stretching calls for a new fit of the width.
    if (stretching) {
        fitStatusSection();
    }
}

void QtWindow::SetFieldRules(int control, const disp::FieldRules& rules) {
    if (ControlAdapter* a = adapter<ControlAdapter>(control)) {
        a->SetRules(rules);
    }
}

void QtWindow::SetRefusal(int control, const std::string& why) {
    if (ControlAdapter* a = adapter<ControlAdapter>(control)) {
        a->SetRefusal(ToQ(why));
    }
}

void QtWindow::SetState(int control, disp::State state, bool on) {
    using disp::State;
    if (control == 0) {
        switch (state) {
            case State::Enabled:
                setEnabled(on);
                break;
            case State::Hidden:
                // The state is Hidden, so the sense is turned round for setVisible().
                setVisible(!on);
                break;
            case State::Busy:
                if (on) {
                    setCursor(Qt::WaitCursor);
                } else {
                    unsetCursor();
                }
                break;
            default:
                break;
        }
        return;
    }
    if (ControlAdapter* a = adapter<ControlAdapter>(control)) {
        a->SetState(state, on);
    }
}

void QtWindow::FocusControl(int control) {
    // Widget(0) is the window, hence the extra test: focusing control 0 changes nothing.
    if (QWidget* w = Widget(control); w && control != 0) {
        w->setFocus(Qt::OtherFocusReason);
    }
}

void QtWindow::SetAlertKeys(const std::vector<int>& keys) {
    // Replaces the keys of the previous call; those from the description are kept in a set of
    // their own.
    m_extraAlertKeys = std::set<int>(keys.begin(), keys.end());
}

int QtWindow::Get(disp::Property property) const {
    using disp::Property;
    switch (property) {
        // The client area's position: the frame's size is not known until the window manager
        // has decorated the window, so a frame position would drift by the title bar.
        case Property::X:
            return m_units.ToDuX(geometry().x());
        case Property::Y:
            return m_units.ToDuY(geometry().y());
        case Property::Width:
            return m_units.ToDuX(width());
        case Property::Height:
            // The menu bar is taken off, so the height is that of the area the controls stand in.
            return m_units.ToDuY(height() - chrome());
        case Property::Maximized:
            return isMaximized() ? 1 : 0;
        case Property::Minimized:
            // A request made before the window is mapped already counts as minimized.
            return isMinimized() || m_placing.minimizeWhenMapped ? 1 : 0;
        case Property::Resizable:
            return m_resizable ? 1 : 0;
        case Property::TimerPeriod:
            return m_period;
        case Property::Focus:
            return ControlOf(focusWidget());
        case Property::MinWidth:
            return m_minWidth;
        case Property::MinHeight:
            return m_minHeight;
    }
    return 0;
}

void QtWindow::applyMinimum() {
    // A window of fixed size has its minimum equal to its maximum, and a new minimum would undo
    // that.
    if (m_resizable) {
        setMinimumSize(std::max(m_units.X(m_minWidth), m_fitWidth),
                       m_units.Y(m_minHeight) + chrome());
    }
}

void QtWindow::Set(disp::Property property, int value) {
    using disp::Property;
    // Placement properties are dealt with there; the switch sees only the rest.
    if (setPlacement(property, value)) {
        return;
    }
    switch (property) {
        case Property::Resizable:
            m_resizable = value != 0;
            if (m_resizable) {
                // Lifts the limits an earlier setFixedSize() left behind, then puts the window's
                // own minimum back.
                setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                setMinimumSize(0, 0);
                applyMinimum();
            } else {
                setFixedSize(size());
            }
            break;
        case Property::TimerPeriod:
            m_period = std::max(0, value);
            // Before Open() the period is only stored, and Open() starts the timer. A negative
            // period has become 0 and stops it.
            if (m_period > 0 && m_opened) {
                m_timer->start(m_period * 10);
            } else {
                m_timer->stop();
            }
            break;
        case Property::Focus:
            FocusControl(value);
            break;
        case Property::MinWidth:
            m_minWidth = std::max(0, value);
            applyMinimum();
            break;
        case Property::MinHeight:
            m_minHeight = std::max(0, value);
            applyMinimum();
            break;
        default:
            break;
    }
}

void QtWindow::MoveControl(int control, int x, int y, int width, int height) {
    QWidget* w = Widget(control);
    if (!w || control == 0) {
        return;
    }
    // An automatic size keeps the widget's present pixels instead of measuring its content again.
    const int pw = width == disp::kAuto ? w->width() : m_units.X(width);
    const int ph = height == disp::kAuto ? w->height() : m_units.Y(height);
    // The place is given as designed, left to right; setControlGeometry() mirrors it where the
    // window is laid out right to left.
    setControlGeometry(w, QRect(m_units.X(x), m_units.Y(y), pw, ph));
}

void QtWindow::SetListRows(int list, const std::vector<std::vector<std::string>>& rows,
                           int selected) {
    if (auto* l = adapter<ListAdapter>(list)) {
        l->List().SetRows(rows, selected);
    }
}

int QtWindow::ListPageRows(int list) const {
    auto* l = adapter<ListAdapter>(list);
    // A control that is not a list has no rows to a page.
    return l ? l->List().PageRows() : 0;
}

void QtWindow::SetScrollThumb(int list, int position) {
    if (auto* l = adapter<ListAdapter>(list)) {
        l->List().SetThumb(position);
    }
}

int QtWindow::SheetTab(int sheet) const {
    auto* s = adapter<SheetAdapter>(sheet);
    // -1 tells a missing sheet from a tab number.
    return s ? s->Tab() : -1;
}

void QtWindow::SetSheetTab(int sheet, int tab) {
    if (auto* s = adapter<SheetAdapter>(sheet)) {
        s->SetTab(tab);
    }
}

}  // namespace qtdisp
