/*
 * Builds the adapter that fits a control's kind and turns the window's calls on it (text, states,
 * rules, names) into calls on a Qt widget, tab or menu action. What the user does travels the
 * other way through the site's Poster: buttons and sheets post their own events, fields and lists
 * are handed the Poster when built. Adapters keep bare pointers, and the widgets have the client
 * area as their Qt parent. Controls on a tab are children of the client area too, so the sheet
 * shows and hides them itself through ShowTab. A sheet's adapter must therefore exist before its
 * tabs, and a tab before it adopts its controls.
 */
#include "platform/display/qt/qt_adapter.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <type_traits>

#include "platform/display/qt/qt_accessible.h"
#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/runtime/picture.h"

namespace qtdisp {
namespace {

using disp::Control;
using disp::ControlKind;
using disp::EventKind;
using disp::State;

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
        // The option is a copy made for this one painting, so clearing Flat here leaves the
        // button's own flat property as it was set. The focus test below reads the cleared flags:
        // a default button gets no extra focus frame, as the style draws a framed button's focus
        // itself.
        if (isDefault()) {
            option.features &= ~QStyleOptionButton::Flat;
        }
        painter.drawControl(QStyle::CE_PushButton, option);
        // A flat button draws no focus of its own: the frame says which one Space presses.
        if ((option.features & QStyleOptionButton::Flat) &&
            (option.state & QStyle::State_HasFocus)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            // One pixel inside the edge on each side: a button of 80 by 24 gets a focus frame of
            // 78 by 22 at (1, 1).
            focus.rect = rect().adjusted(1, 1, -1, -1);
            focus.backgroundColor = palette().color(QPalette::Button);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

// A QLabel guesses the format by default, so a text such as "<b>x</b>" would be taken for markup
// and lose its tags; plain text shows it as written.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A control drawn as a widget of type W.
template <class W>
class Drawn : public WidgetAdapter {
protected:
    explicit Drawn(W* widget) : WidgetAdapter(widget), m_drawn(widget) {}
    W* drawn() const { return m_drawn; }

private:
    // The same object as the base's widget pointer, kept with its real type so that subclasses
    // need no casts.
    W* m_drawn;
};

class PromptAdapter : public Drawn<QLabel> {
public:
    PromptAdapter(const Control& c, const ControlSite& site)
        : Drawn(plainLabel(Shown(c.text), site.client)) {}
    void SetText(const QString& text) override {
        // A QLabel treats '&' as an access key only while it has a buddy and would otherwise draw
        // the character, so without a buddy the marks are taken out.
        drawn()->setText(drawn()->buddy() ? text : WithoutAccessKeys(text));
    }
    QString Text() const override { return drawn()->text(); }
    void SetBuddy(QWidget* target) override {
        if (target != nullptr) {
            drawn()->setBuddy(target);
        } else {
            // The marks are gone from the label after this, and Text() returns the stripped text.
            // A buddy given later gets an access key only from a new SetText.
            drawn()->setText(WithoutAccessKeys(drawn()->text()));
        }
    }
};

// Display-only text: its prompt names it, assistive tools read the value here.
class StringAdapter : public Drawn<QLabel> {
public:
    StringAdapter(const Control& c, const ControlSite& site) : Drawn(plainLabel({}, site.client)) {
        drawn()->setFocusPolicy(Qt::NoFocus);
        MarkDisplayValue(drawn());
        const Qt::Alignment side = c.align == disp::Align::Right ? Qt::AlignRight : Qt::AlignLeft;
        drawn()->setAlignment(side | Qt::AlignVCenter);
        // Qt measures the indent from the edge the text is aligned to, so for a right-aligned
        // value it is the gap at the right. A left-aligned value with no indent gets 0.
        drawn()->setIndent(c.indent > 0 || c.align == disp::Align::Right ? site.units.X(c.indent)
                                                                         : 0);
    }
    void SetText(const QString& text) override {
        // Read before the label changes, since the notice below needs the old text as well as the
        // new.
        const QString before = drawn()->text();
        drawn()->setText(WithoutAccessKeys(text));
        drawn()->setAccessibleDescription(text);
        DisplayValueChanged(drawn(), before);
    }
    QString Text() const override { return drawn()->text(); }
};

class ButtonAdapter : public Drawn<QPushButton> {
public:
    ButtonAdapter(const Control& c, const ControlSite& site)
        : Drawn(new Button(Shown(c.text), site.client)) {
        // In a dialog a push button is auto-default unless told otherwise: it would become the
        // default on gaining the focus, and Button would then draw a frame round it. Switched off,
        // the default stays with the button described as such.
        drawn()->setAutoDefault(false);
        drawn()->setDefault(c.defaultButton);
        drawn()->setFlat(c.flat);
        if (!c.icon.empty()) {
            drawn()->setIcon(StockIcon(c.icon));
        }
        drawn()->setAccessibleName(WithoutAccessKeys(drawn()->text()));
        // The Poster is copied into the handler because the site is only a parameter of this
        // constructor, while clicks arrive long after it returns.
        QObject::connect(drawn(), &QPushButton::clicked, drawn(),
                         [post = site.post] { post(EventKind::Accepted, 0, {}); });
    }
    void SetText(const QString& text) override {
        drawn()->setText(text);
        // Replaces any name given through SetAccessibleName, so a caller that wants another name
        // must set it again after the text.
        drawn()->setAccessibleName(WithoutAccessKeys(text));
    }
    QString Text() const override { return drawn()->text(); }
    // A button's hint says why it is greyed out, below its own tip (a tip shows on a disabled
    // button too).
    void SetRules(const disp::FieldRules& rules) override {
        // The tip is taken once, before a hint is mixed in; read again later, it would contain the
        // last hint. With tip "Save" and hint "Nothing changed" the button shows both lines, and
        // an empty hint brings back "Save" alone. The flag is needed because the tip itself may be
        // empty: hints "A" and then "B" must give "B", not "A" above "B".
        if (!m_tipTaken) {
            m_tip = drawn()->toolTip();
            m_tipTaken = true;
        }
        const QString hint = QString::fromStdString(rules.hint);
        drawn()->setToolTip(hint.isEmpty()    ? m_tip
                            : m_tip.isEmpty() ? hint
                                              : m_tip + QLatin1Char('\n') + hint);
    }

private:
    QString m_tip;
    bool m_tipTaken = false;
};

class GroupAdapter : public Drawn<QGroupBox> {
public:
    GroupAdapter(const Control& c, const ControlSite& site)
        : Drawn(new QGroupBox(Shown(c.text), site.client)) {
        drawn()->setFocusPolicy(Qt::NoFocus);
    }
    void SetText(const QString& text) override { drawn()->setTitle(text); }
    QString Text() const override { return drawn()->title(); }
};

QFrame* line(const Control& c, QWidget* parent) {
    auto* frame = new QFrame(parent);
    // The height is tested first, so a control with neither height nor width becomes a horizontal
    // line; one with both becomes a box.
    frame->setFrameShape(c.height == 0  ? QFrame::HLine
                         : c.width == 0 ? QFrame::VLine
                                        : QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// An entry or a spin box: the program sets its text and its rules, refuses or accepts what was
// typed, and may make it read-only.
template <class F>
class FieldAdapter : public Drawn<F> {
public:
    FieldAdapter(const Control& c, const ControlSite& site)
        : Drawn<F>(new F(site.client, site.post)), m_tip(Shown(c.tip)) {
        field()->State().refusedChanged = site.refusedChanged;
        if (c.output) {
            // Every output field shares this look: the window's background, not the input
            // fields'. Tab passes it over, but a click gives it the focus, so that what the
            // user selects there is what the clipboard keys copy.
            field()->setReadOnly(true);
            field()->State().SetOutputLook();
            field()->setFocusPolicy(Qt::ClickFocus);
        }
    }
    void SetText(const QString& text) override {
        // Blanks that pad a number to its picture's width are not a width in a proportional
        // face: the field aligns the number instead.
        field()->ShowText(m_number ? text.trimmed() : text);
    }
    QString Text() const override { return field()->Text(); }
    void SetRules(const disp::FieldRules& rules) override { field()->SetRules(rules, m_tip); }
    void SetRefusal(const QString& why) override { field()->State().SetRefusal(why); }
    QString RefusedHint() const override {
        // Saying() counts only while the field is refused; at other times callers get an empty
        // string.
        return field()->State().Refused() ? field()->State().Saying() : QString();
    }
    void SetState(State state, bool on) override {
        if (state == State::Refused) {
            field()->State().SetRefused(on);
        } else if (state != State::ReadOnly) {
            // Enabled, Hidden and Busy work for a field as for any other widget.
            Drawn<F>::SetState(state, on);
        } else {
            field()->setReadOnly(on);
            // The read-only look: the window's background, as output fields have it; the
            // field still takes the focus, so its text can be selected and copied.
            field()->State().SetReadOnlyLook(on);
        }
    }
    // A number stands at the field's right edge, and is selected whole by a double-click.
    void AlignNumber() {
        // Affects later SetText calls only: "   12.50" is then shown as "12.50", but text already
        // in the field is not trimmed. Call it before the first text is set, as entry() does.
        m_number = true;
        field()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // For a field type other than EntryField the call is dropped at compile time, so that type
        // needs no such method.
        if constexpr (std::is_same_v<F, EntryField>) {
            field()->SelectWholeOnDoubleClick();
        }
    }

private:
    // The base class depends on F, so its members are not found by their bare names; this helper
    // keeps the `this->` in one place.
    F* field() const { return this->drawn(); }

    QString m_tip;
    bool m_number = false;
};

ListControl* listOf(const Control& c, const ControlSite& site) {
    const std::vector<disp::ListColumn> columns = disp::ParseListFormat(c.listFormat);
    auto* list = new ListControl(site.client, columns, site.units.BaseX(), site.post);
    std::vector<int> widths;
    // One width for each column, in the order of the list format.
    for (const disp::ListColumn& col : columns) {
        widths.push_back(site.units.X(col.width));
    }
    list->ColumnWidths(widths);
    return list;
}

std::unique_ptr<ControlAdapter> entry(const Control& c, const ControlSite& site) {
    auto adapter = std::make_unique<FieldAdapter<EntryField>>(c, site);
    // An entry's described text is its picture, not something to display. If it does not parse, or
    // is not a number's, the field stays an ordinary text field.
    const auto picture = rt::Picture::Parse(c.text);
    if (picture && picture->Kind() == rt::PictureKind::Number) {
        adapter->AlignNumber();
    }
    return adapter;
}

class TabAdapter : public ControlAdapter {
public:
    // Creating the adapter adds the tab. The index is kept for good, which holds as long as tabs
    // are only appended: removing or inserting one before it would make this adapter act on its
    // neighbour. Hiding a tab is harmless, as Qt keeps its index.
    TabAdapter(SheetAdapter& sheet, const QString& text)
        : m_sheet(sheet), m_index(sheet.AddTab(text)) {}
    void SetText(const QString& text) override { m_sheet.Tabs().setTabText(m_index, text); }
    QString Text() const override { return m_sheet.Tabs().tabText(m_index); }
    void SetState(State state, bool on) override {
        if (state == State::Enabled) {
            m_sheet.Tabs().setTabEnabled(m_index, on);
        } else if (state == State::Hidden) {
            m_sheet.Tabs().setTabVisible(m_index, !on);
        }
    }
    void Adopt(ControlAdapter& child) override { m_sheet.AddMember(child, m_index); }

private:
    SheetAdapter& m_sheet;
    int m_index;
};

// Has no widget, so SetAccessibleName does nothing here, and states other than Enabled and Hidden
// are ignored.
class MenuAdapter : public ControlAdapter {
public:
    explicit MenuAdapter(QAction* action) : m_action(action) {}
    QAction* Action() const override { return m_action; }
    void SetText(const QString& text) override { m_action->setText(text); }
    QString Text() const override { return m_action->text(); }
    void SetState(State state, bool on) override {
        if (state == State::Enabled) {
            m_action->setEnabled(on);
        } else if (state == State::Hidden) {
            m_action->setVisible(!on);
        }
    }

private:
    QAction* m_action;
};

}  // namespace

void ControlAdapter::SetAccessibleName(const QString& name) {
    if (QWidget* w = Widget()) {
        w->setAccessibleName(name);
    }
}

void WidgetAdapter::SetState(State state, bool on) {
    switch (state) {
        case State::Enabled:
            m_widget->setEnabled(on);
            break;
        case State::Hidden:
            // Kept apart from the tab's flag, so that neither undoes the other: a control the
            // program unhides while its tab is not chosen stays invisible until ShowTab(true), and
            // one hidden by the program stays so when its tab is chosen.
            m_hidden = on;
            applyVisible();
            break;
        case State::Busy:
            if (on) {
                m_widget->setCursor(Qt::WaitCursor);
            } else {
                m_widget->unsetCursor();
            }
            break;
        default:
            break;  // only fields are read-only or refused
    }
}

void WidgetAdapter::ShowTab(bool chosen) {
    m_offTab = !chosen;
    applyVisible();
}

void WidgetAdapter::applyVisible() {
    m_widget->setVisible(!m_hidden && !m_offTab);
}

ListAdapter::ListAdapter(ListControl* list) : WidgetAdapter(list), m_list(list) {}

// The list is built first and handed to the private constructor, because the base class and m_list
// both need the same pointer.
ListAdapter::ListAdapter(const Control& c, const ControlSite& site)
    : ListAdapter(listOf(c, site)) {}

void ListAdapter::SetAccessibleName(const QString& name) {
    // A list is read through its rows' view, which carries the list's name.
    m_list->setAccessibleName(name);
    m_list->Rows()->setAccessibleName(name);
}

SheetAdapter::SheetAdapter(QTabWidget* sheet, Poster post)
    : WidgetAdapter(sheet), m_sheet(sheet), m_post(std::move(post)) {
    m_sheet->setFocusPolicy(Qt::NoFocus);
    m_sheet->tabBar()->setFocusPolicy(Qt::NoFocus);
    // The members are switched before the event is posted. The handler uses this adapter but is
    // tied to the sheet widget's lifetime, so the adapter must live as long as the widget can
    // still change tabs.
    QObject::connect(m_sheet, &QTabWidget::currentChanged, m_sheet, [this](int tab) {
        showChosen();
        if (!m_setting) {
            m_post(EventKind::TabChanged, tab, {});
        }
    });
}

SheetAdapter::SheetAdapter(const ControlSite& site)
    : SheetAdapter(new QTabWidget(site.client), site.post) {}

int SheetAdapter::Tab() const {
    return m_sheet->currentIndex();
}

void SheetAdapter::SetTab(int tab) {
    m_setting = true;
    m_sheet->setCurrentIndex(tab);
    m_setting = false;
    // Qt sends no signal when the tab is already the current one, so the members are brought up to
    // date here as well; a second pass after a real change alters nothing.
    showChosen();
}

int SheetAdapter::AddTab(const QString& text) {
    // The first tab added to an empty sheet becomes the current one and fires the signal, which
    // must not be reported as the user's choice. The page is an empty widget, since the tab's
    // controls lie on the client area.
    m_setting = true;
    const int index = m_sheet->addTab(new QWidget, text);
    m_setting = false;
    return index;
}

void SheetAdapter::AddMember(ControlAdapter& member, int tab) {
    // Stored as a bare pointer, so the member must outlive any later change of tab. It is shown or
    // hidden at once: added to tab 1 while tab 0 is chosen, it starts hidden.
    m_members.emplace_back(&member, tab);
    member.ShowTab(tab == m_sheet->currentIndex());
}

void SheetAdapter::showChosen() {
    for (const auto& [member, tab] : m_members) {
        member->ShowTab(tab == m_sheet->currentIndex());
    }
}

std::unique_ptr<ControlAdapter> MakeAdapter(const Control& c, const ControlSite& site) {
    switch (c.kind) {
        case ControlKind::Prompt:
            return std::make_unique<PromptAdapter>(c, site);
        case ControlKind::Entry:
            return entry(c, site);
        case ControlKind::SpinBox:
            return std::make_unique<FieldAdapter<SpinField>>(c, site);
        case ControlKind::String:
            return std::make_unique<StringAdapter>(c, site);
        case ControlKind::Button:
            return std::make_unique<ButtonAdapter>(c, site);
        case ControlKind::Group:
            return std::make_unique<GroupAdapter>(c, site);
        case ControlKind::Line:
            return std::make_unique<WidgetAdapter>(line(c, site.client));
        case ControlKind::List:
            return std::make_unique<ListAdapter>(c, site);
        case ControlKind::Sheet:
            return std::make_unique<SheetAdapter>(site);
        case ControlKind::Tab:
            // The cast also gives null when there is no parent at all, so a tab described outside
            // a sheet ends in the null return.
            if (auto* sheet = dynamic_cast<SheetAdapter*>(site.parent)) {
                return std::make_unique<TabAdapter>(*sheet, Shown(c.text));
            }
            return nullptr;
        default:
            return nullptr;
    }
}

std::unique_ptr<ControlAdapter> MakeMenuAdapter(QAction* action) {
    return std::make_unique<MenuAdapter>(action);
}

}  // namespace qtdisp
