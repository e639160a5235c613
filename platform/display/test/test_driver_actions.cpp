// The driver's actions: what a person does to a window, turned into the events the window system
// would post.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/display/keys.h"
#include "platform/display/test/test_driver.h"
#include "platform/runtime/letters.h"
#include "platform/runtime/utf8_text.h"

namespace disp {
namespace {

// Plays a person's part at a window in tests: each gesture is checked against what the window
// shows, applied to the driver's own window state, and turned into events. The public actions
// share one shape: under the display's lock they find the window and control and gather events in
// a local vector, and once the lock is let go they hand that vector to act. The methods ending in
// Locked touch window state and expect the lock to be held already. A gesture no person could make
// is recorded as a test failure and returns before any event is sent. The order of the gathered
// events matters, because a field being left has to report its text before whatever the gesture
// itself causes.
bool isScroll(EventKind kind) {
    switch (kind) {
        case EventKind::ScrollUp:
        case EventKind::ScrollDown:
        case EventKind::PageUp:
        case EventKind::PageDown:
        case EventKind::ScrollTop:
        case EventKind::ScrollBottom:
        case EventKind::ScrollDrag:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Focus ----------------------------------------------------------------------------------------

std::vector<int> TestDriver::tabStopsLocked(const WindowState& w) const {
    // The stops come out in the order of w.numbered. tabLocked runs a binary search over them, so
    // the numbers there have to ascend.
    std::vector<int> stops;
    for (const NumberedControl& n : w.numbered) {
        if (n.number > 0 && TakesFocus(*n.control) && shownLocked(w, n.number) &&
            enabledLocked(w, n.number)) {
            stops.push_back(n.number);
        }
    }
    return stops;
}

// The gate the control actions pass before changing anything. A hidden or disabled control is
// recorded as a failure under the name of the action, and visibility is tested first, so a control
// that is both is reported as not visible. A number without a description returns false with no
// failure recorded here. After true, descriptionOf can be dereferenced for this control.
bool TestDriver::usableLocked(WindowState& w, int control, const char* what) {
    const Control* c = descriptionOf(w, control);
    if (!c) {
        return false;
    }
    const std::string name = "control " + std::to_string(control) + " (" + c->label + ")";
    if (!shownLocked(w, control)) {
        ADD_FAILURE() << what << ": " << name << " of " << nameOf(w) << " is not visible";
        return false;
    }
    if (!enabledLocked(w, control)) {
        ADD_FAILURE() << what << ": " << name << " of " << nameOf(w) << " is disabled";
        return false;
    }
    return true;
}

// Completes the focused entry as leaving it does. It reads w.focus, so it has to run before the
// focus moves. A focus on anything but an entry gives no event.
void TestDriver::leaveFieldLocked(WindowState& w, std::vector<Event>& events) {
    const Control* c = descriptionOf(w, w.focus);
    if (!c || !isEntry(*c)) {
        return;
    }
    ControlState& s = w.controls[w.focus];
    // Either sign of typing is enough: retyping the text already shown leaves text equal to shown,
    // but edited still makes it count. An untouched field is left without an event.
    if (s.edited || s.text != s.shown) {
        const int typed = s.edited || s.text != s.shown ? kTyped : 0;
        events.push_back({w.id, EventKind::Accepted, w.focus, typed, s.text});
    }
    s.edited = false;
}

// Moves the focus, with the old field's Accepted ahead of the new control's Selected. When the
// control already has the focus nothing happens at all, so typed text in it stays uncompleted;
// Spin has to deal with that case itself.
void TestDriver::focusLocked(WindowState& w, int control, std::vector<Event>& events) {
    if (w.focus == control) {
        return;
    }
    leaveFieldLocked(w, events);
    w.focus = control;
    events.push_back({w.id, EventKind::Selected, control, 0, {}});
}

// Moves to the next stop for a positive step and to the previous one otherwise, wrapping at both
// ends. The focus need not be a stop itself. If the only stop already has the focus, no event
// results.
void TestDriver::tabLocked(WindowState& w, int step, std::vector<Event>& events) {
    const std::vector<int> stops = tabStopsLocked(w);
    if (stops.empty()) {
        ADD_FAILURE() << "Leave: " << nameOf(w) << " has no control that takes the focus";
        return;
    }
    int next;
    if (step > 0) {
        // The first stop beyond the focus. With stops 2, 5 and 9, focus 5 goes to 9, focus 6 also
        // goes to 9, and focus 9 finds the end and wraps to 2.
        auto it = std::upper_bound(stops.begin(), stops.end(), w.focus);
        next = it == stops.end() ? stops.front() : *it;
    } else {
        // The last stop before the focus. With stops 2, 5 and 9, focus 5 finds itself and steps
        // back to 2, while focus 2 is already at the beginning and wraps to 9.
        auto it = std::lower_bound(stops.begin(), stops.end(), w.focus);
        next = it == stops.begin() ? stops.back() : *(it - 1);
    }
    focusLocked(w, next, events);
}

// Enter completes the focused entry, touched or not, and presses the default button.
void TestDriver::enterLocked(WindowState& w, std::vector<Event>& events) {
    if (const Control* c = descriptionOf(w, w.focus); c && isEntry(*c) && !c->output) {
        ControlState& s = w.controls[w.focus];
        // The value tells Window::Accept whether the text was typed. With 0 and the text still as
        // shown, a bound number keeps what it holds, such as the seconds of a time whose picture
        // leaves them out; with kTyped the text is read again.
        const int typed = s.edited || s.text != s.shown ? kTyped : 0;
        events.push_back({w.id, EventKind::Accepted, w.focus, typed, s.text});
        s.edited = false;
    }
    // The first usable default button in numbering order is pressed, and only that one. Its event
    // follows the entry's, so the field is stored before the button is handled. The focus stays
    // where it was.
    for (const NumberedControl& n : w.numbered) {
        if (n.control->kind == ControlKind::Button && n.control->defaultButton &&
            shownLocked(w, n.number) && enabledLocked(w, n.number)) {
            events.push_back({w.id, EventKind::Accepted, n.number, 0, {}});
            return;
        }
    }
}

// Acting -------------------------------------------------------------------------------------

void TestDriver::Type(const WindowRef& window, const ControlRef& field, const std::string& text) {
    // Typing replaces the whole text of the field and does not add to it. The new text causes no
    // Accepted here: that follows when the field is left or Enter is pressed. The events sent now
    // are only those of moving the focus.
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Type");
        const int n = w ? controlLocked(*w, field, "Type") : 0;
        // A missing window gives n the value 0, so this test also keeps the null w from being
        // dereferenced.
        if (n == 0 || !usableLocked(*w, n, "Type")) {
            return;
        }
        const Control* c = descriptionOf(*w, n);
        if (!isEntry(*c) || c->output || w->controls[n].readOnly) {
            ADD_FAILURE() << "Type: control " << n << " (" << c->label << ") of " << nameOf(*w)
                          << " takes no typing";
            return;
        }
        focusLocked(*w, n, events);
        ControlState& typed = w->controls[n];
        typed.text = text;
        // A limit of 0 means the text is taken whole.
        if (typed.rules.maxBytes > 0) {
            // Whole letters only; what did not fit is refused where the user sees it.
            typed.text =
                rt::letters::CutWhole(text, static_cast<std::size_t>(typed.rules.maxBytes));
        }
        // Sizes are compared in bytes. With a limit of 4, "abcdef" is kept as "abcd" and full
        // becomes true; a later text that fits clears it again.
        typed.full = typed.text.size() < text.size();
        // Set even when the new text equals the shown one, so that leaving the field still reports
        // it as typed.
        typed.edited = true;
    }
    act(std::move(events));
}

// A forward tab. A changed field reports its text first, then the next stop reports its selection.
void TestDriver::Leave(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "Leave")) {
            tabLocked(*w, 1, events);
        }
    }
    act(std::move(events));
}

void TestDriver::LeaveBack(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "LeaveBack")) {
            tabLocked(*w, -1, events);
        }
    }
    act(std::move(events));
}

// The focus moves to the button first, so a field with typed text sends its Accepted before the
// button's.
void TestDriver::Press(const WindowRef& window, const ControlRef& button) {
    press(window, button, true);
}

// The focus stays in the field, so its typed text is not reported ahead of the button.
// Window::Take covers this case: on an Accepted from a control without a binding it fetches the
// pending text and delivers that first.
void TestDriver::Invoke(const WindowRef& window, const ControlRef& button) {
    press(window, button, false);
}

void TestDriver::press(const WindowRef& window, const ControlRef& button, bool focus) {
    const char* what = focus ? "Press" : "Invoke";
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, what);
        const int n = w ? controlLocked(*w, button, what) : 0;
        if (n == 0 || !usableLocked(*w, n, what)) {
            return;
        }
        if (descriptionOf(*w, n)->kind != ControlKind::Button) {
            ADD_FAILURE() << what << ": control " << n << " of " << nameOf(*w) << " is no button";
            return;
        }
        if (focus) {
            focusLocked(*w, n, events);
        }
        events.push_back({w->id, EventKind::Accepted, n, 0, {}});
    }
    act(std::move(events));
}

void TestDriver::Choose(const WindowRef& window, const ControlRef& item) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Choose");
        const int n = w ? controlLocked(*w, item, "Choose") : 0;
        if (n == 0 || !usableLocked(*w, n, "Choose")) {
            return;
        }
        const Control* c = descriptionOf(*w, n);
        if (c->kind != ControlKind::Item) {
            ADD_FAILURE() << "Choose: control " << n << " of " << nameOf(*w) << " is no menu item";
            return;
        }
        // The focus is not moved for a menu choice, so typed text stays pending in its field.
        if (c->action != StandardAction::None) {
            // The window system carries out a standard action alone; the program sees none.
            w->actions.push_back(c->action);
            // Close is the one standard action that also posts an event, since the window goes
            // only when the program closes it. The others leave just their entry in w->actions.
            if (c->action == StandardAction::Close) {
                events.push_back({w->id, EventKind::CloseWindow, 0, 0, {}});
            }
        } else {
            events.push_back({w->id, EventKind::Accepted, n, 0, {}});
        }
    }
    act(std::move(events));
}

// The order of the tests decides who gets a key: the window's alert keys, then Tab, then the
// focused list, then Enter and Escape.
void TestDriver::Key(const WindowRef& window, int code) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Key");
        if (!w) {
            return;
        }
        const auto& keys = w->description->alertKeys;
        // Keys from the description and keys added later count alike. A window that claims Tab,
        // Enter or Escape gets an AlertKey event instead of the usual effect, so an Escape claimed
        // here no longer restores a refused field.
        if (std::find(keys.begin(), keys.end(), code) != keys.end() ||
            std::find(w->extraAlertKeys.begin(), w->extraAlertKeys.end(), code) !=
                w->extraAlertKeys.end()) {
            events.push_back({w->id, EventKind::AlertKey, w->focus, code, {}});
        } else if (code == kKeyTab || code == kShift + kKeyTab) {
            tabLocked(*w, code == kKeyTab ? 1 : -1, events);
        } else if (const Control* f = descriptionOf(*w, w->focus);
                   f && f->kind == ControlKind::List && code != kKeyEnter) {
            ControlState& list = w->controls[w->focus];
            const int rows = static_cast<int>(list.rows.size());
            auto scroll = [&](EventKind kind) { events.push_back({w->id, kind, w->focus, 0, {}}); };
            switch (code) {
                case kKeyUp:
                    // On the first row the highlight cannot go higher, so the list asks for a
                    // scroll and keeps its selection.
                    if (list.selected > 0) {
                        --list.selected;
                        events.push_back(
                            {w->id, EventKind::NewSelection, w->focus, list.selected, {}});
                    } else {
                        scroll(EventKind::ScrollUp);
                    }
                    break;
                case kKeyDown:
                    // With 5 rows, Down on row 3 selects row 4; on row 4 the test is 5 < 5, so
                    // ScrollDown is posted and the selection stays. An empty list always scrolls.
                    if (list.selected + 1 < rows) {
                        ++list.selected;
                        events.push_back(
                            {w->id, EventKind::NewSelection, w->focus, list.selected, {}});
                    } else {
                        scroll(EventKind::ScrollDown);
                    }
                    break;
                case kKeyPageUp:
                    // The paging keys, Home and End only post their event. Neither the rows nor
                    // the highlight change here; that is left to the program.
                    scroll(EventKind::PageUp);
                    break;
                case kKeyPageDown:
                    scroll(EventKind::PageDown);
                    break;
                case kKeyHome:
                    scroll(EventKind::ScrollTop);
                    break;
                case kKeyEnd:
                    scroll(EventKind::ScrollBottom);
                    break;
                case kKeyAppsMenu:
                    // The row is given as -1, not as the highlighted row, so the program has to be
                    // ready for a menu without a row.
                    events.push_back({w->id, EventKind::ContextMenu, w->focus, -1, {}});
                    break;
                default:
                    break;  // a key the list does nothing with
            }
        } else if (code == kKeyEnter) {
            // Enter on a focused list arrives here too, because the list branch lets it through.
            // enterLocked then finds no entry to complete and goes straight to the default button.
            enterLocked(*w, events);
        } else if (code == kKeyEscape) {
            ControlState& s = w->controls[w->focus];
            if (const Control* c = descriptionOf(*w, w->focus); c && isEntry(*c) && s.refused) {
                // Only a refused entry is put back. With text equal to shown and edited cleared,
                // leaving the field afterwards sends no Accepted. The program gets no event for
                // this.
                s.text = s.shown;
                s.refused = false;
                s.edited = false;
            }
        }
    }
    act(std::move(events));
}

void TestDriver::TypeInList(const WindowRef& window, const std::string& character,
                            const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "TypeInList");
        const int n = w ? listLocked(*w, list, "TypeInList") : 0;
        if (n == 0 || !usableLocked(*w, n, "TypeInList")) {
            return;
        }
        focusLocked(*w, n, events);
        // The character travels as the event's text. The driver does not search the rows or move
        // the highlight; the program does so when it handles Locate.
        events.push_back({w->id, EventKind::Locate, n, 0, character});
    }
    act(std::move(events));
}

void TestDriver::Spin(const WindowRef& window, const ControlRef& field, int direction) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Spin");
        const int n = w ? controlLocked(*w, field, "Spin") : 0;
        if (n == 0 || !usableLocked(*w, n, "Spin")) {
            return;
        }
        const Control* c = descriptionOf(*w, n);
        // A direction such as 2 is refused like a control of the wrong kind: one call is one step.
        if (c->kind != ControlKind::SpinBox || w->controls[n].readOnly ||
            (direction != 1 && direction != -1)) {
            ADD_FAILURE() << "Spin: control " << n << " (" << c->label << ") of " << nameOf(*w)
                          << " is no spin box that steps by " << direction;
            return;
        }
        // focusLocked does nothing for a field that already has the focus, so the typed text is
        // completed here. With 12 typed over 5 in a bound number, the Accepted stores 12 and the
        // SpinUp after it makes 13; without it the text would still differ from what the window
        // last showed and Window::Take would drop the step.
        if (w->focus == n) {
            leaveFieldLocked(*w, events);  // the step starts from what was typed
        }
        focusLocked(*w, n, events);
        events.push_back(
            {w->id, direction > 0 ? EventKind::SpinUp : EventKind::SpinDown, n, 0, {}});
    }
    act(std::move(events));
}

// The list of `window` with a shown row, focused and highlighted as a click does; 0 when a person
// could not click there (the failure is recorded).
int TestDriver::clickRowLocked(const WindowRef& window, int row, const ControlRef& list,
                               const char* what, std::vector<Event>& events, WindowState*& w) {
    // w is an output for the caller and may be null when 0 is returned, so it can be used only
    // after a nonzero result.
    w = actionLocked(window, what);
    const int n = w ? listLocked(*w, list, what) : 0;
    if (n == 0 || !usableLocked(*w, n, what)) {
        return 0;
    }
    ControlState& c = w->controls[n];
    // Rows count from 0: a list of 3 rows takes 0 to 2. The check comes before the focus moves, so
    // a bad row changes nothing.
    if (row < 0 || row >= static_cast<int>(c.rows.size())) {
        ADD_FAILURE() << what << ": the list of " << nameOf(*w) << " shows no row " << row << " ("
                      << c.rows.size() << " rows)";
        return 0;
    }
    focusLocked(*w, n, events);
    // Clicking the row already highlighted posts no NewSelection.
    if (c.selected != row) {
        c.selected = row;
        events.push_back({w->id, EventKind::NewSelection, n, row, {}});
    }
    return n;
}

void TestDriver::SelectRow(const WindowRef& window, int row, const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = nullptr;
        // Zero means the reason is already recorded, so there is nothing to add here.
        if (clickRowLocked(window, row, list, "SelectRow", events, w) == 0) {
            return;
        }
    }
    act(std::move(events));
}

void TestDriver::DoubleClick(const WindowRef& window, int row, const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = nullptr;
        // The first click highlights the row.
        const int n = clickRowLocked(window, row, list, "DoubleClick", events, w);
        if (n == 0) {
            return;
        }
        // It comes last, after any Selected and NewSelection of the first click. On the
        // highlighted row of a focused list it is the only event.
        events.push_back({w->id, EventKind::DoubleClick, n, row, {}});
    }
    act(std::move(events));
}

void TestDriver::ContextMenu(const WindowRef& window, int row, const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "ContextMenu");
        const int n = w ? listLocked(*w, list, "ContextMenu") : 0;
        if (n == 0 || !usableLocked(*w, n, "ContextMenu")) {
            return;
        }
        const ControlState& c = w->controls[n];
        // Unlike a plain click, -1 is accepted too, even for a list with no rows, and is passed on
        // unchanged in the event.
        if (row < -1 || row >= static_cast<int>(c.rows.size())) {
            ADD_FAILURE() << "ContextMenu: the list of " << nameOf(*w) << " shows no row " << row;
            return;
        }
        // The highlight is the program's to move (it reads the row from the event).
        focusLocked(*w, n, events);
        events.push_back({w->id, EventKind::ContextMenu, n, row, {}});
    }
    act(std::move(events));
}

void TestDriver::SetTab(const WindowRef& window, const ControlRef& sheet, int tab) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "SetTab");
        const int n = w ? controlLocked(*w, sheet, "SetTab") : 0;
        if (n == 0 || !usableLocked(*w, n, "SetTab")) {
            return;
        }
        // Only tabs directly under this sheet count, so tabs of another sheet in the same window
        // do not widen the range. A sheet with 3 tabs takes 0 to 2.
        int tabs = 0;
        for (const NumberedControl& t : w->numbered) {
            tabs += t.parent == n && t.control->kind == ControlKind::Tab ? 1 : 0;
        }
        if (descriptionOf(*w, n)->kind != ControlKind::Sheet || tab < 0 || tab >= tabs) {
            ADD_FAILURE() << "SetTab: control " << n << " of " << nameOf(*w)
                          << " is no sheet with a tab " << tab;
            return;
        }
        // Choosing the tab already in front changes nothing and sends no event.
        if (w->controls[n].tab != tab) {
            w->controls[n].tab = tab;
            events.push_back({w->id, EventKind::TabChanged, n, tab, {}});
        }
    }
    act(std::move(events));
}

// Posts one scroll-bar movement for a list. The rows, highlight and focus stay as they are; only a
// drag leaves a trace in the driver's state, the thumb position.
void TestDriver::Scroll(const WindowRef& window, EventKind kind, int value,
                        const ControlRef& list) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Scroll");
        const int n = w ? listLocked(*w, list, "Scroll") : 0;
        if (n == 0 || !usableLocked(*w, n, "Scroll")) {
            return;
        }
        // A drag position runs from 0 to 100 inclusive. For the other scroll kinds the value is
        // not checked.
        if (!isScroll(kind) || (kind == EventKind::ScrollDrag && (value < 0 || value > 100))) {
            ADD_FAILURE() << "Scroll: not a scroll-bar event (drag value " << value << ")";
            return;
        }
        if (kind == EventKind::ScrollDrag) {
            w->controls[n].thumb = value;
        } else {
            // Only a drag carries a position, so a value given with another kind is dropped before
            // the event is built.
            value = 0;
        }
        events.push_back({w->id, kind, n, value, {}});
    }
    act(std::move(events));
}

// Sends an event that belongs to the window as a whole, hence control 0. It changes no window
// state and serves Tick, Activate and Close.
void TestDriver::windowEvent(const WindowRef& window, EventKind kind, const char* what) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, what)) {
            events.push_back({w->id, kind, 0, 0, {}});
        }
    }
    act(std::move(events));
}

// One call is one timer event, whatever the period; the period is only tested for being set. The
// lock is let go after that check because windowEvent takes it again and looks the window up anew.
void TestDriver::Tick(const WindowRef& window) {
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = findLocked(window, "Tick");
        if (!w) {
            return;
        }
        if (w->timerPeriod <= 0) {
            ADD_FAILURE() << "Tick: " << nameOf(*w) << " has no timer";
            return;
        }
    }
    windowEvent(window, EventKind::Timer, "Tick");
}

void TestDriver::Activate(const WindowRef& window) {
    windowEvent(window, EventKind::GainFocus, "Activate");
}

// Only asks for the close; the window remains until the program acts on the event. Window::Take
// first delivers text still being typed in the focused field, provided the field accepts it.
void TestDriver::Close(const WindowRef& window) {
    windowEvent(window, EventKind::CloseWindow, "Close");
}

void TestDriver::ResizeTo(const WindowRef& window, int width, int height) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "ResizeTo");
        if (!w) {
            return;
        }
        // A zero or negative size is a failure, while a size that is merely too small is raised to
        // the minimum below.
        if (!w->resizable || width <= 0 || height <= 0) {
            ADD_FAILURE() << "ResizeTo: " << nameOf(*w) << " cannot be made " << width << " by "
                          << height;
            return;
        }
        // Giving a size ends both the maximised and the minimised state.
        w->maximized = false;
        w->minimized = false;
        // With a minimum width of 200, asking for 150 gives 200 and asking for 300 gives 300. The
        // event carries no size, so the program has to read it from the window.
        w->width = std::max(width, w->minWidth);
        w->height = std::max(height, w->minHeight);
        events.push_back({w->id, EventKind::Resized, 0, 0, {}});
    }
    act(std::move(events));
}

void TestDriver::Maximize(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        WindowState* w = actionLocked(window, "Maximize");
        if (!w) {
            return;
        }
        if (!w->resizable) {
            ADD_FAILURE() << "Maximize: " << nameOf(*w) << " has a fixed size";
            return;
        }
        // The normal width and height are left untouched, so Restore has only to clear the flag.
        w->maximized = true;
        w->minimized = false;
        events.push_back({w->id, EventKind::Resized, 0, 0, {}});
    }
    act(std::move(events));
}

void TestDriver::Minimize(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "Minimize")) {
            // The maximised flag is kept, which is how Restore knows what to bring back. A window
            // of fixed size can be minimised too.
            w->minimized = true;
            events.push_back({w->id, EventKind::Resized, 0, 0, {}});
        }
    }
    act(std::move(events));
}

void TestDriver::Restore(const WindowRef& window) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_display.m_lock);
        if (WindowState* w = actionLocked(window, "Restore")) {
            // A minimised window comes back as it was; a maximised one to its normal size.
            if (w->minimized) {
                // After Maximize and then Minimize, the first Restore ends here with the window
                // maximised again, and a second one brings the normal size.
                w->minimized = false;
            } else {
                w->maximized = false;
            }
            // Posted even when the window was already at its normal size and neither flag changed.
            events.push_back({w->id, EventKind::Resized, 0, 0, {}});
        }
    }
    act(std::move(events));
}

}  // namespace disp
