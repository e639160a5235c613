// A frame's menus and status bar, the timer, the clipboard actions and how a frame is closed.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include "platform/display/qt/qt_units.h"
#include "platform/display/qt/testing/qt_display_fixture.h"

namespace {

using disp::Control;
using disp::EventKind;
using qtdisp::QtWindow;
using qtdisp::ToQ;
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
    // It sets up and prints nothing: no button of it says Print.
    for (const QAbstractButton* button : setup->findChildren<QAbstractButton*>()) {
        EXPECT_NE(qtdisp::WithoutAccessKeys(button->text()), QStringLiteral("Print"));
    }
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

// A frame whose Edit menu holds the clipboard entries (-3, -4, -5), and a calculator beside it
// on a thread of its own, as the frame's Tests menu opens one.
class FrameEditTest : public QtDisplayTest {
protected:
    static constexpr int kEdit = -2, kCut = -3, kCopy = -4, kPaste = -5;
    static constexpr int kTime = 4, kOutput = 7;  // the calculator's time and an output field

    void SetUp() override {
        QtDisplayTest::SetUp();
        disp::WindowDescription d = disp::MakeWindow("", "Chronaut 2", 310, 190);
        d.frame = true;
        d.statusWidths = {-1};
        Control bar = MakeControl(ControlKind::MenuBar, "?MENUBAR1", "", 0, 0);
        Control edit = MakeControl(ControlKind::Menu, "?EDITMENU", "&Edit", 0, 0);
        for (auto [label, text, action] : {std::tuple{"?CUT", "Cu&t", disp::StandardAction::Cut},
                                           {"?COPY", "&Copy", disp::StandardAction::Copy},
                                           {"?PASTE", "&Paste", disp::StandardAction::Paste}}) {
            Control item = MakeControl(ControlKind::Item, label, text, 0, 0);
            item.action = action;
            edit.children.push_back(item);
        }
        bar.children.push_back(edit);
        d.menuBar.push_back(bar);
        frame = Show(d, frameQueue);

        const auto opened = OnThread([this] {
            const disp::WindowId id = display->Create(Calculator(), calcQueue);
            display->Open(id);
            calcId = id;
        });
        ASSERT_TRUE(WaitFor([&] { return opened->load(); }));
        calc = display->Window(calcId);
        ASSERT_TRUE(WaitFor([&] { return calc->isActiveWindow(); }));
    }

    QLineEdit* Field(int control) const { return qobject_cast<QLineEdit*>(calc->Widget(control)); }
    // Focuses and selects `control`'s text in the calculator, then goes to the frame's menu.
    void SelectThenGoToFrame(int control) {
        Field(control)->setFocus();
        Field(control)->selectAll();
        Activate(frame);
    }
    static void Activate(QtWindow* w) {
        w->activateWindow();
        ASSERT_TRUE(WaitFor([w] { return w->isActiveWindow(); }));
    }
    void Act(disp::StandardAction action) { display->StandardActionOf(frame->Id(), action); }
    // Which of Cut, Copy and Paste the Edit menu offers when it opens.
    std::vector<bool> Offered() {
        QMenu* menu = frame->MenuAction(kEdit)->menu();
        menu->popup(frame->mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(WaitFor([menu] { return menu->isVisible(); }));
        std::vector<bool> offered;
        for (int item : {kCut, kCopy, kPaste}) {
            offered.push_back(frame->MenuAction(item)->isEnabled());
        }
        menu->hide();
        return offered;
    }
    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

    disp::EventQueue frameQueue, calcQueue;
    QtWindow* frame = nullptr;
    QtWindow* calc = nullptr;
    std::atomic<disp::WindowId> calcId{0};
};

TEST_F(FrameEditTest, TheFramesEditMenuWorksOnTheFieldOfTheCalculatorUsedLast) {
    display->SetText(calcId, kTime, "12:00");
    SelectThenGoToFrame(kTime);
    EXPECT_EQ(Offered(), (std::vector<bool>{true, true, true}));
    Act(disp::StandardAction::Copy);
    EXPECT_EQ(Clipboard(), QStringLiteral("12:00"));
    Act(disp::StandardAction::Cut);
    EXPECT_EQ(Field(kTime)->text(), QString());
    EXPECT_EQ(Offered(), (std::vector<bool>{false, false, true}));  // nothing selected now
    QGuiApplication::clipboard()->setText(QStringLiteral("11:59"));
    Act(disp::StandardAction::Paste);
    EXPECT_EQ(Field(kTime)->text(), QStringLiteral("11:59"));

    // The calculator hears of it as of typing: when the field is left.
    Drain(calcQueue, calcId);
    Activate(calc);
    QTest::keyClick(Field(kTime), Qt::Key_Tab);
    ASSERT_TRUE(WaitFor([&] { return !Field(kTime)->hasFocus(); }));
    const auto accepted = Only(Drain(calcQueue, calcId), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].control, kTime);
    EXPECT_EQ(accepted[0].text, "11:59");

    // A paste keeps to the field's limit, as typing does.
    display->SetFieldRules(calcId, kTime, {5, ""});
    display->SetText(calcId, kTime, "");
    QGuiApplication::clipboard()->setText(QStringLiteral("12:00:00.00"));
    SelectThenGoToFrame(kTime);
    Act(disp::StandardAction::Paste);
    EXPECT_EQ(Field(kTime)->text(), QStringLiteral("12:00"));
}

TEST_F(FrameEditTest, AReadOnlyFieldIsCopiedFromAndNeverWrittenTo) {
    display->SetText(calcId, kOutput, "42");
    SelectThenGoToFrame(kOutput);
    EXPECT_EQ(Offered(), (std::vector<bool>{true, true, false}));
    Act(disp::StandardAction::Cut);
    EXPECT_EQ(Clipboard(), QStringLiteral("42"));
    QGuiApplication::clipboard()->setText(QStringLiteral("7"));
    Act(disp::StandardAction::Paste);
    EXPECT_EQ(Field(kOutput)->text(), QStringLiteral("42"));
}

TEST_F(FrameEditTest, WithNoCalculatorOpenTheEntriesAreGreyedAndDoNothing) {
    display->SetText(calcId, kTime, "12:00");
    Field(kTime)->setFocus();
    display->Destroy(calcId);
    Activate(frame);
    EXPECT_EQ(Offered(), (std::vector<bool>{false, false, false}));
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    for (auto action :
         {disp::StandardAction::Cut, disp::StandardAction::Copy, disp::StandardAction::Paste}) {
        Act(action);
    }
    EXPECT_EQ(Clipboard(), QStringLiteral("kept"));
}

TEST_F(FrameEditTest, TheEntriesShowTheStandardShortcutsWhichWorkOnceFromEitherWindow) {
    const std::pair<int, QKeySequence::StandardKey> items[] = {
        {kCut, QKeySequence::Cut}, {kCopy, QKeySequence::Copy}, {kPaste, QKeySequence::Paste}};
    for (const auto& [item, key] : items) {
        EXPECT_EQ(frame->MenuAction(item)->shortcuts(), QKeySequence::keyBindings(key));
    }
    EXPECT_EQ(frame->MenuAction(kCopy)->text(), QStringLiteral("&Copy"));

    // In the frame the shortcut chooses the entry, which its procedure carries out.
    display->SetText(calcId, kTime, "12:00");
    SelectThenGoToFrame(kTime);
    QTest::keySequence(frame, QKeySequence(QKeySequence::Copy));
    auto accepted = Only(Drain(frameQueue, frame->Id()), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].control, kCopy);

    // In the calculator the field's own Paste acts alone: once, and the frame hears nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("1"));
    Activate(calc);
    Field(kTime)->setFocus();
    Field(kTime)->setText(QString());
    QTest::keySequence(Field(kTime), QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(Field(kTime)->text(), QStringLiteral("1"));
    EXPECT_TRUE(Only(Drain(frameQueue, frame->Id()), EventKind::Accepted).empty());
}

}  // namespace
