#pragma once
// The Qt widgets behind the controls that report more than a click: entries, spin boxes and
// lists. Each reports through a Poster into its window's events. GUI thread only.

#include <QAbstractSpinBox>
#include <QIcon>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <QPalette>
#include <QValidator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/description.h"
#include "platform/display/display.h"

class QKeyEvent;

namespace qtdisp {

using Poster = std::function<void(disp::EventKind kind, int value, const std::string& text)>;

// The key code of keys.h for a key press (Shift and Ctrl added), 0 for keys without one.
int KeyCode(const QKeyEvent& event);

// A stock icon by name (select, view, insert, change, delete, close, help, ok, cancel): the
// desktop theme's, else the style's own.
QIcon StockIcon(const std::string& name);

// What entries and spin boxes share: the text last shown by the program, whether the user has
// edited since, the refused look and the field's hint.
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
    void SetHint(const QString& hint, const QString& ownTip);
    const QString& Hint() const { return m_hint; }
    // Told whenever the field turns refused or back (the window's status bar follows).
    std::function<void()> refusedChanged;

private:
    QWidget* m_widget;
    QString m_shown;
    std::optional<QString> m_posted;  // reported and not yet answered by a new text
    QPalette m_normal;
    QString m_hint;
    bool m_edited = false;
    bool m_refused = false;
};

// Keeps typed and pasted text within a number of UTF-8 bytes, cutting what was just inserted
// (the characters before the cursor) at a character boundary.
class ByteLimit : public QValidator {
public:
    ByteLimit(QObject* parent, int bytes) : QValidator(parent), m_bytes(bytes) {}
    State validate(QString& input, int& pos) const override;

private:
    int m_bytes;
};

class EntryField : public QLineEdit {
public:
    EntryField(QWidget* parent, Poster post);
    void ShowText(const QString& text);
    FieldState& State() { return m_state; }
    void SetRules(const disp::FieldRules& rules, const QString& ownTip);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Poster m_post;
    FieldState m_state;
};

// The arrows (and Up, Down, the wheel) ask the program to step; it sets the new text.
class SpinField : public QAbstractSpinBox {
public:
    SpinField(QWidget* parent, Poster post);
    void ShowText(const QString& text);
    QString Text() const;
    QLineEdit* Edit() const { return lineEdit(); }
    FieldState& State() { return m_state; }
    void SetRules(const disp::FieldRules& rules, const QString& ownTip);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Poster m_post;
    FieldState m_state;
};

// A list showing exactly the rows it is given, with a scroll bar of 0..100 beside it that only
// reports; the program answers by giving the next page of rows and the thumb's place.
class ListControl : public QWidget {
public:
    ListControl(QWidget* parent, const std::vector<disp::ListColumn>& columns, int indentUnit,
                Poster post);
    void SetRows(const std::vector<std::vector<std::string>>& rows, int selected);
    int PageRows() const;
    void SetThumb(int position);
    int Thumb() const { return m_thumb; }
    QTreeWidget* Rows() const { return m_rows; }
    QScrollBar* Bar() const { return m_bar; }
    void ColumnWidths(const std::vector<int>& pixels);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool rowsKey(QKeyEvent* event);
    void wheel(int delta);

    QTreeWidget* m_rows;
    QScrollBar* m_bar;
    Poster m_post;
    std::vector<Qt::Alignment> m_align;
    int m_thumb = 0;
    int m_row = -1;  // the highlighted row, as last reported or set
    int m_wheelRest = 0;
    bool m_setting = false;
};

}  // namespace qtdisp
