#include "platform/display/qt/qt_field.h"

#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "platform/display/qt/qt_units.h"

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
    const bool unreported = current != m_shown && !(m_posted && *m_posted == current);
    if (!always && !m_edited && !unreported) {
        return;
    }
    m_edited = false;
    m_posted = current;
    post(EventKind::Accepted, 0, FromQ(current));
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
    if (on == m_refused) {
        if (on) {
            m_posted.reset();  // the same text, left again, is read again
        }
        return;
    }
    m_refused = on;
    m_widget->setProperty("refused", on);
    if (on) {
        m_posted.reset();
        m_normal = m_widget->palette();
        QPalette p = m_normal;
        p.setColor(QPalette::Base, QColor(255, 214, 214));
        p.setColor(QPalette::Text, QColor(150, 0, 0));
        m_widget->setPalette(p);
        if (!m_hint.isEmpty()) {
            // Said at once, beside the field, without waiting for the pointer to rest on it.
            QToolTip::showText(m_widget->mapToGlobal(QPoint(0, m_widget->height())), m_hint,
                               m_widget);
        }
    } else {
        m_widget->setPalette(m_normal);
        if (QToolTip::isVisible() && QToolTip::text() == m_hint) {
            QToolTip::hideText();
        }
    }
    if (refusedChanged) {
        refusedChanged();
    }
}

QValidator::State ByteLimit::validate(QString& input, int& pos) const {
    auto bytes = [](const QString& s) { return static_cast<int>(s.toUtf8().size()); };
    if (bytes(input) <= m_bytes) {
        return Acceptable;
    }
    // The text before the edit fitted, so what is too much was inserted before the cursor.
    int at = std::clamp(pos, 0, static_cast<int>(input.size()));
    if (at == 0) {
        at = static_cast<int>(input.size());
    }
    while (at > 0 && bytes(input) > m_bytes) {
        const int width =
            at >= 2 && input.at(at - 1).isLowSurrogate() && input.at(at - 2).isHighSurrogate() ? 2
                                                                                               : 1;
        input.remove(at - width, width);
        at -= width;
    }
    pos = at;
    return bytes(input) <= m_bytes ? Acceptable : Invalid;
}

EntryField::EntryField(QWidget* parent, Poster post) : Field(parent, std::move(post)) {
    watchEdits();
}

void EntryField::SetRules(const disp::FieldRules& rules, const QString& ownTip) {
    setValidator(rules.maxBytes > 0 ? new ByteLimit(this, rules.maxBytes) : nullptr);
    State().SetHint(ToQ(rules.hint), ownTip);
}

SpinField::SpinField(QWidget* parent, Poster post) : Field(parent, std::move(post)) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    watchEdits();
}

void SpinField::SetRules(const disp::FieldRules& rules, const QString& ownTip) {
    State().SetHint(ToQ(rules.hint), ownTip);
}

void SpinField::stepBy(int steps) {
    // Typed text counts first, so the step starts from it.
    commit();
    const EventKind kind = steps > 0 ? EventKind::SpinUp : EventKind::SpinDown;
    for (int i = 0; i < std::abs(steps); ++i) {
        post()(kind, 0, {});
    }
}

void SpinField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();  // a date steps by one day only
        return;
    }
    Field::keyPressEvent(event);
}

}  // namespace qtdisp
