#include "platform/display/qt/qt_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "platform/display/qt/qt_controls.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/standard_date.h"

namespace qtdisp {
namespace {

using disp::Control;
using disp::ControlKind;
using disp::EventKind;

bool isField(ControlKind kind) {
    return kind == ControlKind::Entry || kind == ControlKind::SpinBox ||
           kind == ControlKind::String || kind == ControlKind::List;
}

// The name assistive tools read for a field: its prompt without access keys and the colon.
QString nameFromPrompt(const std::string& prompt) {
    QString name = WithoutAccessKeys(ToQ(prompt)).trimmed();
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    return name.trimmed();
}

void markOutput(QWidget* w) {
    // Every output field shares this look: the window's background, not the input fields'.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    p.setColor(QPalette::Text, p.color(QPalette::WindowText));
    w->setPalette(p);
    w->setFocusPolicy(Qt::NoFocus);
    w->setProperty("output", true);
}

}  // namespace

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
    build();
}

QtWindow::~QtWindow() = default;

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

void QtWindow::build() {
    if (!m_description.menuBar.empty()) {
        buildMenus();
    }
    if (m_description.frame && !m_description.statusWidths.empty()) {
        buildStatusBar();
    }
    for (const disp::NumberedControl& n : disp::NumberControls(m_description)) {
        if (n.number <= 0) {
            continue;
        }
        if (QWidget* w = create(n)) {
            m_controls[n.number] = w;
            m_numbers.insert(w, n.number);
        }
    }
    linkPrompts();

    // Tab follows the description; output fields have no focus and are passed over.
    QWidget* previous = nullptr;
    for (const disp::NumberedControl& n : disp::NumberControls(m_description)) {
        auto it = m_controls.find(n.number);
        if (n.number <= 0 || it == m_controls.end() || !disp::TakesFocus(*n.control)) {
            continue;
        }
        if (previous) {
            QWidget::setTabOrder(previous, it->second);
        }
        previous = it->second;
    }
    // Frames and sheets lie under the controls drawn on them.
    for (const disp::NumberedControl& n : disp::NumberControls(m_description)) {
        if (n.number > 0 && n.control->kind == ControlKind::Group) {
            m_controls[n.number]->lower();
        }
    }
    for (const disp::NumberedControl& n : disp::NumberControls(m_description)) {
        if (n.number > 0 && n.control->kind == ControlKind::Sheet) {
            m_controls[n.number]->lower();
            updateTabs(n.number);
        }
    }

    resize(m_units.X(m_description.width), m_units.Y(m_description.height) + chrome());
    if (!m_resizable) {
        setFixedSize(size());
    }
    for (QWidget* w : findChildren<QWidget*>()) {
        w->installEventFilter(this);
    }
}

void QtWindow::buildMenus() {
    m_menuBar = menuBar();
    std::map<int, QMenu*> menus;
    for (const disp::NumberedControl& n : disp::NumberControls(m_description)) {
        if (n.number >= 0) {
            continue;
        }
        const Control& c = *n.control;
        QMenu* parentMenu = menus.count(n.parent) ? menus[n.parent] : nullptr;
        const QString text = ToQ(c.text);
        QAction* action = nullptr;
        switch (c.kind) {
            case ControlKind::MenuBar:
                continue;
            case ControlKind::Menu: {
                QMenu* menu = parentMenu ? parentMenu->addMenu(text) : m_menuBar->addMenu(text);
                menus[n.number] = menu;
                action = menu->menuAction();
                break;
            }
            case ControlKind::Separator:
                action = parentMenu ? parentMenu->addSeparator() : m_menuBar->addSeparator();
                break;
            default: {
                action = parentMenu ? parentMenu->addAction(text) : m_menuBar->addAction(text);
                const int number = n.number;
                connect(action, &QAction::triggered, this,
                        [this, number] { Post(EventKind::Accepted, number); });
                break;
            }
        }
        // An entry without a message leaves the status bar without help text.
        action->setStatusTip(ToQ(c.message));
        if (!c.icon.empty()) {
            action->setIcon(StockIcon(c.icon));
        }
        m_actions[n.number] = action;
    }
}

void QtWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    for (int width : m_description.statusWidths) {
        auto* section = new QLabel(bar);
        section->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (width < 0) {
            bar->addWidget(section, 1);
        } else {
            section->setFixedWidth(m_units.X(width));
            bar->addWidget(section, 0);
        }
        m_sections.push_back(section);
    }
}

int QtWindow::entryWidth(const Control& c) const {
    const QFontMetrics metrics(m_font);
    QString sample;
    if (auto picture = rt::Picture::Parse(c.text)) {
        using namespace std::chrono;
        switch (picture->Kind()) {
            case rt::PictureKind::Date:
                sample = ToQ(picture->Format(
                    rt::Decimal::FromInt(rt::DateFromCivil(year{2088} / December / 28))));
                break;
            case rt::PictureKind::Time:
                sample = ToQ(picture->Format(rt::Decimal::FromInt(rt::TimeFromParts(12, 58, 0, 0))));
                break;
            default:
                sample = QString(picture->Width(), QLatin1Char('0'));
                break;
        }
    }
    if (sample.isEmpty()) {
        sample = QString(10, QLatin1Char('0'));
    }
    // Room for one more character, the frame and the text margins.
    return metrics.horizontalAdvance(sample + QLatin1Char('0')) + 12;
}

QRect QtWindow::geometryOf(const Control& c, QWidget* widget) const {
    QSize hint = widget->sizeHint();
    int width = c.width == disp::kAuto ? hint.width() : m_units.X(c.width);
    int height = c.height == disp::kAuto ? hint.height() : m_units.Y(c.height);
    if (c.width == disp::kAuto &&
        (c.kind == ControlKind::Entry || c.kind == ControlKind::SpinBox)) {
        width = entryWidth(c);
        if (c.kind == ControlKind::SpinBox) {
            width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        }
    }
    if (c.height == disp::kAuto &&
        (c.kind == ControlKind::Entry || c.kind == ControlKind::SpinBox)) {
        height = m_units.Y(10);
    }
    if (c.kind == ControlKind::Line) {
        // A rule along its length, drawn across a few pixels.
        const int x1 = m_units.X(c.x), y1 = m_units.Y(c.y);
        const int w = m_units.X(std::max(0, c.width)), h = m_units.Y(std::max(0, c.height));
        if (h == 0) {
            return QRect(x1, y1 - 1, std::max(1, w), 3);
        }
        if (w == 0) {
            return QRect(x1 - 1, y1, 3, std::max(1, h));
        }
        return QRect(x1, y1, w, h);
    }
    return QRect(m_units.X(c.x), m_units.Y(c.y), width, height);
}

QWidget* QtWindow::create(const disp::NumberedControl& n) {
    const Control& c = *n.control;
    const int number = n.number;
    const QString text = ToQ(c.text);
    Poster post = [this, number](EventKind kind, int value, const std::string& t) {
        Post(kind, number, value, t);
    };
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::Prompt: {
            auto* label = new QLabel(text, m_client);
            label->setTextFormat(Qt::PlainText);
            w = label;
            break;
        }
        case ControlKind::Entry: {
            auto* entry = new EntryField(m_client, post);
            if (c.output) {
                entry->setReadOnly(true);
                markOutput(entry);
            }
            w = entry;
            break;
        }
        case ControlKind::SpinBox: {
            auto* spin = new SpinField(m_client, post);
            if (c.output) {
                spin->setReadOnly(true);
                markOutput(spin);
            }
            w = spin;
            break;
        }
        case ControlKind::String: {
            auto* label = new QLabel(m_client);
            label->setTextFormat(Qt::PlainText);
            label->setFocusPolicy(Qt::NoFocus);
            if (c.align == disp::Align::Right) {
                label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                label->setIndent(m_units.X(c.indent));
            } else {
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                label->setIndent(c.indent > 0 ? m_units.X(c.indent) : 0);
            }
            w = label;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(text, m_client);
            button->setAutoDefault(false);
            button->setDefault(c.defaultButton);
            button->setFlat(c.flat);
            if (!c.icon.empty()) {
                button->setIcon(StockIcon(c.icon));
            }
            button->setAccessibleName(WithoutAccessKeys(text));
            if (c.defaultButton) {
                m_default = button;
            }
            connect(button, &QPushButton::clicked, this,
                    [this, number] { Post(EventKind::Accepted, number); });
            w = button;
            break;
        }
        case ControlKind::Group: {
            auto* group = new QGroupBox(text, m_client);
            group->setFocusPolicy(Qt::NoFocus);
            w = group;
            break;
        }
        case ControlKind::Line: {
            auto* line = new QFrame(m_client);
            line->setFrameShape(c.height == 0 ? QFrame::HLine
                                : c.width == 0 ? QFrame::VLine
                                               : QFrame::Box);
            line->setFrameShadow(QFrame::Sunken);
            w = line;
            break;
        }
        case ControlKind::List: {
            const auto columns = disp::ParseListFormat(c.listFormat);
            auto* list = new ListControl(m_client, columns, m_units.BaseX(), post);
            std::vector<int> widths;
            for (const disp::ListColumn& col : columns) {
                widths.push_back(m_units.X(col.width));
            }
            list->ColumnWidths(widths);
            w = list;
            break;
        }
        case ControlKind::Sheet: {
            auto* sheet = new QTabWidget(m_client);
            sheet->setFocusPolicy(Qt::NoFocus);
            sheet->tabBar()->setFocusPolicy(Qt::NoFocus);
            connect(sheet, &QTabWidget::currentChanged, this, [this, number](int tab) {
                updateTabs(number);
                if (!m_settingTab) {
                    Post(EventKind::TabChanged, number, tab);
                }
            });
            w = sheet;
            break;
        }
        case ControlKind::Tab: {
            auto it = m_controls.find(n.parent);
            if (it != m_controls.end()) {
                if (auto* sheet = qobject_cast<QTabWidget*>(it->second)) {
                    m_settingTab = true;
                    const int index = sheet->addTab(new QWidget, text);
                    m_settingTab = false;
                    m_tabs[number] = {n.parent, index};
                }
            }
            return nullptr;
        }
        default:
            return nullptr;
    }
    if (!c.tip.empty()) {
        w->setToolTip(ToQ(c.tip));
    }
    if (!c.message.empty()) {
        w->setStatusTip(ToQ(c.message));
    }
    w->setGeometry(geometryOf(c, w));
    // A control of a tab shows only while its tab is chosen.
    auto tab = m_tabs.find(n.parent);
    if (tab != m_tabs.end()) {
        m_tabOf[number] = tab->second;
    }
    return w;
}

void QtWindow::linkPrompts() {
    const auto all = disp::NumberControls(m_description);
    std::map<int, int> buddyOf;  // prompt -> the control its access key focuses
    for (const disp::NumberedControl& n : all) {
        if (n.number <= 0 || !isField(n.control->kind)) {
            continue;
        }
        const int prompt = disp::LabelFor(m_description, n.number);
        QWidget* field = Widget(n.number);
        if (!field) {
            continue;
        }
        if (prompt != 0) {
            field->setAccessibleName(nameFromPrompt(disp::ControlByNumber(m_description, prompt)->text));
            if (disp::TakesFocus(*n.control) && !buddyOf.count(prompt)) {
                buddyOf[prompt] = n.number;
            }
        } else if (!n.control->message.empty()) {
            field->setAccessibleName(ToQ(n.control->message));
        } else {
            QString label = ToQ(n.control->label);
            field->setAccessibleName(label.startsWith(QLatin1Char('?')) ? label.mid(1) : label);
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const disp::NumberedControl& n = all[i];
        if (n.number <= 0 || n.control->kind != ControlKind::Prompt) {
            continue;
        }
        auto* label = qobject_cast<QLabel*>(Widget(n.number));
        int target = buddyOf.count(n.number) ? buddyOf[n.number] : 0;
        // A prompt naming no field that takes the focus hands it to the next control that does.
        for (std::size_t j = i + 1; target == 0 && j < all.size() && all[j].number > 0; ++j) {
            if (disp::TakesFocus(*all[j].control)) {
                target = all[j].number;
            }
        }
        if (target != 0 && Widget(target)) {
            label->setBuddy(Widget(target));
        } else {
            label->setText(WithoutAccessKeys(label->text()));
        }
    }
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
    if (m_description.centred) {
        const QRect area = (screen() ? screen() : QGuiApplication::primaryScreen())->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    m_lastSize = size();
    show();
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
        entry->ShowText(t);
    } else if (auto* spin = dynamic_cast<SpinField*>(w)) {
        spin->ShowText(t);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(label->buddy() ? t : WithoutAccessKeys(t));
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
    if (section >= 1 && section <= static_cast<int>(m_sections.size())) {
        m_sections[static_cast<std::size_t>(section - 1)]->setText(ToQ(text));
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
        case Property::X:
            return m_units.ToDuX(pos().x());
        case Property::Y:
            return m_units.ToDuY(pos().y());
        case Property::Width:
            return m_units.ToDuX(width());
        case Property::Height:
            return m_units.ToDuY(height() - chrome());
        case Property::Maximized:
            return isMaximized() ? 1 : 0;
        case Property::Minimized:
            return isMinimized() ? 1 : 0;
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
        setMinimumSize(m_units.X(m_minWidth), m_units.Y(m_minHeight) + chrome());
    }
}

void QtWindow::Set(disp::Property property, int value) {
    using disp::Property;
    const bool notSet = value == disp::kNotSet;
    auto setSize = [this](int w, int h) {
        if (m_resizable) {
            resize(w, h);
        } else {
            setFixedSize(w, h);
        }
    };
    switch (property) {
        case Property::X:
            // Not set: the window stays where the window system placed it.
            if (!notSet) {
                move(m_units.X(value), pos().y());
            }
            break;
        case Property::Y:
            if (!notSet) {
                move(pos().x(), m_units.Y(value));
            }
            break;
        case Property::Width:
            if (!notSet && value > 0) {
                setSize(m_units.X(value), height());
            }
            break;
        case Property::Height:
            if (!notSet && value > 0) {
                setSize(width(), m_units.Y(value) + chrome());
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
            if (value) {
                if (isVisible()) {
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
    if (!active || !m_returning || active == windowHandle()) {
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

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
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
            if (m_returning) {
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
