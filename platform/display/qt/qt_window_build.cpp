#include "platform/display/qt/qt_window.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>

#include "platform/display/qt/qt_accessible.h"
#include "platform/display/qt/qt_controls.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/standard_date.h"

// Building a window's widgets from its description.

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

// A flat button, but the default one is drawn with its frame, which the style marks as the
// default: flat, nothing would show which button Enter presses.
class Button : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        if (isDefault()) {
            option.features &= ~QStyleOptionButton::Flat;
        }
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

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
        if (!c.message.empty()) {
            m_messages.push_back(ToQ(c.message));
        }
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
            // It takes what the others leave, down to nothing: a text longer than its minimum
            // would push the sections of fixed width over one another.
            section->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            bar->addWidget(section, 1);
        } else {
            section->setFixedWidth(m_units.X(width));
            bar->addWidget(section, 0);
        }
        // Shown with the window, but counted by the status bar's layout already before it.
        section->show();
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

// What a field needs to show its content whole: a field of automatic width its picture's
// sample, an output field the widest text of its picture with the frame and margins the style
// gives it.
int QtWindow::fieldNeed(const Control& c) const {
    const bool autoWidth = c.width == disp::kAuto;
    if (autoWidth && (c.kind == ControlKind::Entry || c.kind == ControlKind::SpinBox)) {
        return entryWidth(c) + (c.kind == ControlKind::SpinBox
                                    ? style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                                    : 0);
    }
    const bool output = (c.kind == ControlKind::Entry && c.output) || c.kind == ControlKind::String;
    const auto picture = rt::Picture::Parse(c.text);
    if (!output || !picture) {
        return 0;
    }
    const QFontMetrics metrics(m_font);
    int text = 0;
    for (const std::string& widest : picture->WidestTexts()) {
        text = std::max(text, metrics.horizontalAdvance(ToQ(widest).trimmed()));
    }
    if (c.kind == ControlKind::String) {
        return text + m_units.X(c.indent) + 1;
    }
    // A line edit keeps two pixels each side of its text and one for the cursor after it.
    QLineEdit probe;
    probe.setFont(m_font);
    probe.resize(200, m_units.Y(10));
    QStyleOptionFrame option;
    option.initFrom(&probe);
    option.rect = probe.rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &probe);
    option.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, &probe);
    return text + (probe.width() - contents.width()) + 2 * 2 + 1;
}

void QtWindow::fitStatusSection() {
    QLabel* section = nullptr;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (m_description.statusWidths[i] < 0) {
            section = m_sections[i];
        }
    }
    if (section == nullptr || isMaximized()) {
        return;
    }
    if (QLayout* l = layout()) {
        l->activate();
    }
    if (QLayout* l = statusBar()->layout()) {
        // A window not shown yet has laid its sections out at nothing, and its size grip,
        // which comes with it, not at all.
        auto* grip = statusBar()->findChild<QSizeGrip*>();
        if (!isVisible() && grip != nullptr && statusBar()->isSizeGripEnabled()) {
            grip->show();
        }
        l->invalidate();
        l->activate();
    }
    // The help texts of menus and controls show there too: the window opens wide enough for
    // the longest, rather than cutting it while the user looks at its entry.
    int text = section->fontMetrics().horizontalAdvance(section->text());
    for (const QString& message : m_messages) {
        text = std::max(text, section->fontMetrics().horizontalAdvance(message));
    }
    const int need = text + 2 * section->margin() + 6;  // and a little air before its frame
    const int room = section->contentsRect().width();
    if (need > room) {
        // The stretching section gives way to the fixed ones; the window opens wider instead.
        m_fitWidth = std::max(m_fitWidth, width() + need - room);
        resize(m_fitWidth, height());
        applyMinimum();
    }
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
            entry->State().refusedChanged = [this] { showFirstSection(); };
            const auto picture = rt::Picture::Parse(c.text);
            if (picture && picture->Kind() == rt::PictureKind::Number) {
                entry->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_numberFields.insert(number);
            }
            if (c.output) {
                entry->setReadOnly(true);
                markOutput(entry);
            }
            w = entry;
            break;
        }
        case ControlKind::SpinBox: {
            auto* spin = new SpinField(m_client, post);
            spin->State().refusedChanged = [this] { showFirstSection(); };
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
            MarkDisplayValue(label);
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
            auto* button = new Button(text, m_client);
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
        m_messages.push_back(ToQ(c.message));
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
    // A list is read through its rows' view, which carries the list's name.
    for (const auto& [number, widget] : m_controls) {
        if (auto* list = dynamic_cast<ListControl*>(widget)) {
            list->Rows()->setAccessibleName(list->accessibleName());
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

}  // namespace qtdisp
