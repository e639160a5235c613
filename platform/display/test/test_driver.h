#pragma once
// The test driver: what a test uses to run window procedures on the test display. For its
// lifetime the runtime's message boxes and busy cursor show on the display, and the display
// observes the waits of the runtime threads; what was before is put back after. The procedures
// themselves are handed the display in their environment (environment.h).
//
// Every action acts as a person would on a settled screen and then waits until the screen has
// settled again (WaitIdle): every runtime thread that the display knows of (the ones started
// here, every one that made a window or showed a box) waits for input in EventQueue::Take, in a
// message box or in a popup of this display, or has ended; and no other runtime thread is
// running. Waiting uses condition variables only. A thread that does not settle within the
// settle timeout fails the test with what it was doing.
//
// An action that a person could not do (a window that is not open or takes no input because its
// thread has a later window open or waits in a box; a disabled, hidden or read-only control; a
// row that is not shown) fails the test with the reason and does nothing.
//
// Actions give the events the Qt display gives for the same act:
// - Focus moving to a control (Type, Press, Spin, a click in a list, Tab) first leaves the
//   focused entry, which is Accepted with its text when it was typed into (even back to the same
//   text) or when that differs from the text the program last set, then Selected for the new
//   control. Tab passes over output fields and disabled or hidden controls, and over the
//   controls of a sheet's other tabs. Closing the window (Close) leaves no field.
// - Spin first accepts text typed into the spin box, as leaving it would.
// - Type replaces the field's text, cut to the field's byte limit at a character boundary.
// - Enter, unless it is an alert key, accepts the focused entry (typed into or not) and presses
//   the default button; the focus stays where it is. Escape in a refused entry puts back the
//   text the program last set.
// - In a list with the focus: Up and Down move the highlight (NewSelection) or, past the first or
//   last shown row, give ScrollUp or ScrollDown; Page Up, Page Down, Home and End give PageUp,
//   PageDown, ScrollTop and ScrollBottom; the context-menu key gives ContextMenu with -1. A right
//   click gives ContextMenu with the row and leaves the highlight to the program.
// - A menu item with a standard action is carried out by the display alone (recorded; Close
//   posts CloseWindow); other items are Accepted. A button is always Accepted.
//
// Windows are named by window label or caption (the newest open window that matches) or by id;
// controls by field label, by number, or by their text without the '&' (buttons, menu items,
// tabs, prompts).
//
// At its end the driver answers every box still waiting with its default button and dismisses
// every popup (each a test failure), then asks the windows still open to close and waits for
// the threads to end, so what the procedures use must outlive the driver. A thread that will not
// end aborts the test program with a message, since it would go on using a display that is gone.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/test/test_display.h"

namespace disp {

class WindowRef {
public:
    WindowRef(WindowId id) : m_id(id) {}
    WindowRef(const char* name) : m_name(name) {}
    WindowRef(std::string name) : m_name(std::move(name)) {}
    WindowId Id() const { return m_id; }
    const std::string& Name() const { return m_name; }

private:
    WindowId m_id = 0;
    std::string m_name;
};

class ControlRef {
public:
    ControlRef() = default;  // the window's list, where an action takes one
    ControlRef(int number) : m_number(number), m_set(true) {}
    ControlRef(const char* name) : m_name(name), m_set(true) {}
    ControlRef(std::string name) : m_name(std::move(name)), m_set(true) {}
    bool Empty() const { return !m_set; }
    bool ByName() const { return m_set && !m_name.empty(); }
    int Number() const { return m_number; }
    const std::string& Name() const { return m_name; }

private:
    int m_number = 0;
    std::string m_name;
    bool m_set = false;
};

struct WindowInfo {
    WindowId id = 0;
    std::string label;
    std::string caption;
    int thread = 0;
    bool blocked = false;
};

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
    bool minimized = false;
    bool resizable = true;
};

struct ControlGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class TestDriver {
public:
    explicit TestDriver(TestDisplay& display);
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // Starts `procedure` on a runtime thread and waits until the screen settles; returns the
    // thread's number.
    int Start(std::function<void()> procedure, std::size_t stackBytes = 64 * 1024);
    void WaitIdle();
    void SetSettleTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Windows.
    std::vector<WindowInfo> Windows();                 // the open windows, oldest first
    WindowId Find(const std::string& labelOrCaption);  // 0 when none is open
    bool IsOpen(const WindowRef& window);
    bool Blocked(const WindowRef& window);

    // What the screen shows.
    std::string Caption(const WindowRef& window);
    std::string Text(const WindowRef& window, const ControlRef& control);
    bool Enabled(const WindowRef& window, const ControlRef& control);
    bool Visible(const WindowRef& window, const ControlRef& control);
    bool ReadOnly(const WindowRef& window, const ControlRef& control);
    bool Refused(const WindowRef& window, const ControlRef& control);
    std::string Focus(const WindowRef& window);  // the focused control's label
    int FocusNumber(const WindowRef& window);
    // Sections from 1; section 1 says the hint of a refused field while there is one.
    std::string StatusText(const WindowRef& window, int section);
    std::string ToolTip(const WindowRef& window, const ControlRef& control);  // the hint, if any
    // What a refused field says (why it was refused, else its hint); empty when not refused.
    std::string Refusal(const WindowRef& window, const ControlRef& control);
    std::vector<std::vector<std::string>> ListRows(const WindowRef& window,
                                                   const ControlRef& list = {});
    int ListSelection(const WindowRef& window, const ControlRef& list = {});  // -1: none
    int ScrollThumb(const WindowRef& window, const ControlRef& list = {});
    int SheetTab(const WindowRef& window, const ControlRef& sheet);
    int TimerPeriod(const WindowRef& window);
    bool Busy(const WindowRef& window);
    // The program's busy cursor (Display::SetBusy): shown now, and how often it came on so far.
    bool BusyCursor();
    int BusyCursorShown();
    WindowGeometry Geometry(const WindowRef& window);
    ControlGeometry Geometry(const WindowRef& window, const ControlRef& control);
    std::vector<int> AlertKeys(const WindowRef& window);  // the description's and the extra ones
    std::vector<StandardAction> StandardActions(const WindowRef& window);
    StandardAction LastStandardAction(const WindowRef& window);  // None when there was none
    // How often closing a message box handed the activation back to the window (never a
    // GainFocus event).
    int ActivationReturns(const WindowRef& window);
    // Makes the list show `rows` rows a page (ListPageRows), in place of what its height gives.
    void SetListPageRows(const WindowRef& window, int rows, const ControlRef& list = {});

    // Acting as a person does.
    void Type(const WindowRef& window, const ControlRef& field, const std::string& text);
    void Leave(const WindowRef& window);      // Tab
    void LeaveBack(const WindowRef& window);  // Shift+Tab
    void Press(const WindowRef& window, const ControlRef& button);
    // Presses a button as an assistive tool or an access key may: the focus stays where it is,
    // so the focused field is not left first.
    void Invoke(const WindowRef& window, const ControlRef& button);
    void Choose(const WindowRef& window, const ControlRef& item);
    void Key(const WindowRef& window, int code);
    void TypeInList(const WindowRef& window, const std::string& character,
                    const ControlRef& list = {});
    void Spin(const WindowRef& window, const ControlRef& field, int direction);
    void SelectRow(const WindowRef& window, int row, const ControlRef& list = {});
    void DoubleClick(const WindowRef& window, int row, const ControlRef& list = {});
    void ContextMenu(const WindowRef& window, int row, const ControlRef& list = {});
    void SetTab(const WindowRef& window, const ControlRef& sheet, int tab);
    // A scroll-bar event of the list: ScrollUp, ScrollDown, PageUp, PageDown, ScrollTop,
    // ScrollBottom, or ScrollDrag to `value` (0..100).
    void Scroll(const WindowRef& window, EventKind kind, int value = 0,
                const ControlRef& list = {});
    void Tick(const WindowRef& window);
    void Activate(const WindowRef& window);
    void Close(const WindowRef& window);
    void ResizeTo(const WindowRef& window, int width, int height);
    void Maximize(const WindowRef& window);
    void Minimize(const WindowRef& window);
    void Restore(const WindowRef& window);

    // Message boxes and popups.
    std::vector<ShownMessage> PendingMessages();
    std::vector<ShownMessage> Messages();  // every box shown so far, in order
    void Answer(rt::Button button);        // the only waiting box
    void AnswerFor(int thread, rt::Button button);
    std::optional<ShownPopup> PendingPopup();  // the only waiting popup
    void ChoosePopup(int index);               // -1 dismisses
    void ChoosePopupFor(int thread, int index);

private:
    using WindowState = TestDisplay::WindowState;
    using ControlState = TestDisplay::ControlState;

    static std::string nameOf(const WindowState& w);
    static bool isEntry(const Control& c);
    // All of these run under the display's lock.
    WindowState* findLocked(const WindowRef& window, const char* what);
    WindowState* actionLocked(const WindowRef& window, const char* what);
    std::string blockedLocked(const WindowState& w) const;  // why it takes no input, or empty
    int controlLocked(WindowState& w, const ControlRef& control, const char* what);
    int listLocked(WindowState& w, const ControlRef& list, const char* what);
    int clickRowLocked(const WindowRef& window, int row, const ControlRef& list, const char* what,
                       std::vector<Event>& events, WindowState*& w);
    const Control* descriptionOf(const WindowState& w, int number) const;
    int parentOf(const WindowState& w, int number) const;
    bool shownLocked(const WindowState& w, int number) const;
    bool enabledLocked(const WindowState& w, int number) const;
    std::vector<int> tabStopsLocked(const WindowState& w) const;
    void leaveFieldLocked(WindowState& w, std::vector<Event>& events);
    void focusLocked(WindowState& w, int control, std::vector<Event>& events);
    bool usableLocked(WindowState& w, int control, const char* what);
    void tabLocked(WindowState& w, int step, std::vector<Event>& events);
    void enterLocked(WindowState& w, std::vector<Event>& events);
    void press(const WindowRef& window, const ControlRef& button, bool focus);
    void answerLocked(ShownMessage& box, rt::Button button);
    std::string unsettledLocked() const;

    // Posts the events of an action (outside the lock) and waits for the screen to settle.
    void act(std::vector<Event> events);
    void windowEvent(const WindowRef& window, EventKind kind, const char* what);
    bool settle();  // WaitIdle; false when the settle timeout passed
    void finish();

    TestDisplay& m_display;
    DisplayRoute m_route;
    std::chrono::milliseconds m_timeout{60000};
};

}  // namespace disp
