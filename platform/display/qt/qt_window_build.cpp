/*
 * Turns a window's description into live widgets and sizes them. Menu entries have numbers below
 * zero and controls above, and both end up as adapters in m_controls under that number. The passes
 * after creation (prompts, tab order, stacking) find their widgets through that map, so they must
 * follow it, and a number missing there is skipped. Pixel positions are computed once from m_units
 * and m_font, so the face has to be settled before building starts. The remaining methods measure
 * fields, widen the window for its status bar and choose the hint shown there.
 */
#include "platform/display/qt/qt_window.h"

#include <QAction>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/display/qt/qt_accessible.h"
#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_translation.h"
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
    // Trimming first lets a colon followed by blanks be found, and the last trim drops blanks
    // before it: "&Name : " becomes "Name :", then "Name ", then "Name". One colon at most is
    // removed.
    QString name = WithoutAccessKeys(Shown(prompt)).trimmed();
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    return name.trimmed();
}

}  // namespace

void QtWindow::build() {
    if (!m_description.menuBar.empty()) {
        buildMenus();
    }
    if (m_description.frame && !m_description.statusWidths.empty()) {
        // Calling statusBar() creates the bar, so a window without sections must not get this far.
        m_status.Build(statusBar(), m_description.statusWidths, m_units);
    }
    for (const disp::NumberedControl& n : disp::NumberControls(m_description)) {
        // create() looks its parent up in m_controls, so a sheet or tab must come before the
        // controls on it; otherwise they are built without a parent.
        if (n.number > 0) {
            create(n);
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
        QWidget* w = it->second->Widget();
        if (previous && w) {
            // Qt links tab order in pairs: controls 1, 3 and 4 give the calls (1, 3) and (3, 4).
            QWidget::setTabOrder(previous, w);
        }
        // An adapter without a widget keeps the earlier one as the link, so the chain is not
        // broken.
        previous = w ? w : previous;
    }
    // Frames and sheets lie under the controls drawn on them, sheets lowest.
    for (const ControlKind under : {ControlKind::Group, ControlKind::Sheet}) {
        for (const disp::NumberedControl& n : disp::NumberControls(m_description)) {
            if (QWidget* w = n.control->kind == under ? Widget(n.number) : nullptr) {
                // lower() puts a widget beneath all its siblings, so whatever is lowered last lies
                // deepest. That is why groups come before sheets in the list above, and why the
                // later of two groups ends under the earlier.
                w->lower();
            }
        }
    }

    resize(m_units.X(m_description.width), m_units.Y(m_description.height) + chrome());
    if (!m_resizable) {
        // This freezes the size just set, as both minimum and maximum, so it has to follow
        // resize().
        setFixedSize(size());
    }
    // The search is recursive, so the inner parts of compound widgets are filtered too and
    // eventFilter sees their keys and focus changes. A widget made after this loop would not be
    // covered.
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
        // An entry whose parent is the bar itself, or is not built yet, has no menu here and goes
        // straight onto the bar. A submenu's items must therefore follow it.
        QMenu* parentMenu = menus.count(n.parent) ? menus[n.parent] : nullptr;
        const QString text = Shown(c.text);
        QAction* action = nullptr;
        switch (c.kind) {
            case ControlKind::MenuBar:
                // This continues the loop, not just the switch: the bar has no action, and the
                // code after the switch dereferences one.
                continue;
            case ControlKind::Menu: {
                QMenu* menu = parentMenu ? parentMenu->addMenu(text) : m_menuBar->addMenu(text);
                menus[n.number] = menu;
                // The menu's own action stands for it, so a menu gets its status tip, icon and
                // adapter the same way as an item.
                action = menu->menuAction();
                break;
            }
            case ControlKind::Separator:
                action = parentMenu ? parentMenu->addSeparator() : m_menuBar->addSeparator();
                break;
            default: {
                action = parentMenu ? parentMenu->addAction(text) : m_menuBar->addAction(text);
                // Copied because the handler runs long after this loop, when n no longer exists.
                const int number = n.number;
                connect(action, &QAction::triggered, this,
                        [this, number] { Post(EventKind::Accepted, number); });
                break;
            }
        }
        // An entry without a message leaves the status bar without help text.
        const QString message = Shown(c.message);
        action->setStatusTip(message);
        if (!c.message.empty()) {
            m_status.AddMessage(message);
        }
        if (!c.icon.empty()) {
            action->setIcon(StockIcon(c.icon));
        }
        m_controls[n.number] = MakeMenuAdapter(action);
    }
}

int QtWindow::entryWidth(const Control& c) const {
    const QFontMetrics metrics(m_font);
    QString sample;
    // Text that is no picture leaves the sample empty, as does a picture of width 0; both then get
    // the ten digits below.
    if (auto picture = rt::Picture::Parse(c.text)) {
        using namespace std::chrono;
        // A day centuries before the sample, so the sample always shows its four year digits.
        static const rt::FixedClock longAgo{0, 1};
        switch (picture->Kind()) {
            case rt::PictureKind::Date:
                sample = ToQ(picture->Format(
                    rt::Decimal::FromInt(rt::DateFromCivil(year{2088} / December / 28)), longAgo));
                break;
            case rt::PictureKind::Time:
                // 12:58 has a two digit hour on a twelve hour clock as well as on a twenty-four
                // hour one.
                sample = ToQ(picture->Format(rt::Decimal::FromInt(rt::TimeFromParts(12, 58, 0, 0)),
                                             longAgo));
                break;
            default:
                // A picture of width 8 is measured as nine zeros with the spare one: at 7 pixels a
                // digit, 63 + 12 = 75 pixels.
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
        // geometryOf() makes the same sum for an automatic width. Change both together, or the
        // need reported here differs from the width the widget gets.
        return entryWidth(c) + (c.kind == ControlKind::SpinBox
                                    ? style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                                    : 0);
    }
    const bool output = (c.kind == ControlKind::Entry && c.output) || c.kind == ControlKind::String;
    const auto picture = rt::Picture::Parse(c.text);
    if (!output || !picture) {
        // 0 means the field makes no demand of its own.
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
    // The probe is never shown; it lets the style work out its insets. Its width of 200 cancels
    // out below, while the font and the height of 10 units match an entry of automatic height.
    probe.setFont(m_font);
    probe.resize(200, m_units.Y(10));
    QStyleOptionFrame option;
    option.initFrom(&probe);
    option.rect = probe.rect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &probe);
    option.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, &probe);
    // With a text of 50 pixels and contents 194 wide in the 200 wide probe, the need is 50 + 6 + 5
    // = 61.
    return text + (probe.width() - contents.width()) + 2 * 2 + 1;
}

void QtWindow::fitStatusSection() {
    if (!m_status.Stretches() || isMaximized()) {
        return;
    }
    if (QLayout* l = layout()) {
        // Pending layout work is done first, so that the sections are measured at their current
        // widths.
        l->activate();
    }
    // The stretching section gives way to the fixed ones; the window opens wider instead, as
    // far as the screen allows, and beyond that the frame's face shrinks.
    int more = m_status.Shortfall(isVisible());
    // smallerFrameFace() changes the window, so it must stay the last condition, reached only when
    // widening is not enough. Each pass takes one point off, and the loop ends at the smallest
    // face at the latest. With a width of 1000 and room for 1040, a shortfall of 30 just widens
    // the window, while 80 shrinks the face first.
    while (more > 0 && m_description.frame && width() + more > screenRoom() && smallerFrameFace()) {
        more = m_status.Shortfall(isVisible());
    }
    if (more > 0) {
        // The larger value wins, so a later, smaller shortfall does not narrow a window already
        // widened. smallerFrameFace() resets m_fitWidth to 0, since a width fitted to the larger
        // face no longer applies.
        m_fitWidth = std::max(m_fitWidth, std::min(width() + more, screenRoom()));
        resize(m_fitWidth, height());
        applyMinimum();
    }
}

QString QtWindow::refusedHint() const {
    // The map is in ascending order, so the lowest number with a hint wins, and menu entries come
    // before controls.
    for (const auto& [number, a] : m_controls) {
        if (QString hint = a->RefusedHint(); !hint.isEmpty()) {
            return hint;
        }
    }
    return {};
}

void QtWindow::showFirstSection() {
    // The hint is gathered anew on each call, so adapters only need to signal that something
    // changed.
    m_status.ShowFirst(refusedHint());
}

// The result is in left to right places; setControlGeometry() mirrors it where needed, so no
// mirroring belongs here.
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
            // The rule's own row is the middle of the three: at y 40 the widget covers rows 39 to
            // 41. A length of 0 still gets one pixel.
            return QRect(x1, y1 - 1, std::max(1, w), 3);
        }
        if (w == 0) {
            return QRect(x1 - 1, y1, 3, std::max(1, h));
        }
        return QRect(x1, y1, w, h);
    }
    return QRect(m_units.X(c.x), m_units.Y(c.y), width, height);
}

void QtWindow::create(const disp::NumberedControl& n) {
    const Control& c = *n.control;
    const int number = n.number;
    const auto parent = m_controls.find(n.parent);
    // The callbacks hold this window, so an adapter must not outlive it; m_controls owns the
    // adapters.
    const ControlSite site{
        m_client,
        m_font,
        m_units,
        [this, number](EventKind kind, int value, const std::string& t) {
            Post(kind, number, value, t);
        },
        [this] { showFirstSection(); },
        parent == m_controls.end() ? nullptr : parent->second.get(),
    };
    std::unique_ptr<ControlAdapter> a = MakeAdapter(c, site);
    if (!a) {
        // The number stays out of m_controls, which is why the later passes check their lookups.
        return;
    }
    if (QWidget* w = a->Widget()) {
        if (!c.tip.empty()) {
            w->setToolTip(Shown(c.tip));
        }
        if (!c.message.empty()) {
            const QString message = Shown(c.message);
            w->setStatusTip(message);
            m_status.AddMessage(message);
        }
        setControlGeometry(w, geometryOf(c, w));
        m_numbers.insert(w, number);
        if (c.kind == ControlKind::Button && c.defaultButton) {
            // If several buttons are marked as default, the last one created answers Enter.
            m_default = qobject_cast<QPushButton*>(w);
        }
    }
    if (site.parent != nullptr) {
        site.parent->Adopt(*a);  // a control of a tab shows only while its tab is chosen
    }
    // Adopt() has to come before this move, which empties a. The adapter itself stays at the same
    // address, so references to it remain valid.
    m_controls[number] = std::move(a);
}

void QtWindow::linkPrompts() {
    const auto all = disp::NumberControls(m_description);
    std::map<int, int> buddyOf;  // prompt -> the control its access key focuses
    for (const disp::NumberedControl& n : all) {
        if (n.number <= 0 || !isField(n.control->kind)) {
            continue;
        }
        const int prompt = disp::LabelFor(m_description, n.number);
        ControlAdapter* field = adapter<ControlAdapter>(n.number);
        if (!field || !field->Widget()) {
            continue;
        }
        // The first focusable field of a prompt gets its access key. An output field is passed
        // over here but still takes its accessible name from the prompt below.
        if (prompt != 0 && disp::TakesFocus(*n.control) && !buddyOf.count(prompt)) {
            buddyOf[prompt] = n.number;
        }
        if (!n.control->name.empty()) {
            field->SetAccessibleName(Shown(n.control->name));
        } else if (prompt != 0) {
            field->SetAccessibleName(
                nameFromPrompt(disp::ControlByNumber(m_description, prompt)->text));
        } else if (!n.control->message.empty()) {
            field->SetAccessibleName(Shown(n.control->message));
        } else {
            QString label = ToQ(n.control->label);
            // The label is the last resort after name, prompt and message; a leading question mark
            // is dropped, so "?Total" is read as "Total".
            field->SetAccessibleName(label.startsWith(QLatin1Char('?')) ? label.mid(1) : label);
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const disp::NumberedControl& n = all[i];
        if (n.number <= 0 || n.control->kind != ControlKind::Prompt) {
            continue;
        }
        ControlAdapter* label = adapter<ControlAdapter>(n.number);
        int target = buddyOf.count(n.number) ? buddyOf[n.number] : 0;
        // A prompt naming no field that takes the focus hands it to the next control that does.
        for (std::size_t j = i + 1; target == 0 && j < all.size() && all[j].number > 0; ++j) {
            if (disp::TakesFocus(*all[j].control)) {
                target = all[j].number;
            }
        }
        if (label != nullptr) {
            // With no target the buddy is cleared, and the prompt's access key leads nowhere.
            label->SetBuddy(target != 0 ? Widget(target) : nullptr);
        }
    }
}

}  // namespace qtdisp
