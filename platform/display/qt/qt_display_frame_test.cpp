// A frame's menus and status bar, the timer, the clipboard actions and how a frame is closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

#include "platform/display/qt/qt_display_fixture.h"
#include "platform/display/qt/qt_units.h"

namespace {

using disp::Control;
using disp::EventKind;
using qtdisp::ToQ;
using qtdisp::QtWindow;
using namespace qtdisp::testing;

TEST_F(QtDisplayTest, FrameMenusReportTheirNumbersAndShowTheirMessages) {
    disp::WindowDescription d;
    d.caption = "Chronaut 2";
    d.width = 310;
    d.height = 190;
    d.frame = true;
    d.statusWidths = {-1, 100, 45};
    Control bar = MakeControl(ControlKind::MenuBar, "?MENUBAR1", "", 0, 0);
    Control file = MakeControl(ControlKind::Menu, "?FILEMENU", "&File", 0, 0);
    Control print = MakeControl(ControlKind::Item, "?PRINTSETUP", "P&rint Setup...", 0, 0);
    print.message = "Setup Printer";
    print.action = disp::StandardAction::PrintSetup;
    file.children.push_back(print);
    file.children.push_back(MakeControl(ControlKind::Separator, "?SEPARATOR1", "", 0, 0));
    file.children.push_back(MakeControl(ControlKind::Item, "?EXIT", "E&xit", 0, 0));
    Control help = MakeControl(ControlKind::Item, "?HELPINDEX", "&Contents", 0, 0);
    help.message = "View the contents of the help file, or search it for a subject";
    file.children.push_back(help);
    bar.children.push_back(file);
    d.menuBar.push_back(bar);

    disp::EventQueue queue;
    QtWindow* w = Show(d, queue);
    const int opened = w->width();
    EXPECT_EQ(w->Get(disp::Property::Height), 190);
    w->MenuAction(-5)->trigger();
    auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].control, -5);

    display->SetStatusText(w->Id(), 1, "Credits");
    display->SetStatusText(w->Id(), 3, "5:30PM");
    const auto sections = w->statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[1]->width(), w->DialogUnits().X(100));
    EXPECT_EQ(sections[2]->text(), QStringLiteral("5:30PM"));
    EXPECT_GT(sections[0]->width(), sections[1]->width());

    // A highlighted entry's message shows in the first section only: the clock stays.
    w->MenuAction(-3)->showStatusText(w);
    EXPECT_EQ(sections[0]->text(), QStringLiteral("Setup Printer"));
    EXPECT_TRUE(w->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(sections[2]->isVisible());
    EXPECT_EQ(sections[2]->text(), QStringLiteral("5:30PM"));
    display->SetStatusText(w->Id(), 1, "Other credits");  // kept for when the message goes
    EXPECT_EQ(sections[0]->text(), QStringLiteral("Setup Printer"));
    w->MenuAction(-2)->showStatusText(w);  // a menu with no message shows none
    EXPECT_EQ(sections[0]->text(), QStringLiteral("Other credits"));
    // The longest message shows whole: the frame opened wide enough for it.
    w->MenuAction(-6)->showStatusText(w);
    EXPECT_EQ(sections[0]->text(), ToQ(help.message));
    EXPECT_GE(sections[0]->contentsRect().width(),
              sections[0]->fontMetrics().horizontalAdvance(sections[0]->text()));
    EXPECT_EQ(w->width(), opened);
    w->MenuAction(-2)->showStatusText(w);

    // Printer set-up opens without waiting for its answer.
    display->StandardActionOf(w->Id(), disp::StandardAction::PrintSetup);
    QDialog* setup = Visible<QDialog>();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->windowModality(), Qt::WindowModal);
    setup->reject();
    Pump();

    // At program end, windows of other threads are asked to close, the caller's are not.
    display->CloseWindowsOfOtherThreads(0);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::CloseWindow).empty());
    display->CloseWindowsOfOtherThreads(1);
    EXPECT_EQ(Only(Drain(queue, w->Id()), EventKind::CloseWindow).size(), 1u);

    // Closing by the title bar asks the procedure; the window stays until it is destroyed.
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Only(Drain(queue, w->Id()), EventKind::CloseWindow).size(), 1u);
}

TEST_F(QtDisplayTest, TheTimerTicksAtItsPeriodAndClipboardActionsWorkOnTheFocusedField) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    display->SetProperty(w->Id(), disp::Property::TimerPeriod, 1);
    ASSERT_TRUE(WaitFor([&] { return !Only(Drain(queue, w->Id()), EventKind::Timer).empty(); }));
    display->SetProperty(w->Id(), disp::Property::TimerPeriod, 0);
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::TimerPeriod), 0);

    display->SetText(w->Id(), 6, "Ann");
    display->SetText(w->Id(), 8, "");
    auto* first = qobject_cast<QLineEdit*>(w->Widget(6));
    first->setFocus();
    first->selectAll();
    display->StandardActionOf(w->Id(), disp::StandardAction::Cut);
    EXPECT_EQ(first->text(), QString());
    w->Widget(8)->setFocus();
    display->StandardActionOf(w->Id(), disp::StandardAction::Paste);
    EXPECT_EQ(display->Text(w->Id(), 8), "Ann");
}

}  // namespace
