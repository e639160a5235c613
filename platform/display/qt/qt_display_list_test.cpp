// The browse list: its page of rows, the keys, scrolling and clicks it reports, and its header
// drawn in line with its cells.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <string>
#include <utility>

#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/testing/qt_display_fixture.h"

namespace {

using disp::EventKind;
using qtdisp::QtWindow;
using namespace qtdisp::testing;

TEST_F(QtDisplayTest, TheListShowsItsPageAndReportsKeysAndScrolling) {
    disp::EventQueue queue;
    QtWindow* w = Show(Browse(), queue);
    auto* list = dynamic_cast<qtdisp::ListControl*>(w->Widget(1));
    ASSERT_NE(list, nullptr);
    QTreeWidget* rows = list->Rows();
    EXPECT_EQ(rows->headerItem()->text(1), QStringLiteral("First Name"));
    EXPECT_EQ(rows->columnWidth(0), w->DialogUnits().X(44));
    EXPECT_EQ(rows->header()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(w->Widget(1)->accessibleName(), QStringLiteral("Browsing the people file"));
    // The list lies above the sheet drawn behind it.
    EXPECT_LT(w->centralWidget()->children().indexOf(w->Widget(3)),
              w->centralWidget()->children().indexOf(w->Widget(1)));

    const int page = display->ListPageRows(w->Id(), 1);
    display->SetListRows(w->Id(), 1, {{"1", "Ann"}, {"2", "Bo"}, {"3", "Cy"}}, 0);
    // Measured on a row that is there: an empty list has no row to measure.
    const int rowHeight = rows->sizeHintForRow(0) > 0 ? rows->sizeHintForRow(0) : 1;
    EXPECT_EQ(rows->topLevelItemCount(), 3);
    EXPECT_GE(page * rows->sizeHintForRow(0), rows->viewport()->height() - rowHeight);
    EXPECT_LE(page * rows->sizeHintForRow(0), rows->viewport()->height());
    rows->setFocus();
    Drain(queue, w->Id());

    struct Case {
        int selected;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        EventKind kind;
        int value;
        std::string text;
    };
    const Case cases[] = {
        {0, Qt::Key_Up, {}, EventKind::ScrollUp, 0, ""},
        {2, Qt::Key_Down, {}, EventKind::ScrollDown, 0, ""},
        {0, Qt::Key_Down, {}, EventKind::NewSelection, 1, ""},
        {1, Qt::Key_PageDown, {}, EventKind::PageDown, 0, ""},
        {1, Qt::Key_Home, {}, EventKind::ScrollTop, 0, ""},
        {1, Qt::Key_End, {}, EventKind::ScrollBottom, 0, ""},
        {1, Qt::Key_S, {}, EventKind::Locate, 0, "s"},
        {1, Qt::Key_Insert, {}, EventKind::AlertKey, disp::kKeyInsert, ""},
        {1, Qt::Key_Delete, {}, EventKind::AlertKey, disp::kKeyDelete, ""},
        {1, Qt::Key_Return, Qt::ControlModifier, EventKind::AlertKey, disp::kCtrlEnter, ""},
        {1, Qt::Key_Return, Qt::ShiftModifier, EventKind::AlertKey, disp::kShiftEnter, ""},
        {1, Qt::Key_Menu, {}, EventKind::ContextMenu, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        display->SetListRows(w->Id(), 1, {{"1", "Ann"}, {"2", "Bo"}, {"3", "Cy"}}, c.selected);
        QTest::keyClick(rows, c.key, c.mods);
        const auto events = Drain(queue, w->Id());
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].control, 1);
        EXPECT_EQ(events[0].value, c.value);
        EXPECT_EQ(events[0].text, c.text);
    }

    // Typed text reaches the locator whole: a character of two UTF-16 units, and what an input
    // method commits (a dead key's character, or several at once).
    for (const char* typed : {"\xC3\xA9", "\xF0\x9D\x92\x9C",
                              "\xC3\xB1"
                              "e"}) {
        SCOPED_TRACE(typed);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(typed));
        QCoreApplication::sendEvent(rows, &key);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(typed));
        QCoreApplication::sendEvent(rows, &commit);
        const auto events = Drain(queue, w->Id());
        ASSERT_EQ(events.size(), 2u);
        for (const auto& e : events) {
            EXPECT_EQ(e.kind, EventKind::Locate);
            EXPECT_EQ(e.text, typed);
        }
    }

    // The scroll bar reports; its thumb stays where the program put it.
    display->SetScrollThumb(w->Id(), 1, 40);
    list->Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    list->Bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    auto events = Drain(queue, w->Id());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EventKind::ScrollDown);
    EXPECT_EQ(events[1].kind, EventKind::PageUp);
    EXPECT_EQ(list->Bar()->value(), 40);
    // A drag reports where the thumb was let go; a wheel turn reports line steps.
    list->Bar()->setSliderDown(true);
    list->Bar()->setSliderPosition(70);
    list->Bar()->setSliderDown(false);
    QWheelEvent turn(QPointF(5, 5), rows->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                     QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(rows->viewport(), &turn);
    events = Drain(queue, w->Id());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, EventKind::ScrollDrag);
    EXPECT_EQ(events[0].value, 70);
    EXPECT_EQ(events[1].kind, EventKind::ScrollDown);
    EXPECT_EQ(events[2].kind, EventKind::ScrollDown);

    // A double-click selects its row, then reports it.
    display->SetListRows(w->Id(), 1, {{"1", "Ann"}, {"2", "Bo"}, {"3", "Cy"}}, 0);
    const QRect second = rows->visualItemRect(rows->topLevelItem(1));
    QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {},
                       rows->viewport()->mapTo(w, second.center()));
    events = Drain(queue, w->Id());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EventKind::DoubleClick);
    EXPECT_EQ(events.back().value, 1);
    EXPECT_EQ(Only(events, EventKind::NewSelection).front().value, 1);

    // The right button highlights the row under the pointer, then asks for the popup there.
    const QRect third = rows->visualItemRect(rows->topLevelItem(2));
    QTest::mouseClick(w->windowHandle(), Qt::RightButton, {},
                      rows->viewport()->mapTo(w, third.center()));
    events = Drain(queue, w->Id());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EventKind::ContextMenu);
    EXPECT_EQ(events.back().value, 2);
    EXPECT_EQ(Only(events, EventKind::NewSelection).size(), 1u);
    EXPECT_EQ(Only(events, EventKind::NewSelection).front().value, 2);

    // Choosing a tab is reported; setting it is not.
    display->SetSheetTab(w->Id(), 3, 1);
    EXPECT_EQ(display->SheetTab(w->Id(), 3), 1);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::TabChanged).empty());
    qobject_cast<QTabWidget*>(w->Widget(3))->setCurrentIndex(0);
    events = Only(Drain(queue, w->Id()), EventKind::TabChanged);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 0);
}

// The first and the last dark pixel column of `image` between x0 and x1 (-1 when none): where
// text stands.
std::pair<int, int> InkSpan(const QImage& image, int x0, int x1, int y0, int y1) {
    int first = -1;
    int last = -1;
    for (int x = std::max(0, x0); x < std::min(x1, image.width()); ++x) {
        for (int y = std::max(0, y0); y < std::min(y1, image.height()); ++y) {
            if (qGray(image.pixel(x, y)) < 110) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// The header's text lines up with the cells' text, for left- and right-aligned columns alike.
TEST_F(QtDisplayTest, TheHeaderTextStandsWhereTheCellTextDoes) {
    disp::WindowDescription d = Browse();
    d.controls[0].listFormat =
        "44R(2)|M~Id~R(2)@S10@80L(2)|M~Name~L(2)@S30@80L(4)|M~Town~L(4)@S30@";
    disp::EventQueue queue;
    QtWindow* w = Show(d, queue);
    auto* list = dynamic_cast<qtdisp::ListControl*>(w->Widget(1));
    ASSERT_NE(list, nullptr);
    QTreeWidget* rows = list->Rows();
    // The cells show the headers' own words, so their ink starts and ends alike.
    display->SetListRows(w->Id(), 1, {{"1", "A"}, {"Id", "Name", "Town"}}, 0);
    Drain(queue, w->Id());
    const QImage header = rows->header()->grab().toImage();
    const QImage cells = rows->viewport()->grab().toImage();
    const QRect cell = rows->visualItemRect(rows->topLevelItem(1));
    ASSERT_FALSE(header.isNull());
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const int x0 = rows->header()->sectionViewportPosition(c) + 2;
        const int x1 = x0 + rows->header()->sectionSize(c) - 4;
        const auto inHeader = InkSpan(header, x0, x1, 2, header.height() - 2);
        const auto inCell = InkSpan(cells, x0, x1, cell.top() + 1, cell.bottom());
        ASSERT_GE(inHeader.first, 0);
        ASSERT_GE(inCell.first, 0);
        if (c == 0) {
            EXPECT_NEAR(inHeader.second, inCell.second, 1);
        } else {
            EXPECT_NEAR(inHeader.first, inCell.first, 1);
        }
    }
}

// A title too wide for the cells' margin in a narrow column moves towards the edge and is shown
// whole, where it fits at all (the roster's Gender column).
TEST_F(QtDisplayTest, ANarrowColumnsTitleIsShownWholeWhereItFits) {
    disp::WindowDescription d = Browse();
    d.controls[0].listFormat = "28L(2)|M~Gender~L(2)@S1@28R(2)|M~Gender~R(2)@S1@";
    disp::EventQueue queue;
    QtWindow* w = Show(d, queue);
    auto* list = dynamic_cast<qtdisp::ListControl*>(w->Widget(1));
    ASSERT_NE(list, nullptr);
    QHeaderView* header = list->Rows()->header();
    const int wide = header->fontMetrics().horizontalAdvance(QStringLiteral("Gender"));
    const QImage image = header->grab().toImage();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const int x0 = header->sectionViewportPosition(c);
        const int size = header->sectionSize(c);
        if (wide > size - 2) {
            GTEST_SKIP() << "the title cannot fit this font's column at all";
        }
        const auto ink = InkSpan(image, x0 + 1, x0 + size - 1, 2, image.height() - 2);
        ASSERT_GE(ink.first, 0);
        EXPECT_GE(ink.second - ink.first + 1, wide - 3) << "the title is cut";
    }
}

}  // namespace

namespace {

// A column widened past the list's width brings the sideways bar, which takes a row's room: the
// window hears of it at once (to fit its page again), and again when the bar goes.
TEST_F(QtDisplayTest, TheSidewaysBarComingOrGoingRefitsThePageAtOnce) {
    disp::EventQueue queue;
    QtWindow* w = Show(Browse(), queue);
    auto* list = dynamic_cast<qtdisp::ListControl*>(w->Widget(1));
    ASSERT_NE(list, nullptr);
    QTreeWidget* rows = list->Rows();
    Drain(queue, w->Id());
    const int before = list->PageRows();
    ASSERT_FALSE(rows->horizontalScrollBar()->isVisible());

    rows->header()->resizeSection(1, rows->viewport()->width() * 2);
    Pump();
    ASSERT_TRUE(rows->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Only(Drain(queue, w->Id()), disp::EventKind::Resized).empty());
    EXPECT_LT(list->PageRows(), before);

    rows->header()->resizeSection(1, 20);
    Pump();
    ASSERT_FALSE(rows->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(Only(Drain(queue, w->Id()), disp::EventKind::Resized).empty());
    EXPECT_EQ(list->PageRows(), before);
}

}  // namespace
