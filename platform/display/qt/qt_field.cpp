/*
 * Carries what the user types into entries and spin boxes to the program, and shows the program's
 * answer on the widget. Leaving a field or pressing Enter ends in FieldState::Commit, which posts
 * Accepted; the program's new text arrives through Shown, which clears the pending edit, the
 * posted text and the refusal. The refused, output and read-only looks are flags that applyLook
 * turns into one palette, rebuilt from the inherited colours each time. An entry with a byte limit
 * also refuses itself: ByteLimit trims the edit and its callback marks the field once the edit is
 * over.
 */
#include "platform/display/qt/qt_field.h"

#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/display/field_room.h"
#include "platform/display/qt/qt_accessible.h"
#include "platform/display/qt/qt_units.h"
#include "platform/runtime/letters.h"

namespace qtdisp {

using disp::EventKind;

bool LeavesForReal(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

void FieldState::Shown(const QString& text) {
    m_shown = text;
    m_posted.reset();
    m_edited = false;
    SetRefused(false);
}

void FieldState::Commit(const QString& current, const Poster& post, bool always) {
    // Text can change without an edit being noted, so it is compared too. If "5" was shown and "7"
    // already posted, leaving again with "7" posts nothing; "8" would be posted.
    const bool unreported = current != m_shown && !(m_posted && *m_posted == current);
    if (!always && !m_edited && !unreported) {
        return;
    }
    // Worked out before m_edited is cleared. Enter on untouched text still posts, but with 0 in
    // place of kTyped.
    const bool typed = m_edited || current != m_shown;
    m_edited = false;
    // Recorded before posting: should the poster lead straight to Shown(), its reset of m_posted
    // must not be overwritten afterwards.
    m_posted = current;
    post(EventKind::Accepted, typed ? disp::kTyped : 0, FromQ(current));
}

void FieldState::SetHint(const QString& hint, const QString& ownTip) {
    m_hint = hint;
    if (hint.isEmpty()) {
        m_widget->setToolTip(ownTip);
    } else {
        m_widget->setToolTip(ownTip.isEmpty() ? hint : ownTip + QLatin1Char('\n') + hint);
    }
}

void FieldState::SetRefused(bool on) {
    // Repeating false does nothing, but repeating true goes on, so a second refusal in a row shows
    // its message again without rebuilding the look.
    if (on == m_refused && !on) {
        return;
    }
    const bool again = on == m_refused;
    m_refused = on;
    if (!again) {
        m_widget->setProperty("refused", on);
        applyLook();
    }
    RefusedForAssistiveTools(m_widget, Saying(), on);
    if (on) {
        m_posted.reset();  // the same text, left again, is read again
        if (!Saying().isEmpty()) {
            // Said at once, beside the field, without waiting for the pointer to rest on it.
            QToolTip::showText(m_widget->mapToGlobal(QPoint(0, m_widget->height())), Saying(),
                               m_widget);
        }
    } else {
        // Hides the tip if it is this field's own message. This has to come before m_why is
        // cleared, because Saying() would then fall back to the hint and no longer match.
        if (QToolTip::isVisible() && QToolTip::text() == Saying()) {
            QToolTip::hideText();
        }
        m_why.clear();
    }
    if (refusedChanged) {
        refusedChanged();
    }
}

void FieldState::SetOutputLook() {
    m_output = true;
    applyLook();
}

void FieldState::SetReadOnlyLook(bool on) {
    m_readOnly = on;
    applyLook();
}

void FieldState::PaletteChanged() {
    // setPalette() sends a palette change back to this widget, which arrives here through
    // Field::event; without m_applying, applyLook would call itself over and over.
    if (!m_applying && (m_output || m_readOnly || m_refused)) {
        applyLook();
    }
}

void FieldState::applyLook() {
    m_applying = true;
    // Back to what the field inherits, so the look is derived from the palette of the moment.
    m_widget->setPalette(QPalette());
    if (m_output || m_readOnly || m_refused) {
        QPalette from = m_widget->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // Output wins over read-only when both are set, as it takes the window's text colour
            // as well as its background.
            if (m_output) {
                from.setColor(group, QPalette::Base, from.color(group, QPalette::Window));
                from.setColor(group, QPalette::Text, from.color(group, QPalette::WindowText));
            } else if (m_readOnly) {
                from.setColor(group, QPalette::Base, from.color(group, QPalette::Window));
            }
        }
        // Comes last, so the warning tint lies over the output or read-only background rather than
        // being replaced by it.
        if (m_refused) {
            from = RefusedPalette(from);
        }
        // Only these roles are the field's own: the others still follow its window.
        QPalette own;
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (const auto role : {QPalette::Base, QPalette::Text}) {
                own.setColor(group, role, from.color(group, role));
            }
        }
        m_widget->setPalette(own);
    }
    m_applying = false;
}

namespace {

QColor Mixed(const QColor& from, const QColor& to, double share) {
    // Adding 0.5 before the cast rounds to the nearest whole value: 255 mixed toward 0 by 0.22 is
    // 198.9 and becomes 199.
    const auto mix = [share](int a, int b) { return static_cast<int>(a + (b - a) * share + 0.5); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

// Relative luminance, from 0 for black to 1 for white: each sRGB channel is made linear first,
// then weighted by how bright the eye finds it.
double Luminance(const QColor& c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette RefusedPalette(const QPalette& normal) {
    // Only the tone's hue is fixed; how light it is comes from the field's own colours.
    const QColor warning = QColor::fromRgb(220, 0, 0);
    constexpr double kBackground = 0.22;
    constexpr int kTextTenths = 6;
    constexpr double kReadable = 4.5;
    QPalette p = normal;
    // The disabled group keeps the colours of `normal`.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = Mixed(normal.color(group, QPalette::Base), warning, kBackground);
        const QColor text = normal.color(group, QPalette::Text);
        // As much of the tone as keeps the text readable; none if even that is too much.
        QColor shown = text;
        // Tries six tenths of the tone first, then less. Black on white gives a base of (247, 199,
        // 199) and text of (132, 0, 0), about 7 to 1, so the first try is kept.
        for (int tenths = kTextTenths; tenths > 0; --tenths) {
            const QColor tinted = Mixed(text, warning, tenths / 10.0);
            if (ContrastRatio(tinted, base) >= kReadable) {
                shown = tinted;
                break;
            }
        }
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::Text, shown);
    }
    return p;
}

QValidator::State ByteLimit::validate(QString& input, int& pos) const {
    const auto bytes = static_cast<std::size_t>(m_bytes);
    if (static_cast<std::size_t>(input.toUtf8().size()) <= bytes) {
        if (m_cut) {
            m_cut(false);
        }
        return Acceptable;
    }
    // The text before the edit fitted, so what is too much was inserted before the cursor.
    int at = std::clamp(pos, 0, static_cast<int>(input.size()));
    // With the cursor at the start nothing stands before it to cut, so the whole text is trimmed
    // from its end.
    if (at == 0) {
        at = static_cast<int>(input.size());
    }
    // With a limit of 5 bytes, a two-byte letter typed in the middle of "abcd" makes 6: the left
    // part loses that letter, and "abcd" remains with the cursor at 2.
    std::string left = FromQ(input.left(at));
    const std::string right = FromQ(input.mid(at));
    // Whole letters off the end of what was inserted, and the letter the cursor splits (a mark
    // typed after its base letter) whole as well.
    while (!left.empty() &&
           (left.size() + right.size() > bytes ||
            rt::letters::CutWhole(left + right, left.size()).size() < left.size())) {
        left = std::string(rt::letters::WithoutLast(left));
    }
    input = ToQ(left) + ToQ(right);
    pos = static_cast<int>(ToQ(left).size());
    if (m_cut) {
        m_cut(true);
    }
    // Invalid is left for the case where the text after the cursor is over the limit by itself,
    // even with everything before it removed.
    return static_cast<std::size_t>(input.toUtf8().size()) <= bytes ? Acceptable : Invalid;
}

// watchEdits() calls the virtual edit(), so it runs here and not in Field's constructor, where
// edit() is still pure.
EntryField::EntryField(QWidget* parent, Poster post) : Field(parent, std::move(post)) {
    MarkEntry(this);
    watchEdits();
}

void EntryField::SetRules(const disp::FieldRules& rules, const QString& ownTip) {
    m_ownTip = ownTip;
    m_maxBytes = rules.maxBytes;
    setValidator(rules.maxBytes > 0
                     ? new ByteLimit(this, rules.maxBytes, [this](bool cut) { limitMet(cut); })
                     : nullptr);
    State().SetHint(ToQ(rules.hint), ownTip);
    // Rules may be set more than once; the flag keeps textChanged connected a single time.
    if (m_maxBytes > 0 && !m_watchingRoom) {
        m_watchingRoom = true;
        connect(this, &QLineEdit::textChanged, this, [this] { showRoom(); });
    }
    // Follows SetHint, which has just set a tool tip without the room left.
    if (m_maxBytes > 0) {
        showRoom();
    }
}

void EntryField::showRoom() {
    const std::string text = FromQ(Text());
    setToolTip(ToQ(disp::TipWithRoom(FromQ(m_ownTip), FromQ(State().Hint()), text, m_maxBytes)));
    setStatusTip(ToQ(disp::RoomLeftText(text, m_maxBytes)));
}

void EntryField::limitMet(bool cut) {
    if (cut == m_full) {
        return;
    }
    m_full = cut;
    // After the line edit has taken the edit: the look and the tip follow what it now holds.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reads m_full when the queued call runs, so if the limit was met and cleared in
            // between, the latest state counts.
            if (m_full) {
                State().SetRefused(true);
                showRoom();
                // Shown after SetRefused, so the room left replaces any hint that call has just
                // put up.
                QToolTip::showText(mapToGlobal(QPoint(0, height())), statusTip(), this);
            } else if (State().Refused()) {
                State().SetRefused(false);
            }
        },
        Qt::QueuedConnection);
}

SpinField::SpinField(QWidget* parent, Poster post) : Field(parent, std::move(post)) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    MarkSpinBox(this, lineEdit());
    watchEdits();
}

void EntryField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_whole && event->button() == Qt::LeftButton) {
        selectAll();
        event->accept();
        return;
    }
    Field::mouseDoubleClickEvent(event);
}

void SpinField::SetRules(const disp::FieldRules& rules, const QString& ownTip) {
    State().SetHint(ToQ(rules.hint), ownTip);
}

void SpinField::stepBy(int steps) {
    // Typed text counts first, so the step starts from it.
    commit();
    const EventKind kind = steps > 0 ? EventKind::SpinUp : EventKind::SpinDown;
    // One event for each step: -2 posts SpinDown twice, and 0 posts none. The text itself is not
    // changed here.
    for (int i = 0; i < std::abs(steps); ++i) {
        post()(kind, 0, {});
    }
}

void SpinField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // The base class would turn these keys into steps of ten; ignoring the event passes it on
        // to the parent widget instead.
        event->ignore();  // a date steps by one day only
        return;
    }
    Field::keyPressEvent(event);
}

}  // namespace qtdisp
