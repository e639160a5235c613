/*
 * Checks the Qt display as a user and a program meet it: geometry, focus, colours, menus, boxes
 * and the events posted to the program. A test describes a window, opens it with an event queue,
 * acts on it through synthetic input or display calls, then drains the queue by window id and
 * compares kinds, control numbers and values. Controls are numbered from 1 in the order described,
 * a parent before its children; menu entries have negative numbers. A procedure that blocks on an
 * answer runs on a runtime thread, while the test pumps Qt's events on the GUI thread and gives
 * the answer.
 */
#include "platform/display/qt/qt_display.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <memory>

#include "platform/display/keys.h"
#include "platform/display/qt/qt_controls.h"
#include "platform/display/qt/qt_test_app.h"
#include "platform/display/qt/qt_window.h"
#include "platform/runtime/busy.h"
#include "platform/runtime/program.h"

namespace {

using disp::Control;
using disp::ControlKind;
using disp::Event;
using disp::EventKind;
using qtdisp::QtDisplay;
using qtdisp::QtWindow;
using qtdisp::ToQ;

// A writable array with static storage, so the pointer handed to the environment stays valid for
// the whole run.
char g_name[] = "qt_display_test";
// GoogleTest owns the environment from here on and deletes it at the end of the run, so this
// pointer must not be deleted. The cast is needed because AddGlobalTestEnvironment returns the
// base type.
auto* const g_environment = static_cast<qtdisp::testing::AppEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new qtdisp::testing::AppEnvironment(g_name)));

QApplication& App() {
    return *g_environment->app;
}

using qtdisp::testing::PumpUntil;

// One pass over what is pending. A state that takes several rounds to arrive, such as a window
// becoming active, has to be waited for with PumpUntil instead.
void Pump() {
    QCoreApplication::processEvents();
    // processEvents() leaves deleteLater() requests alone, so they are delivered here by name.
    // Without this, closed boxes and destroyed windows could linger among the top-level widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Starts `procedure` on a runtime thread; the flag turns true when it has returned.
std::shared_ptr<std::atomic<bool>> OnThread(std::function<void()> procedure) {
    // Shared between the caller and the thread's closure, so the flag lives until the later of the
    // two lets go of it. The procedure's own captures get no such care: a test that captures its
    // locals by reference has to wait for the flag before it leaves them.
    auto done = std::make_shared<std::atomic<bool>>(false);
    rt::StartThread(
        [procedure = std::move(procedure), done] {
            // The flag is set after the procedure, and both sides use sequentially consistent
            // atomics, so whatever the procedure wrote can be read once the flag is seen true.
            procedure();
            *done = true;
        },
        256 * 1024);
    return done;
}

using disp::MakeControl;

// Takes the control by value and hands back the marked copy, so it can be wrapped round
// MakeControl in one expression.
Control Output(Control c) {
    c.output = true;
    return c;
}

// Two input fields, a button and a group of output fields, as the calculators have them.
disp::WindowDescription Calculator() {
    // The numbers the tests use follow from this order: 1 and 3 are the prompts, 2 the spin box, 4
    // the entry, 5 the button, 6 the group, and 7 to 10 its children, with the output fields at 7
    // and 9. Moving a line here renumbers the controls in every test that opens this window.
    disp::WindowDescription d;
    d.caption = "Calc";
    d.width = 229;
    d.height = 120;
    d.alertKeys = {disp::kCtrlR};
    d.controls.push_back(MakeControl(ControlKind::Prompt, "?A:PROMPT", "Test &Date:", 11, 11));
    // The width is left to the picture while the height stays fixed at 10 units.
    d.controls.push_back(MakeControl(ControlKind::SpinBox, "?A", "d17", 48, 11, disp::kAuto, 10));
    d.controls.push_back(MakeControl(ControlKind::Prompt, "?B:PROMPT", "Test Time:", 119, 11));
    d.controls.push_back(MakeControl(ControlKind::Entry, "?B", "t7", 158, 11, disp::kAuto, 10));
    d.controls.push_back(MakeControl(ControlKind::Button, "?CLOSE", "&Close", 98, 100));
    Control group = MakeControl(ControlKind::Group, "?GROUP1", "  Make RBN    ", 16, 30, 193, 60);
    // Children carry window positions, not positions relative to the group at (16, 30). This field
    // and ?D share left edge 126 and width 60 and so form one column; 60 units are too few for
    // this picture, which makes the column, the group and the window grow.
    group.children.push_back(
        Output(MakeControl(ControlKind::Entry, "?C", "n-27.0", 126, 74, 60, 10)));
    group.children.push_back(
        MakeControl(ControlKind::Prompt, "?C:PROMPT", "Real Big Number:", 39, 74));
    group.children.push_back(
        Output(MakeControl(ControlKind::Entry, "?D", "n-14", 126, 58, 60, 10)));
    group.children.push_back(
        MakeControl(ControlKind::Prompt, "?D:PROMPT", "Day Component:", 60, 58));
    // push_back copies the group, so its children have to be complete by now.
    d.controls.push_back(group);
    return d;
}

// The people form's shape: a sheet with one tab holding prompts, a string and entries.
disp::WindowDescription Form() {
    // Numbers in this window: 1 the sheet, 2 its tab, 3 and 4 the Id prompt and string, 5 and 6
    // first name, 7 and 8 last name, 9 and 10 gender, 11 OK and 12 Cancel. The even numbers from 6
    // to 10 are the entries.
    disp::WindowDescription d;
    d.caption = "Form people";
    d.helpContext = "Updatepeople";
    d.width = 193;
    d.height = 98;
    d.font = {"MS Sans Serif", 8, 400};
    d.centred = true;
    Control sheet = MakeControl(ControlKind::Sheet, "?CURRENTTAB", "", 4, 4, 185, 72);
    Control tab = MakeControl(ControlKind::Tab, "?TAB:1", "&1) General", 0, 0);
    tab.children.push_back(MakeControl(ControlKind::Prompt, "?PEO:ID:PROMPT", "&Id:", 8, 20));
    // A string control displays a value but cannot be edited or focused, unlike the three entries
    // below it. That is why the Id prompt has no field of its own to move the focus to.
    Control id = MakeControl(ControlKind::String, "?PEO:ID", "S10", 61, 20, 44, 10);
    id.align = disp::Align::Right;
    id.indent = 1;
    tab.children.push_back(id);
    tab.children.push_back(MakeControl(ControlKind::Prompt, "?F:PROMPT", "&First Name:", 8, 34));
    tab.children.push_back(MakeControl(ControlKind::Entry, "?F", "S30", 61, 34, 124, 10));
    tab.children.push_back(MakeControl(ControlKind::Prompt, "?L:PROMPT", "&Last Name:", 8, 48));
    tab.children.push_back(MakeControl(ControlKind::Entry, "?L", "S30", 61, 48, 124, 10));
    tab.children.push_back(MakeControl(ControlKind::Prompt, "?G:PROMPT", "&Gender:", 8, 62));
    tab.children.push_back(MakeControl(ControlKind::Entry, "?G", "S1", 61, 62, 40, 10));
    sheet.children.push_back(tab);
    d.controls.push_back(sheet);
    Control ok = MakeControl(ControlKind::Button, "?OK", "&OK", 34, 80, 49, 14);
    // With a default button in the window, Enter in an entry yields two acceptances, the field's
    // and this button's. The calculator has none, so there Enter yields the field's alone.
    ok.defaultButton = true;
    ok.icon = "ok";
    ok.flat = true;
    ok.tip = "Accept data and close the window";
    d.controls.push_back(ok);
    Control cancel = MakeControl(ControlKind::Button, "?CANCEL", "&Cancel", 87, 80, 49, 14);
    cancel.icon = "cancel";
    d.controls.push_back(cancel);
    return d;
}

// Takes the events of one window and leaves those of other windows in a shared queue. Taking is
// final: a test also calls this just to throw away what its set-up caused, and events of a kind it
// does not look at are gone as well.
std::vector<Event> Drain(disp::EventQueue& queue, disp::WindowId id) {
    std::vector<Event> out;
    while (auto e = queue.TryTake(id)) {
        out.push_back(*e);
    }
    return out;
}

// Copies the matches in their order, so the result outlives a temporary passed in, as in
// Only(Drain(...), kind).
std::vector<Event> Only(const std::vector<Event>& events, EventKind kind) {
    std::vector<Event> out;
    for (const Event& e : events) {
        if (e.kind == kind) {
            out.push_back(e);
        }
    }
    return out;
}

// Finds a box whoever opened it, since a dialog counts as a top-level widget even when it has a
// parent. Hidden ones are passed over because an answered box can stay listed until its deletion
// is delivered. Returns null when none is showing.
QMessageBox* VisibleBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// Gives each test a display of its own and routes the runtime's boxes and busy cursor to it.
class QtDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        display = std::make_unique<QtDisplay>();
        route.emplace(*display);
    }
    void TearDown() override {
        // Threads end first because their procedures use the display. The route goes next, as it
        // was built on the display, and the display last; the final pump delivers the deletions
        // this leaves behind.
        rt::EndOtherThreads({});  // every procedure of the test has returned
        route.reset();
        display.reset();
        Pump();
    }
    // Creates and opens a window on the GUI thread, waiting until it is active.
    QtWindow* Show(const disp::WindowDescription& d, disp::EventQueue& queue) {
        // Create only builds the window; it becomes visible with Open. The pointer returned
        // belongs to the display and is good until Destroy is called for this id.
        const disp::WindowId id = display->Create(d, queue);
        display->Open(id);
        QtWindow* w = display->Window(id);
        // Key clicks and focus checks depend on an active window, and activation arrives as an
        // event some time after Open. EXPECT is used because a fatal ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(PumpUntil([w] { return w->isActiveWindow(); }));
        return w;
    }

    // Declared before the route, so that even without TearDown the route would be destroyed first.
    std::unique_ptr<QtDisplay> display;
    // The boxes and the busy cursor of the procedures the tests run show on it.
    std::optional<disp::DisplayRoute> route;
};

// Dialog units to pixels, to the nearest pixel with halves away from zero. A quarter of the base
// width is one horizontal unit: 126 units at a base of 7 give 126 * 7 / 4 = 220.5, so 221.
// Vertical units are an eighth of the base height.
int Round(int du, int base, int per) {
    return static_cast<int>(std::lround(du * static_cast<double>(base) / per));
}

// Works out the expected rectangles from the font's own metrics and compares them with the
// widgets. The windows are created but not opened, so the layout has to be complete when Create
// returns.
TEST_F(QtDisplayTest, ControlsStandAtDialogUnitsOfTheResolvedFont) {
    struct Case {
        const char* face;
        int points;
    };
    // The 9 also tells the cases apart below: the face with that size falls back to the system's
    // sans-serif, the other two to the face of like widths.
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
        // The average letter width, rounded. Dividing the 52 letters' advance by 26 gives twice
        // the average, and adding 1 before halving rounds it: an advance of 350 gives 13, then 14
        // / 2 = 7, where the exact average is 6.73.
        const int baseX = (fm.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                               26 +
                           1) /
                          2;
        const int baseY = fm.height();
        // Position and size are rounded separately, so a right edge can differ by a pixel from
        // rounding the sum of the two.
        auto rect = [&](int x, int y, int width, int height) {
            return QRect(Round(x, baseX, 4), Round(y, baseY, 8), Round(width, baseX, 4),
                         Round(height, baseY, 8));
        };
        // An output field too narrow for its picture's widest text widens at its right edge,
        // with the fields of its column, its group and the window.
        const QRect wide = w->Widget(7)->geometry();
        // The two output fields must keep one common left and right edge even though their
        // pictures differ in width: the wider need sets the column.
        EXPECT_EQ(w->Widget(9)->geometry().left(), wide.left());
        EXPECT_EQ(w->Widget(9)->geometry().right(), wide.right());
        EXPECT_EQ(wide.topLeft(), rect(126, 74, 60, 10).topLeft());
        EXPECT_EQ(wide.height(), rect(126, 74, 60, 10).height());
        EXPECT_GT(wide.width(), rect(126, 74, 60, 10).width());
        const QRect group = w->Widget(6)->geometry();
        EXPECT_EQ(group.topLeft(), rect(16, 30, 193, 60).topLeft());
        // The margin between column and group survives the widening. At a base of 7 the designed
        // right edges are 28 + 338 - 1 = 365 and 221 + 105 - 1 = 325, a margin of 40 pixels; the
        // separate roundings are why one pixel either way is allowed.
        EXPECT_NEAR(group.right() - wide.right(),
                    rect(16, 30, 193, 60).right() - rect(126, 74, 60, 10).right(), 1);
        // Growth is sideways only; the height stays as designed.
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
        // Each round removes its window and lets the deletion happen before the next font is
        // tried.
        display->Destroy(w->Id());
        Pump();
    }
}

// Tab has to visit the spin box, the entry and the button and come back, stepping over the group's
// fields at 7 and 9. The output fields are then compared with an input field for their looks.
TEST_F(QtDisplayTest, TabPassesOverOutputFieldsWhichAllLookAlike) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetFocus(w->Id(), 2);
    ASSERT_TRUE(PumpUntil([w] { return w->Get(disp::Property::Focus) == 2; }));
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        // The focused widget is looked up anew each time, since the previous Tab moved the focus
        // and a key sent to the old widget would start from the wrong place.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(w->Get(disp::Property::Focus));
    }
    EXPECT_EQ(order, (std::vector<int>{4, 5, 2}));

    QWidget* input = w->Widget(4);
    QWidget* out1 = w->Widget(7);
    QWidget* out2 = w->Widget(9);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(out1)->isReadOnly());
    EXPECT_EQ(out1->focusPolicy(), Qt::NoFocus);
    // Both output fields share one background, though their pictures differ, and an input field
    // has another, so a user can tell them apart at sight.
    EXPECT_EQ(out1->palette().color(QPalette::Base), out2->palette().color(QPalette::Base));
    EXPECT_NE(out1->palette().color(QPalette::Base), input->palette().color(QPalette::Base));

    // Each focus move was reported as the control's selection (the first field had it already).
    std::vector<int> selected;
    for (const Event& e : Only(Drain(queue, w->Id()), EventKind::Selected)) {
        selected.push_back(e.control);
    }
    EXPECT_EQ(selected, (std::vector<int>{4, 5, 2}));
}

// A field's accessible name is its prompt without the access-key mark and the colon: "&First
// Name:" names control 6 "First Name". The prompt's buddy is the widget its access key leads to.
TEST_F(QtDisplayTest, PromptsNameTheirFieldsAndTheirAccessKeysMoveTheFocus) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    const std::pair<int, const char*> names[] = {
        {4, "Id"}, {6, "First Name"}, {8, "Last Name"}, {10, "Gender"}};
    for (const auto& [control, name] : names) {
        EXPECT_EQ(w->Widget(control)->accessibleName(), QString::fromLatin1(name)) << control;
    }
    EXPECT_EQ(w->Widget(11)->accessibleName(), QStringLiteral("OK"));
    // A centred window stands in the middle of the screen.
    const QPoint middle = w->screen()->availableGeometry().center();
    // QRect::center() works in whole pixels and rounds odd sizes, so the two centres are allowed
    // to differ a little.
    EXPECT_LE((w->geometry().center() - middle).manhattanLength(), 4);
    // The Id prompt names a field that takes no focus; its key goes on to the next field.
    EXPECT_EQ(qobject_cast<QLabel*>(w->Widget(3))->buddy(), w->Widget(6));
    EXPECT_EQ(qobject_cast<QLabel*>(w->Widget(7))->buddy(), w->Widget(8));

    // F comes last so that the focus has to travel back from 10 to 6, and each key really moves
    // it. The keys go to the window, not to a field, as the shortcut must work wherever the focus
    // is.
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_L, 8}, {Qt::Key_G, 10}, {Qt::Key_F, 6}};
    for (const auto& [key, control] : keys) {
        QTest::keyClick(w->windowHandle(), key, Qt::AltModifier);
        EXPECT_EQ(w->Get(disp::Property::Focus), control);
    }
    // The string is right-justified one unit in and takes no focus.
    auto* id = qobject_cast<QLabel*>(w->Widget(4));
    EXPECT_TRUE(id->alignment() & Qt::AlignRight);
    EXPECT_EQ(id->focusPolicy(), Qt::NoFocus);
    auto* ok = qobject_cast<QPushButton*>(w->Widget(11));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(ok->isFlat());
    EXPECT_FALSE(ok->icon().isNull());
    EXPECT_FALSE(qobject_cast<QPushButton*>(w->Widget(12))->isDefault());
}

// The program hears of an entry when the user leaves it after an edit or presses Enter in it. A
// text set by the program does not count as an edit, while a refusal keeps the field due for
// another report.
TEST_F(QtDisplayTest, AnEntryLeftWithChangedTextIsAcceptedAndARefusedOneShowsIt) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    display->SetText(w->Id(), 6, "Ann");
    display->SetText(w->Id(), 8, "Lee");
    auto* first = qobject_cast<QLineEdit*>(w->Widget(6));
    first->setFocus();
    // Setting texts and moving the focus may have posted events; they go, so that the next drain
    // holds just what the Tab caused.
    Drain(queue, w->Id());

    // Unchanged: leaving says nothing.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::Accepted).empty());

    // setFocus() from code does not select the text and the cursor still stands at its end, so the
    // typed letter extends "Ann" to "Anne".
    first->setFocus();
    QTest::keyClicks(first, "e");
    QTest::keyClick(first, Qt::Key_Tab);
    auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].control, 6);
    EXPECT_EQ(accepted[0].text, "Anne");

    // Enter reports the field first, then presses the default button.
    auto* last = qobject_cast<QLineEdit*>(w->Widget(8));
    last->setFocus();
    // The Tab above brought the focus here, and a line edit entered by Tab selects its whole text.
    // End drops that selection; without it the "x" would replace "Lee" instead of giving "Leex".
    QTest::keyClick(last, Qt::Key_End);
    QTest::keyClicks(last, "x");
    QTest::keyClick(last, Qt::Key_Return);
    accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
    // The order is the rule here: the program must have the field's new value before it handles
    // the OK button, number 11.
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_EQ(accepted[0].control, 8);
    EXPECT_EQ(accepted[0].text, "Leex");
    EXPECT_EQ(accepted[1].control, 11);

    const QColor normal = last->palette().color(QPalette::Base);
    display->SetState(w->Id(), 8, disp::State::Refused, true);
    EXPECT_NE(last->palette().color(QPalette::Base), normal);
    // Refused, the same text left again is reported again.
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(Only(Drain(queue, w->Id()), EventKind::Accepted).size(), 1u);
    // A text put in by the program also ends the refused look, so the caller need not clear the
    // state itself.
    display->SetText(w->Id(), 8, "Lee");
    EXPECT_EQ(last->palette().color(QPalette::Base), normal);
}

// What counts is that an edit took place, not whether the text differs in the end. The window has
// no default button, so the acceptances all come from control 4.
TEST_F(QtDisplayTest, AnEditEndsAsAcceptedEvenBackToTheSameTextAndEnterAlwaysAccepts) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetText(w->Id(), 4, "12:00 PM");
    auto* time = qobject_cast<QLineEdit*>(w->Widget(4));
    time->setFocus();
    Drain(queue, w->Id());

    struct Case {
        const char* what;
        std::function<void()> act;
        int accepted;
    };
    // The cases run in order and build on each other: a Tab leaves the field, so the next case has
    // to focus it again, while Enter keeps the focus and the last two cases rely on that.
    const Case cases[] = {
        {"Tab through untouched", [&] { QTest::keyClick(time, Qt::Key_Tab); }, 0},
        {"retyped unchanged, then Tab",
         [&] {
             time->setFocus();
             time->selectAll();
             QTest::keyClicks(time, "12:00 PM");
             QTest::keyClick(time, Qt::Key_Tab);
         },
         1},
        {"a character deleted and typed again, then Tab",
         [&] {
             time->setFocus();
             QTest::keyClick(time, Qt::Key_End);
             QTest::keyClick(time, Qt::Key_Backspace);
             QTest::keyClicks(time, "M");
             QTest::keyClick(time, Qt::Key_Tab);
         },
         1},
        {"Enter untouched",
         [&] {
             time->setFocus();
             QTest::keyClick(time, Qt::Key_Return);
         },
         1},
        {"Enter twice", [&] { QTest::keyClicks(time, "\r\r"); }, 2},
        {"Enter, then Tab without an edit",
         [&] {
             QTest::keyClick(time, Qt::Key_Return);
             QTest::keyClick(time, Qt::Key_Tab);
         },
         1},
    };
    // Acts, then drains, so a count belongs to one case. The last case expects 1 because Enter has
    // already reported the field and the Tab after it finds nothing new to report.
    for (const Case& c : cases) {
        c.act();
        const auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
        EXPECT_EQ(static_cast<int>(accepted.size()), c.accepted) << c.what;
        for (const Event& e : accepted) {
            EXPECT_EQ(e.control, 4) << c.what;
            EXPECT_EQ(e.text, "12:00 PM") << c.what;
        }
    }
}

// The limit counts bytes of UTF-8, not characters, and holds for typing and inserting alike. What
// goes over it is dropped in whole characters.
TEST_F(QtDisplayTest, ATextFieldTakesOnlyWholeCharactersWithinItsBytes) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    // One byte for the gender field and six for the first name; the empty second member means no
    // hint.
    display->SetFieldRules(w->Id(), 10, {1, {}});
    display->SetFieldRules(w->Id(), 6, {6, {}});
    auto* gender = qobject_cast<QLineEdit*>(w->Widget(10));
    auto* first = qobject_cast<QLineEdit*>(w->Widget(6));
    gender->setFocus();
    // Typed as a keyboard gives a character without a key of its own: two bytes.
    QKeyEvent accent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u00e9"));
    // A limit of one byte has no room for this character, so the field stays empty instead of
    // holding half of it. Of "MF", typed next, the M fills the byte and the F is refused.
    QCoreApplication::sendEvent(gender, &accent);
    EXPECT_EQ(gender->text(), QString());
    QTest::keyClicks(gender, "MF");
    EXPECT_EQ(gender->text(), QStringLiteral("M"));

    // Pasted or typed in the middle, what does not fit is cut from what was just inserted.
    first->setFocus();
    first->insert(QStringLiteral("Zo\u00eb"));  // 4 bytes
    // Inserting after the Z would make 4 + 4 = 8 bytes against a limit of 6, so the second of the
    // two characters goes and 6 bytes are left. The end of the old text is not what gets cut.
    first->setCursorPosition(1);
    first->insert(QStringLiteral("\u00e9\u00e9"));  // one fits
    EXPECT_EQ(first->text(), QStringLiteral("Z\u00e9o\u00eb"));
    first->clear();
    first->insert(QStringLiteral("abc\U0001F600"));  // 3 + 4 bytes: the emoji is left out whole
    EXPECT_EQ(first->text(), QStringLiteral("abc"));
}

// Follows a refusal from the look of the field to the hint in the status bar and back. The status
// bar needs a frame window with sections; section numbers in the display's calls start at 1, the
// label list at 0.
TEST_F(QtDisplayTest, ARefusedFieldSaysWhatItExpectsAndEscapePutsBackTheLastValue) {
    disp::WindowDescription d = Calculator();
    d.frame = true;
    d.statusWidths = {-1, 60};
    disp::EventQueue queue;
    QtWindow* w = Show(d, queue);
    const std::string hint = "Expected: a time such as 2:30 PM";
    // With 0 in the first member the eight bytes of "12:00 PM" still fit.
    display->SetFieldRules(w->Id(), 4, {0, hint});
    display->SetText(w->Id(), 4, "12:00 PM");
    display->SetStatusText(w->Id(), 1, "Ready");
    auto* time = qobject_cast<QLineEdit*>(w->Widget(4));
    EXPECT_EQ(time->toolTip(), ToQ(hint));  // always, refused or not
    const auto sections = w->statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(sections.size(), 2);

    // The bad text is typed but the field is not left, so no acceptance has gone out when the
    // program's refusal is set by hand below.
    time->setFocus();
    time->selectAll();
    QTest::keyClicks(time, "25:99");
    display->SetState(w->Id(), 4, disp::State::Refused, true);
    EXPECT_EQ(sections[0]->text(), ToQ(hint));
    // Escape restores the value the program last set, takes back the refused state and gives the
    // first section its own text again, all at once.
    QTest::keyClick(time, Qt::Key_Escape);
    EXPECT_EQ(time->text(), QStringLiteral("12:00 PM"));
    EXPECT_FALSE(time->property("refused").toBool());
    EXPECT_EQ(sections[0]->text(), QStringLiteral("Ready"));
    // Put back, the field is as the program left it: leaving says nothing.
    Drain(queue, w->Id());
    QTest::keyClick(time, Qt::Key_Tab);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::Accepted).empty());
}

// The display does no arithmetic on a spin box: an arrow is reported as an event and the program
// decides on the new value. The text is still "1/2/2000" after Up and Down, as the later check
// shows.
TEST_F(QtDisplayTest, SpinArrowsAndAlertKeysAreReported) {
    disp::EventQueue queue;
    QtWindow* w = Show(Calculator(), queue);
    display->SetText(w->Id(), 2, "1/2/2000");
    display->SetFocus(w->Id(), 2);
    ASSERT_TRUE(PumpUntil([w] { return w->Get(disp::Property::Focus) == 2; }));
    Drain(queue, w->Id());
    QWidget* spin = w->Widget(2);
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::keyClick(spin, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(spin, Qt::Key_F2);  // not an alert key yet
    // The set can change while the window is open: F2 said nothing a line earlier and is reported
    // as 113 from here on. Ctrl+R comes from the window's description.
    display->SetAlertKeys(w->Id(), {113});
    QTest::keyClick(spin, Qt::Key_F2);
    // Kind, control and value of each event in order, so an extra, missing or misplaced event
    // fails the comparison as well.
    std::vector<std::tuple<EventKind, int, int>> got;
    for (const Event& e : Drain(queue, w->Id())) {
        got.emplace_back(e.kind, e.control, e.value);
    }
    const std::vector<std::tuple<EventKind, int, int>> want = {
        {EventKind::SpinUp, 2, 0},
        {EventKind::SpinDown, 2, 0},
        {EventKind::AlertKey, 2, disp::kCtrlR},
        {EventKind::AlertKey, 2, 113},
    };
    EXPECT_EQ(got, want);

    // Typed text in a spin box is reported on leaving and stays shown.
    QTest::keyClick(spin, Qt::Key_End);
    // The display does not judge the text: "1/2/2000" with a 9 added is no sensible date and is
    // passed on as typed.
    QTest::keyClicks(spin, "9");
    QTest::keyClick(spin, Qt::Key_Tab);
    const auto accepted = Only(Drain(queue, w->Id()), EventKind::Accepted);
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].text, "1/2/20009");
    EXPECT_EQ(display->Text(w->Id(), 2), "1/2/20009");
}

disp::WindowDescription Browse() {
    // Numbers: 1 the list, 2 the button, 3 the sheet, 4 and 5 its tabs. The list is described
    // before the sheet although it lies inside the sheet's area, so the window has to stack the
    // sheet below it.
    disp::WindowDescription d;
    d.caption = "Browse";
    d.width = 277;
    d.height = 198;
    d.font = {"MS Sans Serif", 8, 400};
    Control list = MakeControl(ControlKind::List, "?BROWSE:1", "", 8, 30, 261, 124);
    // Each column starts with its width in dialog units, and its heading stands between tildes: 44
    // units headed "Id", then 80 headed "First Name".
    list.listFormat = "44L(2)|M~Id~L(2)@S10@80L(2)|M~First Name~L(2)@S30@";
    list.message = "Browsing the people file";
    d.controls.push_back(list);
    d.controls.push_back(MakeControl(ControlKind::Button, "?CLOSE", "&Close", 171, 180, 49, 14));
    Control sheet = MakeControl(ControlKind::Sheet, "?CURRENTTAB", "", 4, 4, 269, 172);
    sheet.children.push_back(MakeControl(ControlKind::Tab, "?TAB:2", "&1) KeyId", 0, 0));
    sheet.children.push_back(MakeControl(ControlKind::Tab, "?TAB:3", "&2) KeyLastName", 0, 0));
    d.controls.push_back(sheet);
    return d;
}

// The list holds one page of rows given by the program. A move inside the page is done by the list
// and reported as a new selection; a move beyond it is reported as a scroll, and the program has
// to supply the next rows.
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

    // Asked while the list is still empty, since a program needs the page size before it can fetch
    // rows. The answer is checked below against a real row: with rows of 18 pixels in a view of
    // 170 it would have to be 9, for 162 pixels.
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
    // Up from the first row and Down from the last leave the page and become scrolls, while Down
    // from the first selects row 1. Page, Home and End keys are reported even from the middle row.
    // The context-menu key gives -1, where a right click further down gives the row.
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
        // Refilling the list each time resets the selection. It must post nothing itself, or the
        // count of exactly one event below would fail.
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
    for (const char* typed : {"\xC3\xA9", "\xF0\x9D\x92\x9C", "\xC3\xB1" "e"}) {
        SCOPED_TRACE(typed);
        // The same text is sent twice, as a key press and as an input method's commit. Each must
        // give one Locate event with the text in one piece, hence two events.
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
    // The bar only asks: a line step and a page step are reported, and the value is 40 afterwards
    // because the program has not moved the thumb. If the bar moved by itself, it could disagree
    // with the rows shown.
    list->Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    list->Bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    auto events = Drain(queue, w->Id());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, EventKind::ScrollDown);
    EXPECT_EQ(events[1].kind, EventKind::PageUp);
    EXPECT_EQ(list->Bar()->value(), 40);
    // A drag reports where the thumb was let go; a wheel turn reports line steps.
    list->Bar()->setSliderDown(true);
    // The move to 70 happens while the slider is held down and posts nothing; the one ScrollDrag
    // comes on release. A wheel notch is 120 units, so a turn of -240 is two steps down, which
    // makes three events in all.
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
    // The list starts at row 0 again, so that a double-click on row 1 does change the selection.
    // Clicks go to the window's handle at a mapped point and so take the path of real mouse input.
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
    // Exactly one new selection: the row changes from 1 to 2 once, before the popup is asked for,
    // so the program's menu can act on the highlighted row.
    EXPECT_EQ(Only(events, EventKind::NewSelection).size(), 1u);
    EXPECT_EQ(Only(events, EventKind::NewSelection).front().value, 2);

    // Choosing a tab is reported; setting it is not.
    display->SetSheetTab(w->Id(), 3, 1);
    EXPECT_EQ(display->SheetTab(w->Id(), 3), 1);
    EXPECT_TRUE(Only(Drain(queue, w->Id()), EventKind::TabChanged).empty());
    // Changing the page on the widget itself stands for the user's click and is reported with the
    // tab's index from 0. The display's own setter above went to the same widget but stayed
    // silent.
    qobject_cast<QTabWidget*>(w->Widget(3))->setCurrentIndex(0);
    events = Only(Drain(queue, w->Id()), EventKind::TabChanged);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 0);
}

// The first and the last dark pixel column of `image` between x0 and x1 (-1 when none): where
// text stands.
std::pair<int, int> InkSpan(const QImage& image, int x0, int x1, int y0, int y1) {
    // Scans columns from x0 up to but not including x1, within the rows y0 to y1 on the same
    // terms, both cut to the image. One pixel darker than 110 is enough to count a column. Dark
    // columns at 12 and 15 to 18 give {12, 18}. This presumes dark text on a light ground.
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
    // Three columns, one right-aligned and two left-aligned with different indents, so that a
    // header using one fixed margin for all of them would be caught.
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
    // Row 0 carries the selection, which leaves row 1, the one measured, in its ordinary colours;
    // InkSpan needs dark text there.
    Drain(queue, w->Id());
    const QImage header = rows->header()->grab().toImage();
    const QImage cells = rows->viewport()->grab().toImage();
    const QRect cell = rows->visualItemRect(rows->topLevelItem(1));
    ASSERT_FALSE(header.isNull());
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        // Two pixels are left out on either side so that lines between the sections are not taken
        // for text. A section at 50 that is 100 wide is scanned from 52 to 146.
        const int x0 = rows->header()->sectionViewportPosition(c) + 2;
        const int x1 = x0 + rows->header()->sectionSize(c) - 4;
        const auto inHeader = InkSpan(header, x0, x1, 2, header.height() - 2);
        const auto inCell = InkSpan(cells, x0, x1, cell.top() + 1, cell.bottom());
        ASSERT_GE(inHeader.first, 0);
        ASSERT_GE(inCell.first, 0);
        // The aligned edge is the one that has to match: the end of the text in the right-aligned
        // first column, its start in the other two.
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
    // The same title in two narrow columns, one aligned to each side, since it has to give way in
    // opposite directions.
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
        // Whether the title can fit depends on the installed font. Skipping ends the whole test,
        // not just this column.
        if (wide > size - 2) {
            GTEST_SKIP() << "the title cannot fit this font's column at all";
        }
        const auto ink = InkSpan(image, x0 + 1, x0 + size - 1, 2, image.height() - 2);
        ASSERT_GE(ink.first, 0);
        // The advance includes the blank space at the sides of the letters, so the ink is a little
        // narrower than the text's nominal width; three pixels cover that.
        EXPECT_GE(ink.second - ink.first + 1, wide - 3) << "the title is cut";
    }
}

// Menu entries are counted downwards in the order described: File is -2, Print Setup -3, the
// separator -4, Exit -5 and Contents -6. The separator uses up a number, so removing it would
// shift the ones after it.
TEST_F(QtDisplayTest, FrameMenusReportTheirNumbersAndShowTheirMessages) {
    disp::WindowDescription d;
    d.caption = "Chronaut 2";
    d.width = 310;
    d.height = 190;
    d.frame = true;
    // The -1 marks the section that takes the width left over; the others have fixed widths in
    // dialog units.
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
    // Kept to show later that displaying the longest message does not resize the window.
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
    // The message is put into the section's label and not into QStatusBar's temporary message,
    // which would hide the ordinary sections, the clock among them, while it shows.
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
    QDialog* setup = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
            setup = dialog;
        }
    }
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

// The busy cursor of a waiting thread, over every window, while any on/off pair is open.
TEST_F(QtDisplayTest, BusyCallsFromThreadsSetTheOverrideCursorWhileAnyIsOpen) {
    // The count is kept over all threads: this makes it 1, the GUI thread's call 2, the call from
    // a third thread 1 again and the last one 0. An off need not come from the thread that said
    // on.
    const auto on = OnThread([] { rt::ShowBusy(true); });
    ASSERT_TRUE(PumpUntil([] { return QGuiApplication::overrideCursor() != nullptr; }));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    rt::ShowBusy(true);  // a second waiter, here on the GUI thread
    auto off = OnThread([] { rt::ShowBusy(false); });
    ASSERT_TRUE(PumpUntil([&] { return off->load(); }));
    // The thread's off may still be on its way to the GUI thread when its flag turns true, so
    // pending events are handled before the cursor is looked at.
    Pump();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "one waiter is left";
    rt::ShowBusy(false);
    // No pumping here: a call made on the GUI thread itself takes effect before it returns.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The procedure blocks in ShowMessage on its own thread, while the GUI thread stays free to draw
// the box and take the click. The test plays the user from outside.
TEST_F(QtDisplayTest, AMessageBoxIsAnsweredWhileItsThreadWaits) {
    disp::EventQueue queue;
    // Written on the procedure's thread and read by the test, hence atomic. The -1 is none of the
    // button values, so it shows that no answer has come yet.
    std::atomic<disp::WindowId> id = 0;
    std::atomic<int> answer = -1;
    auto done = OnThread([&] {
        id = display->Create(Form(), queue);
        display->Open(id);
        rt::MessageRequest request;
        request.text = "Delete this person?";
        request.caption = "Delete";
        request.icon = rt::Icon::Question;
        request.buttons = rt::ButtonYes | rt::ButtonNo;
        request.defaultButton = rt::ButtonNo;
        answer = rt::ShowMessage(request);
    });
    // Once the box shows, the id has been set too, because the procedure stored it before asking
    // for the box.
    ASSERT_TRUE(PumpUntil([] { return VisibleBox() != nullptr; }));
    QMessageBox* box = VisibleBox();
    QtWindow* w = display->Window(id);
    EXPECT_EQ(box->text(), QStringLiteral("Delete this person?"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Delete"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->parentWidget(), w);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
    EXPECT_FALSE(*done);

    ASSERT_TRUE(PumpUntil([box] { return box->isActiveWindow(); }));
    // Clicks Yes although No is the default, so the answer cannot have come from the default
    // button.
    box->button(QMessageBox::Yes)->click();
    ASSERT_TRUE(PumpUntil([&] { return done->load(); }));
    EXPECT_EQ(answer, rt::ButtonYes);

    // The activation handed back by the box is no new gain of focus.
    ASSERT_TRUE(PumpUntil([w] { return w->isActiveWindow(); }));
    Pump();
    // The one gain is from opening the window. A program that refreshes on GainFocus would
    // otherwise do so after each box it shows.
    EXPECT_EQ(Only(Drain(queue, id), EventKind::GainFocus).size(), 1u);

    // Coming back from another window is a gain of focus again.
    disp::EventQueue other;
    QtWindow* second = Show(Calculator(), other);
    w->activateWindow();
    ASSERT_TRUE(PumpUntil([w] { return w->isActiveWindow(); }));
    EXPECT_EQ(Only(Drain(queue, id), EventKind::GainFocus).size(), 1u);

    // Help is a box of its own that waits for nobody.
    display->StandardActionOf(id, disp::StandardAction::Help);
    // The box is there as soon as the call returns, without pumping. Its text is built from the
    // description's help context.
    ASSERT_NE(VisibleBox(), nullptr);
    EXPECT_EQ(VisibleBox()->text(), QStringLiteral("No help is installed for \"Updatepeople\"."));
    VisibleBox()->button(QMessageBox::Ok)->click();
    Pump();
    EXPECT_TRUE(Only(Drain(queue, id), EventKind::GainFocus).empty());
    display->Destroy(second->Id());
    display->Destroy(id);
}

// Both windows are opened by the same thread, so the later one stands over the earlier. They share
// a queue, and draining by id keeps their events apart.
TEST_F(QtDisplayTest, ClosingALaterWindowHandsTheActivationBackToTheEarlierOne) {
    disp::EventQueue queue;
    QtWindow* browse = Show(Browse(), queue);
    const disp::WindowId form = display->Create(Form(), queue);
    display->Open(form);
    ASSERT_TRUE(PumpUntil([&] { return display->Window(form)->isActiveWindow(); }));
    Drain(queue, browse->Id());
    // Activating the earlier window while the later one stands over it gains neither of them.
    EXPECT_EQ(Only(Drain(queue, form), EventKind::GainFocus).size(), 1u);
    browse->activateWindow();
    Pump();
    // (The window system hands it back to the later window.)
    display->Window(form)->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return display->Window(form)->isActiveWindow(); }));
    Pump();
    EXPECT_TRUE(Only(Drain(queue, browse->Id()), EventKind::GainFocus).empty());
    EXPECT_TRUE(Only(Drain(queue, form), EventKind::GainFocus).empty());
    display->Destroy(form);
    // With the later window gone the earlier one is activated for good, and this time it does
    // count as a gain of focus.
    ASSERT_TRUE(PumpUntil([browse] { return browse->isActiveWindow(); }));
    EXPECT_EQ(Only(Drain(queue, browse->Id()), EventKind::GainFocus).size(), 1u);
}

TEST_F(QtDisplayTest, TheTimerTicksAtItsPeriodAndClipboardActionsWorkOnTheFocusedField) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    display->SetProperty(w->Id(), disp::Property::TimerPeriod, 1);
    // The condition drains the queue each time it is tried, so ticks and anything else that
    // arrives meanwhile are used up by the waiting.
    ASSERT_TRUE(PumpUntil([&] { return !Only(Drain(queue, w->Id()), EventKind::Timer).empty(); }));
    // A period of 0 switches the timer off, and reading it back gives 0.
    display->SetProperty(w->Id(), disp::Property::TimerPeriod, 0);
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::TimerPeriod), 0);

    display->SetText(w->Id(), 6, "Ann");
    // Emptied first, so that what the paste leaves in the field is the clipboard's text alone.
    display->SetText(w->Id(), 8, "");
    auto* first = qobject_cast<QLineEdit*>(w->Widget(6));
    first->setFocus();
    first->selectAll();
    // The action is given a window and no control; it works on whichever field has the focus. That
    // is why the focus is moved to 8 before Paste.
    display->StandardActionOf(w->Id(), disp::StandardAction::Cut);
    EXPECT_EQ(first->text(), QString());
    w->Widget(8)->setFocus();
    display->StandardActionOf(w->Id(), disp::StandardAction::Paste);
    EXPECT_EQ(display->Text(w->Id(), 8), "Ann");
}

// Waiting in a box must hold up just the thread that asked. Thread B's window is worked and
// finished while thread A's box is still unanswered.
TEST_F(QtDisplayTest, ASecondThreadsWindowStaysUsableWhileTheFirstWaitsInABox) {
    disp::EventQueue queueA, queueB;
    std::atomic<disp::WindowId> idA = 0, idB = 0;
    std::atomic<int> pressed = 0;
    auto doneA = OnThread([&] {
        idA = display->Create(Form(), queueA);
        display->Open(idA);
        rt::MessageRequest request;
        request.text = "Event:GainFocus";
        rt::ShowMessage(request);
    });
    ASSERT_TRUE(PumpUntil([] { return VisibleBox() != nullptr; }));
    auto doneB = OnThread([&] {
        disp::WindowDescription d = Form();
        d.centred = false;
        idB = display->Create(d, queueB);
        display->Open(idB);
        // The procedure's event loop in small: Take blocks until there is an event for this
        // window, others are passed over, and the first acceptance ends it.
        for (;;) {
            Event e = queueB.Take(idB);
            if (e.kind == EventKind::Accepted) {
                pressed = e.control;
                return;
            }
        }
    });
    // The tests run from left to right, so the early tries, before thread B has stored an id or
    // its window is registered, stop short of using a null window.
    ASSERT_TRUE(PumpUntil(
        [&] { return idB != 0 && display->Window(idB) && display->Window(idB)->isVisible(); }));
    QtWindow* a = display->Window(idA);
    QtWindow* b = display->Window(idB);
    // The box belongs to thread A only: it is not application-modal.
    EXPECT_NE(VisibleBox()->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(VisibleBox()->parentWidget(), a);
    EXPECT_EQ(b->parentWidget(), nullptr);

    // Clicks the middle of a control through the window's handle, not by sending the event to the
    // button. A window blocked by a modal box drops input on that path, which is what the second
    // use depends on.
    auto click = [](QtWindow* w, int control) {
        QWidget* button = w->Widget(control);
        const QPoint at = button->mapTo(w, button->rect().center());
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    };
    b->activateWindow();
    ASSERT_TRUE(PumpUntil([b] { return b->isActiveWindow(); }));
    click(b, 12);
    ASSERT_TRUE(PumpUntil([&] { return doneB->load(); }));
    EXPECT_EQ(pressed, 12);

    // Thread A's window takes no input while its box is open.
    click(a, 12);
    Pump();
    EXPECT_TRUE(Only(Drain(queueA, idA), EventKind::Accepted).empty());
    EXPECT_FALSE(*doneA);
    VisibleBox()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(PumpUntil([&] { return doneA->load(); }));
    // The procedures returned without closing their windows, so the test does it for them.
    display->Destroy(idA);
    display->Destroy(idB);
}

// Windows opened by one thread form a stack: the later is a window-modal dialog over the earlier.
// Popup blocks its caller and returns the chosen entry's index from 0, or -1 when the menu goes
// away without a choice.
TEST_F(QtDisplayTest, ALaterWindowOfAThreadHoldsItsEarlierOnesAndAPopupAnswersIt) {
    disp::EventQueue queue;
    std::atomic<disp::WindowId> first = 0, second = 0;
    // Starts at -2 because -1 is a real answer; the test can then tell "dismissed" from "not
    // answered yet".
    std::atomic<int> chosen = -2;
    std::atomic<bool> release = false;
    auto done = OnThread([&] {
        disp::Display& d = *display;
        first = d.Create(Browse(), queue);
        d.Open(first);
        second = d.Create(Form(), queue);
        d.Open(second);
        chosen = d.Popup(second, {{"&Insert", "insert", true}, {"&Change", "change", false}});
        // Keeps both windows open for the test. The flag is looked at again only after an event
        // has been taken, so setting it does not wake the thread by itself.
        while (!release) {
            queue.Take(second);  // until the test is done looking
        }
        d.Destroy(second);
        d.Destroy(first);
    });
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) {
                menu = m;
            }
        }
        return menu != nullptr;
    }));
    QtWindow* later = display->Window(second);
    QtWindow* earlier = display->Window(first);
    EXPECT_EQ(later->parentWidget(), earlier);
    EXPECT_EQ(later->windowModality(), Qt::WindowModal);
    // A dialog of the window system, transient for the earlier window.
    EXPECT_EQ(later->windowType(), Qt::Dialog);
    EXPECT_EQ(later->windowHandle()->transientParent(), earlier->windowHandle());
    // The earlier window takes no input meanwhile.
    menu->hide();
    // Hiding the menu is the dismissal, and the blocked Popup call returns -1 for it.
    ASSERT_TRUE(PumpUntil([&] { return chosen == -1; }));
    QWidget* close = earlier->Widget(2);
    QTest::mouseClick(earlier->windowHandle(), Qt::LeftButton, {},
                      close->mapTo(earlier, close->rect().center()));
    Pump();
    EXPECT_TRUE(Only(Drain(queue, first), EventKind::Accepted).empty());
    chosen = -2;
    std::atomic<int> again = -2;
    auto popup = OnThread([&] {
        again = display->Popup(
            second, {{"&Insert", "insert", true}, {"&Change", "change", false}});
    });
    // Cleared because the pointer still holds the first menu, and the wait below would take that
    // for the second one and end at once.
    menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) {
                menu = m;
            }
        }
        return menu != nullptr;
    }));
    ASSERT_EQ(menu->actions().size(), 2);
    // The third member of an entry says whether it can be chosen; a disabled one is still shown,
    // so the menu keeps both entries and the indexes stay as given.
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    menu->actions()[0]->trigger();
    ASSERT_TRUE(PumpUntil([&] { return again != -2; }));
    EXPECT_EQ(again, 0);
    // The flag is set before the event is posted. The other way round, the thread could take the
    // event, find the flag still false and block again with nothing left to wake it.
    release = true;
    queue.Post({second, EventKind::Timer, 0, 0, {}});
    ASSERT_TRUE(PumpUntil([&] { return done->load(); }));
}

TEST_F(QtDisplayTest, PlacementPropertiesAreInDialogUnits) {
    disp::EventQueue queue;
    disp::WindowDescription d = Form();
    // A centred window would be placed by the screen, while this test is about positions the
    // program sets.
    d.centred = false;
    QtWindow* w = Show(d, queue);
    EXPECT_EQ(w->Get(disp::Property::Width), 193);
    EXPECT_EQ(w->Get(disp::Property::Height), 98);
    const QPoint before = w->pos();
    // The marker for "not set" leaves a coordinate as it is, so a program can pass on a stored
    // placement that was never filled in.
    display->SetProperty(w->Id(), disp::Property::X, disp::kNotSet);
    display->SetProperty(w->Id(), disp::Property::Y, disp::kNotSet);
    EXPECT_EQ(w->pos(), before);
    display->SetProperty(w->Id(), disp::Property::X, 40);
    display->SetProperty(w->Id(), disp::Property::Width, 250);
    EXPECT_EQ(w->geometry().x(), w->DialogUnits().X(40));
    // Reading converts pixels back to dialog units and has to give the number that was set, or a
    // placement saved and restored would drift.
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::Width), 250);
    display->SetProperty(w->Id(), disp::Property::Resizable, 0);
    // A window that cannot be resized has its smallest and largest size set equal.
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
    // The width after the output fields were widened, which is more pixels than the 229 units of
    // the design.
    const int fitted = w->width();
    display->SetProperty(w->Id(), disp::Property::Width, 229);
    EXPECT_EQ(w->width(), fitted);
    EXPECT_TRUE(w->centralWidget()->rect().contains(w->Widget(7)->geometry()));
    // The fitted width is a lower limit and nothing else: 20 units more than it are taken as
    // asked.
    const int wider = w->DialogUnits().ToDuX(fitted) + 20;
    display->SetProperty(w->Id(), disp::Property::Width, wider);
    EXPECT_EQ(display->GetProperty(w->Id(), disp::Property::Width), wider);
}

// A window the screen cannot hold (the offscreen screen is 800 by 600) opens in a smaller size
// of its face, whole on the screen, its fields still holding their widest values.
TEST_F(QtDisplayTest, AWindowTooLargeForTheScreenIsDrawnSmallerInProportion) {
    disp::WindowDescription d = Calculator();
    // Too large in both directions for the usual font. At a base width of 7 the window needs 560 *
    // 7 / 4 = 980 pixels; a base of 5 brings it to 700, within the 800 there are.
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
    // The controls have to shrink with the window, not just the layout around them.
    EXPECT_EQ(rbn->font().pointSize(), w->font().pointSize());
    // A sign, 20 digits and 6 commas make 27 characters, the widest text the picture n-27.0 has to
    // show. The smaller font must not undo the widening for it.
    EXPECT_GE(rbn->width(), rbn->fontMetrics().horizontalAdvance(
                                QStringLiteral("-99,999,999,999,999,999,999")));
    EXPECT_TRUE(w->centralWidget()->rect().contains(w->Widget(6)->geometry()));

    // One that fits keeps its face's size.
    QtWindow* fits = Show(Calculator(), queue);
    EXPECT_EQ(fits->font().pointSize(), designed);
}

// A box is a dialog transient for its window, with no minimise or maximise button; it is wide
// enough for its title; a path in its text breaks lines only after the path's separators.
TEST_F(QtDisplayTest, BoxesBelongToTheirWindowShowTheirTitleAndKeepPathPartsWhole) {
    disp::EventQueue queue;
    std::atomic<disp::WindowId> id = 0;
    // Has a space and hyphens inside its parts, where a line could ordinarily break.
    const std::string path = "/var/lib/some-club/member lists/people-2026.db";
    auto done = OnThread([&] {
        id = display->Create(Form(), queue);
        display->Open(id);
        rt::MessageRequest request;
        request.text = "Could not open\n" + path + "\nError: Disk full.";
        request.caption = "An Error Was Experienced While Opening The File";
        // Tells the box which stretch of the text is a path; the text itself carries no mark.
        request.paths = {path};
        rt::ShowMessage(request);
    });
    ASSERT_TRUE(PumpUntil([] { return VisibleBox() != nullptr; }));
    QMessageBox* box = VisibleBox();
    QtWindow* w = display->Window(id);
    // Shared by the message box and the help box at the end, which must both be tied to the window
    // in the same way.
    auto belongs = [w](QMessageBox* b) {
        EXPECT_EQ(b->windowType(), Qt::Dialog);
        EXPECT_EQ(b->windowHandle()->transientParent(), w->windowHandle());
        EXPECT_FALSE(b->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(b->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(b->windowFlags() & Qt::WindowCloseButtonHint);
    };
    belongs(box);
    // Title bars commonly draw their text in bold, so the bold width is the one the box has to
    // exceed.
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_GT(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()));

    // The text reads as given; lines may break inside the path only after a '/'.
    const QString text = box->text();
    QString shown = text;
    // Takes out the invisible characters, the word joiner that forbids a break and the zero-width
    // space that allows one. What is left must be the caller's text, letter for letter.
    shown.remove(QChar(0x2060)).remove(QChar(0x200B));
    EXPECT_EQ(shown, QString::fromStdString("Could not open\n" + path + "\nError: Disk full."));
    const qsizetype from = text.indexOf(QLatin1Char('/'));
    const qsizetype to = text.indexOf(QStringLiteral("\nError"));
    ASSERT_GT(from, 0);
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    int breaks = 0;
    // Walks through the places where Qt may break a line; -1 marks the end. Positions outside the
    // path, such as the one after the first line feed, are left out of the count.
    for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary()) {
        if (at > from && at < to) {
            ++breaks;
            EXPECT_TRUE(text[at - 1] == QChar(0x200B) && text[at - 2] == QLatin1Char('/'))
                << "a break before " << text.mid(at, 8).toStdString();
        }
    }
    EXPECT_EQ(breaks, 5);  // after each of its separators
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(PumpUntil([&] { return done->load(); }));

    display->StandardActionOf(id, disp::StandardAction::Help);
    ASSERT_NE(VisibleBox(), nullptr);
    belongs(VisibleBox());
    VisibleBox()->button(QMessageBox::Ok)->click();
    Pump();
    display->Destroy(id);
}

// In view mode the entries look read-only and still take the focus; the default button is
// drawn apart from the flat ones; assistive tools read a display-only value and the list's name.
TEST_F(QtDisplayTest, ReadOnlyLookDefaultButtonAndWhatAssistiveToolsRead) {
    disp::EventQueue queue;
    QtWindow* w = Show(Form(), queue);
    QWidget* first = w->Widget(6);
    const QColor editable = first->palette().color(QPalette::Base);
    // Makes sure the two colours differ to begin with; if they were the same, the comparison after
    // the change would prove nothing.
    ASSERT_NE(editable, first->palette().color(QPalette::Window));
    w->SetState(6, disp::State::ReadOnly, true);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(first)->isReadOnly());
    EXPECT_EQ(first->palette().color(QPalette::Base), first->palette().color(QPalette::Window));
    // This sets a read-only entry apart from an output field, which looks similar but refuses the
    // focus: here the user can still move through the fields and copy from them.
    EXPECT_NE(first->focusPolicy(), Qt::NoFocus);
    w->SetState(6, disp::State::ReadOnly, false);
    EXPECT_EQ(first->palette().color(QPalette::Base), editable);

    // The same flat button drawn as the default and as an ordinary one looks different.
    auto* ok = qobject_cast<QPushButton*>(w->Widget(11));
    ASSERT_TRUE(ok->isDefault() && ok->isFlat());
    // One button is drawn in both states, so position, text and icon are the same and any
    // difference between the images comes from the default mark.
    const QImage marked = ok->grab().toImage();
    ok->setDefault(false);
    const QImage plain = ok->grab().toImage();
    ok->setDefault(true);
    EXPECT_NE(marked, plain);

    w->SetText(4, "17");
    QAccessibleInterface* id = QAccessible::queryAccessibleInterface(w->Widget(4));
    ASSERT_NE(id, nullptr);
    // The label's name comes from its prompt and its value from its text. By Qt's usual handling a
    // label's text would be its name, and a reader would hear "17" without learning what it is.
    EXPECT_EQ(id->text(QAccessible::Name), QStringLiteral("Id"));
    EXPECT_EQ(id->text(QAccessible::Value), QStringLiteral("17"));
    ASSERT_NE(id->textInterface(), nullptr);
    EXPECT_EQ(id->textInterface()->text(0, id->textInterface()->characterCount()),
              QStringLiteral("17"));

    disp::EventQueue other;
    QtWindow* browse = Show(Browse(), other);
    auto* list = dynamic_cast<qtdisp::ListControl*>(browse->Widget(1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Rows()->accessibleName(), QStringLiteral("Browsing the people file"));
    display->Destroy(browse->Id());
    display->Destroy(w->Id());
}

}  // namespace
