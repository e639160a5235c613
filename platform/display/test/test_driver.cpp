/*
 * Lets a test watch and steer runtime threads that run window procedures on the test display.
 * Acting means posting events and then waiting in settle until no thread is running, so a read
 * that follows sees the finished result. The reading methods take the display's lock, look the
 * window up with findLocked and then the control with controlLocked or listLocked. A failed lookup
 * records a test failure and gives null or 0, which the reader turns into a neutral value such as
 * an empty string. When the driver goes, finish winds the threads down while the display still
 * exists.
 */
#include "platform/display/test/test_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/display/field_room.h"
#include "platform/runtime/program.h"

namespace disp {
namespace {

// A text as shown: without the '&' that marks its access key ("&&" shows one '&').
std::string plain(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The '&' is dropped and the character after it is kept unexamined, so "&Save" gives
        // "Save" and "A && B" gives "A & B". An '&' at the very end has nothing after it and stays
        // in the text.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

// A spin box counts as an entry too. controlLocked uses this to keep both kinds from being found
// by their text.
bool TestDriver::isEntry(const Control& c) {
    return c.kind == ControlKind::Entry || c.kind == ControlKind::SpinBox;
}

std::string TestDriver::nameOf(const WindowState& w) {
    return "window \"" + w.caption + "\" (" + w.description->label + ", thread " +
           std::to_string(w.thread) + ")";
}

TestDriver::TestDriver(TestDisplay& display) : m_display(display), m_route(display) {
    EventQueue::SetWaitObserver(&m_display.m_observer);
}

TestDriver::~TestDriver() {
    // The observer stays set until finish is done, because finish still waits for threads to
    // settle and to end.
    finish();
    EventQueue::SetWaitObserver(nullptr);
}

// Works in rounds because closing a window can bring up a new box. For a window that asks before
// closing, round one posts the close, round two answers the box, and round three finds no live
// thread and returns. The limit of eight keeps a procedure that asks again and again from holding
// the test forever.
void TestDriver::finish() {
    bool settled = true;
    for (int round = 0; round < 8; ++round) {
        settled = settle();
        if (!settled) {
            break;
        }
        std::vector<Event> closes;
        {
            std::lock_guard guard(m_display.m_lock);
            // With no thread on record, or only ended ones, nothing is left to wind down.
            const bool live = std::any_of(m_display.m_threads.begin(), m_display.m_threads.end(),
                                          [](const auto& t) { return !t.second.ended; });
            if (!live) {
                return;
            }
            bool answered = false;
            for (ShownMessage& box : m_display.m_messages) {
                if (!box.answered) {
                    ADD_FAILURE() << "message box \"" << box.caption << "\" / \"" << box.text
                                  << "\" of thread " << box.thread
                                  << " was never answered; answered with its default button";
                    // Boxes and popups go first; windows are asked to close only in a round that
                    // found none waiting, since a thread inside a box is not taking window events.
                    answerLocked(box, box.defaultButton);
                    answered = true;
                }
            }
            for (auto& p : m_display.m_popups) {
                if (!p.chosen) {
                    ADD_FAILURE() << "the popup menu of thread " << p.popup.thread
                                  << " was never answered; dismissed";
                    p.chosen = true;
                    p.choice = -1;
                    // The count is lowered under the same lock as the choice. While it is above 0
                    // the thread passes for one that waits, and the next settle could return
                    // before the thread had woken and gone on.
                    --m_display.threadLocked(p.popup.thread).popups;
                    answered = true;
                }
            }
            if (!answered) {
                // Windows left open at the end are closed as their close box would.
                for (const auto& [id, w] : m_display.m_windows) {
                    auto t = m_display.m_threads.find(w.thread);
                    // A window whose thread has ended is passed over, as no one is left to take
                    // the event. The opened flag is not tested, so a window that was made but not
                    // yet opened is asked as well.
                    if (!w.destroyed && t != m_display.m_threads.end() && !t->second.ended) {
                        closes.push_back({id, EventKind::CloseWindow, 0, 0, {}});
                    }
                }
            }
        }
        // The lock is released by now, so the woken threads can take it at once, and posts is
        // called without it. In a round that answered something, closes is empty.
        m_display.m_changed.notify_all();
        m_display.posts(std::move(closes));
    }
    // The last round may have posted events that still need handling. If settling already failed,
    // waiting again would only cost a second timeout and report the same trouble twice.
    if (settled) {
        settle();
    }
    std::lock_guard guard(m_display.m_lock);
    for (const auto& [number, t] : m_display.m_threads) {
        if (!t.ended) {
            std::fprintf(stderr,
                         "test display: thread %d did not end when its windows were closed; "
                         "stopping, since it would go on using a display that is gone\n",
                         number);
            // std::abort need not flush open streams, so the message is pushed out first.
            std::fflush(stderr);
            std::abort();
        }
    }
}

int TestDriver::Start(std::function<void()> procedure, std::size_t stackBytes) {
    // The lambda owns the procedure but reaches the display through the captured driver, so the
    // driver has to outlive the thread's start.
    const int thread = rt::StartThread(
        [this, procedure = std::move(procedure)] {
            m_display.contact();
            procedure();
        },
        stackBytes);
    {
        // The new thread may already be running here, so its record is changed under the lock.
        std::lock_guard guard(m_display.m_lock);
        m_display.threadLocked(thread).tracked = true;
    }
    WaitIdle();
    return thread;
}

// Builds the tail of settle's failure message, one clause for each thread that keeps the screen
// from settling. The caller must hold the display's lock, since the thread records change as
// threads run.
std::string TestDriver::unsettledLocked() const {
    std::ostringstream out;
    int live = 0;
    for (const auto& [number, t] : m_display.m_threads) {
        if (t.ended) {
            continue;
        }
        ++live;
        // A thread is at rest when it is in a box, in a popup, or waiting without having been
        // kicked. One that is marked as waiting but was kicked has something to wake up for, so it
        // counts as running.
        if (t.boxes == 0 && t.popups == 0 && !(t.waiting && !t.kicked)) {
            out << " thread " << number << " is running (not waiting for input);";
        }
    }
    // What remains after taking off the threads of the baseline and the live ones known to the
    // display. With 4 running, a baseline of 1 and 2 live, 1 thread is left over and reported.
    const int others = rt::RunningThreads() - m_display.m_baselineThreads - live;
    if (others > 0) {
        out << " " << others << " runtime thread(s) run that never reached the display;";
    }
    return out.str();
}

void TestDriver::WaitIdle() {
    (void)settle();
}

bool TestDriver::settle() {
    std::unique_lock guard(m_display.m_lock);
    // One deadline covers the whole wait. Being woken by a change that does not settle the screen
    // does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    while (!m_display.settledLocked()) {
        // The state is looked at once more after a timeout, since the screen may have settled just
        // as the time ran out. Only a screen that is still unsettled fails the test.
        if (m_display.m_changed.wait_until(guard, deadline) == std::cv_status::timeout &&
            !m_display.settledLocked()) {
            ADD_FAILURE() << "the screen did not settle within " << m_timeout.count()
                          << " ms:" << unsettledLocked();
            return false;
        }
    }
    return true;
}

void TestDriver::act(std::vector<Event> events) {
    // Call this without the display's lock: settle takes it, and the threads need it to handle the
    // events.
    m_display.posts(std::move(events));
    WaitIdle();
}

// Windows ------------------------------------------------------------------------------------

TestDisplay::WindowState* TestDriver::findLocked(const WindowRef& window, const char* what) {
    // An id and a name follow different rules. An id also finds a window that is not open yet, as
    // long as it is not destroyed, while a name is matched against open windows only. The pointer
    // returned may be used only while the lock is held.
    if (window.Id() != 0) {
        auto it = m_display.m_windows.find(window.Id());
        if (it == m_display.m_windows.end()) {
            ADD_FAILURE() << what << ": there is no window " << window.Id();
            return nullptr;
        }
        if (it->second.destroyed) {
            ADD_FAILURE() << what << ": " << nameOf(it->second) << " is closed";
            return nullptr;
        }
        return &it->second;
    }
    WindowState* found = nullptr;
    std::string open;
    for (auto& [id, w] : m_display.m_windows) {
        if (!w.opened || w.destroyed) {
            continue;
        }
        // Collected along the way so that a failed search can list what was open instead.
        open += " \"" + w.caption + "\" (" + w.description->label + ")";
        // Label and caption count equally, and the highest sequence wins. If two open windows are
        // labelled "Edit" with sequences 3 and 7, the one with 7 is taken.
        if ((w.description->label == window.Name() || w.caption == window.Name()) &&
            (!found || w.sequence > found->sequence)) {
            found = &w;
        }
    }
    if (!found) {
        ADD_FAILURE() << what << ": no open window \"" << window.Name()
                      << "\"; open:" << (open.empty() ? " none" : open);
    }
    return found;
}

// Gives the first reason found: a message box, then a popup, then a later window. Only windows of
// the same thread block each other, so a newer window of another thread leaves this one usable. An
// empty string means that input is taken.
std::string TestDriver::blockedLocked(const WindowState& w) const {
    auto t = m_display.m_threads.find(w.thread);
    if (t != m_display.m_threads.end()) {
        if (t->second.boxes > 0) {
            return "its thread " + std::to_string(w.thread) + " waits in a message box";
        }
        if (t->second.popups > 0) {
            return "its thread " + std::to_string(w.thread) + " waits in a popup menu";
        }
    }
    for (const auto& [id, other] : m_display.m_windows) {
        if (other.thread == w.thread && other.opened && !other.destroyed &&
            other.sequence > w.sequence) {
            return "its thread has a later " + nameOf(other) + " open";
        }
    }
    return {};
}

TestDisplay::WindowState* TestDriver::actionLocked(const WindowRef& window, const char* what) {
    WindowState* w = findLocked(window, what);
    if (!w) {
        return nullptr;
    }
    // Matters for windows given by id, since findLocked has already limited a search by name to
    // open ones.
    if (!w->opened) {
        ADD_FAILURE() << what << ": " << nameOf(*w) << " is not open";
        return nullptr;
    }
    const std::string blocked = blockedLocked(*w);
    if (!blocked.empty()) {
        ADD_FAILURE() << what << ": " << nameOf(*w) << " takes no input: " << blocked;
        return nullptr;
    }
    return w;
}

std::vector<WindowInfo> TestDriver::Windows() {
    std::lock_guard guard(m_display.m_lock);
    std::vector<const WindowState*> open;
    for (const auto& [id, w] : m_display.m_windows) {
        if (w.opened && !w.destroyed) {
            open.push_back(&w);
        }
    }
    // Sorted by sequence so that Find can walk the list from the back and meet the newest window
    // first.
    std::sort(open.begin(), open.end(),
              [](const WindowState* a, const WindowState* b) { return a->sequence < b->sequence; });
    std::vector<WindowInfo> out;
    for (const WindowState* w : open) {
        out.push_back(
            {w->id, w->description->label, w->caption, w->thread, !blockedLocked(*w).empty()});
    }
    return out;
}

// Searches a copy of the list, so the lock is no longer held and the window may close right after.
// Unlike findLocked it records no failure, which lets a test ask for a window that may not be
// there.
WindowId TestDriver::Find(const std::string& labelOrCaption) {
    const std::vector<WindowInfo> open = Windows();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (it->label == labelOrCaption || it->caption == labelOrCaption) {
            return it->id;
        }
    }
    return 0;
}

bool TestDriver::IsOpen(const WindowRef& window) {
    // A name is handed on before the lock is taken here, because Find takes it itself through
    // Windows.
    if (window.Id() == 0) {
        return Find(window.Name()) != 0;
    }
    std::lock_guard guard(m_display.m_lock);
    auto it = m_display.m_windows.find(window.Id());
    return it != m_display.m_windows.end() && it->second.opened && !it->second.destroyed;
}

bool TestDriver::Blocked(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Blocked");
    return w && !blockedLocked(*w).empty();
}

// Controls -----------------------------------------------------------------------------------

const Control* TestDriver::descriptionOf(const WindowState& w, int number) const {
    // Gives null for a number the window does not have. listLocked and shownLocked rely on this
    // when they pass 0 for "no control".
    for (const NumberedControl& n : w.numbered) {
        if (n.number == number) {
            return n.control;
        }
    }
    return nullptr;
}

int TestDriver::parentOf(const WindowState& w, int number) const {
    // A result of 0 means that there is no parent, and it ends the climbs in shownLocked and
    // enabledLocked.
    for (const NumberedControl& n : w.numbered) {
        if (n.number == number) {
            return n.parent;
        }
    }
    return 0;
}

// Turns a reference into a control number, with 0 for a failed lookup, so callers must test for 0
// before they use it.
int TestDriver::controlLocked(WindowState& w, const ControlRef& control, const char* what) {
    if (!control.ByName()) {
        if (descriptionOf(w, control.Number())) {
            return control.Number();
        }
        ADD_FAILURE() << what << ": " << nameOf(w) << " has no control " << control.Number();
        return 0;
    }
    // Labels are tried on all controls before any text is. A control labelled "Save" therefore
    // wins over an earlier button that shows "&Save".
    for (const NumberedControl& n : w.numbered) {
        if (n.control->label == control.Name()) {
            return n.number;
        }
    }
    // Entries, spin boxes and String controls can be named only by label or number. The access
    // mark is stripped from the control's text but not from the name given, so "&Save" is found as
    // "Save".
    for (const NumberedControl& n : w.numbered) {
        if (!n.control->text.empty() && !isEntry(*n.control) &&
            n.control->kind != ControlKind::String && plain(n.control->text) == control.Name()) {
            return n.number;
        }
    }
    ADD_FAILURE() << what << ": " << nameOf(w) << " has no control \"" << control.Name() << "\"";
    return 0;
}

// Picks the list in three steps: the one named, else the focused control if it is a list, else the
// only list of the window. With two lists and neither focused the choice would be arbitrary, so
// the test fails and has to name one.
int TestDriver::listLocked(WindowState& w, const ControlRef& list, const char* what) {
    int number = 0;
    if (!list.Empty()) {
        number = controlLocked(w, list, what);
        if (number == 0) {
            return 0;
        }
    } else if (const Control* f = descriptionOf(w, w.focus); f && f->kind == ControlKind::List) {
        number = w.focus;
    } else {
        for (const NumberedControl& n : w.numbered) {
            if (n.control->kind == ControlKind::List) {
                if (number != 0) {
                    ADD_FAILURE() << what << ": " << nameOf(w) << " has several lists; name one";
                    return 0;
                }
                number = n.number;
            }
        }
    }
    const Control* c = descriptionOf(w, number);
    // Catches both a named control of another kind and a window without a list, where number is
    // still 0.
    if (!c || c->kind != ControlKind::List) {
        ADD_FAILURE() << what << ": " << nameOf(w) << " has no such list";
        return 0;
    }
    return number;
}

bool TestDriver::shownLocked(const WindowState& w, int number) const {
    // Climbs from the control to the top, since a hidden parent hides what is inside it. A control
    // without a state record counts as not hidden. Going on past a tab also covers a sheet nested
    // in another sheet's tab.
    for (int n = number; n != 0;) {
        auto c = w.controls.find(n);
        if (c != w.controls.end() && c->second.hidden) {
            return false;
        }
        const int parent = parentOf(w, n);
        const Control* p = descriptionOf(w, parent);
        if (p && p->kind == ControlKind::Tab) {
            // Only the sheet's current tab shows its controls.
            const int sheet = parentOf(w, parent);
            // Finds the tab's place among the tabs of its sheet, counted from 0 in the order of
            // numbered. With tabs 5, 9 and 12 on a sheet, a control inside tab 9 gets index 1 and
            // shows only while the sheet's tab is 1.
            int index = 0;
            for (const NumberedControl& t : w.numbered) {
                if (t.number == parent) {
                    break;
                }
                if (t.parent == sheet && t.control->kind == ControlKind::Tab) {
                    ++index;
                }
            }
            auto s = w.controls.find(sheet);
            if (s != w.controls.end() && s->second.tab != index) {
                return false;
            }
        }
        n = parent;
    }
    return true;
}

bool TestDriver::enabledLocked(const WindowState& w, int number) const {
    // A disabled parent disables what is inside it, so the whole chain has to be enabled. A
    // control without a state record counts as enabled.
    for (int n = number; n != 0; n = parentOf(w, n)) {
        auto c = w.controls.find(n);
        if (c != w.controls.end() && !c->second.enabled) {
            return false;
        }
    }
    return true;
}

// Reading ------------------------------------------------------------------------------------

std::string TestDriver::Caption(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Caption");
    return w ? w->caption : std::string();
}

std::string TestDriver::Text(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Text");
    if (!w) {
        return {};
    }
    // Number 0, which an empty reference also has, stands for the window itself.
    if (!control.ByName() && control.Number() == 0) {
        return w->caption;
    }
    const int n = controlLocked(*w, control, "Text");
    // Testing n first keeps a failed lookup from adding a state for control 0, as indexing the map
    // would. The other readers do the same.
    return n != 0 ? w->controls[n].text : std::string();
}

bool TestDriver::Enabled(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Enabled");
    const int n = w ? controlLocked(*w, control, "Enabled") : 0;
    return n != 0 && enabledLocked(*w, n);
}

bool TestDriver::Visible(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Visible");
    const int n = w ? controlLocked(*w, control, "Visible") : 0;
    return n != 0 && shownLocked(*w, n);
}

bool TestDriver::ReadOnly(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ReadOnly");
    const int n = w ? controlLocked(*w, control, "ReadOnly") : 0;
    return n != 0 && w->controls[n].readOnly;
}

bool TestDriver::Refused(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Refused");
    const int n = w ? controlLocked(*w, control, "Refused") : 0;
    // A full field counts here as well, while Refusal looks at refused alone. For a field that is
    // only full this is true and Refusal is empty.
    return n != 0 && (w->controls[n].refused || w->controls[n].full);
}

std::string TestDriver::Focus(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Focus");
    const Control* c = w ? descriptionOf(*w, w->focus) : nullptr;
    return c ? c->label : std::string();
}

int TestDriver::FocusNumber(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "FocusNumber");
    return w ? w->focus : 0;
}

std::string TestDriver::StatusText(const WindowRef& window, int section) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "StatusText");
    if (!w) {
        return {};
    }
    // Without status widths, section 1 gets no field message and falls back to the text the
    // program set.
    if (section == 1 && !w->description->statusWidths.empty()) {
        // The first control with something to say decides, so a full field met early hides a
        // refusal met later. Within one control the reason comes before the hint, and the hint
        // before the room left.
        for (const auto& [number, c] : w->controls) {
            if (c.refused && !c.refusal.empty()) {
                return c.refusal;
            }
            if (c.refused && !c.rules.hint.empty()) {
                return c.rules.hint;
            }
            if (c.full) {
                return RoomLeftText(c.text, c.rules.maxBytes);
            }
        }
    }
    auto it = w->status.find(section);
    return it == w->status.end() ? std::string() : it->second;
}

std::string TestDriver::Refusal(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Refusal");
    const int n = w ? controlLocked(*w, control, "Refusal") : 0;
    if (n == 0 || !w->controls[n].refused) {
        return {};
    }
    const ControlState& c = w->controls[n];
    return c.refusal.empty() ? c.rules.hint : c.refusal;
}

std::string TestDriver::ToolTip(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ToolTip");
    const int n = w ? controlLocked(*w, control, "ToolTip") : 0;
    if (n == 0) {
        return {};
    }
    const Control* c = descriptionOf(*w, n);
    const ControlState& s = w->controls[n];
    // The field's current text and byte limit go in along with the tip and the hint, so the result
    // is worked out anew at each call.
    return TipWithRoom(c ? c->tip : std::string(), s.rules.hint, s.text, s.rules.maxBytes);
}

std::vector<std::vector<std::string>> TestDriver::ListRows(const WindowRef& window,
                                                           const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ListRows");
    const int n = w ? listLocked(*w, list, "ListRows") : 0;
    return n != 0 ? w->controls[n].rows : std::vector<std::vector<std::string>>{};
}

int TestDriver::ListSelection(const WindowRef& window, const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ListSelection");
    const int n = w ? listLocked(*w, list, "ListSelection") : 0;
    // A failed lookup also gives -1, the value for no selection; the recorded test failure tells
    // the two apart.
    return n != 0 ? w->controls[n].selected : -1;
}

int TestDriver::ScrollThumb(const WindowRef& window, const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ScrollThumb");
    const int n = w ? listLocked(*w, list, "ScrollThumb") : 0;
    return n != 0 ? w->controls[n].thumb : 0;
}

int TestDriver::SheetTab(const WindowRef& window, const ControlRef& sheet) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "SheetTab");
    const int n = w ? controlLocked(*w, sheet, "SheetTab") : 0;
    return n != 0 ? w->controls[n].tab : 0;
}

int TestDriver::TimerPeriod(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "TimerPeriod");
    return w ? w->timerPeriod : 0;
}

bool TestDriver::Busy(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Busy");
    return w && w->busy;
}

bool TestDriver::BusyCursor() {
    std::lock_guard guard(m_display.m_lock);
    return m_display.m_busy > 0;
}

int TestDriver::BusyCursorShown() {
    std::lock_guard guard(m_display.m_lock);
    return m_display.m_busyShown;
}

WindowGeometry TestDriver::Geometry(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Geometry");
    if (!w) {
        // The default value has resizable set to true, so after a failed lookup that flag says
        // nothing about a window.
        return {};
    }
    return {w->x, w->y, w->width, w->height, w->maximized, w->minimized, w->resizable};
}

ControlGeometry TestDriver::Geometry(const WindowRef& window, const ControlRef& control) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "Geometry");
    const int n = w ? controlLocked(*w, control, "Geometry") : 0;
    if (n == 0) {
        return {};
    }
    const ControlState& c = w->controls[n];
    return {c.x, c.y, c.width, c.height};
}

std::vector<int> TestDriver::AlertKeys(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "AlertKeys");
    if (!w) {
        return {};
    }
    std::vector<int> keys = w->description->alertKeys;
    // Extra keys follow the description's own, and a key already listed is not repeated: 5 and 9
    // with the extras 9 and 12 give 5, 9, 12.
    for (int k : w->extraAlertKeys) {
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) {
            keys.push_back(k);
        }
    }
    return keys;
}

std::vector<StandardAction> TestDriver::StandardActions(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "StandardActions");
    return w ? w->actions : std::vector<StandardAction>{};
}

StandardAction TestDriver::LastStandardAction(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "LastStandardAction");
    // back() must not be called on an empty vector, so a window without recorded actions gives
    // None.
    return w && !w->actions.empty() ? w->actions.back() : StandardAction::None;
}

int TestDriver::ActivationReturns(const WindowRef& window) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "ActivationReturns");
    return w ? w->activationReturns : 0;
}

void TestDriver::SetListPageRows(const WindowRef& window, int rows, const ControlRef& list) {
    std::lock_guard guard(m_display.m_lock);
    WindowState* w = findLocked(window, "SetListPageRows");
    if (const int n = w ? listLocked(*w, list, "SetListPageRows") : 0) {
        // A page holds at least one row, so 0 or a negative number becomes 1. This sets the state
        // directly; it posts no event and does not wait for the screen to settle.
        w->controls[n].pageRows = std::max(rows, 1);
    }
}

}  // namespace disp
