#include "platform/display/qt/qt_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_translation.h"
#include "platform/display/qt/qt_units.h"

namespace qtdisp {
namespace {

using disp::EventKind;

// 'D' is aligned like 'R', and a letter without a case of its own falls back to the left.
Qt::Alignment alignmentOf(char align) {
    switch (align) {
        case 'R':
        case 'D':
            return Qt::AlignRight | Qt::AlignVCenter;
        case 'C':
            return Qt::AlignHCenter | Qt::AlignVCenter;
        default:
            return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// Where a cell's or a header section's text stands: a margin of 2 pixels, then the column's
// indent from the side it is aligned to. Cells and the header share it, so they line up; a
// row's highlight still spans the whole cell.
QRect textRect(const QRect& section, Qt::Alignment align, int indent) {
    QRect r = section.adjusted(2, 0, -2, 0);
    if (align & Qt::AlignRight) {
        // In a right-aligned section 100 pixels wide with an indent of 8, the text gets 88: 2 off
        // the left, 10 off the right. Centred text takes no indent at all.
        r.adjust(0, 0, -indent, 0);
    } else if (!(align & Qt::AlignHCenter)) {
        r.adjust(indent, 0, 0, 0);
    }
    return r;
}

// The header draws its sections as the style does and their texts where the cells put theirs
// (the style's own label margin differs from the cells').
class IndentHeader : public QHeaderView {
public:
    IndentHeader(QWidget* parent, std::vector<int> indents)
        : QHeaderView(Qt::Horizontal, parent), m_indents(std::move(indents)) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        if (!rect.isValid()) {
            return;
        }
        QStyleOptionHeader o;
        initStyleOptionForIndex(&o, logical);
        o.rect = rect;
        // With the label emptied the style draws just the section itself; the text is drawn
        // further down, at the place textRect gives.
        o.text.clear();
        const QString text = model()->headerData(logical, orientation()).toString();
        const QVariant align = model()->headerData(logical, orientation(), Qt::TextAlignmentRole);
        o.textAlignment = align.isValid() ? Qt::Alignment(align.toInt()) : defaultAlignment();
        // The style puts back the clip it found, which leaves a painter without one clipped to
        // nothing: the text is drawn on a state of its own.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &o, painter, this);
        painter->restore();
        painter->save();
        const int indent = logical >= 0 && logical < static_cast<int>(m_indents.size())
                               ? m_indents[static_cast<std::size_t>(logical)]
                               : 0;
        QRect r = textRect(rect, o.textAlignment, indent);
        // A title that the cells' margin would cut starts nearer the edge instead: shown whole
        // is worth more than lined up. Cut is asked of the eliding itself, as a width rounded to
        // whole pixels can pass a text it then cuts.
        const int wide = fontMetrics().horizontalAdvance(text) + 1;
        if (fontMetrics().elidedText(text, Qt::ElideRight, r.width()) != text) {
            // The title gives up as little of its indent as it must. Take a left-aligned section
            // 100 wide from x 0, an indent of 20 and a text of 80: the cells' place leaves 76, so
            // the text would be cut. Here wide is 81, room is 81, and the text starts at 99 - 81 =
            // 18. A right-aligned title grows the other way, from 1 pixel inside the left edge.
            const int room = std::min(wide, rect.width() - 2);
            if (o.textAlignment & Qt::AlignRight) {
                r = QRect(rect.left() + 1, rect.top(), room, rect.height());
            } else {
                r = QRect(rect.right() - room, rect.top(), room, rect.height());
            }
        }
        painter->setFont(font());
        painter->setPen(o.palette.color(QPalette::ButtonText));
        // Elided once more, as a title wider than the whole section is still cut even in the
        // larger room.
        painter->drawText(r, static_cast<int>(o.textAlignment | Qt::AlignVCenter),
                          fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
        painter->restore();
    }

private:
    std::vector<int> m_indents;
};

// Paints a cell in two steps, as the header does: the style draws everything but the text, then
// the text goes where textRect puts it, cut with an ellipsis to the width left by the indent.
class IndentDelegate : public QStyledItemDelegate {
public:
    IndentDelegate(QObject* parent, std::vector<int> indents)
        : QStyledItemDelegate(parent), m_indents(std::move(indents)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // Taken before the option's text is emptied, since the style would otherwise draw it too,
        // at its own margin.
        const QString text = o.text;
        o.text.clear();
        const QWidget* widget = o.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        const int column = index.column();
        // A list built without columns still has one tree column but no indents, so the index is
        // checked first.
        const int indent = column < static_cast<int>(m_indents.size())
                               ? m_indents[static_cast<std::size_t>(column)]
                               : 0;
        const QRect r = textRect(o.rect, o.displayAlignment, indent);
        painter->save();
        painter->setFont(o.font);
        // The style no longer colours the text, so the selected row's contrasting colour has to be
        // chosen here.
        painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
        painter->drawText(r, static_cast<int>(o.displayAlignment),
                          o.fontMetrics.elidedText(text, Qt::ElideRight, r.width()));
        painter->restore();
    }

private:
    std::vector<int> m_indents;
};

}  // namespace

ListControl::ListControl(QWidget* parent, const std::vector<disp::ListColumn>& columns,
                         int indentUnit, Poster post)
    : QWidget(parent),
      m_rows(new QTreeWidget(this)),
      m_bar(new QScrollBar(Qt::Vertical, this)),
      m_post(std::move(post)) {
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    m_rows->setUniformRowHeights(true);
    m_rows->setAllColumnsShowFocus(true);
    m_rows->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Columns widened past the list's width scroll it sideways; none is pushed out of reach.
    m_rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rows->setContextMenuPolicy(Qt::PreventContextMenu);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusProxy(m_rows);

    const int count = std::max<int>(1, static_cast<int>(columns.size()));
    m_rows->setColumnCount(count);
    QStringList headers;
    std::vector<int> indents;
    std::vector<int> headerIndents;
    for (const disp::ListColumn& c : columns) {
        headers << Shown(c.header);
        indents.push_back((c.indent * indentUnit + 2) / 4);
        headerIndents.push_back((c.headerIndent * indentUnit + 2) / 4);
        m_align.push_back(alignmentOf(c.align));
    }
    if (!columns.empty()) {
        m_rows->setHeader(new IndentHeader(m_rows, std::move(headerIndents)));
        m_rows->setHeaderLabels(headers);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            const disp::ListColumn& c = columns[static_cast<std::size_t>(i)];
            m_rows->headerItem()->setTextAlignment(i, alignmentOf(c.headerAlign));
            m_rows->header()->setSectionResizeMode(
                i, c.resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
        }
    } else {
        m_rows->setHeaderHidden(true);
    }
    m_rows->header()->setStretchLastSection(false);
    m_rows->header()->setSectionsMovable(false);
    m_rows->setItemDelegate(new IndentDelegate(m_rows, std::move(indents)));

    m_bar->setRange(0, 100);
    m_bar->setSingleStep(1);
    m_bar->setPageStep(10);
    m_bar->setFocusPolicy(Qt::NoFocus);

    m_rows->installEventFilter(this);
    m_rows->viewport()->installEventFilter(this);
    m_bar->installEventFilter(this);
    m_rows->horizontalScrollBar()->installEventFilter(this);

    connect(m_rows, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                const int row = current ? m_rows->indexOfTopLevelItem(current) : -1;
                // A move between the cells of one row is no new selection.
                if (!m_setting && current && row != m_row) {
                    m_post(EventKind::NewSelection, row, {});
                }
                m_row = row;
            });
    connect(m_rows, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        m_post(EventKind::DoubleClick, m_rows->indexOfTopLevelItem(item), {});
    });
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (m_setting) {
            return;
        }
        // What each of the bar's own steps asks the program for; a drag reports once, when the
        // thumb is let go.
        static constexpr std::pair<int, EventKind> kSteps[] = {
            {QAbstractSlider::SliderSingleStepAdd, EventKind::ScrollDown},
            {QAbstractSlider::SliderSingleStepSub, EventKind::ScrollUp},
            {QAbstractSlider::SliderPageStepAdd, EventKind::PageDown},
            {QAbstractSlider::SliderPageStepSub, EventKind::PageUp},
            {QAbstractSlider::SliderToMinimum, EventKind::ScrollTop},
            {QAbstractSlider::SliderToMaximum, EventKind::ScrollBottom},
        };
        const auto* step = std::find_if(std::begin(kSteps), std::end(kSteps),
                                        [action](const auto& s) { return s.first == action; });
        if (step == std::end(kSteps)) {
            return;
        }
        // The thumb moves only when the program says where the rows now stand.
        m_bar->setSliderPosition(m_thumb);
        m_post(step->second, 0, {});
    });
    connect(m_bar, &QScrollBar::sliderReleased, this,
            [this] { m_post(EventKind::ScrollDrag, m_bar->sliderPosition(), {}); });
}

// Widths go to the columns in order; columns beyond the end of the list keep theirs.
void ListControl::ColumnWidths(const std::vector<int>& pixels) {
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
        m_rows->setColumnWidth(i, pixels[static_cast<std::size_t>(i)]);
    }
}

void ListControl::SetRows(const std::vector<std::vector<std::string>>& rows, int selected) {
    // The same rows again (a click that only moved the highlight): the items stay, so the
    // second click of a double-click lands on the item its first one did.
    if (sameRows(rows)) {
        m_setting = true;
        if (selected >= 0 && selected < m_rows->topLevelItemCount()) {
            m_rows->setCurrentItem(m_rows->topLevelItem(selected));
        } else {
            m_rows->setCurrentItem(nullptr);
            m_rows->clearSelection();
        }
        m_row = selected;
        m_setting = false;
        return;
    }
    m_setting = true;
    m_row = -1;
    m_rows->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem;
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
            item->setText(i, ToQ(row[static_cast<std::size_t>(i)]));
            if (i < static_cast<int>(m_align.size())) {
                item->setTextAlignment(i, m_align[static_cast<std::size_t>(i)]);
            }
        }
        items << item;
    }
    m_rows->addTopLevelItems(items);
    if (selected >= 0 && selected < items.size()) {
        m_rows->setCurrentItem(items[selected]);
    } else {
        m_rows->setCurrentItem(nullptr);
        m_rows->clearSelection();
    }
    m_setting = false;
}

bool ListControl::sameRows(const std::vector<std::vector<std::string>>& rows) const {
    if (static_cast<int>(rows.size()) != m_rows->topLevelItemCount() || rows.empty()) {
        return false;
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        const QTreeWidgetItem* item = m_rows->topLevelItem(r);
        for (int i = 0; i < static_cast<int>(row.size()); ++i) {
            if (item->text(i) != ToQ(row[static_cast<std::size_t>(i)])) {
                return false;
            }
        }
    }
    return true;
}

// From the keyboard the popup opens at the highlighted row, not wherever the pointer rests.
void ListControl::anchorPopupAtRow() {
    QTreeWidgetItem* item = m_rows->currentItem();
    const QRect r = item ? m_rows->visualItemRect(item) : QRect();
    const QPoint at = item ? m_rows->viewport()->mapToGlobal(r.bottomLeft())
                           : m_rows->mapToGlobal(m_rows->rect().center());
    window()->setProperty(kPopupAnchor, at);
}

int ListControl::PageRows() const {
    int rowHeight = 0;
    if (m_rows->topLevelItemCount() > 0) {
        rowHeight = m_rows->sizeHintForRow(0);
    } else {
        // An empty list measures a row that is not kept, and reports nothing of it.
        const QSignalBlocker quiet(m_rows);
        auto* probe = new QTreeWidgetItem(QStringList{QStringLiteral("Xg")});
        m_rows->addTopLevelItem(probe);
        rowHeight = m_rows->sizeHintForRow(0);
        delete probe;
    }
    if (rowHeight <= 0) {
        rowHeight = fontMetrics().height() + 2;
    }
    int available = m_rows->height() - 2 * m_rows->frameWidth();
    if (!m_rows->isHeaderHidden()) {
        available -= m_rows->header()->sizeHint().height();
    }
    if (m_rows->horizontalScrollBar()->isVisible()) {
        available -= m_rows->horizontalScrollBar()->height();
    }
    return std::max(1, available / rowHeight);
}

// Positions outside 0..100 are cut to the nearer end, so 130 becomes 100. The result is also where
// the thumb returns after a step on the bar.
void ListControl::SetThumb(int position) {
    m_thumb = std::clamp(position, 0, 100);
    m_setting = true;
    m_bar->setValue(m_thumb);
    m_setting = false;
}

void ListControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_bar);
    // The bar at the end of the rows: on the left, right to left.
    const QRect rows(0, 0, std::max(0, width() - bar), height());
    const QRect scroll(std::max(0, width() - bar), 0, bar, height());
    m_rows->setGeometry(QStyle::visualRect(layoutDirection(), rect(), rows));
    m_bar->setGeometry(QStyle::visualRect(layoutDirection(), rect(), scroll));
}

// Posts one step for each full 120, which is one notch of a common wheel, and keeps the remainder
// for the next event. Three turns of 50 from a fine-grained wheel add up to 150: one ScrollUp,
// with 30 left over.
void ListControl::wheel(int delta) {
    m_wheelRest += delta;
    while (m_wheelRest >= 120) {
        m_wheelRest -= 120;
        m_post(EventKind::ScrollUp, 0, {});
    }
    while (m_wheelRest <= -120) {
        m_wheelRest += 120;
        m_post(EventKind::ScrollDown, 0, {});
    }
}

bool ListControl::eventFilter(QObject* watched, QEvent* event) {
    // The sideways bar comes and goes as columns are widened: it takes or gives a row's room,
    // and the page is fitted again at once, not at the list's next move.
    if (watched == m_rows->horizontalScrollBar()) {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            m_post(EventKind::Resized, 0, {});
        }
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        wheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    if (watched == m_rows && event->type() == QEvent::KeyPress) {
        return rowsKey(static_cast<QKeyEvent*>(event));
    }
    // A dead key or a compose sequence commits its character through the input method, and an
    // input method may commit several: the locator takes them as typed.
    if (watched == m_rows && event->type() == QEvent::InputMethod) {
        const QString text = static_cast<QInputMethodEvent*>(event)->commitString();
        if (!text.isEmpty()) {
            m_post(EventKind::Locate, 0, FromQ(text));
        }
        return true;
    }
    if (watched == m_rows->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            QTreeWidgetItem* item = m_rows->itemAt(mouse->position().toPoint());
            if (item) {
                m_rows->setCurrentItem(item);
            }
            m_post(EventKind::ContextMenu,
                   item ? m_rows->indexOfTopLevelItem(item)
                        : m_rows->indexOfTopLevelItem(m_rows->currentItem()),
                   {});
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ListControl::rowsKey(QKeyEvent* event) {
    const int row = m_rows->indexOfTopLevelItem(m_rows->currentItem());
    const int count = m_rows->topLevelItemCount();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    auto post = [&](EventKind kind, int value = 0) {
        m_post(kind, value, {});
        return true;
    };
    switch (event->key()) {
        case Qt::Key_Up:
            return row <= 0 ? post(EventKind::ScrollUp) : false;
        case Qt::Key_Down:
            return row >= count - 1 ? post(EventKind::ScrollDown) : false;
        case Qt::Key_PageUp:
            return post(EventKind::PageUp);
        case Qt::Key_PageDown:
            return post(EventKind::PageDown);
        case Qt::Key_Home:
            return post(EventKind::ScrollTop);
        case Qt::Key_End:
            return post(EventKind::ScrollBottom);
        case Qt::Key_Insert:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return post(EventKind::AlertKey, KeyCode(*event));
        case Qt::Key_Menu:
            anchorPopupAtRow();
            return post(EventKind::ContextMenu, -1);
        case Qt::Key_Backspace:
            m_post(EventKind::Locate, 0, "\b");  // takes the last typed letter off the search
            return true;
        case Qt::Key_F10:
            if (mods == Qt::ShiftModifier) {
                anchorPopupAtRow();
                return post(EventKind::ContextMenu, -1);
            }
            return false;
        default:
            break;
    }
    const QString text = event->text();
    // The first character whole: one beyond the basic plane is two UTF-16 units.
    if (!text.isEmpty() && QChar::isPrint(text.toUcs4().front()) &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        m_post(EventKind::Locate, 0, FromQ(text));
        return true;
    }
    return false;
}

}  // namespace qtdisp
