/*
 * Gives assistive tools interfaces of their own for marked labels, line edits and spin boxes. The
 * mark functions install one factory and set a dynamic property on the widget; when Qt asks for
 * the widget's interface, the factory reads that property and makes the matching class, or leaves
 * the widget to Qt. A spin box hands its text calls on to the interface of its line edit, so both
 * answer alike. A refusal is also a property, set on the field and read back when the text's
 * attributes are asked for. The classes here add no fields; what they report is read from the
 * widget at each call.
 */
#include "platform/display/qt/qt_accessible.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>

namespace qtdisp {
namespace {

// Names of dynamic properties. One never set reads as an invalid QVariant, whose toBool() is
// false, so an unmarked widget fails the factory's tests.
constexpr char kDisplayValue[] = "displayValue";
constexpr char kRefused[] = "refusedEntry";
constexpr char kEntry[] = "suiteEntry";

// Keeps a label's name and its text apart. With the accessible name "Salary" and the text "1200",
// Name gives "Salary" and Value "1200"; without an accessible name both give "1200".
class DisplayValueAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit DisplayValueAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                const QString name = widget()->accessibleName();
                return name.isEmpty() ? shown() : name;
            }
            case QAccessible::Value:
                return shown();
            default:
                return QAccessibleWidget::text(t);
        }
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            // The cast is needed: the text interface is a second base class at another address,
            // and the caller takes the void pointer as exactly that type.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // The text interface over the shown text; nothing in it can be selected or moved.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

private:
    QString shown() const { return static_cast<const QLabel*>(widget())->text(); }
};

// An entry as assistive tools read it: as the line edit's own interface reads it, but with each
// character where the edit draws it (a number aligned right stands at the right, where the
// stock interface puts it at the left edge), and a refused text as an invalid entry.
class EntryAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit EntryAccessible(QLineEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return shown();
        }
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& text) override {
        // A value for a read-only edit is dropped, not passed to the base class; the other kinds
        // of text go there whether or not the edit is read-only.
        if (t == QAccessible::Value && writable()) {
            edit()->setText(text);
        } else if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = writable();
        s.readOnly = edit()->isReadOnly();
        s.selectableText = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (t == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // An edit has at most one selection, so an index other than 0 gives an empty range. Without a
    // selection selectionStart() is -1, hence the check first.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = *start + edit()->selectionLength();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int start, int end) override {
        // The interface gives an end, the edit takes a length: 2 to 5 is 3 characters from 2.
        edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return shown().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int offset) const override { return EntryCharacterRect(*edit(), offset); }
    int offsetAtPoint(const QPoint& point) const override {
        // Tries the characters' screen rectangles in turn, so the answer agrees with
        // characterRect(); a point in the margins or past the text gives -1.
        for (int i = 0; i < characterCount(); ++i) {
            if (characterRect(i).contains(point)) {
                return i;
            }
        }
        return -1;
    }
    void scrollToSubstring(int start, int end) override {
        // Moving the cursor is what scrolls the edit. The start comes last, so it is the end left
        // in view when the range is wider than the field.
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }
    // A refused text is marked invalid as a whole, as assistive tools read an entry the user
    // must put right (the state the accessibility bus has for it, Qt does not give).
    QString attributes(int offset, int* start, int* end) const override {
        // The range is the whole text, whichever offset was asked for. An empty entry has no
        // characters to mark and gets the empty range below, even when refused.
        if (refused() && characterCount() > 0) {
            *start = 0;
            *end = characterCount();
            return QStringLiteral("invalid:true;");
        }
        *start = *end = offset;
        return {};
    }

    // Put in by an assistive tool, as the stock interface does: as a whole text.
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Insertions and deletions come through here too: the first with start equal to end, the
    // second with an empty text. In "1200", replacing 1 to 2 by "5" gives "1500". setText() sends
    // textChanged but not textEdited.
    void replaceText(int start, int end, const QString& text) override {
        if (writable()) {
            edit()->setText(edit()->text().replace(start, end - start, text));
        }
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    bool writable() const { return !edit()->isReadOnly(); }
    // The entry, or the spin box whose text it holds.
    bool refused() const {
        // isValid() asks whether the property was ever set, not whether it is true: an edit once
        // set to false answers for itself, and one never set looks to its parent. That is how the
        // line edit inside a spin box learns of a refusal set on the spin box.
        const QWidget* owner =
            edit()->property(kRefused).isValid() ? edit() : edit()->parentWidget();
        return owner != nullptr && owner->property(kRefused).toBool();
    }
    QString shown() const {
        // In any other echo mode, such as a password's, the text is withheld, and the character
        // count and hit test built on it see an empty entry.
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : QString();
    }
};

// A spin box as assistive tools read it: its text through its line edit, as an entry's (its
// characters where drawn, a refusal as invalid text), its arrows as the increase and decrease
// actions; the line edit is no child of its own.
class SpinAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit SpinAccessible(QAbstractSpinBox* spin)
        : QAccessibleWidget(spin, QAccessible::SpinBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return spin()->text();
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !spin()->isReadOnly();
        s.readOnly = spin()->isReadOnly();
        s.selectableText = true;
        return s;
    }
    // Count, child and index must agree that there are no children, or the line edit would be met
    // a second time beside the text given here.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        if (t == QAccessible::EditableTextInterface) {
            return static_cast<QAccessibleEditableTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }
    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    void doAction(const QString& name) override {
        if (name == increaseAction()) {
            spin()->stepUp();
        } else if (name == decreaseAction()) {
            spin()->stepDown();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    // These text calls go to the line edit's interface with their offsets unchanged.
    void selection(int i, int* s, int* e) const override { lineText()->selection(i, s, e); }
    int selectionCount() const override { return lineText()->selectionCount(); }
    void addSelection(int s, int e) override { lineText()->addSelection(s, e); }
    void removeSelection(int i) override { lineText()->removeSelection(i); }
    void setSelection(int i, int s, int e) override { lineText()->setSelection(i, s, e); }
    int cursorPosition() const override { return lineText()->cursorPosition(); }
    void setCursorPosition(int p) override { lineText()->setCursorPosition(p); }
    QString text(int s, int e) const override { return lineText()->text(s, e); }
    int characterCount() const override { return lineText()->characterCount(); }
    QRect characterRect(int offset) const override { return lineText()->characterRect(offset); }
    int offsetAtPoint(const QPoint& point) const override {
        return lineText()->offsetAtPoint(point);
    }
    void scrollToSubstring(int s, int e) override { lineText()->scrollToSubstring(s, e); }
    QString attributes(int offset, int* s, int* e) const override {
        return lineText()->attributes(offset, s, e);
    }
    void deleteText(int s, int e) override { editable()->deleteText(s, e); }
    void insertText(int offset, const QString& t) override { editable()->insertText(offset, t); }
    void replaceText(int s, int e, const QString& t) override { editable()->replaceText(s, e, t); }

private:
    QAbstractSpinBox* spin() const { return static_cast<QAbstractSpinBox*>(widget()); }
    QAccessibleInterface* edit() const {
        // Looked up at each call, so no pointer is kept that could outlive the line edit. The
        // factory makes this class only for a spin box with a line edit, and the spin box must
        // keep one while this interface is in use.
        return QAccessible::queryAccessibleInterface(spin()->findChild<QLineEdit*>());
    }
    QAccessibleTextInterface* lineText() const { return edit()->textInterface(); }
    QAccessibleEditableTextInterface* editable() const { return edit()->editableTextInterface(); }
};

// The mark decides, not the class name Qt passes, which goes unused. Null sends Qt on to its other
// factories and the stock interfaces.
QAccessibleInterface* displayValueFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->property(kDisplayValue).toBool()) {
        return new DisplayValueAccessible(label);
    }
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (edit != nullptr && edit->property(kEntry).toBool()) {
        return new EntryAccessible(edit);
    }
    auto* spin = qobject_cast<QAbstractSpinBox*>(object);
    if (spin != nullptr && spin->property(kEntry).toBool() &&
        spin->findChild<QLineEdit*>() != nullptr) {
        return new SpinAccessible(spin);
    }
    return nullptr;
}

void installFactory() {
    // The initialiser of a local static runs once, so marking many widgets installs a single
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(displayValueFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

// Mark a widget before its interface is first asked for: Qt keeps the interface it made, so a
// later mark would leave the earlier one in place. The same holds for the marks below.
void MarkDisplayValue(QLabel* label) {
    installFactory();
    label->setProperty(kDisplayValue, true);
}

void MarkEntry(QLineEdit* edit) {
    installFactory();
    edit->setProperty(kEntry, true);
}

// The line edit is marked as well, because its EntryAccessible supplies the spin box's characters
// and refusal.
void MarkSpinBox(QAbstractSpinBox* spin, QLineEdit* edit) {
    MarkEntry(edit);
    spin->setProperty(kEntry, true);
}

// Measures in steps: the style's contents rectangle, the text line within it, the text's start by
// alignment, then the width of the characters before `offset`. An offset equal to the length lies
// past the last character and gives a null rectangle.
QRect EntryCharacterRect(const QLineEdit& edit, int offset) {
    const QString shown = edit.displayText();
    if (offset < 0 || offset >= shown.size()) {
        return {};
    }
    // QLineEdit's own initStyleOption() is protected, so the option is filled here; the style
    // reads the frame width and state from it to place the contents.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    option.state |= QStyle::State_Sunken;
    if (edit.isReadOnly()) {
        option.state |= QStyle::State_ReadOnly;
    }
    const QRect r = edit.style()
                        ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
                        .marginsRemoved(edit.textMargins());
    // The line the edit lays its text on: two pixels in from either side, centred down.
    constexpr int kMargin = 2;
    const QFontMetrics fm(edit.font());
    // Adding 1 rounds an odd remainder up: a height of 22 and a font height of 17 leave 5, and the
    // line starts 3 down.
    const QRect line(r.x() + kMargin, r.y() + (r.height() - fm.height() + 1) / 2,
                     r.width() - 2 * kMargin, fm.height());
    const int used = fm.horizontalAdvance(shown) + 1;  // and the cursor after it
    int start = line.x();
    // Alignment moves the text only when it fits; visualAlignment() first swaps left and right for
    // a right-to-left layout, unless the alignment is absolute. On a line at x 2 and 100 wide, two
    // digits of 8 use 17: aligned right they start at 2 + 100 - 17 - 1 = 84, centred at 2 + 41 =
    // 43.
    if (used <= line.width()) {
        const Qt::Alignment side =
            QStyle::visualAlignment(edit.layoutDirection(), edit.alignment()) &
            Qt::AlignHorizontal_Mask;
        if (side & Qt::AlignRight) {
            start = line.x() + line.width() - used - 1;
        } else if (side & Qt::AlignHCenter) {
            start = line.x() - (used - line.width()) / 2;
        }
    }
    // With a start of 84 and digits of 8, offset 1 lies at 92.
    const int x = start + fm.horizontalAdvance(shown.left(offset));
    const QRect local(x, line.y(), fm.horizontalAdvance(shown.mid(offset, 1)), fm.height());
    return QRect(edit.mapToGlobal(local.topLeft()), local.size());
}

// `field` is to be the line edit or the spin box itself, the two places refused() looks. Ending a
// refusal stores false and empties the description, whoever set it.
void RefusedForAssistiveTools(QWidget* field, const QString& saying, bool refused) {
    field->setProperty(kRefused, refused);
    // Read with the field: why its text was refused, in place of the hint its tip gives.
    field->setAccessibleDescription(refused ? saying : QString());
}

// Call it once the label has its new text, with the old one in `before`. The event reports the
// whole text as replaced from position 0; with no accessibility client active, or an unchanged
// text, none is sent.
void DisplayValueChanged(QLabel* label, const QString& before) {
    if (QAccessible::isActive() && before != label->text()) {
        QAccessibleTextUpdateEvent event(label, 0, before, label->text());
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace qtdisp
