/*
 * Holds the parts every display shares: the per-thread event queue, the routing of runtime
 * messages to a display, and the order for setting a placement. Post adds to a queue under its
 * lock and wakes the owner, whose Take removes the oldest event of the window it asks for and
 * leaves the rest in order. One observer pointer serves the queues of all threads, hence the
 * atomic.
 */
#include "platform/display/display.h"

#include <algorithm>
#include <atomic>

#include "platform/runtime/program.h"

namespace disp {
namespace {

std::atomic<EventQueue::WaitObserver*> g_observer = nullptr;

}  // namespace

void EventQueue::Post(Event event) {
    {
        std::lock_guard guard(m_lock);
        // A tick still waiting says all that the next would: a window whose thread is busy
        // elsewhere (in a form, a box) does not pile them up.
        if (event.kind == EventKind::Timer &&
            std::any_of(m_events.begin(), m_events.end(), [&](const Event& e) {
                return e.kind == EventKind::Timer && e.window == event.window;
            })) {
            return;
        }
        m_events.push_back(std::move(event));
        // Called with m_lock held, so an observer must not call back into this queue: std::mutex
        // cannot be locked twice by one thread.
        if (WaitObserver* o = g_observer.load()) {
            o->Posted(*this);
        }
    }
    m_arrived.notify_all();
}

std::optional<Event> EventQueue::TryTake(WindowId window) {
    std::lock_guard guard(m_lock);
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (it->window == window) {
            Event e = std::move(*it);
            m_events.erase(it);
            return e;
        }
    }
    return std::nullopt;
}

Event EventQueue::Take(WindowId window) {
    if (auto e = TryTake(window)) {
        return std::move(*e);
    }
    const int thread = rt::ThreadNumber();
    std::unique_lock guard(m_lock);
    // Searches again after every wake-up, since it may be spurious or for another window: a thread
    // waiting on window 2 sleeps on when an event for window 1 arrives.
    for (;;) {
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (it->window == window) {
                Event e = std::move(*it);
                m_events.erase(it);
                return e;
            }
        }
        // The observer hears of the wait under the lock, so a post cannot slip in between the
        // check above and the report.
        if (WaitObserver* o = g_observer.load()) {
            o->Waiting(thread, true);
        }
        m_arrived.wait(guard);
        if (WaitObserver* o = g_observer.load()) {
            o->Waiting(thread, false);
        }
    }
}

void EventQueue::Discard(WindowId window) {
    std::lock_guard guard(m_lock);
    std::erase_if(m_events, [window](const Event& e) { return e.window == window; });
}

bool EventQueue::Empty() const {
    std::lock_guard guard(m_lock);
    return m_events.empty();
}

void EventQueue::SetWaitObserver(WaitObserver* observer) {
    g_observer = observer;
}

EventQueue& ThreadQueue() {
    // Made at a thread's first call and destroyed when that thread ends, so a reference must not
    // be used beyond it.
    thread_local EventQueue queue;
    return queue;
}

DisplayRoute::DisplayRoute(Display& display)
    : m_previousBox(rt::SetMessageBoxHandler(
          [&display](const rt::MessageRequest& request) { return display.ShowMessage(request); })),
      m_previousBusy(rt::SetBusyHandler([&display](bool on) { display.SetBusy(on); })),
      m_previousProgress(rt::SetProgressHandler([&display](std::shared_ptr<rt::Progress> progress) {
          display.ShowProgress(std::move(progress));
      })) {}

DisplayRoute::~DisplayRoute() {
    rt::SetMessageBoxHandler(std::move(m_previousBox));
    rt::SetBusyHandler(std::move(m_previousBusy));
    rt::SetProgressHandler(std::move(m_previousProgress));
}

void ApplyPlacement(const Placement& to, const std::function<int(Property)>& get,
                    const std::function<void(Property, int)>& set) {
    // Read once before anything is set, so a window that is maximized and stays so is neither
    // restored nor maximized again.
    const bool wasMaximized = get(Property::Maximized) != 0;
    if (!to.maximized && wasMaximized) {
        set(Property::Maximized, 0);
    }
    set(Property::X, to.x);
    set(Property::Y, to.y);
    if (get(Property::Resizable) != 0) {
        // Width and height are tested apart, so one can change while the other is kept.
        if (to.width != kNotSet) {
            set(Property::Width, to.width);
        }
        if (to.height != kNotSet) {
            set(Property::Height, to.height);
        }
    }
    if (to.maximized && !wasMaximized) {
        set(Property::Maximized, 1);
    }
    set(Property::Minimized, to.minimized ? 1 : 0);
}

}  // namespace disp
