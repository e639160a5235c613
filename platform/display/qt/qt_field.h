#pragma once
// The Qt widgets of the fields the user types into: entries and spin boxes. Both report through
// a Poster into their window's events. GUI thread only.

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QValidator>
#include <functional>
#include <optional>
#include <string>

#include "platform/display/description.h"
#include "platform/display/display.h"

namespace qtdisp {

using Poster = std::function<void(disp::EventKind kind, int value, const std::string& text)>;

// What entries and spin boxes share: the text last shown by the program, whether the user has
// edited since, the field's look (output, read-only, refused) and its hint.
class FieldState {
public:
    explicit FieldState(QWidget* widget) : m_widget(widget) {}
    void Shown(const QString& text);
    const QString& LastShown() const { return m_shown; }
    void Edited() { m_edited = true; }
    // Leaving: posts Accepted after an edit, or when `current` differs from what was last shown
    // and has not been reported yet. `always` (Enter) posts in any case.
    void Commit(const QString& current, const Poster& post, bool always = false);
    void SetRefused(bool on);
    bool Refused() const { return m_refused; }
    // An output field has the window's colours, a read-only one the window's background.
    void SetOutputLook();
    void SetReadOnlyLook(bool on);
    // The look's colours are derived from the palette the field inherits, again whenever that
    // palette changes (a desktop switched to dark while the program runs).
    void PaletteChanged();
    void SetHint(const QString& hint, const QString& ownTip);
    const QString& Hint() const { return m_hint; }
    // Said in place of the hint by the next refusal, until the field is no longer refused.
    void SetRefusal(const QString& why) { m_why = why; }
    // What the field says while refused: why, or else its hint.
    const QString& Saying() const { return m_why.isEmpty() ? m_hint : m_why; }
    // Told whenever the field turns refused or back (the window's status bar follows).
    std::function<void()> refusedChanged;

private:
    void applyLook();

    QWidget* m_widget;
    QString m_shown;
    std::optional<QString> m_posted;  // reported and not yet answered by a new text
    QString m_hint;
    QString m_why;
    bool m_edited = false;
    bool m_refused = false;
    bool m_output = false;
    bool m_readOnly = false;
    bool m_applying = false;  // the look's own palette changes are not the inherited one's
};

// The colours of a refused field over those of `normal`: its background tinted with the warning
// tone and its text toward it, as far as the text stays readable; on light and dark palettes.
QPalette RefusedPalette(const QPalette& normal);

// How far apart two colours are in lightness as the eye sees it: from 1 (the same) to 21 (black
// and white); text reads well from 4.5.
double ContrastRatio(const QColor& a, const QColor& b);

// Keeps typed and pasted text within a number of UTF-8 bytes, cutting what was just inserted
// (the letters before the cursor) between whole letters. `cut` hears of every edit: whether
// something had to be left out.
class ByteLimit : public QValidator {
public:
    ByteLimit(QObject* parent, int bytes, std::function<void(bool)> cut = {})
        : QValidator(parent), m_bytes(bytes), m_cut(std::move(cut)) {}
    State validate(QString& input, int& pos) const override;

private:
    int m_bytes;
    std::function<void(bool)> m_cut;
};

// Another window or a menu taking the focus for a while is not leaving a field.
bool LeavesForReal(const QFocusEvent* event);

// A field over the widget `Base` whose text the line edit `edit()` holds: leaving it or
// pressing Enter reports the text, Escape in a refused field puts back the last accepted one.
template <class Base>
class Field : public Base {
public:
    Field(QWidget* parent, Poster post) : Base(parent), m_post(std::move(post)), m_state(this) {}
    void ShowText(const QString& text) {
        m_showing = true;
        edit()->setText(text);
        m_showing = false;
        m_state.Shown(text);
    }
    QString Text() const { return edit()->text(); }
    FieldState& State() { return m_state; }

protected:
    virtual QLineEdit* edit() const = 0;
    // Reports edits of the line edit; called once it exists.
    void watchEdits() {
        QObject::connect(edit(), &QLineEdit::textEdited, this, [this] { m_state.Edited(); });
        // A text put in whole, not by keys, and not by the program: an assistive tool's. It is
        // never left as typing is (the window need not even be active), so it is reported now.
        QObject::connect(edit(), &QLineEdit::textChanged, this, [this] {
            if (!m_showing && !edit()->isModified()) {
                commit();
            }
        });
    }
    void commit(bool always = false) {
        if (!edit()->isReadOnly()) {  // nothing typed there to report
            m_state.Commit(Text(), m_post, always);
        }
    }
    const Poster& post() const { return m_post; }

    bool event(QEvent* event) override {
        const bool done = Base::event(event);
        if (event->type() == QEvent::PaletteChange ||
            event->type() == QEvent::ApplicationPaletteChange) {
            m_state.PaletteChanged();
        }
        return done;
    }
    void focusOutEvent(QFocusEvent* event) override {
        if (LeavesForReal(event)) {
            commit();
        }
        Base::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                commit(true);
                break;
            case Qt::Key_Escape:
                if (m_state.Refused()) {
                    ShowText(m_state.LastShown());
                    return;
                }
                break;
            default:
                break;
        }
        Base::keyPressEvent(event);
    }

private:
    Poster m_post;
    FieldState m_state;
    bool m_showing = false;
};

class EntryField : public Field<QLineEdit> {
public:
    EntryField(QWidget* parent, Poster post);
    void SetRules(const disp::FieldRules& rules, const QString& ownTip);
    // A double-click selects the whole text, not one word of it: a number's comma groups are
    // no words.
    void SelectWholeOnDoubleClick() { m_whole = true; }

protected:
    QLineEdit* edit() const override { return const_cast<EntryField*>(this); }
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The tool tip and status text say how much room the byte limit leaves.
    void showRoom();
    // A key or paste the limit cut short is refused as a refused value is, until the next edit
    // that fits.
    void limitMet(bool cut);

    QString m_ownTip;
    int m_maxBytes = 0;
    bool m_full = false;
    bool m_watchingRoom = false;
    bool m_whole = false;
};

// The arrows (and Up, Down, the wheel) ask the program to step; it sets the new text.
class SpinField : public Field<QAbstractSpinBox> {
public:
    SpinField(QWidget* parent, Poster post);
    QLineEdit* Edit() const { return lineEdit(); }
    // The spin boxes hold numbers: only the hint applies.
    void SetRules(const disp::FieldRules& rules, const QString& ownTip);
    void stepBy(int steps) override;

protected:
    QLineEdit* edit() const override { return lineEdit(); }
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qtdisp
