/*
 * Runs small windows on threads of their own against a TestDisplay, acts on them through a
 * TestDriver, and compares the events their procedures took with the expected ones. Events reach
 * an EventLog as short strings, so one comparison covers kind, control, value and order. An action
 * of the driver returns once the threads it stirred have settled, which is why the checks follow
 * it with no wait between. Each read of a log empties it, so an expectation covers just the steps
 * since the last read. Later tests cover the Window class, the order in which a placement is
 * applied, a driver that ends while a box is open, and misspelt labels.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/display/keys.h"
#include "platform/display/test/test_driver.h"
#include "platform/display/window.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/program.h"

namespace disp {
namespace {

// The enum's number is the index, so the names must stand in the order in which EventKind declares
// its values. A kind inserted in the enum needs its name at the same place here, or the later
// events are logged under wrong names.
const char* kindName(EventKind kind) {
    static const char* const kNames[] = {
        "Accepted",   "Selected",     "GainFocus",  "Timer",      "AlertKey",    "CloseWindow",
        "Resized",    "NewSelection", "ScrollUp",   "ScrollDown", "PageUp",      "PageDown",
        "ScrollTop",  "ScrollBottom", "ScrollDrag", "Locate",     "DoubleClick", "ContextMenu",
        "TabChanged", "SpinUp",       "SpinDown"};
    return kNames[static_cast<int>(kind)];
}

// Events as a test reads them: "Accepted 2 12", "Selected 4", "AlertKey 0 594".
std::string describe(const Event& e) {
    std::ostringstream out;
    out << kindName(e.kind);
    // Text is printed for Accepted and Locate, the value for kinds that carry a row, key, tab or
    // position, and the control alone by default. An empty text adds nothing, so a button's
    // Accepted reads "Accepted 5", just as an emptied field's would.
    switch (e.kind) {
        case EventKind::Accepted:
        case EventKind::Locate:
            out << " " << e.control;
            if (!e.text.empty()) {
                out << " " << e.text;
            }
            break;
        case EventKind::AlertKey:
        case EventKind::NewSelection:
        case EventKind::ScrollDrag:
        case EventKind::DoubleClick:
        case EventKind::ContextMenu:
        case EventKind::TabChanged:
            out << " " << e.control << " " << e.value;
            break;
        case EventKind::GainFocus:
        case EventKind::Timer:
        case EventKind::CloseWindow:
        case EventKind::Resized:
            break;
        default:
            out << " " << e.control;
    }
    return out.str();
}

// Filled by the window's thread and read by the test's, hence the lock. An event is turned into
// its string as it arrives, so the log keeps no Event.
class EventLog {
public:
    void Add(const Event& e) {
        std::lock_guard guard(m_lock);
        m_events.push_back(describe(e));
    }
    // The events since the last call.
    std::vector<std::string> Take() {
        std::lock_guard guard(m_lock);
        std::vector<std::string> out;
        // Swapping under the lock hands over and clears in one step: an event added meanwhile
        // lands in this result or in the next, not in both and not in neither.
        out.swap(m_events);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

using Handler = std::function<void(Display&, WindowId, const Event&)>;

// A plain window procedure: opens the window and logs its events until it is asked to close.
void RunWindow(Display& display, const WindowDescription& description, EventLog& log,
               const Handler& handler = {}) {
    // The window is created with this queue and the loop below takes from the same one, so both
    // must happen on the thread that runs this procedure.
    EventQueue& queue = ThreadQueue();
    const WindowId id = display.Create(description, queue);
    display.Open(id);
    for (;;) {
        const Event e = queue.Take(id);
        // Logged before the handler runs, because a handler may wait in a box or run another
        // window; the event is then already readable while the handler is still busy.
        log.Add(e);
        if (handler) {
            handler(display, id, e);
        }
        // Tested after the handler, so a handler also sees CloseWindow while the window still
        // exists. Destroy follows the loop, and this is what makes IsOpen false after a driver's
        // Close.
        if (e.kind == EventKind::CloseWindow) {
            break;
        }
    }
    display.Destroy(id);
}

using disp::MakeControl;

// 1 prompt, 2 entry, 3 output entry, 4 spin box, 5 OK (default), 6 Close.
WindowDescription Form(std::string label = "FORM", std::string caption = "Form") {
    // The tests use the control numbers, which follow the order of the push_back calls from 1; a
    // control added in the middle shifts the later ones and the expected events with them. The Tab
    // order is 2, 4, 5, 6: the prompt and the output field are no stops.
    WindowDescription d;
    d.label = std::move(label);
    d.caption = std::move(caption);
    d.width = 200;
    d.height = 100;
    d.alertKeys = {kCtrlR};
    d.controls.push_back(MakeControl(ControlKind::Prompt, "?A:PROMPT", "&A:", 4, 4));
    d.controls.push_back(MakeControl(ControlKind::Entry, "?A", "S10", 40, 4, 60, 10));
    Control out = MakeControl(ControlKind::Entry, "?B", "S10", 40, 20, 60, 10);
    out.output = true;
    d.controls.push_back(out);
    d.controls.push_back(MakeControl(ControlKind::SpinBox, "?C", "n-14", 40, 36, 60, 10));
    Control ok = MakeControl(ControlKind::Button, "?OK", "&OK", 40, 80);
    // Enter presses this button from another control, without moving the focus to it.
    ok.defaultButton = true;
    d.controls.push_back(ok);
    d.controls.push_back(MakeControl(ControlKind::Button, "?CLOSE", "&Close", 100, 80));
    return d;
}

// 1 list (4 rows fit), 2 sheet with tabs 3 (entry 4) and 5 (entry 6), 7 button; a menu bar.
WindowDescription Browse() {
    // Controls are numbered depth first: the sheet is 2, its first tab 3, that tab's entry 4, the
    // second tab 5 and its entry 6, which leaves 7 for the button added after the sheet. Menu
    // controls have negative numbers; "Make / Parse RBN" is -5, which fits bar, menu, set-up, exit
    // and item counted down from -1.
    WindowDescription d;
    d.label = "BROWSE";
    d.caption = "Browse";
    d.width = 200;
    d.height = 120;
    // The height of 50 less a header line of 10 leaves 40, so 4 rows of kTestListRowHeight fit.
    // Changing the height or dropping the headers changes the page size that the list test
    // expects.
    Control list = MakeControl(ControlKind::List, "?LIST", {}, 8, 30, 180, 50);
    list.listFormat = "40L(2)|M~Id~L(2)@S10@80L(2)|M~Name~L(2)@S30@";
    d.controls.push_back(list);
    Control sheet = MakeControl(ControlKind::Sheet, "?SHEET", {}, 4, 4, 190, 100);
    Control one = MakeControl(ControlKind::Tab, "?TAB:1", "&1) One");
    one.children.push_back(MakeControl(ControlKind::Entry, "?ONE", "S10", 10, 85, 40, 10));
    Control two = MakeControl(ControlKind::Tab, "?TAB:2", "&2) Two");
    two.children.push_back(MakeControl(ControlKind::Entry, "?TWO", "S10", 10, 85, 40, 10));
    sheet.children = {one, two};
    d.controls.push_back(sheet);
    d.controls.push_back(MakeControl(ControlKind::Button, "?INSERT", "&Insert", 150, 105));
    Control bar = MakeControl(ControlKind::MenuBar, "?MENUBAR1");
    Control file = MakeControl(ControlKind::Menu, "?FILEMENU", "&File");
    Control setup = MakeControl(ControlKind::Item, "?PRINTSETUP", "P&rint Setup...");
    // An item with a standard action is carried out by the display, and choosing it raises no
    // Accepted. The third item has no action, so it is the one that reaches the procedure.
    setup.action = StandardAction::PrintSetup;
    Control exit = MakeControl(ControlKind::Item, "?EXIT", "E&xit");
    exit.action = StandardAction::Close;
    file.children = {setup, exit, MakeControl(ControlKind::Item, "?ITEM1", "Make / Parse RBN")};
    bar.children = {file};
    d.menuBar = {bar};
    return d;
}

// Two cells a row, one for each column of Browse's list. Rows count from 0, so 2 is the last valid
// one and 3 the first that the driver must turn down.
const std::vector<std::vector<std::string>> kRows = {{"1", "Ann"}, {"2", "Bob"}, {"3", "Cy"}};

class TestDisplayTest : public ::testing::Test {
protected:
    // Starts a plain window procedure on a thread of its own.
    int Run(const WindowDescription& d, EventLog& events, Handler handler = {}) {
        // The description and the handler are copied into the thread's function, since the
        // caller's may be temporaries that are gone while the window still runs. The log is
        // captured by reference and must outlive the thread.
        return driver.Start(
            [this, d, &events, handler] { RunWindow(display, d, events, handler); });
    }

    // The logs outlive the driver, which closes the windows still open at the end.
    EventLog log;
    // For a second window, so that its events are not mixed with those of the first.
    EventLog other;
    // Declared before the driver, which is built on it. Members are destroyed in reverse order, so
    // the display is still there while the driver ends.
    TestDisplay display;
    // The forms show no date or time: the system's clock serves.
    const Environment env{display, rt::SystemClock()};
    TestDriver driver{display};
};

using Events = std::vector<std::string>;

TEST_F(TestDisplayTest, StartSettlesWithTheWindowOpenAndCloseEndsIt) {
    Run(Form(), log);
    ASSERT_EQ(driver.Windows().size(), 1u);
    EXPECT_EQ(driver.Caption("FORM"), "Form");
    // A window can be named by its caption, as here, or by its label, as in the line before.
    EXPECT_EQ(driver.Text("Form", "?A:PROMPT"), "&A:");
    EXPECT_FALSE(driver.Blocked("FORM"));
    const WindowGeometry g = driver.Geometry("FORM");
    EXPECT_EQ(g.x, kTestDefaultX);
    EXPECT_EQ(g.y, kTestDefaultY);
    EXPECT_EQ(g.width, 200);
    // Create and Open post nothing: the first event of a window comes from an action of the
    // driver.
    EXPECT_TRUE(log.Take().empty());

    driver.Close("FORM");
    EXPECT_EQ(log.Take(), Events{"CloseWindow"});
    EXPECT_FALSE(driver.IsOpen("FORM"));
    EXPECT_TRUE(driver.Windows().empty());
}

TEST_F(TestDisplayTest, TypeAndLeaveAcceptTheTextThenSelectTheNextTabStop) {
    Run(Form(), log);
    driver.Type("FORM", "?A", "12");
    // Typing first moves the focus to the field, hence Selected. Accepted waits until the field is
    // left.
    EXPECT_EQ(log.Take(), Events{"Selected 2"});
    EXPECT_EQ(driver.Text("FORM", "?A"), "12");

    driver.Leave("FORM");  // past the output field 3
    EXPECT_EQ(log.Take(), (Events{"Accepted 2 12", "Selected 4"}));
    driver.Leave("FORM");  // nothing typed into 4
    EXPECT_EQ(log.Take(), Events{"Selected 5"});
    EXPECT_EQ(driver.Focus("FORM"), "?OK");
    driver.Leave("FORM");
    driver.Leave("FORM");  // round to the first stop
    // Going forward from 6, the last stop, wraps to 2.
    EXPECT_EQ(log.Take(), (Events{"Selected 6", "Selected 2"}));
    // The program never showed "12" itself, so the text still counts as changed.
    driver.LeaveBack("FORM");
    // Going back from 2 wraps to 6. Whether a field is accepted depends on its text differing from
    // what the program last set, not on fresh typing.
    EXPECT_EQ(log.Take(), (Events{"Accepted 2 12", "Selected 6"}));
}

TEST_F(TestDisplayTest, TextTheProgramShowsAgainIsNotAcceptedAgain) {
    Run(Form(), log, [](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == 2) {
            // SetText replaces both the text in the field and the text it is compared with on
            // leaving. From then on "x!" counts as unchanged.
            d.SetText(id, 2, e.text + "!");  // as a picture gives the value back
        }
    });
    driver.Type("FORM", "?A", "x");
    driver.Leave("FORM");
    EXPECT_EQ(driver.Text("FORM", "?A"), "x!");
    driver.LeaveBack("FORM");
    driver.Leave("FORM");
    // The field is left twice but accepted once: the second Leave finds "x!" equal to the text the
    // program set and goes straight to Selected 4.
    EXPECT_EQ(log.Take(),
              (Events{"Selected 2", "Accepted 2 x", "Selected 4", "Selected 2", "Selected 4"}));
}

TEST_F(TestDisplayTest, RefusedTextStaysAndIsAcceptedAgainOnTheNextLeave) {
    Run(Form(), log, [](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == 4) {
            d.SetState(id, 4, State::Refused, true);
            // Moves the focus back silently, so the log shows no second Selected 4.
            d.SetFocus(id, 4);
        }
    });
    driver.Type("FORM", "?C", "abc");
    driver.Leave("FORM");
    EXPECT_EQ(driver.Focus("FORM"), "?C");
    EXPECT_TRUE(driver.Refused("FORM", "?C"));
    EXPECT_EQ(driver.Text("FORM", "?C"), "abc");
    driver.Leave("FORM");
    // Leave posts Accepted and Selected 5 together, before the procedure can refuse the text; so
    // Selected 5 is logged although the focus ends on 4 again. The program has not set "abc"
    // itself, so the next Leave offers it once more.
    EXPECT_EQ(log.Take(), (Events{"Selected 4", "Accepted 4 abc", "Selected 5", "Accepted 4 abc",
                                  "Selected 5"}));
}

TEST_F(TestDisplayTest, PressAfterTypingAcceptsTheFieldFirst) {
    Run(Form(), log);
    driver.Type("FORM", "?A", "7");
    driver.Press("FORM", "OK");  // by its text
    // Pressing takes the focus to the button first, which leaves field 2 and accepts its "7". A
    // procedure thus has the field's new text before it handles the button.
    EXPECT_EQ(log.Take(), (Events{"Selected 2", "Accepted 2 7", "Selected 5", "Accepted 5"}));
    driver.Press("FORM", 6);
    EXPECT_EQ(log.Take(), (Events{"Selected 6", "Accepted 6"}));
}

TEST_F(TestDisplayTest, KeysRaiseAlertKeysOrPressTheDefaultButton) {
    Run(Form(), log, [](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == 6) {
            d.SetAlertKeys(id, {kKeyInsert});
        }
    });
    driver.Key("FORM", kCtrlR);      // of the description; no focus yet
    driver.Key("FORM", kKeyInsert);  // not yet an alert key
    // The first number is the control with the focus, 0 while there is none; the second is the
    // key's code. The Insert key left no trace because the procedure had not yet asked for it.
    EXPECT_EQ(log.Take(), Events{"AlertKey 0 594"});
    driver.Press("FORM", "?CLOSE");
    driver.Key("FORM", kKeyInsert);
    EXPECT_EQ(log.Take(), (Events{"Selected 6", "Accepted 6", "AlertKey 6 45"}));

    driver.Type("FORM", "?A", "3");
    driver.Key("FORM", kKeyEnter);
    // Unlike Press, Enter posts no Selected 5: the typed "3" is accepted, the default button is
    // pressed, and the focus stays in the field.
    EXPECT_EQ(log.Take(), (Events{"Selected 2", "Accepted 2 3", "Accepted 5"}));
    EXPECT_EQ(driver.Focus("FORM"), "?A");
}

TEST_F(TestDisplayTest, MessageBoxesOfTwoThreadsAreEachAnsweredOnTheirOwn) {
    // Written by the asking threads and read by the test's. No button has the value 0 here, so 0
    // means that the box is still unanswered.
    std::atomic<unsigned> answers[2] = {0, 0};
    // The returned function runs on another thread after this call has ended, so it holds its own
    // copies of i and text; answers belongs to the test and is shared by reference.
    auto asker = [&](int i, std::string text) {
        return [&answers, i, text] {
            answers[i] = rt::ShowMessage({text, "Question", rt::Icon::Question,
                                          rt::ButtonYes | rt::ButtonNo, rt::ButtonYes});
        };
    };
    const int first = driver.Start(asker(0, "first?"));
    const int second = driver.Start(asker(1, "second?"));
    std::vector<ShownMessage> pending = driver.PendingMessages();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].thread, first);
    EXPECT_EQ(pending[0].text, "first?");
    EXPECT_EQ(pending[1].thread, second);
    EXPECT_EQ(pending[1].caption, "Question");
    EXPECT_EQ(pending[1].defaultButton, rt::ButtonYes);

    // The macro passes when the statement raises exactly one non-fatal failure containing this
    // text. Answer needs a single waiting box; with two it fails and answers neither, as the
    // checks below show.
    EXPECT_NONFATAL_FAILURE(driver.Answer(rt::ButtonYes), "use AnswerFor");
    EXPECT_NONFATAL_FAILURE(driver.AnswerFor(first, rt::ButtonCancel), "has no button");
    // The later box is answered first, to show that neither thread waits for the other's answer.
    driver.AnswerFor(second, rt::ButtonNo);
    EXPECT_EQ(answers[1], rt::ButtonNo);
    EXPECT_EQ(answers[0], 0u);
    pending = driver.PendingMessages();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].thread, first);

    driver.Answer(rt::ButtonYes);
    EXPECT_EQ(answers[0], rt::ButtonYes);
    EXPECT_TRUE(driver.PendingMessages().empty());
    // Messages keeps the answered boxes too, while PendingMessages lists those still waiting.
    EXPECT_EQ(driver.Messages().size(), 2u);
}

TEST_F(TestDisplayTest, ALaterWindowOfTheThreadBlocksItsEarlierOne) {
    Run(Form(), log, [this](Display&, WindowId, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == 5) {
            // Runs on the outer window's own thread, inside its handler. The outer loop takes no
            // event until the inner window is closed and this call returns.
            RunWindow(display, Form("INNER", "Inner"), other);
        }
    });
    driver.Press("FORM", "?OK");
    ASSERT_EQ(driver.Windows().size(), 2u);
    // Windows are listed in the order they were created, so the outer one comes first.
    EXPECT_TRUE(driver.Windows()[0].blocked);
    EXPECT_FALSE(driver.Blocked("Inner"));
    EXPECT_NONFATAL_FAILURE(driver.Press("FORM", "?CLOSE"),
                            "takes no input: its thread has a later");
    EXPECT_NONFATAL_FAILURE(driver.Activate("FORM"), "takes no input");
    driver.Type("Inner", "?A", "in");

    driver.Close("Inner");
    EXPECT_FALSE(driver.Blocked("FORM"));
    driver.Press("FORM", "?CLOSE");
    // The refused Press and Activate left nothing here: the driver checks that a window takes
    // input before it posts an event.
    EXPECT_EQ(log.Take(), (Events{"Selected 5", "Accepted 5", "Selected 6", "Accepted 6"}));
    EXPECT_EQ(other.Take(), (Events{"Selected 2", "CloseWindow"}));
}

TEST_F(TestDisplayTest, ABoxBlocksOnlyItsOwnThreadAndItsClosingIsNoGainFocus) {
    Run(Form(), log, [](Display&, WindowId, const Event& e) {
        if (e.kind == EventKind::AlertKey) {
            // The call returns when the box is answered; until then this thread takes no events,
            // and the driver turns down input to its window.
            rt::ShowMessage({"Event:GainFocus", "", rt::Icon::None, rt::ButtonOk, rt::ButtonOk});
        }
    });
    Run(Form("OTHER", "Other"), other);
    driver.Key("FORM", kCtrlR);
    ASSERT_EQ(driver.PendingMessages().size(), 1u);
    EXPECT_NONFATAL_FAILURE(driver.Type("FORM", "?A", "x"), "waits in a message box");
    driver.Type("OTHER", "?A", "works");  // another thread's window
    EXPECT_EQ(other.Take(), Events{"Selected 2"});

    driver.Answer(rt::ButtonOk);
    EXPECT_EQ(driver.ActivationReturns("FORM"), 1);
    // Also shows that the refused Type did not move the focus, for there is no Selected 2.
    EXPECT_EQ(log.Take(), Events{"AlertKey 0 594"});  // no GainFocus
    driver.Activate("FORM");
    EXPECT_EQ(log.Take(), Events{"GainFocus"});
}

TEST_F(TestDisplayTest, ListKeysAreReportedAsTheListWouldReportThem) {
    Run(Browse(), log);
    // The test stands in for the browse manager that fills the list.
    const WindowId id = driver.Find("BROWSE");
    // Called from the test's thread, which the display's lock allows. Filling the list posts no
    // event, and the last argument makes row 0 the selected one.
    display.SetListRows(id, 1, kRows, 0);
    EXPECT_EQ(display.ListPageRows(id, 1), 4);  // 50 units less the header line
    driver.SetListPageRows("BROWSE", 2);
    EXPECT_EQ(display.ListPageRows(id, 1), 2);
    driver.SelectRow("BROWSE", 1);
    // Choosing a row takes the focus to the list first. The cases below rely on it: with the focus
    // already there, a key yields just its own event.
    EXPECT_EQ(log.Take(), (Events{"Selected 1", "NewSelection 1 1"}));

    // The row selected before the key, the key, the one event expected, and the row selected
    // afterwards.
    struct Case {
        int from;
        int key;
        std::string event;
        int selection;
    };
    // Down and Up move the selection while a row lies that way: from 1 to 2, or from 1 to 0. At
    // the edge, and for paging, Home and End, the selection stays and the event leaves it to the
    // program to bring other rows. The menu key reports -1 in place of a row.
    const Case cases[] = {
        {1, kKeyDown, "NewSelection 1 2", 2},     {2, kKeyDown, "ScrollDown 1", 2},
        {1, kKeyUp, "NewSelection 1 0", 0},       {0, kKeyUp, "ScrollUp 1", 0},
        {1, kKeyPageDown, "PageDown 1", 1},       {1, kKeyPageUp, "PageUp 1", 1},
        {1, kKeyHome, "ScrollTop 1", 1},          {1, kKeyEnd, "ScrollBottom 1", 1},
        {1, kKeyAppsMenu, "ContextMenu 1 -1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Puts the selection back for each case, so that the cases do not depend on their order.
        display.SetListRows(id, 1, kRows, c.from);
        driver.Key("BROWSE", c.key);
        EXPECT_EQ(log.Take(), Events{c.event});
        EXPECT_EQ(driver.ListSelection("BROWSE"), c.selection);
    }

    driver.TypeInList("BROWSE", "s");
    driver.DoubleClick("BROWSE", 2);
    driver.ContextMenu("BROWSE", 0);
    driver.Scroll("BROWSE", EventKind::ScrollDrag, 40);
    // The last case left row 1 selected, so a double click on row 2 selects it first and then
    // reports itself. The context menu on row 0 leaves the selection alone and just names the row.
    EXPECT_EQ(log.Take(), (Events{"Locate 1 s", "NewSelection 1 2", "DoubleClick 1 2",
                                  "ContextMenu 1 0", "ScrollDrag 1 40"}));
    EXPECT_EQ(driver.ScrollThumb("BROWSE"), 40);
    EXPECT_EQ(driver.ListRows("BROWSE"), kRows);
    EXPECT_NONFATAL_FAILURE(driver.SelectRow("BROWSE", 3), "shows no row 3");
}

TEST_F(TestDisplayTest, OnlyTheCurrentTabShowsItsControls) {
    Run(Browse(), log);
    EXPECT_TRUE(driver.Visible("BROWSE", "?ONE"));
    EXPECT_FALSE(driver.Visible("BROWSE", "?TWO"));
    EXPECT_NONFATAL_FAILURE(driver.Type("BROWSE", "?TWO", "x"), "is not visible");
    // Tabs count from 0, so 1 is "?TAB:2". The event names the sheet, 2, and the tab's index, 1,
    // not the tab's control number, 5.
    driver.SetTab("BROWSE", "?SHEET", 1);
    driver.SetTab("BROWSE", "?SHEET", 1);  // already there: nothing happens
    EXPECT_EQ(driver.SheetTab("BROWSE", "?SHEET"), 1);
    EXPECT_TRUE(driver.Visible("BROWSE", "?TWO"));
    EXPECT_FALSE(driver.Visible("BROWSE", "?ONE"));
    driver.Type("BROWSE", "?TWO", "x");
    driver.Leave("BROWSE");  // Tab order 1, 6, 7 now
    // One TabChanged for two calls of SetTab, and nothing from the refused typing into the hidden
    // entry.
    EXPECT_EQ(log.Take(), (Events{"TabChanged 2 1", "Selected 6", "Accepted 6 x", "Selected 7"}));
}

TEST_F(TestDisplayTest, StandardMenuActionsAreTheWindowSystemsOwn) {
    Run(Browse(), log, [](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == -5) {
            // A standard action asked for by the program is recorded just like one chosen from the
            // menu, so LastStandardAction reads both.
            d.StandardActionOf(id, StandardAction::Copy);
            d.SetState(id, -5, State::Enabled, false);
        }
    });
    driver.Choose("BROWSE", "Make / Parse RBN");
    EXPECT_EQ(driver.LastStandardAction("BROWSE"), StandardAction::Copy);
    EXPECT_NONFATAL_FAILURE(driver.Choose("BROWSE", "?ITEM1"), "is disabled");
    driver.Choose("BROWSE", "?PRINTSETUP");
    EXPECT_EQ(driver.LastStandardAction("BROWSE"), StandardAction::PrintSetup);
    EXPECT_EQ(log.Take(), Events{"Accepted -5"});  // the print set-up reaches no procedure
    driver.Choose("BROWSE", "?EXIT");
    // Exit's action is Close: the procedure gets CloseWindow rather than an Accepted for the item,
    // and ends as it does for any other close.
    EXPECT_EQ(log.Take(), Events{"CloseWindow"});
    EXPECT_FALSE(driver.IsOpen("BROWSE"));
}

TEST_F(TestDisplayTest, TimerTicksOnlyWithAPeriod) {
    Run(Form(), log, [](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == 5) {
            d.SetProperty(id, Property::TimerPeriod, 100);
        }
    });
    EXPECT_NONFATAL_FAILURE(driver.Tick("FORM"), "has no timer");
    driver.Press("FORM", "?OK");
    EXPECT_EQ(driver.TimerPeriod("FORM"), 100);
    // Posts the Timer event at once. The period is checked to be set but not waited for, so the
    // test does not depend on real time.
    driver.Tick("FORM");
    EXPECT_EQ(log.Take(), (Events{"Selected 5", "Accepted 5", "Timer"}));
}

TEST_F(TestDisplayTest, GeometryFollowsThePersonAndTheProgram) {
    WindowDescription centred = Form();
    centred.centred = true;
    Run(centred, log, [](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == 5) {
            // The window is 300 wide at this moment, so the new minimum changes nothing until the
            // next resize.
            d.SetProperty(id, Property::MinWidth, 250);
            d.SetProperty(id, Property::X, 5);
        } else if (e.kind == EventKind::Accepted && e.control == 6) {
            d.SetProperty(id, Property::X, kNotSet);
        }
    });
    // (640 - 200) / 2 = 220 across and, on the next line, (480 - 100) / 2 = 190 down.
    EXPECT_EQ(driver.Geometry("FORM").x, (kTestScreenWidth - 200) / 2);
    EXPECT_EQ(driver.Geometry("FORM").y, (kTestScreenHeight - 100) / 2);
    driver.ResizeTo("FORM", 300, 150);
    EXPECT_EQ(driver.Geometry("FORM").width, 300);
    driver.Press("FORM", "?OK");
    driver.ResizeTo("FORM", 100, 90);  // not below the minimum width
    // Asked for 100 by 90, the window becomes 250 by 90: each side has its own minimum, and just
    // the width was given one.
    WindowGeometry g = driver.Geometry("FORM");
    EXPECT_EQ(g.x, 5);
    EXPECT_EQ(g.width, 250);
    EXPECT_EQ(g.height, 90);
    driver.Maximize("FORM");
    driver.Minimize("FORM");
    driver.Restore("FORM");  // back to maximised
    g = driver.Geometry("FORM");
    EXPECT_TRUE(g.maximized);
    EXPECT_FALSE(g.minimized);
    EXPECT_EQ(g.width, 250);         // the normal size is kept
    driver.Press("FORM", "?CLOSE");  // centred again, at its present width
    // kNotSet centres the window from its present width, (640 - 250) / 2 = 195, and not back to
    // the 220 at which it opened.
    EXPECT_EQ(driver.Geometry("FORM").x, (kTestScreenWidth - 250) / 2);
    // One Resized for each of the person's five changes: two resizes, maximise, minimise and
    // restore. The program's own changes of X and MinWidth post none.
    EXPECT_EQ(log.Take(), (Events{"Resized", "Selected 5", "Accepted 5", "Resized", "Resized",
                                  "Resized", "Resized", "Selected 6", "Accepted 6"}));

    WindowDescription fixed = Form("FIXED", "Fixed");
    // A fixed size rules out resizing and maximising, but not minimising.
    fixed.resizable = false;
    Run(fixed, other);
    EXPECT_NONFATAL_FAILURE(driver.ResizeTo("FIXED", 300, 300), "cannot be made");
    EXPECT_NONFATAL_FAILURE(driver.Maximize("FIXED"), "fixed size");
    driver.Minimize("FIXED");
    EXPECT_TRUE(driver.Geometry("FIXED").minimized);
}

TEST_F(TestDisplayTest, SpinBoxArrowsTakeTheFocusThenStep) {
    Run(Form(), log);
    driver.Spin("FORM", "?C", 1);
    driver.Spin("FORM", "?C", -1);
    // The first arrow brings the focus, the second finds it there, so Selected 4 comes once.
    EXPECT_EQ(log.Take(), (Events{"Selected 4", "SpinUp 4", "SpinDown 4"}));
    EXPECT_NONFATAL_FAILURE(driver.Spin("FORM", "?A", 1), "is no spin box");
}

TEST_F(TestDisplayTest, APopupWaitsForItsChoice) {
    // Neither an item's index nor the -1 that a waiting popup starts with, so it shows that Popup
    // has not yet returned.
    std::atomic<int> chosen = -2;
    Run(Browse(), log, [&chosen](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::ContextMenu) {
            // Blocks the window's thread until an item is chosen, then gives that item's index.
            // The last member of an item says whether it is enabled.
            chosen = d.Popup(id, {{"&Insert", "insert", true}, {"&Change", "change", false}});
        }
    });
    driver.ContextMenu("BROWSE", -1);
    const std::optional<ShownPopup> popup = driver.PendingPopup();
    ASSERT_TRUE(popup.has_value());
    ASSERT_EQ(popup->items.size(), 2u);
    EXPECT_FALSE(popup->items[1].enabled);
    EXPECT_TRUE(driver.Blocked("BROWSE"));
    // Picking the disabled item fails and leaves the popup waiting, so the choice after it still
    // finds one.
    EXPECT_NONFATAL_FAILURE(driver.ChoosePopup(1), "cannot be chosen");
    driver.ChoosePopup(0);
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(driver.PendingPopup().has_value());
    EXPECT_FALSE(driver.Blocked("BROWSE"));
}

TEST_F(TestDisplayTest, ThreadsThatAProcedureStartsAreWaitedFor) {
    Run(Form(), log, [this](Display&, WindowId, const Event& e) {
        if (e.kind == EventKind::Accepted && e.control == 5) {
            // Started by the procedure and not through the driver, which must still count the
            // thread among those it waits for. The handler returns at once, so the first window
            // goes on taking events beside the new one.
            rt::StartThread([this] { RunWindow(display, Form("CALC", "Calc"), other); }, 25000);
        }
    });
    driver.Press("FORM", "?OK");
    // No further wait: the new thread's window is open when the press returns.
    ASSERT_NE(driver.Find("CALC"), 0);
    EXPECT_FALSE(driver.Blocked("FORM"));
    driver.Type("CALC", "?A", "1");
    driver.Close("CALC");
    EXPECT_EQ(other.Take(), (Events{"Selected 2", "CloseWindow"}));
}

TEST_F(TestDisplayTest, ActionsAPersonCannotDoFailWithTheReason) {
    Run(Form(), log, [](Display& d, WindowId id, const Event& e) {
        if (e.kind == EventKind::GainFocus) {
            // Each control gets a different hindrance, so that each case below meets its own
            // reason: 2 read-only, 5 disabled, 6 hidden.
            d.SetState(id, 2, State::ReadOnly, true);
            d.SetState(id, 5, State::Enabled, false);
            d.SetState(id, 6, State::Hidden, true);
        }
    });
    driver.Activate("FORM");
    // The reason is a part of the failure's message, so a case fails if the driver refuses the
    // action on other grounds.
    struct Case {
        std::function<void()> action;
        const char* reason;
    };
    const Case cases[] = {
        {[&] { driver.Type("FORM", "?B", "1"); }, "takes no typing"},
        {[&] { driver.Type("FORM", "?A", "1"); }, "takes no typing"},
        {[&] { driver.Press("FORM", "?OK"); }, "is disabled"},
        {[&] { driver.Press("FORM", "?CLOSE"); }, "is not visible"},
        {[&] { driver.Press("FORM", "?NOPE"); }, "has no control \"?NOPE\""},
        {[&] { driver.Press("FORM", "?C"); }, "is no button"},
        {[&] { driver.Close("NOPE"); }, "no open window \"NOPE\"; open: \"Form\" (FORM)"},
        {[&] { driver.Answer(rt::ButtonOk); }, "0 message boxes wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_NONFATAL_FAILURE(c.action(), c.reason);
    }
    // None of the refused actions posted an event; even the focus stayed where it was.
    EXPECT_EQ(log.Take(), Events{"GainFocus"});
}

TEST_F(TestDisplayTest, AWindowReadsTypedTextBackBeforeItsProcedureSeesIt) {
    // The bound variable belongs to the procedure's thread, so its value is copied here for the
    // test to read. -1 means that no Accepted has arrived.
    std::atomic<int> seen = -1;
    driver.Start([this, &seen] {
        // Declared before the window that is bound to it, so it outlives the window.
        std::int32_t value = 0;
        Window window(env, Form());
        window.Bind("?C", Binding::Of(value));
        window.Open();
        for (;;) {
            // Take reads the typed text into the bound variable before it returns the event, so
            // value is already 1234 when the procedure sees Accepted 4.
            const Event e = window.Take();
            log.Add(e);
            if (e.kind == EventKind::Accepted && e.control == 4) {
                seen = value;
            }
            if (e.kind == EventKind::CloseWindow) {
                break;
            }
        }
    });
    driver.Type("FORM", "?C", "1234");
    driver.Leave("FORM");
    EXPECT_EQ(seen, 1234);
    const std::string shown = driver.Text("FORM", "?C");
    // The text was shown again through the picture, with its group separator. It is searched
    // rather than compared whole, since the picture may pad it.
    EXPECT_NE(shown.find("1,234"), std::string::npos) << shown;

    driver.Type("FORM", "?C", "abc");
    driver.Leave("FORM");  // refused: the procedure never sees it
    EXPECT_TRUE(driver.Refused("FORM", "?C"));
    EXPECT_EQ(driver.Focus("FORM"), "?C");
    driver.Spin("FORM", "?C", 1);  // no step from a refused text: it stays, refused
    EXPECT_EQ(driver.Text("FORM", "?C"), "abc");
    EXPECT_TRUE(driver.Refused("FORM", "?C"));
    // Drops the refused "abc" and so frees the field: the next arrow steps from the last good
    // value, 1234 to 1235.
    driver.Key("FORM", kKeyEscape);
    driver.Spin("FORM", "?C", 1);
    EXPECT_EQ(seen, 1235);
    // The refused Accepted is consumed; the Tab's Selected was already on its way.
    EXPECT_EQ(log.Take(), (Events{"Selected 4", "Accepted 4 1234", "Selected 5", "Selected 4",
                                  "Selected 5", "Accepted 4"}));
}

TEST_F(TestDisplayTest, AWindowOfTheTestsOwnThreadIsDrivenWithoutWaitingForIt) {
    Display& d = display;
    // No loop takes events here while the driver acts, so a driver that waited for this window's
    // thread would wait for itself. The events pile up in the queue until they are read below.
    const WindowId id = d.Create(Form(), ThreadQueue());
    d.Open(id);
    driver.Type(id, "?A", "x");
    driver.Leave(id);
    std::vector<std::string> seen;
    // TryTake gives nothing when the queue is empty, which ends the loop; Take would wait for an
    // event that no one is left to post.
    while (std::optional<Event> e = ThreadQueue().TryTake(id)) {
        seen.push_back(describe(*e));
    }
    EXPECT_EQ(seen, (Events{"Selected 2", "Accepted 2 x", "Selected 4"}));
    // As a text, number 0 is the window's caption; as a control to press, it does not exist.
    EXPECT_EQ(driver.Text(id, 0), "Form");
    EXPECT_NONFATAL_FAILURE(driver.Press(id, 0), "has no control 0");
    // No procedure runs that would do this on CloseWindow, so the test destroys its window itself.
    d.Destroy(id);
}

// Every display sets a placement in one order: a window to be normal is restored before it is
// moved and sized, one to be maximized is maximized over them, and a window that cannot be
// resized keeps its size.
TEST(ApplyPlacement, RestoresMovesSizesThenMaximizes) {
    struct Case {
        const char* name;
        bool maximized, resizable;  // the window as it opened
        Placement to;
        std::vector<std::string> applied;
    };
    // Fills in the third flag, which is false in every case.
    const auto to = [](bool maximized, bool minimized, int x, int y, int w, int h) {
        return Placement{maximized, minimized, false, x, y, w, h};
    };
    // X and Y are passed on even as NotSet, since that asks for the default place, while a Width
    // or Height that is NotSet is left out. "restore" appears just where the window opened
    // maximised and is to be so no longer. The minimised state is set last in each case.
    const Case cases[] = {
        {"normal",
         false,
         true,
         to(false, false, 10, -20, 300, 200),
         {"x 10", "y -20", "w 300", "h 200", "unminimize"}},
        {"maximized",
         false,
         true,
         to(true, false, kNotSet, kNotSet, kNotSet, kNotSet),
         {"x NotSet", "y NotSet", "maximize", "unminimize"}},
        {"minimized, opened maximized",
         true,
         true,
         to(false, true, kNotSet, kNotSet, kNotSet, kNotSet),
         {"restore", "x NotSet", "y NotSet", "minimize"}},
        {"fixed size", false, false, to(false, false, 7, 8, 1, 2), {"x 7", "y 8", "unminimize"}},
        {"height alone",
         false,
         true,
         to(false, false, kNotSet, kNotSet, kNotSet, 40),
         {"x NotSet", "y NotSet", "h 40", "unminimize"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for a window: the first function given to ApplyPlacement reads it and the
        // second writes it, so a later read sees an earlier change. A property not yet set reads
        // as 0.
        std::map<Property, int> window = {{Property::Maximized, c.maximized ? 1 : 0},
                                          {Property::Resizable, c.resizable ? 1 : 0}};
        std::vector<std::string> applied;
        const auto number = [](int v) { return v == kNotSet ? "NotSet" : std::to_string(v); };
        ApplyPlacement(
            c.to, [&window](Property p) { return window[p]; },
            [&](Property p, int v) {
                window[p] = v;
                switch (p) {
                    case Property::Maximized:
                        applied.push_back(v != 0 ? "maximize" : "restore");
                        break;
                    case Property::Minimized:
                        applied.push_back(v != 0 ? "minimize" : "unminimize");
                        break;
                    case Property::X:
                        applied.push_back("x " + number(v));
                        break;
                    case Property::Y:
                        applied.push_back("y " + number(v));
                        break;
                    case Property::Width:
                        applied.push_back("w " + number(v));
                        break;
                    case Property::Height:
                        applied.push_back("h " + number(v));
                        break;
                    default:
                        // No case expects this word, so setting a property outside the known ones
                        // makes the comparison fail.
                        applied.push_back("other");
                }
            });
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(window[Property::Maximized] != 0, c.to.maximized);
        EXPECT_EQ(window[Property::Minimized] != 0, c.to.minimized);
    }
}

TEST(TestDriverEnd, AnswersABoxLeftOpenWithItsDefaultAndFails) {
    std::atomic<unsigned> answer = 0;
    // The display and the driver live inside the statement, because the failure comes from the
    // driver's destructor and must be raised before the macro stops listening.
    EXPECT_NONFATAL_FAILURE(
        {
            TestDisplay display;
            TestDriver driver(display);
            driver.Start([&answer] {
                // The default is the second button, so the check at the end tells an answer by
                // default from one that takes the first button.
                answer = rt::ShowMessage({"left open", "", rt::Icon::None,
                                          rt::ButtonOk | rt::ButtonCancel, rt::ButtonCancel});
            });
        },
        "\"left open\" of thread");
    // Can be read at once: the driver's end answered the box and waited for the thread to store
    // the result.
    EXPECT_EQ(answer, rt::ButtonCancel);
}

// A label or number that the description lacks is a fault of the program: building the window
// stops it, naming the window and the control, in every build; nothing is bound to the caption.
TEST(WindowLabels, AMisspeltLabelStopsTheProgramWhileTheWindowIsBuilt) {
    // The child process of each death test then runs the test binary afresh up to the statement,
    // instead of going on from a fork of a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Called inside the death test's child process, so the display and driver it makes do not
    // touch the parent's.
    const auto build = [](const std::function<void(Window&)>& use) {
        TestDisplay display;
        TestDriver driver(display);
        std::int32_t value = 0;
        Window window({display, rt::SystemClock()}, Form());
        window.Bind("?C", Binding::Of(value));  // spelt right: nothing happens
        use(window);
        // Reached when use did not stop the program. EXPECT_DEATH does not accept exit code 0, so
        // a wrong label that passes unnoticed fails the test.
        std::exit(0);
    };
    std::int32_t other = 0;
    // The message is a regular expression matched against the child's error output, hence the
    // escaped question marks. The cases show that labels are compared with regard to case and
    // trailing blanks, and that 7, one past Form's six controls, is out of range.
    const struct {
        std::function<void(Window&)> use;
        const char* message;
    } cases[] = {
        {[&](Window& w) { w.Bind("?c", Binding::Of(other)); },
         "window FORM has no control \"\\?c\""},
        {[](Window& w) { (void)w.Control("?OK "); }, "window FORM has no control \"\\?OK \""},
        {[&](Window& w) { w.Bind(0, Binding::Of(other)); }, "window FORM has no control 0 to bind"},
        {[&](Window& w) { w.Bind(7, Binding::Of(other)); }, "window FORM has no control 7 to bind"},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(build(c.use), c.message);
    }
    // The counter-check: with a label that exists, the same steps run through to the normal exit,
    // so the deaths above come from the labels and numbers and not from building the window.
    EXPECT_EXIT(build([](Window& w) { (void)w.Control("?OK"); }), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace disp
