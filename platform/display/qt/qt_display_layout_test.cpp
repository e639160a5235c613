// Where a window's controls stand and how large its windows are drawn: dialog units of the
// resolved font, fields widened for their values, placements in dialog units, and right to left
// the designed places mirrored.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <cmath>
#include <map>

#include "platform/display/qt/qt_units.h"
#include "platform/display/qt/testing/qt_display_fixture.h"

namespace {

using qtdisp::QtWindow;
using namespace qtdisp::testing;

int Round(int du, int base, int per) {
    return static_cast<int>(std::lround(du * static_cast<double>(base) / per));
}

TEST_F(QtDisplayTest, ControlsStandAtDialogUnitsOfTheResolvedFont) {
    struct Case {
        const char* face;
        int points;
    };
    const Case cases[] = {{"Microsoft Sans Serif", 10}, {"MS Sans Serif", 8}, {"DejaVu Sans", 9}};
    const QString sans = QFontInfo(QFont(QStringLiteral("sans-serif"))).family();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        disp::WindowDescription d = Calculator();
        d.font = {c.face, c.points, 400};
        disp::EventQueue queue;
        QtWindow* w = display->Window(display->Create(d, queue));
        ASSERT_NE(w, nullptr);

        const QFontInfo info(w->font());
        const bool installed = QFontDatabase::hasFamily(QString::fromLatin1(c.face));
        // A designed face that is missing is drawn in its stand-in of like widths.
        const QString standIn = c.points == 9 ? sans : QStringLiteral("Liberation Sans");
        EXPECT_EQ(info.family(), installed ? QString::fromLatin1(c.face) : standIn);
        EXPECT_EQ(info.pointSize(), c.points);

        const QFontMetrics fm(w->font());
        const int baseX = (fm.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                               26 +
                           1) /
                          2;
        const int baseY = fm.height();
        auto rect = [&](int x, int y, int width, int height) {
            return QRect(Round(x, baseX, 4), Round(y, baseY, 8), Round(width, baseX, 4),
                         Round(height, baseY, 8));
        };
        // An output field too narrow for its picture's widest text widens at its right edge,
        // with the fields of its column, its group and the window.
        const QRect wide = w->Widget(7)->geometry();
        EXPECT_EQ(w->Widget(9)->geometry().left(), wide.left());
        EXPECT_EQ(w->Widget(9)->geometry().right(), wide.right());
        EXPECT_EQ(wide.topLeft(), rect(126, 74, 60, 10).topLeft());
        EXPECT_EQ(wide.height(), rect(126, 74, 60, 10).height());
        EXPECT_GT(wide.width(), rect(126, 74, 60, 10).width());
        const QRect group = w->Widget(6)->geometry();
        EXPECT_EQ(group.topLeft(), rect(16, 30, 193, 60).topLeft());
        EXPECT_NEAR(group.right() - wide.right(),
                    rect(16, 30, 193, 60).right() - rect(126, 74, 60, 10).right(), 1);
        EXPECT_EQ(w->height(), rect(0, 0, 229, 120).height());
        EXPECT_GT(w->width(), rect(0, 0, 229, 120).width());
        // Auto sizes follow the content: a prompt its text, a field its picture.
        auto* prompt = qobject_cast<QLabel*>(w->Widget(3));
        EXPECT_EQ(prompt->pos(), rect(119, 11, 0, 0).topLeft());
        EXPECT_GE(prompt->width(), fm.horizontalAdvance(QStringLiteral("Test Time:")));
        EXPECT_GE(w->Widget(4)->width(),
                  fm.horizontalAdvance(w->Widget(4)->property("text").toString()));
        EXPECT_EQ(w->Widget(4)->height(), Round(10, baseY, 8));
        EXPECT_EQ(qobject_cast<QGroupBox*>(w->Widget(6))->title(),
                  QStringLiteral("  Make RBN    "));
        display->Destroy(w->Id());
        Pump();
    }
}

// Right to left, every control stands at its designed place mirrored in the client area,
// x' = width - x - w, also after the window is widened: prompts right of their fields, the
// form's buttons and tab the other way round, the list's scroll bar on its left.
TEST_F(QtDisplayTest, RightToLeftMirrorsTheDesignedPlaces) {
    disp::EventQueue queue;
    std::map<int, QRect> designed;
    {
        QtWindow* w = Show(Form(), queue);
        for (const auto& n : disp::NumberControls(w->Description())) {
            if (QWidget* c = w->Widget(n.number)) {
                designed[n.number] = c->geometry();
            }
        }
        display->Destroy(w->Id());
    }
    QApplication::setLayoutDirection(Qt::RightToLeft);
    struct Restore {
        ~Restore() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    for (const int widen : {0, 60}) {
        SCOPED_TRACE(widen);
        QtWindow* w = Show(Form(), queue);
        if (widen > 0) {
            w->resize(w->width() + widen, w->height());
            ASSERT_TRUE(WaitFor([&] { return w->centralWidget()->width() >= widen; }));
        }
        const int client = w->centralWidget()->width();
        ASSERT_FALSE(designed.empty());
        for (const auto& [number, ltr] : designed) {
            const QRect rtl = w->Widget(number)->geometry();
            EXPECT_EQ(rtl.x(), client - ltr.x() - ltr.width()) << number;
            EXPECT_EQ(rtl.y(), ltr.y()) << number;
            EXPECT_EQ(rtl.size(), ltr.size()) << number;
        }
        // First Name's prompt (5) right of its entry (6); OK (11) right of Cancel (12).
        EXPECT_GE(w->Widget(5)->geometry().left(), w->Widget(6)->geometry().right());
        EXPECT_GT(w->Widget(11)->geometry().left(), w->Widget(12)->geometry().right());
        display->Destroy(w->Id());
    }

    QtWindow* browse = Show(Browse(), queue);
    auto* list = browse->Widget(1);
    auto* bar = list->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().left(), 0);
    display->Destroy(browse->Id());
}

TEST_F(QtDisplayTest, PlacementPropertiesAreInDialogUnits) {
    disp::EventQueue queue;
    disp::WindowDescription d = Form();
    d.centred = false;
    QtWindow* w = Show(d, queue);
    EXPECT_EQ(w->Get(disp::Property::Width), 193);
    EXPECT_EQ(w->Get(disp::Property::Height), 98);
    const QPoint before = w->pos();
    display->SetProperty(w->Id(), disp::Property::X, disp::kNotSet);
    display->SetProperty(w->Id(), disp::Property::Y, disp::kNotSet);
    EXPECT_EQ(w->pos(), before);
    display->SetProperty(w->Id(), disp::Property::X, 40);
    display->SetProperty(w->Id(), disp::Property::Width, 250);
    EXPECT_EQ(w->geometry().x(), w->DialogUnits().X(40));
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::Width), 250);
    display->SetProperty(w->Id(), disp::Property::Resizable, 0);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::Resizable), 0);
    display->SetProperty(w->Id(), disp::Property::Maximized, 1);
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::Maximized), 1);
    display->SetProperty(w->Id(), disp::Property::Maximized, 0);
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::Maximized), 0);
}

// A placement stored by a narrower layout (the designed width, an older copy) never cuts the
// fields the window widened for.
TEST_F(QtDisplayTest, AStoredWidthCannotCutAWidenedLayout) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    const int fitted = w->width();
    display->SetProperty(w->Id(), disp::Property::Width, 229);
    EXPECT_EQ(w->width(), fitted);
    EXPECT_TRUE(w->centralWidget()->rect().contains(w->Widget(7)->geometry()));
    const int wider = w->DialogUnits().ToDuX(fitted) + 20;
    display->SetProperty(w->Id(), disp::Property::Width, wider);
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::Width), wider);
}

// A window the screen cannot hold (the offscreen screen is 800 by 600) opens in a smaller size
// of its face, whole on the screen, its fields still holding their widest values.
TEST_F(QtDisplayTest, AWindowTooLargeForTheScreenIsDrawnSmallerInProportion) {
    disp::WindowDescription d = Calculator();
    d.width = 560;
    d.height = 420;
    const int designed = qtdisp::ResolveFont(d.font).pointSize();
    disp::EventQueue queue;
    QtWindow* w = Show(d, queue);
    const QRect area = w->screen()->availableGeometry();
    EXPECT_LT(w->font().pointSize(), designed);
    EXPECT_LE(w->frameGeometry().width(), area.width());
    EXPECT_LE(w->frameGeometry().height(), area.height());
    EXPECT_LE(w->DialogUnits().X(d.width), area.width());
    auto* rbn = qobject_cast<QLineEdit*>(w->Widget(7));
    ASSERT_NE(rbn, nullptr);
    EXPECT_EQ(rbn->font().pointSize(), w->font().pointSize());
    EXPECT_GE(rbn->width(),
              rbn->fontMetrics().horizontalAdvance(QStringLiteral("-99,999,999,999,999,999,999")));
    EXPECT_TRUE(w->centralWidget()->rect().contains(w->Widget(6)->geometry()));

    // One that fits keeps its face's size.
    QtWindow* fits = Show(Calculator(), queue);
    EXPECT_EQ(fits->font().pointSize(), designed);
}

}  // namespace
