#include "platform/display/qt/qt_status.h"

#include <QLabel>
#include <QLayout>
#include <QSizeGrip>
#include <QStatusBar>
#include <algorithm>

namespace qtdisp {

void StatusSections::Build(QStatusBar* bar, const std::vector<int>& widths, const Units& units) {
    m_bar = bar;
    m_widths = widths;
    for (int width : widths) {
        auto* section = new QLabel(bar);
        section->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (width < 0) {
            // It takes what the others leave, down to nothing: a text longer than its minimum
            // would push the sections of fixed width over one another.
            section->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            bar->addWidget(section, 1);
        } else {
            section->setFixedWidth(units.X(width));
            bar->addWidget(section, 0);
        }
        // Shown with the window, but counted by the status bar's layout already before it.
        section->show();
        m_sections.push_back(section);
    }
}

namespace {

// What a section of fixed width needs to show its text whole, frame and margins included.
int TextNeed(const QLabel& section) {
    return section.fontMetrics().horizontalAdvance(section.text()) + 2 * section.margin() +
           (section.width() - section.contentsRect().width()) + 2;
}

}  // namespace

void StatusSections::Refit(const Units& units) {
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (m_widths[i] >= 0) {
            m_sections[i]->setFixedWidth(std::max(units.X(m_widths[i]), TextNeed(*m_sections[i])));
        }
    }
}

bool StatusSections::SetText(int section, const QString& text) {
    if (section < 1 || section > static_cast<int>(m_sections.size())) {
        return false;
    }
    const auto index = static_cast<std::size_t>(section - 1);
    if (section == 1) {
        m_first = text;
    } else {
        QLabel& label = *m_sections[index];
        label.setText(text);
        // A face drawn smaller than designed keeps a section's text whole (the longest date):
        // the section widens, and the stretching one gives way.
        if (m_widths[index] >= 0 && TextNeed(label) > label.width()) {
            label.setFixedWidth(TextNeed(label));
            return true;
        }
    }
    return m_widths[index] < 0;
}

void StatusSections::ShowFirst(const QString& refusedHint) {
    if (m_sections.empty()) {
        return;
    }
    const QString& over = m_help.isEmpty() ? refusedHint : m_help;
    m_sections.front()->setText(over.isEmpty() ? m_first : over);
}

QLabel* StatusSections::stretching() const {
    QLabel* section = nullptr;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (m_widths[i] < 0) {
            section = m_sections[i];
        }
    }
    return section;
}

int StatusSections::Shortfall(bool shown) const {
    QLabel* section = stretching();
    if (section == nullptr) {
        return 0;
    }
    if (QLayout* l = m_bar->layout()) {
        // A window not shown yet has laid its sections out at nothing, and its size grip,
        // which comes with it, not at all.
        auto* grip = m_bar->findChild<QSizeGrip*>();
        if (!shown && grip != nullptr && m_bar->isSizeGripEnabled()) {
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
    return std::max(0, need - section->contentsRect().width());
}

}  // namespace qtdisp
