/*
 * Keeps windows, controls, popups and message boxes in memory, so that a test can stand in for the
 * user while program threads run against it. Program threads fill the records under m_lock and
 * block on m_changed while a popup or box is open; settledLocked tells when they have all come to
 * rest. Where both are needed, m_postLock is taken before m_lock, and an event is handed to its
 * queue with m_lock released, because the Posted observer takes m_lock itself. A thread makes
 * itself known through contact() and is written off through a thread-local notice when it ends.
 */
#include "platform/display/test/test_display.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/runtime/program.h"

namespace disp {
namespace {

// Taken before a display's own locks: the end notice holds it while ThreadEnded takes m_postLock
// and m_lock.
std::mutex g_activeLock;
TestDisplay* g_active = nullptr;  // GUARDED_BY(g_activeLock)

// Tells the display of the thread's end. Thread-local destructors run after the runtime has
// counted the thread out, so a display that hears of the end also sees the count drop.
struct ThreadEndNotice {
    // Stays 0 until contact() fills it in, and a thread that never made contact has nothing to
    // report.
    int thread = 0;
    ~ThreadEndNotice() {
        if (thread == 0) {
            return;
        }
        // Held through the call, so the display's destructor, which needs the same lock, cannot
        // finish while ThreadEnded is running on it.
        std::lock_guard guard(g_activeLock);
        if (g_active) {
            g_active->ThreadEnded(thread);
        }
    }
};

thread_local ThreadEndNotice t_endNotice;

// The rows that fit `height` (as described, or as last moved) under the list's header.
int listPageRowsFor(const Control& list, int height) {
    // Without a positive height the list counts as ten rows high, which gives ten rows, or nine
    // when a header takes one.
    height = height > 0 ? height : 10 * kTestListRowHeight;
    bool header = false;
    // One column with a header is enough to cost the whole list a row.
    for (const ListColumn& c : ParseListFormat(list.listFormat)) {
        header = header || !c.header.empty();
    }
    const int rows = (height - (header ? kTestListRowHeight : 0)) / kTestListRowHeight;
    // A list lower than one row still reports 1, so paging by this number always moves.
    return std::max(rows, 1);
}

}  // namespace

// Threads already running now are not the display's to wait for; settledLocked takes this number
// off its count.
TestDisplay::TestDisplay() : m_baselineThreads(rt::RunningThreads()) {
    std::lock_guard guard(g_activeLock);
    // Displays nest: the newest hears of thread ends, and its destruction hands that role back to
    // the one before.
    m_previousActive = g_active;
    g_active = this;
}

TestDisplay::~TestDisplay() {
    std::lock_guard guard(g_activeLock);
    if (g_active == this) {
        g_active = m_previousActive;
    }
}

// Registers the calling runtime thread on its first contact. It may take m_lock, so callers run it
// before they lock. Thread number 0 means a thread outside the runtime, which is not registered.
void TestDisplay::contact() {
    const int thread = rt::ThreadNumber();
    if (thread == 0) {
        return;
    }
    // The thread's queue is made before the notice is first touched, so that it is destroyed
    // after the notice: the display stops posting to it first.
    (void)ThreadQueue();
    // The notice is filled once in a thread's life, so later calls leave the thread's record
    // alone.
    if (t_endNotice.thread == 0) {
        t_endNotice.thread = thread;
        // Numbers come round again when a program starts anew: this is another thread.
        std::lock_guard guard(m_lock);
        ThreadState& t = threadLocked(thread);
        const bool tracked = t.tracked && !t.ended;
        // Without the reset, a record left by an ended thread of the same number would keep ended
        // set, and settledLocked would skip the new thread. The tracked mark is carried over only
        // from a record that had not ended.
        t = ThreadState{};
        t.tracked = tracked;
    }
}

// Once this returns, post() refuses events for the thread's windows, so its queue can go away.
void TestDisplay::ThreadEnded(int thread) {
    {
        // Waits for a post under way, which may already have passed its check for an ended thread
        // and be about to use the queue.
        std::lock_guard posting(m_postLock);
        std::lock_guard guard(m_lock);
        ThreadState& t = threadLocked(thread);
        t.ended = true;
        t.waiting = false;
        // The map is keyed by the queue's address; a stale entry would credit this thread with
        // posts to a later queue at the same address.
        std::erase_if(m_queueThreads, [thread](const auto& q) { return q.second == thread; });
    }
    m_changed.notify_all();
}

// Called with true when a thread begins to wait for events and with false when it stops; the flag
// feeds settledLocked.
void TestDisplay::Observer::Waiting(int thread, bool waiting) {
    if (thread == 0) {
        return;
    }
    m_display.contact();
    {
        std::lock_guard guard(m_display.m_lock);
        ThreadState& t = m_display.threadLocked(thread);
        t.waiting = waiting;
        if (waiting) {
            // The queue was scanned after every earlier post: nothing is left for this wait.
            t.kicked = false;
        }
    }
    m_display.m_changed.notify_all();
}

// Marks the queue's thread as having work before it wakes. For example, a waiting thread that gets
// an event still has waiting set for a moment; kicked keeps settledLocked from taking it for idle
// until it waits again. Queues that Create did not enter in the map are ignored.
void TestDisplay::Observer::Posted(const EventQueue& queue) {
    std::lock_guard guard(m_display.m_lock);
    auto it = m_display.m_queueThreads.find(&queue);
    if (it != m_display.m_queueThreads.end()) {
        m_display.threadLocked(it->second).kicked = true;
    }
}

// Makes an empty record for a number not seen before, and settledLocked then counts it as a live
// thread. The caller holds m_lock.
TestDisplay::ThreadState& TestDisplay::threadLocked(int thread) {
    return m_threads[thread];
}

// A destroyed window keeps its record but is null here, so calls that come late for it do nothing
// or return an empty value. The caller holds m_lock.
TestDisplay::WindowState* TestDisplay::windowLocked(WindowId id) {
    auto it = m_windows.find(id);
    return it == m_windows.end() || it->second.destroyed ? nullptr : &it->second;
}

TestDisplay::ControlState* TestDisplay::controlLocked(WindowState& w, int control) {
    auto it = w.controls.find(control);
    return it == w.controls.end() ? nullptr : &it->second;
}

// A centred window's place depends on its width, so the width must be set before this is called.
int TestDisplay::openingX(const WindowState& w) const {
    return w.description->centred ? (kTestScreenWidth - w.width) / 2 : kTestDefaultX;
}

int TestDisplay::openingY(const WindowState& w) const {
    return w.description->centred ? (kTestScreenHeight - w.height) / 2 : kTestDefaultY;
}

// True when each live thread is in a message box, in a popup, or waiting with no event posted
// since the wait began. The caller holds m_lock.
bool TestDisplay::settledLocked() const {
    int live = 0;
    for (const auto& [number, t] : m_threads) {
        if (t.ended) {
            continue;
        }
        ++live;
        if (t.boxes == 0 && t.popups == 0 && !(t.waiting && !t.kicked)) {
            return false;
        }
    }
    // A runtime thread that has not reached the display yet (one a procedure just started).
    return rt::RunningThreads() - m_baselineThreads <= live;
}

// Returns false, and posts nothing, when the window is gone or its thread has ended.
bool TestDisplay::post(Event event) {
    // Held until the event is in the queue, so neither Destroy nor ThreadEnded can complete
    // between the check and the post.
    std::lock_guard posting(m_postLock);
    EventQueue* queue = nullptr;
    {
        std::lock_guard guard(m_lock);
        WindowState* w = windowLocked(event.window);
        // A window whose thread has no record, such as one the test's own thread created, counts
        // as not ended and still gets its events.
        auto t = w ? m_threads.find(w->thread) : m_threads.end();
        if (!w || (t != m_threads.end() && t->second.ended)) {
            return false;
        }
        queue = w->queue;
    }
    // m_lock is released by now because the Posted observer takes it.
    queue->Post(std::move(event));
    return true;
}

// Each event is checked by itself, so one that is refused does not hold up those after it.
void TestDisplay::posts(std::vector<Event> events) {
    for (Event& e : events) {
        post(std::move(e));
    }
}

WindowId TestDisplay::Create(const WindowDescription& window, EventQueue& queue) {
    contact();
    WindowId id;
    {
        std::lock_guard guard(m_lock);
        id = m_nextWindow++;
        WindowState& w = m_windows[id];
        w.id = id;
        w.thread = rt::ThreadNumber();
        w.sequence = m_nextSequence++;
        w.queue = &queue;
        // The numbering is made from the window's own copy, so the controls it refers to last as
        // long as the record, whatever the caller does with its description.
        w.description = std::make_unique<WindowDescription>(window);
        w.numbered = NumberControls(*w.description);
        for (const NumberedControl& n : w.numbered) {
            ControlState& c = w.controls[n.number];
            switch (n.control->kind) {
                case ControlKind::Entry:
                case ControlKind::SpinBox:
                case ControlKind::String:
                case ControlKind::List:
                    break;  // the program fills these
                default:
                    c.text = n.control->text;
                    c.shown = c.text;
            }
            // A String control only shows text, so it is read-only even when it is not marked as
            // output.
            c.readOnly = n.control->output || n.control->kind == ControlKind::String;
            c.x = n.control->x;
            c.y = n.control->y;
            c.width = n.control->width;
            c.height = n.control->height;
        }
        w.caption = window.caption;
        w.timerPeriod = window.timerPeriod;
        w.width = window.width;
        w.height = window.height;
        w.resizable = window.resizable;
        // The position comes after the size, which centring needs.
        w.x = openingX(w);
        w.y = openingY(w);
        if (w.thread != 0) {
            // The test's own thread is never waited for: it drives.
            m_queueThreads[&queue] = w.thread;
            // contact() skips a thread whose notice is already filled, so this makes sure that
            // this display has a record of it too.
            threadLocked(w.thread);
        }
    }
    m_changed.notify_all();
    return id;
}

void TestDisplay::Open(WindowId id) {
    {
        std::lock_guard guard(m_lock);
        if (WindowState* w = windowLocked(id)) {
            w->opened = true;
        }
    }
    m_changed.notify_all();
}

// The record is only marked, not erased, and windowLocked hides it from then on.
void TestDisplay::Destroy(WindowId id) {
    {
        // Waits for a post under way, so that post() puts no event for this window in its queue
        // after Destroy returns.
        std::lock_guard posting(m_postLock);
        std::lock_guard guard(m_lock);
        if (WindowState* w = windowLocked(id)) {
            w->destroyed = true;
            w->opened = false;
        }
    }
    m_changed.notify_all();
}

// Control 0 stands for the window itself, whose text is its caption.
void TestDisplay::SetText(WindowId id, int control, const std::string& text) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (!w) {
        return;
    }
    if (control == 0) {
        w->caption = text;
    } else if (ControlState* c = controlLocked(*w, control)) {
        c->text = text;
        c->shown = text;
        // Text from the program replaces what was typed, so the marks that belonged to the typing
        // go too.
        c->edited = false;
        c->full = false;
    }
}

std::string TestDisplay::Text(WindowId id, int control) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (!w) {
        return {};
    }
    if (control == 0) {
        return w->caption;
    }
    ControlState* c = controlLocked(*w, control);
    return c ? c->text : std::string();
}

void TestDisplay::SetStatusText(WindowId id, int section, const std::string& text) {
    std::lock_guard guard(m_lock);
    if (WindowState* w = windowLocked(id)) {
        w->status[section] = text;
    }
}

// Busy applies only to the window and the other states only to controls; any other pairing is
// ignored.
void TestDisplay::SetState(WindowId id, int control, State state, bool on) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (!w) {
        return;
    }
    if (control == 0) {
        if (state == State::Busy) {
            w->busy = on;
        }
        return;
    }
    ControlState* c = controlLocked(*w, control);
    if (!c) {
        return;
    }
    switch (state) {
        case State::Enabled:
            c->enabled = on;
            break;
        case State::Hidden:
            c->hidden = on;
            break;
        case State::ReadOnly:
            c->readOnly = on;
            break;
        case State::Refused:
            c->refused = on;
            if (!on) {
                // The reason goes with the refusal, so a later refusal does not start out with the
                // old one.
                c->refusal.clear();
            }
            break;
        case State::Busy:
            break;
    }
}

void TestDisplay::SetRefusal(WindowId id, int control, const std::string& why) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (ControlState* c = w ? controlLocked(*w, control) : nullptr) {
        c->refusal = why;
    }
}

void TestDisplay::SetFieldRules(WindowId id, int control, const FieldRules& rules) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (ControlState* c = w ? controlLocked(*w, control) : nullptr) {
        c->rules = rules;
    }
}

// Calls nest, and m_busyShown counts how often the display turned busy, not the calls. On, on,
// off, off, on leaves m_busy at 1 and m_busyShown at 2; an off with nothing to end is ignored.
void TestDisplay::SetBusy(bool on) {
    std::lock_guard guard(m_lock);
    if (on) {
        m_busyShown += m_busy++ == 0 ? 1 : 0;
    } else if (m_busy > 0) {
        --m_busy;
    }
    m_changed.notify_all();
}

// Control 0 clears the focus; a number the window does not have leaves the focus where it was. No
// event is posted.
void TestDisplay::SetFocus(WindowId id, int control) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (w && (control == 0 || controlLocked(*w, control))) {
        w->focus = control;
    }
}

void TestDisplay::SetAlertKeys(WindowId id, const std::vector<int>& keys) {
    std::lock_guard guard(m_lock);
    if (WindowState* w = windowLocked(id)) {
        w->extraAlertKeys = keys;
    }
}

int TestDisplay::GetProperty(WindowId id, Property property) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (!w) {
        return 0;
    }
    switch (property) {
        case Property::X:
            return w->x;
        case Property::Y:
            return w->y;
        case Property::Width:
            return w->width;
        case Property::Height:
            return w->height;
        case Property::Maximized:
            return w->maximized ? 1 : 0;
        case Property::Minimized:
            return w->minimized ? 1 : 0;
        case Property::Resizable:
            return w->resizable ? 1 : 0;
        case Property::TimerPeriod:
            return w->timerPeriod;
        case Property::Focus:
            return w->focus;
        case Property::MinWidth:
            return w->minWidth;
        case Property::MinHeight:
            return w->minHeight;
    }
    return 0;
}

void TestDisplay::SetProperty(WindowId id, Property property, int value) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (!w) {
        return;
    }
    switch (property) {
        case Property::X:
            // kNotSet puts the window back where it would open, worked out from its present width.
            w->x = value == kNotSet ? openingX(*w) : value;
            break;
        case Property::Y:
            w->y = value == kNotSet ? openingY(*w) : value;
            break;
        case Property::Width:
            // Zero, negative and unset sizes leave the width as it is; others are raised to the
            // minimum, so 150 with a minimum of 200 becomes 200.
            if (value != kNotSet && value > 0) {
                w->width = std::max(value, w->minWidth);
            }
            break;
        case Property::Height:
            if (value != kNotSet && value > 0) {
                w->height = std::max(value, w->minHeight);
            }
            break;
        case Property::MinWidth:
            // A raised minimum widens the window at once, but lowering it again does not narrow
            // the window.
            w->minWidth = std::max(value, 0);
            w->width = std::max(w->width, w->minWidth);
            break;
        case Property::MinHeight:
            w->minHeight = std::max(value, 0);
            w->height = std::max(w->height, w->minHeight);
            break;
        case Property::Maximized:
            w->maximized = value != 0;
            // Maximizing ends the minimized state, while minimizing leaves maximized set, so both
            // can be true together.
            if (w->maximized) {
                w->minimized = false;
            }
            break;
        case Property::Minimized:
            w->minimized = value != 0;
            break;
        case Property::Resizable:
            w->resizable = value != 0;
            break;
        case Property::TimerPeriod:
            w->timerPeriod = std::max(value, 0);
            break;
        case Property::Focus:
            // As in SetFocus, an unknown control number changes nothing.
            if (value == 0 || controlLocked(*w, value)) {
                w->focus = value;
            }
            break;
    }
}

Placement TestDisplay::GetPlacement(WindowId id) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (!w) {
        return {};
    }
    return {w->maximized, w->minimized, w->resizable, w->x, w->y, w->width, w->height};
}

// Takes no lock here, because the two callbacks lock m_lock for each property they read or set.
void TestDisplay::SetPlacement(WindowId id, const Placement& placement) {
    ApplyPlacement(
        placement, [this, id](Property p) { return GetProperty(id, p); },
        [this, id](Property p, int value) { SetProperty(id, p, value); });
}

// The control number and its text are read under one lock, so they belong together; without a
// focused control the answer is 0 and the caption.
FocusedText TestDisplay::Focused(WindowId id) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (!w) {
        return {};
    }
    if (w->focus == 0) {
        return {0, w->caption};
    }
    ControlState* c = controlLocked(*w, w->focus);
    return {w->focus, c ? c->text : std::string()};
}

void TestDisplay::SetListRows(WindowId id, int list,
                              const std::vector<std::vector<std::string>>& rows, int selected) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    ControlState* c = w ? controlLocked(*w, list) : nullptr;
    if (!c) {
        return;
    }
    c->rows = rows;
    // A selection outside the rows becomes -1, none selected: with three rows, 0 to 2 are kept and
    // 3 gives -1.
    c->selected = selected >= 0 && selected < static_cast<int>(rows.size()) ? selected : -1;
}

int TestDisplay::ListPageRows(WindowId id, int list) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    ControlState* c = w ? controlLocked(*w, list) : nullptr;
    const Control* d = w ? ControlByNumber(*w->description, list) : nullptr;
    if (!c || !d) {
        return 0;
    }
    // A positive pageRows in the control's record overrides the calculation, which otherwise uses
    // the present height and so follows MoveControl.
    return c->pageRows > 0 ? c->pageRows : listPageRowsFor(*d, c->height);
}

void TestDisplay::SetScrollThumb(WindowId id, int list, int position) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (ControlState* c = w ? controlLocked(*w, list) : nullptr) {
        // The thumb is kept within 0 to 100, so 130 is stored as 100.
        c->thumb = std::clamp(position, 0, 100);
    }
}

int TestDisplay::SheetTab(WindowId id, int sheet) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    ControlState* c = w ? controlLocked(*w, sheet) : nullptr;
    return c ? c->tab : 0;
}

void TestDisplay::SetSheetTab(WindowId id, int sheet, int tab) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (ControlState* c = w ? controlLocked(*w, sheet) : nullptr) {
        c->tab = tab;
    }
}

// Blocks the calling thread until the popup's record is marked chosen, then returns the choice.
// Outside a runtime thread it fails the test and returns -1 at once, since nothing could tell when
// that thread is at rest.
int TestDisplay::Popup(WindowId id, const std::vector<PopupItem>& items) {
    contact();
    const int thread = rt::ThreadNumber();
    if (thread == 0) {
        ADD_FAILURE() << "a popup menu opened on a thread that the test display cannot wait for "
                         "(not a runtime thread); dismissed";
        return -1;
    }
    std::unique_lock guard(m_lock);
    const int popupId = m_nextPopup++;
    m_popups.push_back({{popupId, id, thread, items}, false, -1});
    // With a popup counted, settledLocked takes the thread as at rest although it is not waiting
    // on its queue.
    ++threadLocked(thread).popups;
    m_changed.notify_all();
    // Looked up by id each time, because other threads can add and remove popups during the wait
    // and shift this one's place.
    auto mine = [&] {
        return std::find_if(m_popups.begin(), m_popups.end(),
                            [&](const PopupWait& p) { return p.popup.id == popupId; });
    };
    m_changed.wait(guard, [&] { return mine()->chosen; });
    // The choice is copied out before the erase removes the record that holds it.
    const int choice = mine()->choice;
    m_popups.erase(mine());
    guard.unlock();
    m_changed.notify_all();
    return choice;
}

// Blocks the calling thread until its box is marked answered. The record stays in m_messages
// afterwards, so the list is also the history of the boxes shown.
rt::Button TestDisplay::ShowMessage(const rt::MessageRequest& request) {
    contact();
    const int thread = rt::ThreadNumber();
    if (thread == 0) {
        ADD_FAILURE() << "message box \"" << request.caption << "\" / \"" << request.text
                      << "\" shown on a thread that the test display cannot wait for (not a "
                         "runtime thread); answered with its default button";
        return request.defaultButton;
    }
    std::unique_lock guard(m_lock);
    ShownMessage box;
    // Ids count from 1, so the first box has id 1 and index 0.
    box.id = static_cast<int>(m_messages.size()) + 1;
    box.thread = thread;
    box.caption = request.caption;
    box.text = request.text;
    box.icon = request.icon;
    box.buttons = request.buttons;
    box.defaultButton = request.defaultButton;
    m_messages.push_back(box);
    // The index still finds the box when other threads add theirs during the wait, since new boxes
    // go at the end.
    const std::size_t index = m_messages.size() - 1;
    ++threadLocked(thread).boxes;
    m_changed.notify_all();
    m_changed.wait(guard, [&] { return m_messages[index].answered; });
    // The answer counted the thread out of its box: it runs from there.
    const rt::Button answer = m_messages[index].answer;
    // Closing the box hands the activation back to the thread's newest window; that is not a
    // new activation, so no GainFocus is posted.
    WindowState* newest = nullptr;
    // Of the thread's open windows, the one created last has the highest sequence; windows of
    // other threads do not count.
    for (auto& [wid, w] : m_windows) {
        if (w.thread == thread && w.opened && !w.destroyed &&
            (!newest || w.sequence > newest->sequence)) {
            newest = &w;
        }
    }
    if (newest) {
        ++newest->activationReturns;
    }
    guard.unlock();
    m_changed.notify_all();
    return answer;
}

// Each action is recorded for the window, but only Close has an effect here: it posts CloseWindow
// and leaves it to the program to destroy the window.
void TestDisplay::StandardActionOf(WindowId id, StandardAction action) {
    {
        std::lock_guard guard(m_lock);
        WindowState* w = windowLocked(id);
        if (!w) {
            return;
        }
        w->actions.push_back(action);
    }
    // Done after m_lock is released, because post() takes m_postLock first and then m_lock.
    if (action == StandardAction::Close) {
        post({id, EventKind::CloseWindow, 0, 0, {}});
    }
}

// The four values are stored as given, without limits; a list's new height changes what
// ListPageRows returns.
void TestDisplay::MoveControl(WindowId id, int control, int x, int y, int width, int height) {
    std::lock_guard guard(m_lock);
    WindowState* w = windowLocked(id);
    if (ControlState* c = w ? controlLocked(*w, control) : nullptr) {
        c->x = x;
        c->y = y;
        c->width = width;
        c->height = height;
    }
}

// Asks the windows to close by event instead of destroying them. Windows not yet opened are asked
// too.
void TestDisplay::CloseWindowsOfOtherThreads(int thread) {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [id, w] : m_windows) {
            if (!w.destroyed && w.thread != thread) {
                events.push_back({id, EventKind::CloseWindow, 0, 0, {}});
            }
        }
    }
    // The events are gathered under m_lock and posted after its release; a window destroyed in
    // between is refused by post().
    posts(std::move(events));
}

}  // namespace disp
