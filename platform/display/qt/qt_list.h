#pragma once
// The Qt widget behind a list control. GUI thread only.

#include <QScrollBar>
#include <QTreeWidget>
#include <vector>

#include "platform/display/description.h"
#include "platform/display/qt/qt_field.h"

namespace qtdisp {

// A list showing exactly the rows it is given, with a scroll bar of 0..100 beside it that only
// reports; the program answers by giving the next page of rows and the thumb's place.
// The window property where a list leaves the place a keyboard-asked popup opens at.
inline constexpr const char* kPopupAnchor = "suitePopupAnchor";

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
    bool sameRows(const std::vector<std::vector<std::string>>& rows) const;
    void anchorPopupAtRow();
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
