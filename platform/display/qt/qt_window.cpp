#include "platform/display/qt/qt_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "platform/display/qt/qt_accessible.h"
#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_layout.h"
#include "platform/display/qt/qt_x11.h"

namespace qtdisp {
using disp::EventKind;

QtWindow::QtWindow(disp::WindowId id, const disp::WindowDescription& description,
                   disp::EventQueue& queue, int thread)
    : m_id(id),
      m_description(description),
      m_queue(queue),
      m_thread(thread),
      m_font(ResolveFont(description.font)),
      m_units(m_font) {
    setFont(m_font);
    setWindowTitle(ToQ(description.caption));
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
        return (fieldNeed(c) * 4 + m_units.BaseX() - 1) / m_units.BaseX();
    };
    measures.promptWidth = [this](const disp::Control& c) {
        const int px = QFontMetrics(m_font).horizontalAdvance(WithoutAccessKeys(ToQ(c.text)));
        return (px * 4 + m_units.BaseX() - 1) / m_units.BaseX();
    };
    m_description = FitLayout(description, measures);
    fitScreen(description, measures);
    if (m_description.width > description.width) {
        m_fitWidth = m_units.X(m_description.width);
    }
    build();
    applyMinimum();
}

QtWindow::~QtWindow() = default;

// A window that the screen cannot hold at its face's size is drawn in a smaller size of that
// face, every part in proportion, instead of standing out past the screen's edges where its
// prompts, values and title bar cannot be reached. The fields are fitted again in the smaller
// face, so they still show their widest values whole.
void QtWindow::fitScreen(const disp::WindowDescription& description,
                         const FitMeasures& measures) {
    constexpr int kSmallestPoints = 6;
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

void QtWindow::Post(EventKind kind, int control, int value, const std::string& text) {
    if (m_retired) {
        return;
    }
    m_queue.Post({m_id, kind, control, value, text});
}

void QtWindow::Retire() {
    m_retired = true;
    m_timer->stop();
}

void QtWindow::applyVisible(int control) {
    QWidget* w = Widget(control);
    if (!w) {
        return;
    }
    bool visible = !m_hidden.count(control);
    auto tab = m_tabOf.find(control);
    if (tab != m_tabOf.end()) {
        auto* sheet = qobject_cast<QTabWidget*>(Widget(tab->second.first));
        visible = visible && sheet && sheet->currentIndex() == tab->second.second;
    }
    w->setVisible(visible);
}

void QtWindow::updateTabs(int sheet) {
    for (const auto& [control, where] : m_tabOf) {
        if (where.first == sheet) {
            applyVisible(control);
        }
    }
}

int QtWindow::chrome() const {
    if (!m_menuBar) {
        return 0;
    }
    return m_menuBar->isVisible() ? m_menuBar->height() : m_menuBar->sizeHint().height();
}

void QtWindow::Open() {
    m_opened = true;
    if (!m_sections.empty()) {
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
        move(at + (clearOfTwins(client).topLeft() - client.topLeft()));
    }
    m_lastSize = size();
    show();
    if (windowHandle()) {
        windowHandle()->installEventFilter(this);  // its exposure: mapped by the window system
    }
    raise();
    activateWindow();
    if (m_period > 0) {
        m_timer->start(m_period * 10);
    }
}

QWidget* QtWindow::Widget(int control) const {
    if (control == 0) {
        return const_cast<QtWindow*>(this);
    }
    auto it = m_controls.find(control);
    return it == m_controls.end() ? nullptr : it->second;
}

QAction* QtWindow::MenuAction(int control) const {
    auto it = m_actions.find(control);
    return it == m_actions.end() ? nullptr : it->second;
}

int QtWindow::ControlOf(const QWidget* widget) const {
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        auto it = m_numbers.find(w);
        if (it != m_numbers.end()) {
            return it.value();
        }
    }
    return 0;
}

void QtWindow::SetText(int control, const std::string& text) {
    const QString t = ToQ(text);
    if (control == 0) {
        setWindowTitle(t);
        return;
    }
    if (QAction* a = MenuAction(control)) {
        a->setText(t);
        return;
    }
    auto tab = m_tabs.find(control);
    if (tab != m_tabs.end()) {
        if (auto* sheet = qobject_cast<QTabWidget*>(Widget(tab->second.first))) {
            sheet->setTabText(tab->second.second, t);
        }
        return;
    }
    QWidget* w = Widget(control);
    if (auto* entry = dynamic_cast<EntryField*>(w)) {
        // Blanks that pad a number to its picture's width are not a width in a proportional
        // face: the field aligns the number instead.
        entry->ShowText(m_numberFields.count(control) ? t.trimmed() : t);
    } else if (auto* spin = dynamic_cast<SpinField*>(w)) {
        spin->ShowText(t);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        const QString before = label->text();
        label->setText(label->buddy() ? t : WithoutAccessKeys(t));
        // A display-only value is named by its prompt; assistive tools read the value here.
        const disp::Control* c = disp::ControlByNumber(m_description, control);
        if (c != nullptr && c->kind == disp::ControlKind::String) {
            label->setAccessibleDescription(t);
            DisplayValueChanged(label, before);
        }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setText(t);
        button->setAccessibleName(WithoutAccessKeys(t));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(t);
    }
}

std::string QtWindow::Text(int control) const {
    if (control == 0) {
        return FromQ(windowTitle());
    }
    if (QAction* a = MenuAction(control)) {
        return FromQ(a->text());
    }
    auto tab = m_tabs.find(control);
    if (tab != m_tabs.end()) {
        auto* sheet = qobject_cast<QTabWidget*>(Widget(tab->second.first));
        return sheet ? FromQ(sheet->tabText(tab->second.second)) : std::string();
    }
    QWidget* w = Widget(control);
    if (auto* entry = dynamic_cast<EntryField*>(w)) {
        return FromQ(entry->text());
    }
    if (auto* spin = dynamic_cast<SpinField*>(w)) {
        return FromQ(spin->Text());
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return FromQ(label->text());
    }
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        return FromQ(button->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return FromQ(group->title());
    }
    return {};
}

void QtWindow::SetStatusText(int section, const std::string& text) {
    if (section == 1) {
        m_firstSection = ToQ(text);
        showFirstSection();
        if (!m_sections.empty() && m_description.statusWidths.front() < 0) {
            fitStatusSection();
        }
    } else if (section >= 2 && section <= static_cast<int>(m_sections.size())) {
        m_sections[static_cast<std::size_t>(section - 1)]->setText(ToQ(text));
        if (m_description.statusWidths[static_cast<std::size_t>(section - 1)] < 0) {
            fitStatusSection();
        }
    }
}

void QtWindow::showFirstSection() {
    if (m_sections.empty()) {
        return;
    }
    QString text = m_helpText;
    for (auto it = m_controls.begin(); text.isEmpty() && it != m_controls.end(); ++it) {
        FieldState* state = nullptr;
        if (auto* entry = dynamic_cast<EntryField*>(it->second)) {
            state = &entry->State();
        } else if (auto* spin = dynamic_cast<SpinField*>(it->second)) {
            state = &spin->State();
        }
        if (state && state->Refused()) {
            text = state->Hint();
        }
    }
    m_sections.front()->setText(text.isEmpty() ? m_firstSection : text);
}

void QtWindow::SetFieldRules(int control, const disp::FieldRules& rules) {
    const disp::Control* c = disp::ControlByNumber(m_description, control);
    const QString ownTip = c ? ToQ(c->tip) : QString();
    QWidget* w = Widget(control);
    if (auto* entry = dynamic_cast<EntryField*>(w)) {
        entry->SetRules(rules, ownTip);
    } else if (auto* spin = dynamic_cast<SpinField*>(w)) {
        spin->SetRules(rules, ownTip);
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
    if (QAction* a = MenuAction(control)) {
        if (state == State::Enabled) {
            a->setEnabled(on);
        } else if (state == State::Hidden) {
            a->setVisible(!on);
        }
        return;
    }
    auto tab = m_tabs.find(control);
    if (tab != m_tabs.end()) {
        if (auto* sheet = qobject_cast<QTabWidget*>(Widget(tab->second.first))) {
            if (state == State::Enabled) {
                sheet->setTabEnabled(tab->second.second, on);
            } else if (state == State::Hidden) {
                sheet->setTabVisible(tab->second.second, !on);
            }
        }
        return;
    }
    QWidget* w = Widget(control);
    if (!w) {
        return;
    }
    auto* entry = dynamic_cast<EntryField*>(w);
    auto* spin = dynamic_cast<SpinField*>(w);
    switch (state) {
        case State::Enabled:
            w->setEnabled(on);
            break;
        case State::Hidden:
            if (on) {
                m_hidden.insert(control);
            } else {
                m_hidden.erase(control);
            }
            applyVisible(control);
            break;
        case State::ReadOnly:
            if (entry) {
                entry->setReadOnly(on);
            } else if (spin) {
                spin->setReadOnly(on);
            }
            // The read-only look: the window's background, as output fields have it; the field
            // still takes the focus, so its text can be selected and copied.
            if ((entry || spin) && !w->property("output").toBool()) {
                if (on) {
                    QPalette p = w->palette();
                    p.setColor(QPalette::Base, p.color(QPalette::Window));
                    w->setPalette(p);
                } else {
                    w->setPalette(QPalette());
                }
            }
            break;
        case State::Refused:
            if (entry) {
                entry->State().SetRefused(on);
            } else if (spin) {
                spin->State().SetRefused(on);
            }
            break;
        case State::Busy:
            if (on) {
                w->setCursor(Qt::WaitCursor);
            } else {
                w->unsetCursor();
            }
            break;
    }
}

void QtWindow::FocusControl(int control) {
    if (QWidget* w = Widget(control); w && control != 0) {
        w->setFocus(Qt::OtherFocusReason);
    }
}

void QtWindow::SetAlertKeys(const std::vector<int>& keys) {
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
            return m_units.ToDuY(height() - chrome());
        case Property::Maximized:
            return isMaximized() ? 1 : 0;
        case Property::Minimized:
            return isMinimized() || m_minimizeWhenMapped ? 1 : 0;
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
    if (m_resizable) {
        setMinimumSize(std::max(m_units.X(m_minWidth), m_fitWidth),
                       m_units.Y(m_minHeight) + chrome());
    }
}

// A placement sets X, Y, the width and the height as four requests; the window system may not
// have reported one when the next comes, so each builds on the last request while it is fresh.
bool QtWindow::placing() const {
    return m_placed && std::chrono::steady_clock::now() - m_placedAt < std::chrono::seconds(1);
}

QRect QtWindow::placedGeometry() const {
    return placing() ? *m_placed : geometry();
}

void QtWindow::place(const QRect& geometry) {
    m_placed = geometry;
    m_placedAt = std::chrono::steady_clock::now();
    setGeometry(geometry);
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

void QtWindow::Set(disp::Property property, int value) {
    using disp::Property;
    const bool notSet = value == disp::kNotSet;
    const QRect desktop =
        (screen() ? screen() : QGuiApplication::primaryScreen())
            ->availableVirtualGeometry()
            .marginsRemoved(frameMarginsOrGuess());
    auto setSize = [this](QRect g) {
        g.setSize(QLayout::closestAcceptableSize(this, g.size()));  // as the window will take it
        if (!m_resizable) {
            setFixedSize(g.size());
        }
        if (placing()) {
            place(onScreen(g, m_broughtBack));
        } else {
            resize(g.size());  // no position asked for: it stays where the window system put it
        }
    };
    switch (property) {
        case Property::X:
            // Not set: the window stays where the window system placed it.
            if (!notSet) {
                QRect g = placedGeometry();
                g.moveLeft(FarAtMost(m_units.X(value)));
                const QRect shown = onScreen(g, false);
                m_broughtBack = shown != g;
                place(shown);
            }
            break;
        case Property::Y:
            // The last coordinate of a placement: only now does a twin stand at the same place.
            if (!notSet) {
                QRect g = placedGeometry();
                g.moveTop(FarAtMost(m_units.Y(value)));
                g = clearOfTwins(g);
                const QRect shown = onScreen(g, m_broughtBack);
                m_broughtBack = m_broughtBack || shown != g;
                place(shown);
            }
            break;
        case Property::Width:
            // No wider than all the screens together: a larger number is not a window's size.
            if (!notSet && value > 0) {
                QRect g = placedGeometry();
                g.setWidth(std::min(m_units.X(value), desktop.width()));
                setSize(g);
            }
            break;
        case Property::Height:
            if (!notSet && value > 0) {
                QRect g = placedGeometry();
                g.setHeight(std::min(m_units.Y(value), desktop.height() - chrome()) + chrome());
                setSize(g);
            }
            break;
        case Property::Maximized:
            if (value) {
                if (isVisible()) {
                    showMaximized();
                } else {
                    setWindowState(windowState() | Qt::WindowMaximized);
                }
            } else if (isMaximized()) {
                showNormal();
            }
            break;
        case Property::Minimized:
            m_minimizeWhenMapped = false;
            if (value) {
                if (isVisible() && windowHandle() && !windowHandle()->isExposed()) {
                    // The window system ignores a request to minimise a window it has not
                    // mapped yet; it is made once the window shows (see eventFilter).
                    m_minimizeWhenMapped = true;
                } else if (isVisible()) {
                    showMinimized();
                } else {
                    setWindowState(windowState() | Qt::WindowMinimized);
                }
            } else if (isMinimized()) {
                showNormal();
            }
            break;
        case Property::Resizable:
            m_resizable = value != 0;
            if (m_resizable) {
                setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                setMinimumSize(0, 0);
                applyMinimum();
            } else {
                setFixedSize(size());
            }
            break;
        case Property::TimerPeriod:
            m_period = std::max(0, value);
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
    }
}

void QtWindow::MoveControl(int control, int x, int y, int width, int height) {
    QWidget* w = Widget(control);
    if (!w || control == 0) {
        return;
    }
    const int pw = width == disp::kAuto ? w->width() : m_units.X(width);
    const int ph = height == disp::kAuto ? w->height() : m_units.Y(height);
    w->setGeometry(m_units.X(x), m_units.Y(y), pw, ph);
}

void QtWindow::SetListRows(int list, const std::vector<std::vector<std::string>>& rows,
                           int selected) {
    if (auto* l = dynamic_cast<ListControl*>(Widget(list))) {
        l->SetRows(rows, selected);
    }
}

int QtWindow::ListPageRows(int list) const {
    auto* l = dynamic_cast<ListControl*>(Widget(list));
    return l ? l->PageRows() : 0;
}

void QtWindow::SetScrollThumb(int list, int position) {
    if (auto* l = dynamic_cast<ListControl*>(Widget(list))) {
        l->SetThumb(position);
    }
}

int QtWindow::SheetTab(int sheet) const {
    auto* s = qobject_cast<QTabWidget*>(Widget(sheet));
    return s ? s->currentIndex() : -1;
}

void QtWindow::SetSheetTab(int sheet, int tab) {
    if (auto* s = qobject_cast<QTabWidget*>(Widget(sheet))) {
        m_settingTab = true;
        s->setCurrentIndex(tab);
        m_settingTab = false;
        updateTabs(sheet);
    }
}

void QtWindow::BoxOpened(QWidget* box) {
    m_boxes.emplace_back(box);
}

void QtWindow::BoxClosed(QWidget* box) {
    std::erase_if(m_boxes, [box](const QPointer<QWidget>& b) { return !b || b == box; });
    // The activation goes back to the window the box was shown for, as long as nothing else
    // took it meanwhile; that return is swallowed (see changeEvent).
    if (box && m_boxes.empty() && m_returning && isVisible()) {
        activateWindow();
    }
}

void QtWindow::ActiveWindowChanged(QWindow* active) {
    if (!active || active == windowHandle()) {
        return;
    }
    // An earlier window of this thread, under this one, hands the activation it took from this
    // one straight back.
    for (QWidget* earlier = parentWidget(); m_hadActivation && earlier;
         earlier = earlier->parentWidget()) {
        if (earlier->windowHandle() == active) {
            m_returning = true;
            return;
        }
    }
    if (!m_returning) {
        return;
    }
    for (const QPointer<QWidget>& b : m_boxes) {
        if (b && b->windowHandle() == active) {
            return;
        }
    }
    // Another window took the activation: coming back here is a gain of focus again.
    m_returning = false;
}

bool QtWindow::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip && !m_sections.empty()) {
        // Not the status bar's message, which would hide the clock's sections.
        m_helpText = static_cast<QStatusTipEvent*>(event)->tip();
        showFirstSection();
        return true;
    }
    return QMainWindow::event(event);
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && m_minimizeWhenMapped &&
            windowHandle()->isExposed()) {
            m_minimizeWhenMapped = false;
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
        if (isActiveWindow()) {
            m_hadActivation = true;
            if (blocked()) {
                // Activated through a box or a later window standing over it: the window system
                // hands the activation on to that one at once.
                m_returning = m_returning || !m_boxes.empty();
            } else if (m_returning) {
                m_returning = false;  // back from a box this display showed
            } else {
                Post(EventKind::GainFocus, 0);
            }
        } else {
            BoxClosed(nullptr);
            if (!m_boxes.empty()) {
                m_returning = true;
            }
        }
    } else if (event->type() == QEvent::WindowStateChange && m_opened) {
        Post(EventKind::Resized, 0);
    }
}

bool QtWindow::blocked() const {
    for (const QPointer<QWidget>& b : m_boxes) {
        if (b && b->isVisible()) {
            return true;
        }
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
