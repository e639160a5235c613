#pragma once
// The sections of a frame's status bar. The first shows a menu entry's or a control's help text
// while one is highlighted, else the hint of a refused field, else its own text; the others
// keep theirs. GUI thread only.

#include <QString>
#include <QStringList>
#include <vector>

#include "platform/display/qt/qt_units.h"

class QLabel;
class QStatusBar;

namespace qtdisp {

class StatusSections {
public:
    void Build(QStatusBar* bar, const std::vector<int>& widths, const Units& units);
    // The fixed sections' widths again, in `units` of a new face.
    void Refit(const Units& units);
    bool Empty() const { return m_sections.empty(); }
    // Every help text the first section may show.
    void AddMessage(const QString& message) { m_messages.push_back(message); }
    // Section `section` (from 1) given a text: true when it is the stretching one, whose text
    // may now need a wider window, or a fixed one that widened to hold its text.
    bool SetText(int section, const QString& text);
    // The help text of what is highlighted now, empty for none.
    void SetHelp(const QString& help) { m_help = help; }
    // Shows the first section's text, or `refusedHint` where no help text stands over it.
    void ShowFirst(const QString& refusedHint);
    bool Stretches() const { return stretching() != nullptr; }
    // How many pixels the stretching section lacks for its text and the help texts; the bar of
    // a window not `shown` yet is laid out first.
    int Shortfall(bool shown) const;

private:
    QLabel* stretching() const;

    QStatusBar* m_bar = nullptr;
    std::vector<QLabel*> m_sections;
    std::vector<int> m_widths;
    QString m_first;
    QString m_help;
    QStringList m_messages;
};

}  // namespace qtdisp
